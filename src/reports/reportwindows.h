// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vetcert {

class WindowRegistry;

/// Registers Rep_data, Rep_input1 and Rep_input11.
void registerReportWindows(WindowRegistry& registry);

} // namespace vetcert
