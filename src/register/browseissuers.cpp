// SPDX-License-Identifier: GPL-3.0-or-later
#include "register/browseissuers.h"

#include "data/issuers.h"
#include "data/store.h"
#include "register/updateissuers.h"
#include "widgets/dialogkeys.h"
#include "widgets/dialogunits.h"
#include "widgets/entryhighlight.h"
#include "widgets/fixedlayout.h"
#include "widgets/globals.h"
#include "widgets/help.h"
#include "widgets/pagedlistview.h"
#include "widgets/pagedrecordmodel.h"
#include "widgets/toolbar.h"

#include <QHeaderView>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

using Kind = FixedItem::Kind;

// The sets' list and its buttons down its right side.
// clang-format off
const FixedItem kLayout[] = {
    {.name = u"LIST", .kind = Kind::Other, .x = 4, .y = 4, .w = 260, .h = 120,
     .tip = u"Наборы реквизитов; программа при запуске берёт последний"},
    {.name = u"INSERT", .kind = Kind::Button, .x = 270, .y = 4, .w = 50, .h = 14, .text = u"&Добавить"},
    {.name = u"CHANGE", .kind = Kind::Button, .x = 270, .y = 22, .w = 50, .h = 14, .text = u"&Изменить"},
    {.name = u"DELETE", .kind = Kind::Button, .x = 270, .y = 40, .w = 50, .h = 14, .text = u"&Удалить"},
    {.name = u"UP", .kind = Kind::Button, .x = 270, .y = 58, .w = 50, .h = 14, .text = u"&Выше"},
    {.name = u"DOWN", .kind = Kind::Button, .x = 270, .y = 76, .w = 50, .h = 14, .text = u"&Ниже"},
    {.name = u"CLOSE", .kind = Kind::Button, .x = 270, .y = 110, .w = 50, .h = 14, .text = u"Закрыть"},
};
// clang-format on

} // namespace

// Hands out the same table that build() lays out, so any check run against it sees exactly the
// controls the window has.
std::span<const FixedItem> Browseissuers::layoutTable()
{
    return kLayout;
}

// The window is built first and put into its frame after that. Focus goes to the list only once
// the window sits there, so it lands inside the frame's window.
QWidget* Browseissuers::start(std::unique_ptr<Context> context, const WindowEnv& env)
{
    auto* w = new Browseissuers(std::move(context), env);
    openInFrame(env, w, kProcedure, false);
    w->m_list->setFocus();
    return w;
}

// The order of steps matters here. The issuer group is opened before build(), because build()
// creates the model that reads through the context. refresh() runs last, because it needs the
// model, the list and every button that build() creates.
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
    dialogkeys::closeOnEscape(this);
    refresh();
}

Browseissuers::~Browseissuers()
{
    // The list's model reads through the context: it goes first.
    delete m_model;
    m_model = nullptr;
    // Closed only after the model is gone, mirroring the openGroup call in the constructor.
    m_ctx->closeGroup(FileId::Issuers);
}

// The status text is cleared only while it still equals m_statusText. A status that another window
// has written since the last refresh is left alone.
void Browseissuers::closeEvent(QCloseEvent* event)
{
    // The list's word on the current lines goes with it.
    if (m_env.toolbar.statusText() == m_statusText)
        m_env.toolbar.setStatusText(QString());
    QWidget::closeEvent(event);
}

