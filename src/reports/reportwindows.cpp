// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/reportwindows.h"

#include "reports/rep_data.h"
#include "reports/rep_input1.h"
#include "reports/rep_input11.h"
#include "widgets/windowregistry.h"

namespace vetcert {

// Each name maps to its class's static start; Main::startWindow reports a program error for any
// name not registered, so a report missing here cannot be opened.
void registerReportWindows(WindowRegistry& registry)
{
    registry.add(Rep_data::kProcedure, &Rep_data::start);
    registry.add(Rep_input1::kProcedure, &Rep_input1::start);
    registry.add(Rep_input11::kProcedure, &Rep_input11::start);
}

} // namespace vetcert
