// SPDX-License-Identifier: GPL-3.0-or-later
#include "register/browseissuers.h"

#include "data/issuers.h"
#include "data/store.h"
#include "register/updateissuers.h"
#include "widgets/dialogunits.h"
#include "widgets/entryhighlight.h"
#include "widgets/globals.h"
#include "widgets/help.h"
#include "widgets/toolbar.h"

#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace vetcert {

QWidget* Browseissuers::start(std::unique_ptr<Context> context, const WindowEnv& env)
{
    auto* w = new Browseissuers(std::move(context), env);
    openInFrame(env, w, kProcedure, false);
    w->m_list->setFocus();
    return w;
}

Browseissuers::Browseissuers(std::unique_ptr<Context> context, const WindowEnv& env, QWidget* parent)
    : QWidget(parent), m_ctx(std::move(context)), m_env(env)
{
    setObjectName(kProcedure);
    setWindowTitle(u"Реквизиты Госветслужбы"_s);
    QFont f(u"Arial CYR"_s);
    f.setPointSize(8);
    setFont(f);
    m_ctx->openGroup(FileId::Issuers);
    build();
    env.help.install(this);
    env.help.setCurrentTopic(kProcedure);
    new EntryHighlight(this);
    refresh();
}

Browseissuers::~Browseissuers()
{
    m_ctx->closeGroup(FileId::Issuers);
}

void Browseissuers::build()
{
    const DialogUnits du(font());
    m_list = new QListWidget(this);
    m_list->setObjectName(u"LIST"_s);
    m_list->setGeometry(du.rect(4, 4, 260, 120));
    m_list->setToolTip(u"Наборы реквизитов; программа при запуске берёт последний"_s);
    connect(m_list, &QListWidget::currentRowChanged, this, &Browseissuers::updateButtons);
    connect(m_list, &QListWidget::itemActivated, this, [this] { openForm(Request::Change); });

    struct Button
    {
        QPushButton** slot;
        QString name, text;
    };
    const Button buttons[] = {
        {&m_insert, u"INSERT"_s, u"&Добавить"_s}, {&m_change, u"CHANGE"_s, u"&Изменить"_s},
        {&m_delete, u"DELETE"_s, u"&Удалить"_s},  {&m_up, u"UP"_s, u"&Выше"_s},
        {&m_down, u"DOWN"_s, u"&Ниже"_s},
    };
    int y = 4;
    for (const Button& b : buttons) {
        auto* button = new QPushButton(b.text, this);
        button->setObjectName(b.name);
        button->setGeometry(du.rect(270, y, 50, 14));
        *b.slot = button;
        y += 18;
    }
    auto* close = new QPushButton(u"Закрыть"_s, this);
    close->setObjectName(u"CLOSE"_s);
    close->setGeometry(du.rect(270, 110, 50, 14));

    connect(m_insert, &QPushButton::clicked, this, [this] { openForm(Request::Insert); });
    connect(m_change, &QPushButton::clicked, this, [this] { openForm(Request::Change); });
    connect(m_delete, &QPushButton::clicked, this, [this] { openForm(Request::Delete); });
    connect(m_up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveSelected(1); });
    connect(close, &QPushButton::clicked, this, [this] {
        if (QWidget* sub = parentWidget())
            sub->close();
        else
            QWidget::close();
    });
    setFixedSize(du.size(324, 128));
}

void Browseissuers::refresh(qint64 select)
{
    const int oldRow = m_list->currentRow();
    m_list->clear();
    m_positions.clear();
    DataFile& f = m_ctx->file(FileId::Issuers);
    std::vector<Issuers> sets;
    if (f.setOrderStart(kStoredOrder) == Status::Ok)
        while (f.next() == Status::Ok) {
            const Issuers& r = f.record<Issuers>();
            sets.push_back(r);
            m_positions.push_back(f.position());
            // Line 2 is what the certificate form's combo shows; line 3 tells sets of one district apart.
            m_list->addItem(r.Z2.toString().trimmed() + u" — "_s + r.Z3.toString().trimmed());
        }
    int row = -1;
    for (size_t i = 0; i < m_positions.size(); ++i)
        if (m_positions[i] == select)
            row = static_cast<int>(i);
    if (row < 0 && !m_positions.empty())
        row = std::clamp(oldRow, 0, static_cast<int>(m_positions.size()) - 1);
    m_list->setCurrentRow(row);
    updateButtons();
    // The current lines follow the list as they would at the next start: the last set wins.
    const IssuerLines lines = sets.empty() ? IssuerLines::defaults() : IssuerLines::fromSet(sets.back());
    for (int i = 0; i < 6; ++i)
        m_env.globals.issuerLine(i).setCut(lines.z[static_cast<size_t>(i)]);
    m_env.toolbar.setStatusText(sets.empty() ? u"Наборов реквизитов нет: добавьте набор кнопкой «Добавить»"_s
                                             : u"Последний набор списка — текущие реквизиты"_s);
}

void Browseissuers::updateButtons()
{
    const int row = m_list->currentRow();
    const int count = m_list->count();
    m_change->setEnabled(row >= 0);
    m_delete->setEnabled(row >= 0);
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row < count - 1);
}

bool Browseissuers::readSelected()
{
    const int row = m_list->currentRow();
    if (row < 0 || m_ctx->file(FileId::Issuers).read(m_positions[static_cast<size_t>(row)]) != Status::Ok) {
        refresh();
        return false;
    }
    return true;
}

void Browseissuers::openForm(Request request)
{
    DataFile& f = m_ctx->file(FileId::Issuers);
    if (request == Request::Insert) {
        if (f.prime() != Status::Ok)
            return;
    } else if (!readSelected()) {
        return;
    }
    auto* form = new UpdateIssuers(*m_ctx, request, &m_env.help);
    form->open(m_env, this, [this, request](const FormResult& r) {
        const qint64 pos = m_ctx->file(FileId::Issuers).position();
        m_env.help.setCurrentTopic(kProcedure);
        refresh(r.response == Response::Completed && request != Request::Delete ? pos : 0);
        m_list->setFocus();
    });
}

void Browseissuers::moveSelected(int step)
{
    const int row = m_list->currentRow();
    const int other = row + step;
    if (row < 0 || other < 0 || other >= static_cast<int>(m_positions.size()))
        return;
    // The stored order is the order of the records, so a move swaps the lines of two neighbours.
    const qint64 a = m_positions[static_cast<size_t>(row)];
    const qint64 b = m_positions[static_cast<size_t>(other)];
    DataFile& f = m_ctx->file(FileId::Issuers);
    if (f.read(a) != Status::Ok)
        return refresh();
    const Issuers first = f.record<Issuers>();
    if (f.read(b) != Status::Ok)
        return refresh();
    const Issuers second = f.record<Issuers>();
    f.record<Issuers>() = first;
    if (f.update() != Status::Ok)
        return refresh();
    if (f.read(a) != Status::Ok)
        return refresh();
    f.record<Issuers>() = second;
    if (f.update() != Status::Ok) {
        // Put the first back so that no set is lost or doubled.
        if (f.read(b) == Status::Ok) {
            f.record<Issuers>() = second;
            f.update();
        }
        return refresh();
    }
    refresh(b);
}

} // namespace vetcert