// The model is created before the list it feeds. Buttons are fetched by name only after
// layout->build() has created them from kLayout.
void Browseissuers::build()
{
    const DialogUnits du(font());
    const FileDef& d = fileDef(FileId::Issuers);
    // Both field indices are captured by value, so the column lambda needs neither the FileDef nor
    // this window.
    const int z2 = d.fieldIndex(u"Z2"), z3 = d.fieldIndex(u"Z3");
    // Line 2 is what the certificate form's combo shows; line 3 tells sets of one district apart.
    std::vector<PagedColumn> columns{
        {u"Реквизиты"_s, Qt::AlignLeft | Qt::AlignVCenter, [z2, z3](const RecordRef& r, int role) {
             // Only the display role gets text; every other role returns an empty QVariant and the
             // view falls back to its defaults. For example, Z2 "A  " and Z3 "  B" show as "A —
             // B".
             return role == Qt::DisplayRole
                        ? QVariant(r.displayText(z2).trimmed() + u" — "_s + r.displayText(z3).trimmed())
                        : QVariant();
         }}};
    // The model has this window as its parent, but the destructor still deletes it explicitly so
    // that it goes before the context.
    m_model = new PagedRecordModel(*m_ctx, FileId::Issuers, std::move(columns), this);
    // refresh() walks the file by the same kStoredOrder key, so the model's rows and m_positions
    // line up one for one. currentIndex() depends on that match.
    m_model->setKeyOrder(kStoredOrder);
    auto* layout = new FixedLayout(this, du, kLayout);
    layout->build();
    m_list = layout->place(new PagedListView(this), u"LIST");
    m_list->horizontalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setPagedModel(m_model);
    connect(m_model, &PagedRecordModel::currentChanged, this, &Browseissuers::updateButtons);
    connect(m_list, &PagedListView::changeRequested, this, [this] { openForm(Request::Change); });
    connect(m_list, &PagedListView::insertRequested, this, [this] { openForm(Request::Insert); });
    // The Delete key acts only while the Delete button is enabled, which means only while there is
    // a current set. Insert and Change go straight to openForm, and openForm turns Change down
    // through readSelected when there is no current set.
    connect(m_list, &PagedListView::deleteRequested, this, [this] {
        if (m_delete->isEnabled())
            openForm(Request::Delete);
    });
    m_insert = layout->widget<QPushButton>(u"INSERT");
    m_change = layout->widget<QPushButton>(u"CHANGE");
    m_delete = layout->widget<QPushButton>(u"DELETE");
    m_up = layout->widget<QPushButton>(u"UP");
    m_down = layout->widget<QPushButton>(u"DOWN");
    auto* close = layout->widget<QPushButton>(u"CLOSE");
    // Tab from the list through the buttons in the table's order, set once the window sits in its frame's
    // window: an order set before that does not hold there.
    QTimer::singleShot(0, this, [this, layout] {
        QWidget* previous = m_list;
        // The walk follows kLayout, so the tab order is list, Добавить, Изменить, Удалить, Выше,
        // Ниже, Закрыть, with non-button items skipped.
        for (const FixedItem& it : kLayout)
            if (it.kind == FixedItem::Kind::Button) {
                QWidget* w = layout->widget(it.name);
                setTabOrder(previous, w);
                previous = w;
            }
    });

    connect(m_insert, &QPushButton::clicked, this, [this] { openForm(Request::Insert); });
    connect(m_change, &QPushButton::clicked, this, [this] { openForm(Request::Change); });
    connect(m_delete, &QPushButton::clicked, this, [this] { openForm(Request::Delete); });
    connect(m_up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveSelected(1); });
    // With a parent (the frame's sub-window) the whole frame window is closed, not just this
    // widget inside it.
    connect(close, &QPushButton::clicked, this, [this] {
        if (QWidget* sub = parentWidget())
            sub->close();
        else
            QWidget::close();
    });
    // This is the table's extent plus its margin: the buttons end at x 270+50 = 320 and the list
    // at y 4+120 = 124, and 4 units more on each side gives 324 × 128.
    setFixedSize(du.size(324, 128));
}

