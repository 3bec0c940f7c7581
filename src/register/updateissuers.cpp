// SPDX-License-Identifier: GPL-3.0-or-later
#include "register/updateissuers.h"

#include "widgets/dialogkeys.h"
#include "widgets/dialogunits.h"
#include "widgets/entryhighlight.h"
#include "widgets/help.h"
#include "widgets/textrule.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace vetcert {

UpdateIssuers::UpdateIssuers(Context& context, Request request, Help* help, QWidget* parent)
    : EntryForm(context, FileId::Issuers, request, kProcedure, parent)
{
    setObjectName(kProcedure);
    QFont f(u"Arial CYR"_s);
    f.setPointSize(8);
    setFont(f);
    const DialogUnits du(font());

    // What each line is printed as on the blank; lines 5 and 6 are only kept as the current lines.
    const QString prompts[] = {u"Субъект РФ:"_s, u"Район, город:"_s, u"Организация:"_s,
                               u"Строка 4:"_s,   u"Строка 5:"_s,     u"Строка 6:"_s};
    const QString fields[] = {u"ISS:Z1"_s, u"ISS:Z2"_s, u"ISS:Z3"_s, u"ISS:Z4"_s, u"ISS:Z5"_s, u"ISS:Z6"_s};
    QWidget* previous = nullptr;
    for (int i = 0; i < 6; ++i) {
        auto* prompt = new QLabel(prompts[i], this);
        prompt->setObjectName(fields[i] + u":PROMPT"_s);
        prompt->adjustSize();
        prompt->move(du.x(6), du.y(8 + 14 * i));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(fields[i]);
        edit->setGeometry(du.rect(60, 7 + 14 * i, 260, 10));
        attachTextRule(edit, fields[i]);
        bindField(edit, fields[i]);
        if (previous)
            setTabOrder(previous, edit);
        previous = edit;
        m_lines[static_cast<size_t>(i)] = edit;
    }

    auto* ok = new QPushButton(u"Сохранить"_s, this);
    ok->setObjectName(u"OK"_s);
    ok->setGeometry(du.rect(218, 94, 49, 14));
    auto* cancel = new QPushButton(u"Отменить"_s, this);
    cancel->setObjectName(u"CANCEL"_s);
    cancel->setGeometry(du.rect(271, 94, 49, 14));
    setTabOrder(previous, ok);
    setTabOrder(ok, cancel);

    setOkButton(ok);
    setCancelButton(cancel);
    dialogkeys::enterPresses(this, ok);
    setDeletesWithoutWindow(true);
    setResizable(false);
    setFixedSize(du.size(326, 114));
    setStatusText(Request::Insert, u"Добавить набор реквизитов"_s);
    setStatusText(Request::Change, u"Изменить набор реквизитов"_s);
    setStatusText(Request::View, u"Просмотреть набор реквизитов"_s);
    new EntryHighlight(this);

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
    if (help && request != Request::Delete) {
        help->install(this);
        help->setCurrentTopic(kProcedure);
    }
}

} // namespace vetcert
