// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace vetcert {

/// Options of the windowed program.
struct GuiOptions
{
    QString dataDir;            // --data DIR; empty when not given
    bool userData = false;      // --user-data: the user's data folder (as the desktop's menu starts it)
    QString settingsPath;       // --settings FILE; Tesmar.INI in the user's settings directory by default
    QString database;           // --database CONNINFO or VETCERT_DATABASE: the PostgreSQL database; empty: the files
    bool exitWhenShown = false; // --exit-when-shown: end as soon as the frame is on the screen (start-up timing)
};

/// Reads the options; unknown arguments are left to Qt.
GuiOptions parseGuiOptions(const QStringList& arguments);

class SettingsFile;
class WindowRegistry;

/// The data folder the program opens on: the one given with --data; else with --user-data the user's
/// data folder (userDataFolder), created when missing; else the current directory.
QString startDataFolder(const GuiOptions& options, const SettingsFile& settings);

/// Runs the windowed program: start-up, `registerWindows` filling the frame's registry, the frame
/// until it closes (and again on another data folder when the operator chooses one), shut-down.
/// Returns the exit code. Without a display it says so on stderr and returns 1.
int runGui(int& argc, char** argv, const std::function<void(WindowRegistry&)>& registerWindows);

} // namespace vetcert
