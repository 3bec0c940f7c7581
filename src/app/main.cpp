// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/registerwindows.h"
#include "cli/cli.h"
#include "shell/startup.h"

int main(int argc, char** argv)
{
    // Arguments that make a command line go to the CLI; anything else starts the windowed program.
    if (vetcert::cli::isCommandLine(argc, argv))
        return vetcert::cli::main(argc, argv);
    return vetcert::runGui(argc, argv, vetcert::registerWindows);
}
