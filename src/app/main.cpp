// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"
#include "printing/printingwindows.h"
#include "register/browseissuers.h"
#include "register/browselicenziy.h"
#include "reports/reportwindows.h"
#include "shell/mainframe.h"
#include "shell/startup.h"
#include "widgets/windowregistry.h"

namespace {
// Every window the frame can start, by procedure name. The only place that knows them all.
void registerWindows(vetcert::WindowRegistry& registry)
{
    vetcert::registerShellWindows(registry);
    vetcert::registerReportWindows(registry);
    registry.add(vetcert::Browselicenziy::kProcedure, &vetcert::Browselicenziy::start);
    registry.add(vetcert::Browseissuers::kProcedure, &vetcert::Browseissuers::start);
    vetcert::registerPrintingWindows(registry);
}
} // namespace

int main(int argc, char** argv)
{
    if (vetcert::cli::isCommandLine(argc, argv))
        return vetcert::cli::main(argc, argv);
    return vetcert::runGui(argc, argv, registerWindows);
}
