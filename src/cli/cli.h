// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <memory>

class QGuiApplication;

namespace vetcert::cli {

/// Whether the arguments name a command (the program then runs headless).
bool isCommandLine(int argc, char** argv);
/// Runs a command; returns the exit code: 0 done, 1 failure (message on stderr), 2 wrong usage.
/// Needs a QGuiApplication (commands draw pages).
int run(const QStringList& arguments);
/// The application the commands run in: a QGuiApplication on the offscreen platform whatever the
/// environment names (no display needed; fonts and PDF drawing work), with the face names of the
/// layouts mapped to fonts this machine has. `argc` must outlive it.
std::unique_ptr<QGuiApplication> createApplication(int& argc, char** argv);
/// The program as a command: createApplication(), then run().
int main(int argc, char** argv);

} // namespace vetcert::cli
