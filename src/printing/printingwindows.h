// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vetcert {

class WindowRegistry;

/// Registers BrowseNastr and Print_F3 (UpdateNastr is called by BrowseNastr).
void registerPrintingWindows(WindowRegistry& registry);

} // namespace vetcert