// Rebuilds m_positions by walking every set in stored order and keeps the records, so that the
// last one can become the current lines. select is a record position; 0 means "none" and reloads
// the list from its top.
void Browseissuers::refresh(qint64 select)
{
    m_positions.clear();
    DataFile& f = m_ctx->file(FileId::Issuers);
    std::vector<Issuers> sets;
    // When the order cannot be started, both sets and m_positions stay empty. The window then
    // takes the default lines and the "no sets" status.
    if (f.setOrderStart(kStoredOrder) == Status::Ok)
        while (f.next() == Status::Ok) {
            sets.push_back(f.record<Issuers>());
            m_positions.push_back(f.position());
        }
    // A requested position is shown only if it is still among the stored sets. A set that is gone
    // falls back to a plain reload.
    if (select > 0 && std::find(m_positions.begin(), m_positions.end(), select) != m_positions.end())
        m_model->showPosition(select);
    else
        m_model->refresh();
    updateButtons();
    // The current lines follow the list as they would at the next start: the last set wins.
    const IssuerLines lines = sets.empty() ? IssuerLines::defaults() : IssuerLines::fromSet(sets.back());
    // All six issuer lines are set every time, from the defaults when no set exists.
    for (int i = 0; i < 6; ++i)
        m_env.globals.issuerLine(i).setCut(lines.z[static_cast<size_t>(i)]);
    m_statusText = sets.empty() ? u"Наборов реквизитов нет: добавьте набор кнопкой «Добавить»"_s
                                : u"Последний набор списка — текущие реквизиты"_s;
    m_env.toolbar.setStatusText(m_statusText);
}

// Maps the model's current record position to its index in m_positions. Position 0 (no current
// record) gives -1. For example, with positions {10, 20, 30} and current 20, the result is 1.
int Browseissuers::currentIndex() const
{
    const qint64 pos = m_model->currentPosition();
    const auto it = std::find(m_positions.begin(), m_positions.end(), pos);
    return pos == 0 || it == m_positions.end() ? -1 : static_cast<int>(it - m_positions.begin());
}

// With three sets, row 0 disables Выше and leaves Ниже enabled, while row 2 does the reverse. With
// no current row, only Добавить stays usable; it is never disabled here.
void Browseissuers::updateButtons()
{
    const int row = currentIndex();
    const int count = static_cast<int>(m_positions.size());
    m_change->setEnabled(row >= 0);
    m_delete->setEnabled(row >= 0);
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row < count - 1);
}

// Loads the current set into the file's record buffer, which the form works on. If there is no
// current set or the read fails, the list is reloaded and false turns the request down.
bool Browseissuers::readSelected()
{
    const int row = currentIndex();
    if (row < 0 || m_ctx->file(FileId::Issuers).read(m_positions[static_cast<size_t>(row)]) != Status::Ok) {
        refresh();
        return false;
    }
    return true;
}

// Insert primes an empty buffer; Change and Delete read the selected set into the buffer. In the
// form's callback, the file's position is the record the form last worked on.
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
        // The list lands on the saved set only after a completed insert or change. A delete or a
        // cancelled form reloads the list from its top.
        refresh(r.response == Response::Completed && request != Request::Delete ? pos : 0);
        m_list->setFocus();
    });
}

// Swaps the contents of two neighbouring records rather than their keys. For example, with a at
// row 1 and b at row 2 and step +1, b receives a's set and a receives b's set, and refresh(b)
// keeps the moved set selected at its new place.
void Browseissuers::moveSelected(int step)
{
    const int row = currentIndex();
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
    // The buffer's last read was b, so this update writes the first set's contents at b's
    // position.
    f.record<Issuers>() = first;
    if (f.update() != Status::Ok)
        return refresh();
    // Reading a again moves the buffer back to a's position before the second write.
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

// All three buttons are enabled whatever the current row is. toolbarPressed then gates Change and
// Delete through the window's own buttons, so an empty list still does nothing.
void Browseissuers::toolbarActivated(Toolbar& toolbar)
{
    for (ToolButton button : {ToolButton::Insert, ToolButton::Change, ToolButton::Delete})
        toolbar.setButtonEnabled(button, true);
    toolbar.setButtonTip(ToolButton::Insert, u"Добавить запись"_s);
    enableListMoves(toolbar);
}

// Any other button is a move within the list, handed to moveByButton on the model.
void Browseissuers::toolbarPressed(ToolButton button)
{
    switch (button) {
    case ToolButton::Insert:
        openForm(Request::Insert);
        break;
    case ToolButton::Change:
        if (m_change->isEnabled())
            openForm(Request::Change);
        break;
    case ToolButton::Delete:
        if (m_delete->isEnabled())
            openForm(Request::Delete);
        break;
    default:
        moveByButton(*m_model, button);
        break;
    }
}

} // namespace vetcert
