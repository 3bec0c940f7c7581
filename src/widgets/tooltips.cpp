// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/tooltips.h"

#include <QApplication>
#include <QToolTip>
#include <QWidget>

namespace vetcert {

Tooltips::Tooltips(QObject* parent) : QObject(parent)
{
    // An application-wide filter sees the tooltip event of every object before it is handled.
    qApp->installEventFilter(this);
}

Tooltips::~Tooltips() = default;

void Tooltips::applyColor()
{
    // All three colour groups are set, so tooltips keep one colour in inactive and disabled
    // windows.
    QPalette p = QToolTip::palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::ToolTipText, kTextColor);
    QToolTip::setPalette(p);
}

void Tooltips::setEnabled(bool on)
{
    m_enabled = on;
    if (!on)
        QToolTip::hideText();
}

bool Tooltips::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    // Swallowing the event shows no tooltip at all.
    if (!m_enabled)
        return true;
    // Widgets show their tooltips themselves; they keep them up for the program's time.
    if (watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // A negative duration is Qt's default; only that is replaced, and a duration a widget set
        // itself is kept.
        if (w->toolTipDuration() < 0)
            w->setToolTipDuration(kDurationMs);
    }
    // Letting the event through lets the widget show its tooltip.
    return false;
}

} // namespace vetcert
