// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace vetcert {

/// Turns dialog units into pixels for a window's font: 4 horizontal units to the font's average
/// character width, 8 vertical units to its character height. Every window places its controls
/// with it, at the positions and sizes the layouts give in dialog units.
class DialogUnits
{
public:
    explicit DialogUnits(const QFont& font);
    /// The same, with the vertical unit raised where needed so that a line of `lineFont` fits whole
    /// in `lineUnits` units (the 10-point bold lines of a blank in their 8-unit fields). Both fonts
    /// as the window resolves them (its font(), QFont(lineFont, window)): a bare QFont is measured
    /// at 96 dpi whatever the screen.
    DialogUnits(const QFont& font, const QFont& lineFont, int lineUnits);

    int x(int units) const;
    int y(int units) const;
    QSize size(int w, int h) const { return {x(w), y(h)}; }
    QRect rect(int left, int top, int w, int h) const { return {x(left), y(top), x(w), y(h)}; }

    double averageCharWidth() const { return m_charWidth; }
    int charHeight() const { return m_charHeight; }

    /// The pixels a line of `font` needs to show whole, from the top of its ascent to the foot of its descent.
    static int lineHeight(const QFont& font);

private:
    double m_charWidth;
    int m_charHeight;
    double m_unitHeight; // pixels of one vertical unit
};

} // namespace vetcert
