// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/fixedlayout.h"

#include "widgets/icons.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace vetcert {

namespace {
QString textOf(const char16_t* s)
{
    // A null table entry gives a null QString instead of being read.
    return s ? QString::fromUtf16(s) : QString();
}
} // namespace

FixedLayout::FixedLayout(QWidget* canvas, const DialogUnits& units, std::span<const FixedItem> items)
    : QObject(canvas), m_canvas(canvas), m_units(units), m_items(items)
{
    // Resizes of the canvas reach eventFilter, which repositions the controls.
    canvas->installEventFilter(this);
}

void FixedLayout::build()
{
    using Kind = FixedItem::Kind;
    // Items of kind Other are skipped by the continue in the switch; their controls are made
    // elsewhere and handed to place.
    for (const FixedItem& it : m_items) {
        QWidget* w = nullptr;
        switch (it.kind) {
        case Kind::Label: {
            auto* l = new QLabel(textOf(it.text), m_canvas);
            if (it.points) {
                QFont f = l->font();
                f.setPointSize(it.points);
                l->setFont(f);
            }
            w = l;
            break;
        }
        case Kind::Entry:
            w = new QLineEdit(m_canvas);
            break;
        case Kind::Group:
            w = new QGroupBox(textOf(it.text), m_canvas);
            break;
        case Kind::Button:
            w = new QPushButton(textOf(it.text), m_canvas);
            break;
        case Kind::Tool: {
            auto* b = new QToolButton(m_canvas);
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
            if (it.icon)
                b->setIcon(icons::themed(textOf(it.icon)));
            w = b;
            break;
        }
        case Kind::Other:
            continue;
        }
        // Every created control goes through the same placement as one handed in from outside.
        place(w, it.name);
    }
}

QWidget* FixedLayout::place(QWidget* control, QStringView name)
{
    const FixedItem* it = item(name);
    // Asserts in debug builds; without asserts, an unknown name leaves the control unplaced and
    // returns it unchanged.
    Q_ASSERT_X(it, "FixedLayout::place", "no such item in the table");
    if (!it)
        return control;
    if (control->parentWidget() != m_canvas)
        control->setParent(m_canvas);
    control->setObjectName(textOf(it->name));
    if (it->tip)
        control->setToolTip(textOf(it->tip));
    if (it->status)
        control->setStatusTip(textOf(it->status));
    // The control must be registered before designRect, which looks it up to size a label from its
    // text. A second control under the same name replaces the first in the map.
    m_widgets.insert(control->objectName(), control);
    control->setGeometry(designRect(*it));
    // A control placed after the canvas has already been resized takes the same offsets as the
    // others. relayout repositions every registered control.
    if (!m_design.isEmpty() && m_canvas->size() != m_design)
        relayout();
    return control;
}

QWidget* FixedLayout::widget(QStringView name) const
{
    return m_widgets.value(name.toString());
}

const FixedItem* FixedLayout::item(QStringView name) const
{
    // Linear search by name; the first matching entry wins.
    for (const FixedItem& it : m_items)
        if (QStringView(it.name) == name)
            return &it;
    return nullptr;
}

QRect FixedLayout::designRect(const FixedItem& it) const
{
    QRect r = m_units.rect(it.x, it.y, it.w, it.h);
    // A zero width or height in the table means the label takes that side from its size hint.
    // Before the label is registered, the hint is an empty size.
    if (it.kind == FixedItem::Kind::Label && (it.w == 0 || it.h == 0)) {
        // A label is as large as its text unless the table says otherwise.
        const QWidget* w = widget(it.name);
        const QSize text = w ? w->sizeHint() : QSize();
        if (it.w == 0)
            r.setWidth(text.width());
        if (it.h == 0)
            r.setHeight(text.height());
    }
    return r;
}

void FixedLayout::setDesignSize(int w, int h)
{
    // An empty design size leaves every control where the table puts it.
    m_design = m_units.size(w, h);
}

void FixedLayout::relayout()
{
    // Without a design size the controls stay where the table puts them.
    const int dx = m_design.isEmpty() ? 0 : m_canvas->width() - m_design.width();
    const int dy = m_design.isEmpty() ? 0 : m_canvas->height() - m_design.height();
    for (const FixedItem& it : m_items) {
        QWidget* w = widget(it.name);
        if (!w)
            continue;
        QRect r = designRect(it);
        // The follow flags add the canvas's growth to an item: a design 400 px wide on a 460 px
        // canvas gives dx 60, so a Widens item 100 px wide becomes 160.
        if (it.follow & FixedItem::MovesRight)
            r.translate(dx, 0);
        if (it.follow & FixedItem::MovesDown)
            r.translate(0, dy);
        if (it.follow & FixedItem::Widens)
            r.setWidth(std::max(0, r.width() + dx));
        if (it.follow & FixedItem::Heightens)
            r.setHeight(std::max(0, r.height() + dy));
        w->setGeometry(r);
    }
}

bool FixedLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_canvas && event->type() == QEvent::Resize)
        relayout();
    // The resize is passed on, never consumed.
    return QObject::eventFilter(watched, event);
}

} // namespace vetcert
