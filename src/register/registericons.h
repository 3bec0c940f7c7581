// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

namespace vetcert::registericons {

/// "72.ico": a red disc with a white cross, the certificate has expired.
QIcon expired();
/// "73.ico": an amber triangle with an exclamation mark, less than 3 days left.
QIcon expiresSoon();
/// The list buttons' pictures: a plus, a pencil, a minus, a funnel (query) and a folder (saved query).
QIcon plus();
QIcon edit();
QIcon minus();
QIcon query();
QIcon loadQuery();

} // namespace vetcert::registericons
