// SPDX-License-Identifier: GPL-3.0-or-later
#include "register/updateagent.h"

#include "data/store.h"
#include "widgets/dialogkeys.h"
#include "widgets/dialogunits.h"
#include "widgets/entryhighlight.h"
#include "widgets/help.h"
#include "widgets/numberentry.h"
#include "widgets/textrule.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace vetcert {

UpdateAgent::UpdateAgent(Context& context, Request request, Help* help, QWidget* parent)
    : EntryForm(context, FileId::Kagent, request, kProcedure, parent)
{
    setObjectName(kProcedure);
    QFont f(u"Arial CYR"_s);
    f.setPointSize(8);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(237, 237, 220));
    setPalette(pal);
    setAutoFillBackground(true);
    const DialogUnits du(font());

    auto* sheet = new QTabWidget(this);
    sheet->setObjectName(u"SHEET1"_s);
    sheet->setGeometry(du.rect(4, 4, 350, 44));
    auto* tab = new QWidget;
    tab->setObjectName(u"TAB1"_s);
    sheet->addTab(tab, u"Наименование контрагента"_s);

    auto* idPrompt = new QLabel(u"iD контрагента:"_s, this);
    idPrompt->setObjectName(u"KAG:ID:PROMPT"_s);
    idPrompt->adjustSize();
    idPrompt->move(du.x(8), du.y(20));
    m_id = new NumberEntry(9, this);
    m_id->setObjectName(u"KAG:ID"_s);
    m_id->setAlignment(Qt::AlignRight);
    m_id->setGeometry(du.rect(65, 20, 60, 10));

    auto* namePrompt = new QLabel(u"Наименование:"_s, this);
    namePrompt->setObjectName(u"KAG:NAME:PROMPT"_s);
    namePrompt->adjustSize();
    namePrompt->move(du.x(8), du.y(34));
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"KAG:NAME"_s);
    m_name->setGeometry(du.rect(65, 33, 280, 10));
    QPalette white = m_name->palette();
    white.setColor(QPalette::Base, Qt::white);
    m_name->setPalette(white);
    attachTextRule(m_name, u"KAG:NAME");

    auto* ok = new QPushButton(u"Сохранить"_s, this);
    ok->setObjectName(u"OK"_s);
    ok->setToolTip(u"Accept data and close the window"_s);
    ok->setStatusTip(u"Accept data and close the window"_s);
    ok->setGeometry(du.rect(252, 52, 49, 14));
    auto* cancel = new QPushButton(u"Отменить"_s, this);
    cancel->setObjectName(u"CANCEL"_s);
    cancel->setToolTip(u"Cancel operation"_s);
    cancel->setStatusTip(u"Cancel operation"_s);
    cancel->setGeometry(du.rect(305, 52, 49, 14));
    // The prompts and entries lie over the sheet.
    for (QWidget* w : {static_cast<QWidget*>(idPrompt), static_cast<QWidget*>(m_id), static_cast<QWidget*>(namePrompt),
                       static_cast<QWidget*>(m_name)})
        w->raise();
    setTabOrder(m_id, m_name);
    setTabOrder(m_name, ok);
    setTabOrder(ok, cancel);

    bindField(m_id, u"KAG:ID");
    bindField(m_name, u"KAG:NAME");
    setOkButton(ok);
    setCancelButton(cancel);
    dialogkeys::enterPresses(this, ok);
    setDeletesWithoutWindow(true);
    setResizable(false);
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
        setWindowTitle(u"Изменить"_s + u"  ("_s + QString::number(record().decimal(0).integerPart()) + u")"_s);
        break;
    case Request::Delete:
        break;
    }
    if (help && request != Request::Delete) {
        help->install(this);
        help->setCurrentTopic(kProcedure);
    }
}

void UpdateAgent::showField(QWidget* control, int field)
{
    if (control == m_id) {
        m_id->setValue(record().decimal(field).integerPart());
        return;
    }
    EntryForm::showField(control, field);
}

QString UpdateAgent::takeField(QWidget* control, int field)
{
    if (control == m_id) {
        const QString t = m_id->text().trimmed();
        return record().setFromText(field, t.isEmpty() ? u"0"_s : t);
    }
    return EntryForm::takeField(control, field);
}

} // namespace vetcert
