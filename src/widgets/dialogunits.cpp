// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/dialogunits.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vetcert {

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetricsF fm(font);
    // The average width of the Latin letters, as dialog units are defined, rather than the font's
    // own figure, which differs between platforms.
    const QString letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"_s;
    m_charWidth = fm.horizontalAdvance(letters) / letters.size();
    m_charHeight = static_cast<int>(std::ceil(fm.height()));
    m_unitHeight = m_charHeight / 8.0;
}

DialogUnits::DialogUnits(const QFont& font, const QFont& lineFont, int lineUnits) : DialogUnits(font)
{
    // Fonts here are taller for their size than on the desktop the layouts were drawn on: the
    // whole form grows a little rather than cut the foot of every line.
    m_unitHeight = std::max(m_unitHeight, lineHeight(lineFont) / double(lineUnits));
}

int DialogUnits::lineHeight(const QFont& font)
{
    return static_cast<int>(std::ceil(QFontMetricsF(font).height()));
}

int DialogUnits::x(int units) const
{
    return static_cast<int>(std::lround(units * m_charWidth / 4.0));
}

int DialogUnits::y(int units) const
{
    return static_cast<int>(std::lround(units * m_unitHeight));
}

} // namespace vetcert
