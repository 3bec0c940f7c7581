// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/icons.h"

using namespace Qt::StringLiterals;

namespace vetcert::icons {

QIcon resource(const QString& file)
{
    return QIcon(u":/icons/"_s + file);
}

QIcon themed(const QString& name)
{
    return QIcon::fromTheme(name, resource(name + u".ico"_s));
}

} // namespace vetcert::icons
