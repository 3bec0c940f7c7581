// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/viewmode.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>

namespace vetcert {

namespace {
// Parts of a compound control (a spin box's entry, a combo's list, a view's scroll bars) follow
// their control and are never changed on their own.
bool isPartOfControl(const QWidget* w, const QWidget* window)
{
    // Walks the ancestors up to the window, excluding the window itself: a spin box's line edit
    // gives true, so only the spin box is made read-only.
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QTabBar*>(p) || qobject_cast<const QAbstractItemView*>(p) ||
            qobject_cast<const QTextEdit*>(p) || qobject_cast<const QPlainTextEdit*>(p))
            return true;
    }
    return false;
}

bool isExempt(QWidget* w, const QWidget* window, const QList<QWidget*>& exempt)
{
    // Starts at the widget itself, so an exempt control and everything inside it are skipped.
    for (QWidget* p = w; p && p != window; p = p->parentWidget()) {
        if (exempt.contains(p))
            return true;
    }
    return false;
}
} // namespace

void setViewOnly(QWidget* window, const QList<QWidget*>& exempt)
{
    // Every descendant, however deep, not only the direct children.
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (isPartOfControl(w, window) || isExempt(w, window, exempt))
            continue;
        // The first matching kind wins; scroll bars are tested before sliders, since a scroll bar
        // is a slider.
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setReadOnly(true);
        else if (auto* t = qobject_cast<QTextEdit*>(w))
            t->setReadOnly(true);
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            p->setReadOnly(true);
        else if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
            s->setReadOnly(true);
        else if (auto* v = qobject_cast<QAbstractItemView*>(w))
            v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        else if (qobject_cast<QScrollBar*>(w))
            continue;
        else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSlider*>(w))
            w->setEnabled(false);
    }
}

bool isEditable(const QWidget* control)
{
    // A disabled control is never editable, whatever its kind.
    if (!control->isEnabled())
        return false;
    if (auto* e = qobject_cast<const QLineEdit*>(control))
        return !e->isReadOnly();
    if (auto* t = qobject_cast<const QTextEdit*>(control))
        return !t->isReadOnly();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(control))
        return !p->isReadOnly();
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(control))
        return !s->isReadOnly();
    // Any other kind, buttons and combos among them, counts as editable whenever it is enabled.
    return true;
}

} // namespace vetcert
