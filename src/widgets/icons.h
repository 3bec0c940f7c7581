// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

namespace vetcert::icons {

/// One of the program's own pictures, ":/icons/<file>".
QIcon resource(const QString& file);

/// The desktop theme's icon `name` where the theme has one, otherwise the program's own
/// ":/icons/<name>.ico": a button never goes without its picture.
QIcon themed(const QString& name);

} // namespace vetcert::icons
