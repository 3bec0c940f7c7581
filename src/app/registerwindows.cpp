// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/registerwindows.h"

#include "printing/printingwindows.h"
#include "register/browseissuers.h"
#include "register/browselicenziy.h"
#include "reports/reportwindows.h"
#include "shell/mainframe.h"
#include "widgets/windowregistry.h"

namespace vetcert {

// Shell, report and printing windows are registered by their own group functions. The two register
// browse windows are added directly, each under its procedure name.
void registerWindows(WindowRegistry& registry)
{
    registerShellWindows(registry);
    registerReportWindows(registry);
    registry.add(Browselicenziy::kProcedure, &Browselicenziy::start);
    registry.add(Browseissuers::kProcedure, &Browseissuers::start);
    registerPrintingWindows(registry);
}

} // namespace vetcert
