// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The check every form laid out from a table of its controls goes through.

#include "widgets/fixedlayout.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWidget>
#include <span>

namespace vetcert::test {

/// A form is its table: every control of it there and shown, inside the window, its caption whole, and Tab
/// going through `tabbed` (the table's controls that Tab takes, in its order). Check
/// QTest::currentTestFailed().
inline void verifyLaidOutFromTable(QWidget* form, std::span<const FixedItem> table, QWidgetList* tabbed)
{
    for (const FixedItem& it : table) {
        const QString name = QString::fromUtf16(it.name);
        auto* c = form->findChild<QWidget*>(name);
        QVERIFY2(c && c->isVisible(), qPrintable(name));
        QVERIFY2(form->rect().contains(QRect(c->mapTo(form, QPoint(0, 0)), c->size())), qPrintable(name));
        if (auto* l = qobject_cast<QLabel*>(c))
            QVERIFY2(l->sizeHint().width() <= l->width(), qPrintable(name));
        if (auto* b = qobject_cast<QPushButton*>(c))
            QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) < b->width(), qPrintable(name));
        if (it.kind == FixedItem::Kind::Entry || it.kind == FixedItem::Kind::Button ||
            (it.kind == FixedItem::Kind::Other && (c->focusPolicy() & Qt::TabFocus) && !qobject_cast<QTabWidget*>(c)))
            *tabbed << c;
    }
    // What Tab reaches next: the next widget in the focus chain that takes the focus by Tab.
    auto tabFrom = [](QWidget* w) {
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    for (qsizetype i = 0; i + 1 < tabbed->size(); ++i)
        QCOMPARE(tabFrom((*tabbed)[i]), (*tabbed)[i + 1]);
}

} // namespace vetcert::test
