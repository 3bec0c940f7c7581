// SPDX-License-Identifier: GPL-3.0-or-later
#include "register/updateagent.h"

#include "data/store.h"
#include "widgets/dialogkeys.h"
#include "widgets/dialogunits.h"
#include "widgets/entryhighlight.h"
#include "widgets/fixedlayout.h"
#include "widgets/help.h"
#include "widgets/numberentry.h"
#include "widgets/textrule.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

using Kind = FixedItem::Kind;

// The counterparty's number and name on a sheet of one tab; the entries are bound to the field of their name
// and taken by Tab, with the buttons, in the table's order.
// clang-format off
const FixedItem kLayout[] = {
    {.name = u"SHEET1", .kind = Kind::Other, .x = 4, .y = 4, .w = 350, .h = 44},
    {.name = u"KAG:ID:PROMPT", .kind = Kind::Label, .x = 8, .y = 20, .text = u"iD контрагента:"},
    {.name = u"KAG:ID", .kind = Kind::Other, .x = 65, .y = 20, .w = 60, .h = 10},
    {.name = u"KAG:NAME:PROMPT", .kind = Kind::Label, .x = 8, .y = 34, .text = u"Наименование:"},
    {.name = u"KAG:NAME", .kind = Kind::Entry, .x = 65, .y = 33, .w = 280, .h = 10},
    {.name = u"OK", .kind = Kind::Button, .x = 252, .y = 52, .w = 49, .h = 14, .text = u"Сохранить",
     .tip = u"Accept data and close the window", .status = u"Accept data and close the window"},
    {.name = u"CANCEL", .kind = Kind::Button, .x = 305, .y = 52, .w = 49, .h = 14, .text = u"Отменить",
     .tip = u"Cancel operation", .status = u"Cancel operation"},
};
// clang-format on

} // namespace

// This is the same static table the constructor lays the form out from.
std::span<const FixedItem> UpdateAgent::layoutTable()
{
    return kLayout;
}

UpdateAgent::UpdateAgent(Context& context, Request request, Help* help, QWidget* parent)
    : EntryForm(context, FileId::Kagent, request, kProcedure, parent)
{
    setObjectName(kProcedure);
    // The font is set before DialogUnits is built from font(), so every placement and the fixed
    // size are measured in this 8-point font.
    QFont f(u"Arial CYR"_s);
    f.setPointSize(8);
    setFont(f);
    QPalette pal = palette();
    // The window colour only fills the background because autofill is turned on.
    pal.setColor(QPalette::Window, QColor(237, 237, 220));
    setPalette(pal);
    setAutoFillBackground(true);
    const DialogUnits du(font());
    auto* layout = new FixedLayout(this, du, kLayout);

    // The sheet lies under everything else.
    auto* sheet = layout->place(new QTabWidget(this), u"SHEET1");
    auto* tab = new QWidget;
    tab->setObjectName(u"TAB1"_s);
    sheet->addTab(tab, u"Наименование контрагента"_s);
    // The sheet is placed before build(). The id entry is then created as a 9-digit NumberEntry;
    // it is shown and taken through the showField and takeField overrides.
    layout->build();
    m_id = layout->place(new NumberEntry(9, this), u"KAG:ID");
    m_id->setAlignment(Qt::AlignRight);
    m_name = layout->widget<QLineEdit>(u"KAG:NAME");
    // The name entry gets a white base, set on its own palette.
    QPalette white = m_name->palette();
    white.setColor(QPalette::Base, Qt::white);
    m_name->setPalette(white);
    attachTextRule(m_name, u"KAG:NAME");
    // Every control over the sheet, the entries taken by Tab in the table's order.
    QWidget* previous = nullptr;
    // Raising each control in table order keeps the sheet below everything. Labels are neither
    // bound nor given a tab stop; buttons get tab stops but no field. The other items are bound to
    // the field named like the item, so Tab runs KAG:ID, KAG:NAME, OK, CANCEL.
    for (const FixedItem& it : kLayout) {
        QWidget* w = layout->widget(it.name);
        if (w != sheet)
            w->raise();
        if (it.kind == Kind::Label || w == sheet)
            continue;
        if (it.kind != Kind::Button)
            bindField(w, QString::fromUtf16(it.name));
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
    auto* ok = layout->widget<QPushButton>(u"OK");
    auto* cancel = layout->widget<QPushButton>(u"CANCEL");

    setOkButton(ok);
    setCancelButton(cancel);
    // Enter presses the save button.
    dialogkeys::enterPresses(this, ok);
    // A delete request is carried out without showing the window.
    setDeletesWithoutWindow(true);
    setResizable(false);
    // The window is fixed at 358 × 70 dialog units in the form's font.
    setFixedSize(du.size(358, 70));
    new EntryHighlight(this);

    switch (request) {
    case Request::View:
        setWindowTitle(u"Просмотреть"_s);
        break;
    case Request::Insert:
        setWindowTitle(u"Добавить"_s + u"  (New)"_s);
        break;
    case Request::Change:
        // The title shows the integer part of field 0, for example "Изменить  (42)".
        setWindowTitle(u"Изменить"_s + u"  ("_s + QString::number(record().decimal(0).integerPart()) + u")"_s);
        break;
    case Request::Delete:
        // A delete leaves the title unset.
        break;
    }
    // Help is not installed for a delete.
    if (help && request != Request::Delete) {
        help->install(this);
        help->setCurrentTopic(kProcedure);
    }
}

void UpdateAgent::showField(QWidget* control, int field)
{
    if (control == m_id) {
        // The id entry shows only the integer part of the decimal field.
        m_id->setValue(record().decimal(field).integerPart());
        return;
    }
    EntryForm::showField(control, field);
}

QString UpdateAgent::takeField(QWidget* control, int field)
{
    if (control == m_id) {
        const QString t = m_id->text().trimmed();
        // An empty entry is stored as 0 rather than passed on as empty text; whatever text
        // setFromText returns is passed back to the caller.
        return record().setFromText(field, t.isEmpty() ? u"0"_s : t);
    }
    return EntryForm::takeField(control, field);
}

} // namespace vetcert
