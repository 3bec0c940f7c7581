// SPDX-License-Identifier: GPL-3.0-or-later
#include "register/updateissuers.h"

#include "widgets/dialogkeys.h"
#include "widgets/dialogunits.h"
#include "widgets/entryhighlight.h"
#include "widgets/fixedlayout.h"
#include "widgets/help.h"
#include "widgets/textrule.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

using Kind = FixedItem::Kind;

// What each line is printed as on the blank; lines 5 and 6 are only kept as the current lines. The entries
// are bound to the field of their name and taken by Tab in the table's order.
// clang-format off
const FixedItem kLayout[] = {
    {.name = u"ISS:Z1:PROMPT", .kind = Kind::Label, .x = 6, .y = 8, .text = u"Субъект РФ:"},
    {.name = u"ISS:Z1", .kind = Kind::Entry, .x = 60, .y = 7, .w = 260, .h = 10},
    {.name = u"ISS:Z2:PROMPT", .kind = Kind::Label, .x = 6, .y = 22, .text = u"Район, город:"},
    {.name = u"ISS:Z2", .kind = Kind::Entry, .x = 60, .y = 21, .w = 260, .h = 10},
    {.name = u"ISS:Z3:PROMPT", .kind = Kind::Label, .x = 6, .y = 36, .text = u"Организация:"},
    {.name = u"ISS:Z3", .kind = Kind::Entry, .x = 60, .y = 35, .w = 260, .h = 10},
    {.name = u"ISS:Z4:PROMPT", .kind = Kind::Label, .x = 6, .y = 50, .text = u"Строка 4:"},
    {.name = u"ISS:Z4", .kind = Kind::Entry, .x = 60, .y = 49, .w = 260, .h = 10},
    {.name = u"ISS:Z5:PROMPT", .kind = Kind::Label, .x = 6, .y = 64, .text = u"Строка 5:"},
    {.name = u"ISS:Z5", .kind = Kind::Entry, .x = 60, .y = 63, .w = 260, .h = 10},
    {.name = u"ISS:Z6:PROMPT", .kind = Kind::Label, .x = 6, .y = 78, .text = u"Строка 6:"},
    {.name = u"ISS:Z6", .kind = Kind::Entry, .x = 60, .y = 77, .w = 260, .h = 10},
    {.name = u"OK", .kind = Kind::Button, .x = 218, .y = 94, .w = 49, .h = 14, .text = u"Сохранить"},
    {.name = u"CANCEL", .kind = Kind::Button, .x = 271, .y = 94, .w = 49, .h = 14, .text = u"Отменить"},
};
// clang-format on

} // namespace

std::span<const FixedItem> UpdateIssuers::layoutTable()
{
    return kLayout;
}

// Builds the controls from kLayout in dialog units of an 8-point Arial CYR font. Each entry is
// bound to the field named like it. Tab runs through the entries and buttons in table order.
UpdateIssuers::UpdateIssuers(Context& context, Request request, Help* help, QWidget* parent)
    : EntryForm(context, FileId::Issuers, request, kProcedure, parent)
{
    setObjectName(kProcedure);
    QFont f(u"Arial CYR"_s);
    f.setPointSize(8);
    setFont(f);
    // The dialog units come from the font's metrics, so the font must be set first. Otherwise
    // every position and the fixed size would be scaled from the default font.
    const DialogUnits du(font());
    auto* layout = new FixedLayout(this, du, kLayout);
    layout->build();

    QWidget* previous = nullptr;
    // Each Entry row takes the next slot of m_lines. The table's order of entries therefore
    // decides which slot holds ISS:Z1 through ISS:Z6, and adding an Entry row needs one more slot.
    size_t line = 0;
    for (const FixedItem& it : kLayout) {
        QWidget* w = layout->widget(it.name);
        if (it.kind == Kind::Entry) {
            auto* edit = static_cast<QLineEdit*>(w);
            const QString field = QString::fromUtf16(it.name);
            attachTextRule(edit, field);
            bindField(edit, field);
            m_lines[line++] = edit;
        }
        // Labels stay out of the Tab chain. The first focusable widget only becomes `previous`, so
        // the chain is Z1 → Z2 … Z6 → OK → CANCEL.
        if (it.kind == Kind::Entry || it.kind == Kind::Button) {
            if (previous)
                setTabOrder(previous, w);
            previous = w;
        }
    }
    auto* ok = layout->widget<QPushButton>(u"OK");
    auto* cancel = layout->widget<QPushButton>(u"CANCEL");

    setOkButton(ok);
    setCancelButton(cancel);
    // Enter in any control presses Сохранить.
    dialogkeys::enterPresses(this, ok);
    setDeletesWithoutWindow(true);
    setResizable(false);
    // 326 × 114 leaves a 6-unit margin past the widest row, which ends at 60 + 260 = 320. It also
    // leaves 6 units below the buttons, which end at 94 + 14 = 108.
    setFixedSize(du.size(326, 114));
    setStatusText(Request::Insert, u"Добавить набор реквизитов"_s);
    setStatusText(Request::Change, u"Изменить набор реквизитов"_s);
    setStatusText(Request::View, u"Просмотреть набор реквизитов"_s);
    new EntryHighlight(this);

    // A Delete request sets no window title. It is also kept away from the help below.
    switch (request) {
    case Request::View:
        setWindowTitle(u"Просмотреть"_s);
        break;
    case Request::Insert:
        setWindowTitle(u"Добавить"_s + u"  (New)"_s);
        break;
    case Request::Change:
        setWindowTitle(u"Изменить"_s);
        break;
    case Request::Delete:
        break;
    }
    // The help topic is set only when a Help is given and the request is not Delete.
    if (help && request != Request::Delete) {
        help->install(this);
        help->setCurrentTopic(kProcedure);
    }
}

} // namespace vetcert
