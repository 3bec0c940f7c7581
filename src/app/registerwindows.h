// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vetcert {

class WindowRegistry;

/// Every window the frame can start, by procedure name (windowname::…). The only place that knows them all.
void registerWindows(WindowRegistry& registry);

} // namespace vetcert
