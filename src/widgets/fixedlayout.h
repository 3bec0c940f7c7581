// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/dialogunits.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <span>

class QWidget;

namespace vetcert {

/// One control of a form laid out like a paper blank: where it sits, in dialog units, and what it says.
struct FixedItem
{
    enum class Kind : quint8 {
        Label,  ///< a fixed text; without a size it is as large as its text
        Entry,  ///< a line entry (QLineEdit)
        Group,  ///< a group box drawn behind the controls inside it
        Button, ///< a push button with a caption
        Tool,   ///< a small button that shows only its icon (`icon`: the theme's name, else ours)
        Other,  ///< a control the form makes itself and hands to FixedLayout::place()
    };
    /// Edges that follow the window when it is resized: the control moves with the right or bottom
    /// edge, or grows with the window's width or height.
    enum Follow : quint8 { Stays = 0, MovesRight = 1, MovesDown = 2, Widens = 4, Heightens = 8 };

    const char16_t* name; ///< the control's use name, its objectName
    Kind kind;
    int x = 0, y = 0, w = 0, h = 0;   ///< dialog units; a label without width or height is its text's size
    const char16_t* text = nullptr;   ///< caption
    const char16_t* tip = nullptr;    ///< tooltip
    const char16_t* status = nullptr; ///< status-bar message while the pointer is on it
    const char16_t* icon = nullptr;   ///< Tool: the icon's theme name (":/icons/<icon>.ico" where the theme has none)
    quint8 follow = Stays;
    quint8 points = 0; ///< Label: its own font size in points; 0 for the window's font
};

/// Builds and places a form's controls from its table of FixedItem on `canvas`, at the table's
/// positions turned into pixels by `units`, and moves them as the table says when the canvas is
/// resized. The table is what the form is, what the fit checks and the tests read alike. Controls
/// lie over one another in the order they are made: the table's in table order (a group box
/// before what it holds), then those the form makes itself.
class FixedLayout : public QObject
{
public:
    FixedLayout(QWidget* canvas, const DialogUnits& units, std::span<const FixedItem> items);

    /// Makes every control of the table whose kind it knows (all but Other), in table order.
    void build();
    /// Places a control the form made: use name, position, size, tip and status from the table.
    QWidget* place(QWidget* control, QStringView name);
    template <class W> W* place(W* control, QStringView name)
    {
        place(static_cast<QWidget*>(control), name);
        return control;
    }

    /// The control of the table's item `name` (built or placed), nullptr before.
    QWidget* widget(QStringView name) const;
    template <class W> W* widget(QStringView name) const { return qobject_cast<W*>(widget(name)); }
    const FixedItem* item(QStringView name) const;
    std::span<const FixedItem> items() const { return m_items; }
    /// The pixels of an item as designed (the canvas at its design size).
    QRect designRect(const FixedItem& item) const;
    /// The canvas's size as designed: what the window is made for.
    void setDesignSize(int w, int h);
    QSize designSize() const { return m_design; }
    const DialogUnits& units() const { return m_units; }

    /// Brings every control where the table puts it for the canvas's present size.
    void relayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_canvas;
    DialogUnits m_units;
    std::span<const FixedItem> m_items;
    QHash<QString, QPointer<QWidget>> m_widgets;
    QSize m_design;
};

} // namespace vetcert
