// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settingsfile.h"
#include "data/reporter.h"
#include "data/store.h"
#include "shell/mainframe.h"
#include "support/storefixture.h"
#include "widgets/globals.h"
#include "widgets/help.h"
#include "widgets/toolbar.h"
#include "widgets/windowregistry.h"

#include <QWidget>
#include <memory>

namespace vetcert::test {

/// A list window as the frame sees it: it takes the navigation buttons and records their presses.
class FakeList : public QWidget, public ToolbarTarget
{
public:
    // The list takes ownership of the context that the window registry hands to its factory.
    explicit FakeList(std::unique_ptr<Context> context) : context(std::move(context)) {}

    // Enables only Insert and Top and gives them tips, so a test can see which buttons this window
    // turned on once it is active.
    void toolbarActivated(Toolbar& toolbar) override
    {
        toolbar.setButtonEnabled(ToolButton::Insert, true);
        toolbar.setButtonTip(ToolButton::Insert, QStringLiteral("Добавить запись"));
        toolbar.setButtonEnabled(ToolButton::Top, true);
        toolbar.setButtonTip(ToolButton::Top, QStringLiteral("Первая страница"));
    }
    // Each press is appended in order, so repeated presses show as repeated entries.
    void toolbarPressed(ToolButton button) override { pressed.append(button); }

    std::unique_ptr<Context> context;
    QList<ToolButton> pressed;
};

/// A data directory, a settings file and a frame over them, as the program sets them up.
struct Fixture : StoreFixture
{
    // The settings file lies in the base fixture's folder, which is built before these members.
    // Members are initialized in declaration order, and help reads globals.helpTopic, so globals
    // must stay declared before help.
    std::unique_ptr<SettingsFile> settings = std::make_unique<SettingsFile>(iniPath());
    Globals globals;
    Help help{globals.helpTopic, QStringLiteral(VETCERT_HELP_FILE)};
    WindowRegistry windows;
    // Stays null until open() is called.
    std::unique_ptr<Main> frame;

    Fixture()
    {
        registerShellWindows(windows);
        // Registered after the shell windows under the name "Browselicenziy". The factory makes a
        // 300×200 FakeList, opens it in the frame and hands it back as a plain QWidget.
        windows.add(QStringLiteral("Browselicenziy"), [](std::unique_ptr<Context> ctx, const WindowEnv& env) {
            auto* w = new FakeList(std::move(ctx));
            w->resize(300, 200);
            openInFrame(env, w, QStringLiteral("Browselicenziy"), true);
            return static_cast<QWidget*>(w);
        });
    }

    QString iniPath() const { return dir.filePath(QStringLiteral("Tesmar.INI")); }

    Main& open()
    {
        // Builds the frame over the fixture's globals, store, settings, help and registry. Calling
        // open again destroys the previous frame and replaces it.
        frame = std::make_unique<Main>(globals, *store, *settings, help, windows);
        frame->show();
        frame->activateWindow();
        return *frame;
    }
};

} // namespace vetcert::test
