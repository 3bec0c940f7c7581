// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/printingwindows.h"

#include "printing/browsenastr.h"
#include "printing/print_f3.h"

namespace vetcert {

// Maps each window's procedure name to its start function, so the registry can open either window
// by name.
void registerPrintingWindows(WindowRegistry& registry)
{
    registry.add(BrowseNastr::kProcedure, &BrowseNastr::start);
    registry.add(Print_F3::kProcedure, &Print_F3::start);
}

} // namespace vetcert
