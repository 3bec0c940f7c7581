// SPDX-License-Identifier: GPL-3.0-or-later
#include "register/browselicenziy.h"

#include "core/clock.h"
#include "core/formats.h"
#include "data/store.h"
#include "data/storechanges.h"
#include "register/certificatemark.h"
#include "register/permiteditor.h"
#include "register/registercolumns.h"
#include "register/registericons.h"
#include "register/updateagent.h"
#include "register/updateforma3.h"
#include "registerreports/registersheets.h"
#include "spreadsheet/recordsources.h"
#include "widgets/dialogkeys.h"
#include "widgets/dialogunits.h"
#include "widgets/entryhighlight.h"
#include "widgets/fixedlayout.h"
#include "widgets/globals.h"
#include "widgets/help.h"
#include "widgets/icons.h"
#include "widgets/ordercomputation.h"
#include "widgets/pagedlistview.h"
#include "widgets/pagedrecordmodel.h"
#include "widgets/querydialog.h"
#include "widgets/sheetrunner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// These colours drive both the tab bar's style sheet in colourTabs() and tabColor().
const QColor kCurrentTab{221, 221, 255};
const QColor kOtherTab{202, 196, 187};

const QString kSearchStatus = u"Поиск произвольного текста"_s;
// The order expression that OrderComputation evaluates for each certificate. It matches
// FuzzyQuery4 against number, dates and recipient joined by spaces, and startSearch binds
// FuzzyQuery4 to the search text.
const QString kFuzzyOrder = u"200-FuzzyMatch(FuzzyQuery4,FR3:Nform&' '&FR3:datav&' '&FR3:datadst&' '&FR3:s2)"_s;

QFont arialCyr(int points)
{
    QFont f(u"Arial CYR"_s);
    f.setPointSize(points);
    return f;
}

const QString kCounterpartyTip =
    u"[Наименование контрагента в родительном падеже,\r\nвводить как будет в документе]. Работает совместно \r\nс "
    u"таблицей [Регистрационные удостоверения] при \r\nзакладке  [По контрагенту].\r\n\r\nСортировка:\r\n\r\n[1] "
    u"Выбрать столбец для сортировки\r\n[2] Ctrl+левая кнопка мыши - По убыванию\r\n[3] Ctrl+правая кнопка мыши - "
    u"По возрастанию"_s;
const QString kCertificateTip =
    u"Информация о выданных и испорченных документах.\r\nДля поиска используйте [Поиск произвольного текста] \r\nили  "
    u"Фильтр или\r\n\r\n[1] Выбрать закладку [По №] или [По наименованию]\r\n[2] Выбрать столбец соответствующий "
    u"закладке\r\n[3] Ввести искомый текст характерный\r\n     данному столбцу с соблюдением "
    u"регистра\r\n\r\nСортировка:\r\n\r\n[1] Выбрать столбец для сортировки\r\n[2] Ctrl+левая кнопка мыши - По "
    u"убыванию\r\n[3] Ctrl+правая кнопка мыши - По возрастанию"_s;

} // namespace

// When openInFrame gives back no sub-window, the window is neither pinned nor filtered. The event
// filter installed on the sub-window is what feeds the Move branch of eventFilter().
QWidget* Browselicenziy::start(std::unique_ptr<Context> context, const WindowEnv& env)
{
    auto* w = new Browselicenziy(std::move(context), env);
    QMdiSubWindow* sub = openInFrame(env, w, kProcedure, true);
    if (sub) {
        // The window sits at the frame's top left corner and goes back there whenever it is moved.
        sub->move(0, 0);
        sub->installEventFilter(w);
    }
    w->m_agentList->setFocus();
    return w;
}

// m_qbe is built from the same query items that QueryDialog gets, so conditions can pass between
// the two unchanged. Both groups are opened before build(), because build() creates the three
// models that read through the context.
Browselicenziy::Browselicenziy(std::unique_ptr<Context> context, const WindowEnv& env, QWidget* parent)
    : QWidget(parent), m_ctx(std::move(context)), m_env(env),
      m_qbe(fileDef(FileId::Forma3), registercolumns::queryItems())
{
    setObjectName(kProcedure);
    setWindowTitle(u"База данных ...Регистрационных удостоверений..."_s);
    setFont(arialCyr(8));
    m_ctx->openGroup(FileId::Forma3);
    m_ctx->openGroup(FileId::Licenziy);
    build();
    env.help.install(this);
    new EntryHighlight(this);
    // Esc closes the register (while a text search is being worked out it gives the search up first).
    dialogkeys::closeOnEscape(this);

    // The working date in the globals is set to today on every opening, and the read-only DATATEC
    // entry shows it.
    env.globals.DATATEC = clock::today();
    m_datatec->setText(format::shortDate(env.globals.DATATEC));

    m_search = new OrderComputation(m_ctx->store(), kProcedure, FileId::Forma3, this);
    connect(m_search, &OrderComputation::computed, this, &Browselicenziy::searchComputed);
    connect(m_search, &OrderComputation::failed, this, &Browselicenziy::searchFailed);
    m_searchTimer = new QTimer(this);
    // The search's percentage in the status bar is refreshed every 100 ms while a search runs.
    m_searchTimer->setInterval(100);
    connect(m_searchTimer, &QTimer::timeout, this, &Browselicenziy::showSearchProgress);
    // This Esc shortcut stays disabled except while a search runs. startSearch enables it and
    // searchEnded disables it again, so at all other times Esc reaches closeOnEscape.
    m_giveUp = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_giveUp->setContext(Qt::WidgetWithChildrenShortcut);
    m_giveUp->setEnabled(false);
    connect(m_giveUp, &QShortcut::activated, this, &Browselicenziy::giveUpSearch);

    // These are connected before the first() calls below, so a current change that those calls
    // signal reaches the handlers.
    connect(m_agents, &PagedRecordModel::currentChanged, this, &Browselicenziy::counterpartyEvent);
    connect(m_certificates, &PagedRecordModel::currentChanged, this, &Browselicenziy::certificateEvent);
    connect(m_permits, &PagedRecordModel::currentChanged, this, &Browselicenziy::enableButtons);
    m_agents->first();
    m_permits->first();
    colourTabs();
    // Called by hand because currentChanged fires only on a change. This sets tab 0's colours, its
    // Insert button and its certificate order.
    tabChanged(0);

    // What other workstations save shows here by itself (on a server).
    StoreChanges& changes = m_ctx->store().changes();
    connect(&changes, &StoreChanges::filesChanged, this, &Browselicenziy::othersSaved);
    connect(&changes, &StoreChanges::connectionBack, this, &Browselicenziy::serverBack);
}

// The search object goes before the models and the context it was created with. The groups are
// closed in the reverse order of their opening.
Browselicenziy::~Browselicenziy()
{
    // A search still being worked out is given up; its worker reads through a context of its own.
    if (m_search->isRunning() && m_env.toolbar.statusText().startsWith(kSearchStatus))
        m_env.toolbar.setStatusText(QString());
    delete m_search;
    if (m_queryDialog)
        delete m_queryDialog;
    // The lists' models read through the context: they go before it.
    delete m_agents;
    delete m_certificates;
    delete m_permits;
    m_ctx->closeGroup(FileId::Licenziy);
    m_ctx->closeGroup(FileId::Forma3);
}

namespace {

using Kind = FixedItem::Kind;
// Follow flags for the layout table: how an item moves or grows when the window is resized below
// its design size.
constexpr quint8 kRight = FixedItem::MovesRight;
constexpr quint8 kDown = FixedItem::MovesDown;
constexpr quint8 kWider = FixedItem::Widens;
constexpr quint8 kTaller = FixedItem::Heightens;

// The window at its design size of 641 × 345 dialog units. Made smaller, the counterparty list
// keeps its width and the sheet on the right gives up what is missing; the lists give up height.
// clang-format off
const FixedItem kLayout[] = {
    {.name = u"CURRENTTAB1", .kind = Kind::Other, .x = 226, .y = 19, .w = 409, .h = 319, .follow = kWider | kTaller},
    {.name = u"CURRENTTAB", .kind = Kind::Other, .x = 226, .y = 288, .w = 409, .h = 50, .follow = kDown | kWider},
    {.name = u"STRING1:2", .kind = Kind::Label, .x = 4, .y = 5, .text = u"...[1] Контрагенты..."},
    {.name = u"DATATEC", .kind = Kind::Entry, .x = 168, .y = 4, .w = 50, .h = 10},
    {.name = u"STRING1", .kind = Kind::Label, .x = 228, .y = 4, .text = u"...[2] Ветеринарные удостоверения... "},
    {.name = u"IMAGE1", .kind = Kind::Label, .x = 425, .y = 5, .w = 8, .h = 8, .follow = kRight},
    {.name = u"STRING3", .kind = Kind::Label, .x = 442, .y = 4, .text = u"[просрочено]", .follow = kRight},
    {.name = u"IMAGE1:2", .kind = Kind::Label, .x = 502, .y = 5, .w = 8, .h = 8, .follow = kRight},
    {.name = u"STRING3:2", .kind = Kind::Label, .x = 519, .y = 4, .text = u"[меньше 3 дней]", .follow = kRight},
    {.name = u"LIST:2", .kind = Kind::Other, .x = 4, .y = 21, .w = 215, .h = 283, .follow = kTaller},
    {.name = u"KOL_FORM:PROMPT:2", .kind = Kind::Label, .x = 4, .y = 310, .text = u"[Всего контрагентов]",
     .follow = kDown},
    {.name = u"KOL_AGENT", .kind = Kind::Entry, .x = 72, .y = 308, .w = 34, .h = 10, .follow = kDown},
    {.name = u"KOL_FORM:PROMPT", .kind = Kind::Label, .x = 124, .y = 310, .text = u"[Всего выдано]", .follow = kDown},
    {.name = u"KOL_FORM", .kind = Kind::Entry, .x = 176, .y = 308, .w = 38, .h = 10, .follow = kDown},
    {.name = u"INSERT:2", .kind = Kind::Button, .x = 83, .y = 326, .w = 45, .h = 12, .text = u"Добавить",
     .tip = u"Добавить контрагента", .follow = kDown},
    {.name = u"CHANGE:2", .kind = Kind::Button, .x = 130, .y = 326, .w = 45, .h = 12, .text = u"Изменить",
     .tip = u"Изменить контрагента", .follow = kDown},
    {.name = u"DELETE:2", .kind = Kind::Button, .x = 177, .y = 326, .w = 45, .h = 12, .text = u"Удалить",
     .tip = u"Удалить контрагента", .follow = kDown},
    {.name = u"LIST", .kind = Kind::Other, .x = 234, .y = 36, .w = 395, .h = 205, .follow = kWider | kTaller},
    {.name = u"QUERY", .kind = Kind::Tool, .x = 275, .y = 247, .w = 16, .h = 12,
     .tip = u"Установить фильтр, затем\r\nможно распечатать в произ-\r\nвольном отчете", .follow = kDown},
    {.name = u"BUTTON10", .kind = Kind::Tool, .x = 297, .y = 247, .w = 16, .h = 12,
     .tip = u"[Распечатать Регистрационное удостоверение]", .follow = kDown},
    {.name = u"BUTTON13", .kind = Kind::Tool, .x = 319, .y = 247, .w = 16, .h = 12,
     .tip = u"[Произвольный отчёт по условию фильтра]\r\n\r\n[1] Установить фильтр\r\n[2] Выбрать данный "
            u"отчёт.\r\n\r\n[Без фильтра в отчёт попадут все записи]\r\n", .follow = kDown},
    {.name = u"INSERT", .kind = Kind::Tool, .x = 549, .y = 247, .w = 16, .h = 12, .tip = u"Добавить документ",
     .follow = kRight | kDown},
    {.name = u"CHANGE", .kind = Kind::Tool, .x = 577, .y = 247, .w = 16, .h = 12, .tip = u"Изменить документ",
     .follow = kRight | kDown},
    {.name = u"DELETE", .kind = Kind::Tool, .x = 605, .y = 247, .w = 16, .h = 12, .tip = u"Удалить документ",
     .follow = kRight | kDown},
    {.name = u"FUZZYGROUP", .kind = Kind::Group, .x = 336, .y = 272, .w = 293, .h = 24,
     .text = u"Поиск произвольного текста", .follow = kDown | kWider},
    {.name = u"FUZZYQUERY", .kind = Kind::Entry, .x = 340, .y = 280, .w = 191, .h = 10, .follow = kDown | kWider},
    {.name = u"FUZZYGO", .kind = Kind::Button, .x = 538, .y = 280, .w = 42, .h = 12, .text = u"Найти",
     .tip = u"[1] Ввести искомый текст\r\n[2] Нажать кнопку Найти...\r\n[3] Найденный документ станет "
            u"\r\n     первым в таблице", .follow = kRight | kDown},
    {.name = u"FUZZYCLEAR", .kind = Kind::Button, .x = 582, .y = 280, .w = 42, .h = 12, .text = u"Очистить",
     .tip = u"Очистить строку поиска", .follow = kRight | kDown},
    {.name = u"BROWSE:1", .kind = Kind::Other, .x = 234, .y = 304, .w = 298, .h = 27,
     .tip = u"Информация о разрешении или кому выданы документы", .follow = kDown | kWider},
    {.name = u"INSERT:3", .kind = Kind::Tool, .x = 543, .y = 306, .w = 16, .h = 12, .tip = u"Добавить запись",
     .follow = kRight | kDown},
    {.name = u"CHANGE:3", .kind = Kind::Tool, .x = 571, .y = 306, .w = 16, .h = 12, .tip = u"Изменить запись",
     .follow = kRight | kDown},
    {.name = u"DELETE:3", .kind = Kind::Tool, .x = 599, .y = 306, .w = 16, .h = 12, .tip = u"Удалить запись",
     .follow = kRight | kDown},
};
// clang-format on

} // namespace

std::span<const FixedItem> Browselicenziy::layoutTable()
{
    return kLayout;
}

// The two tab sheets are placed before m_layout->build(), so they come first among the children
// and lie under the rest. Tab index 0, 1 and 2 map to the counterparty, number and name orders in
// tabOrder().
void Browselicenziy::build()
{
    const DialogUnits du(font());
    m_layout = new FixedLayout(this, du, kLayout);
    m_layout->setDesignSize(641, 345);

    // The sheets lie under everything else.
    m_sheet = m_layout->place(new QTabWidget(this), u"CURRENTTAB1");
    const QStringList tabNames{u"TAB1"_s, u"TAB2"_s, u"TAB3"_s};
    const QStringList tabTexts{u"---По контрагенту---"_s, u"---Все [по № удостоверения]---"_s,
                               u"---Все [по наименованию]---"_s};
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget;
        page->setObjectName(tabNames[i]);
        m_sheet->addTab(page, tabTexts[i]);
    }
    connect(m_sheet, &QTabWidget::currentChanged, this, &Browselicenziy::tabChanged);
    auto* permitSheet = m_layout->place(new QTabWidget(this), u"CURRENTTAB");
    auto* permitPage = new QWidget;
    permitPage->setObjectName(u"TAB:2"_s);
    permitSheet->addTab(permitPage, u"[3] № разрешения"_s);

    // Every widget fetched by name below exists only after this call.
    m_layout->build();

    // Each list gets a row height of 13 dialog units and this window as its event filter. The
    // FocusIn events from the counterparty and permit lists tell the toolbar which of the two it
    // acts on.
    auto list = [&](QStringView name, PagedRecordModel* model, const QString& tip) {
        auto* v = m_layout->place(new PagedListView(this), name);
        v->setRowHeight(du.y(13));
        v->setPagedModel(model);
        if (!tip.isEmpty())
            v->setToolTip(tip);
        v->installEventFilter(this);
        return v;
    };

    m_datatec = m_layout->widget<QLineEdit>(u"DATATEC");
    m_datatec->setReadOnly(true);
    auto legend = [&](QStringView name, const QIcon& icon) {
        auto* l = m_layout->widget<QLabel>(name);
        l->setPixmap(icon.pixmap(du.y(8), du.y(8)));
        l->setAlignment(Qt::AlignCenter);
    };
    legend(u"IMAGE1", registericons::expired());
    legend(u"IMAGE1:2", registericons::expiresSoon());

    // The models have no parent, which is why the destructor deletes all three explicitly before
    // the context goes.
    m_agents = new PagedRecordModel(*m_ctx, FileId::Kagent, registercolumns::counterparties());
    m_agents->setKeyOrder(fileDef(FileId::Kagent).keyIndex(u"KAG:K2"));
    m_agentList = list(u"LIST:2", m_agents, kCounterpartyTip);
    m_agentList->setLocator(PagedListView::Locator::Step);
    m_agentList->setColumnWidth(0, du.x(364));
    m_agentList->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_agentList->horizontalHeader()->setStretchLastSection(true);

    m_kolAgent = m_layout->widget<QLineEdit>(u"KOL_AGENT");
    m_kolAgent->setAlignment(Qt::AlignRight);
    m_kolForm = m_layout->widget<QLineEdit>(u"KOL_FORM");
    m_kolForm->setReadOnly(true);
    m_kolForm->setAlignment(Qt::AlignRight);

    // The index order insert, change, delete is the one enableButtons and its read-only tips rely
    // on.
    m_agentButtons = {m_layout->widget<QPushButton>(u"INSERT:2"), m_layout->widget<QPushButton>(u"CHANGE:2"),
                      m_layout->widget<QPushButton>(u"DELETE:2")};
    connect(m_agentButtons[0], &QPushButton::clicked, this, &Browselicenziy::insertCounterparty);
    connect(m_agentButtons[1], &QPushButton::clicked, this, &Browselicenziy::changeCounterparty);
    connect(m_agentButtons[2], &QPushButton::clicked, this, &Browselicenziy::deleteCounterparty);
    connect(m_agentList, &PagedListView::insertRequested, this, &Browselicenziy::insertCounterparty);
    connect(m_agentList, &PagedListView::changeRequested, this, &Browselicenziy::changeCounterparty);
    connect(m_agentList, &PagedListView::deleteRequested, this, &Browselicenziy::deleteCounterparty);
    m_agentList->setContextMenuPolicy(Qt::CustomContextMenu);
    // Изменить and Удалить are greyed out for an empty list. Добавить is always offered, and
    // insertCounterparty itself refuses a read-only file.
    connect(m_agentList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        menu.addAction(registericons::plus(), u"Добавить"_s, this, &Browselicenziy::insertCounterparty);
        menu.addAction(registericons::edit(), u"Изменить"_s, this, &Browselicenziy::changeCounterparty)
            ->setEnabled(!m_agents->isEmpty());
        menu.addAction(registericons::minus(), u"Удалить"_s, this, &Browselicenziy::deleteCounterparty)
            ->setEnabled(!m_agents->isEmpty());
        menu.exec(m_agentList->viewport()->mapToGlobal(pos));
    });
    // The clicked column is ignored: the counterparty list sorts only by NAME.
    connect(m_agentList, &PagedListView::sortRequested, this,
            [this](int, bool descending) { sortCounterparties(descending); });

    // No key order is set here; selectOrder() sets it from the current tab.
    m_certificates = new PagedRecordModel(*m_ctx, FileId::Forma3, registercolumns::certificates());
    m_certificateList = list(u"LIST", m_certificates, kCertificateTip);
    // Widths for the first four columns in dialog units; the last column stretches to the list's
    // edge.
    const int widths[] = {71, 56, 77, 364};
    for (int c = 0; c < 4; ++c)
        m_certificateList->setColumnWidth(c, du.x(widths[c]));
    m_certificateList->horizontalHeader()->setStretchLastSection(true);
    m_certificateList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_certificateList, &QWidget::customContextMenuRequested, this, &Browselicenziy::showContextMenu);
    connect(m_certificateList, &PagedListView::sortRequested, this, &Browselicenziy::sortCertificates);
    connect(m_certificateList, &PagedListView::insertRequested, this, &Browselicenziy::insertCertificate);
    connect(m_certificateList, &PagedListView::changeRequested, this, &Browselicenziy::changeCertificate);
    connect(m_certificateList, &PagedListView::deleteRequested, this, &Browselicenziy::deleteCertificate);

    auto iconButton = [&](QStringView name, const QIcon& icon) {
        auto* b = m_layout->widget<QToolButton>(name);
        b->setIcon(icon);
        return b;
    };
    auto* queryButton = iconButton(u"QUERY", registericons::query());
    connect(queryButton, &QToolButton::clicked, this, &Browselicenziy::openQuery);
    const QIcon printIcon = icons::resource(u"PRNFONT.ICO"_s);
    connect(iconButton(u"BUTTON10", printIcon), &QToolButton::clicked, this, &Browselicenziy::printCertificate);
    connect(iconButton(u"BUTTON13", printIcon), &QToolButton::clicked, this, &Browselicenziy::reportOverQuery);
    m_certificateButtons = {iconButton(u"INSERT", registericons::plus()), iconButton(u"CHANGE", registericons::edit()),
                            iconButton(u"DELETE", registericons::minus())};
    connect(m_certificateButtons[0], &QToolButton::clicked, this, &Browselicenziy::insertCertificate);
    connect(m_certificateButtons[1], &QToolButton::clicked, this, &Browselicenziy::changeCertificate);
    connect(m_certificateButtons[2], &QToolButton::clicked, this, &Browselicenziy::deleteCertificate);

    m_fuzzyEntry = m_layout->widget<QLineEdit>(u"FUZZYQUERY");
    // findText() also cuts the text to 255 characters, so pasted text is bounded both here and
    // there.
    m_fuzzyEntry->setMaxLength(255);
    connect(m_layout->widget<QPushButton>(u"FUZZYGO"), &QPushButton::clicked, this, &Browselicenziy::findText);
    // Enter in the search text presses "Найти".
    connect(m_fuzzyEntry, &QLineEdit::returnPressed, this, &Browselicenziy::findText);
    connect(m_layout->widget<QPushButton>(u"FUZZYCLEAR"), &QPushButton::clicked, this, &Browselicenziy::clearText);

    m_permits = new PagedRecordModel(*m_ctx, FileId::Licenziy, registercolumns::permits());
    m_permits->setKeyOrder(fileDef(FileId::Licenziy).keyIndex(u"LIC:K1"));
    m_permitList = list(u"BROWSE:1", m_permits, QString());
    m_permitList->setLocator(PagedListView::Locator::Incremental);
    const int permitWidths[] = {104, 80, 80};
    for (int c = 0; c < 3; ++c)
        m_permitList->setColumnWidth(c, du.x(permitWidths[c]));
    m_permitEditor = new PermitEditor(*m_ctx, m_permitList, &m_env.toolbar);
    m_permitButtons = {iconButton(u"INSERT:3", registericons::plus()), iconButton(u"CHANGE:3", registericons::edit()),
                       iconButton(u"DELETE:3", registericons::minus())};
    connect(m_permitButtons[0], &QToolButton::clicked, m_permitEditor, &PermitEditor::insert);
    // The button starts editing at the first column. The list's change key starts at the current
    // column, or column 0 when there is no current index (column -1).
    connect(m_permitButtons[1], &QToolButton::clicked, m_permitEditor, [this] { m_permitEditor->change(0); });
    connect(m_permitButtons[2], &QToolButton::clicked, m_permitEditor, &PermitEditor::remove);
    connect(m_permitList, &PagedListView::insertRequested, m_permitEditor, &PermitEditor::insert);
    connect(m_permitList, &PagedListView::changeRequested, m_permitEditor,
            [this] { m_permitEditor->change(std::max(0, m_permitList->currentIndex().column())); });
    connect(m_permitList, &PagedListView::deleteRequested, m_permitEditor, &PermitEditor::remove);
    connect(m_permitEditor, &PermitEditor::saved, this, &Browselicenziy::enableButtons);
    // The toolbar acts on the counterparty list until a FocusIn on the permit list changes that.
    m_lastToolbarList = m_agentList;

    // Never so narrow that the sheet's tabs stop showing whole.
    const FixedItem* sheet = m_layout->item(u"CURRENTTAB1");
    // The width beside the sheet at design size, 641 − 409 = 232 dialog units. Adding the tab
    // bar's preferred width and 4 units gives the narrowest width at which every tab shows whole.
    // That width is at least 530 units and capped at the design width of 641.
    const int besideSheet = du.x(641 - sheet->w);
    const int narrowest = std::max(du.x(530), besideSheet + m_sheet->tabBar()->sizeHint().width() + du.x(4));
    setMinimumSize(std::min(narrowest, du.x(641)), du.y(300));
    setMaximumSize(du.size(641, 345));
    resize(du.size(641, 345));
}

// room is how far IMAGE1 has crept within 4 dialog units of the caption's right edge, or past it.
// For example, with the caption ending at 500 px, 4 units at 8 px and IMAGE1 at 490 px, room is 18
// and all four legend widgets shift 18 px right, keeping their spacing.
void Browselicenziy::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The legend follows the sheet's right edge, but never over the caption before it.
    const QWidget* caption = m_layout->widget(u"STRING1");
    const int room = caption->geometry().right() + DialogUnits(font()).x(4) - m_layout->widget(u"IMAGE1")->x();
    if (room > 0)
        for (QStringView name : {u"IMAGE1", u"STRING3", u"IMAGE1:2", u"STRING3:2"}) {
            QWidget* w = m_layout->widget(name);
            w->move(w->x() + room, w->y());
        }
}

// The preferred size is the design size; build() also makes it the maximum.
QSize Browselicenziy::sizeHint() const
{
    return DialogUnits(font()).size(641, 345);
}

QColor Browselicenziy::tabColor(int tab) const
{
    return tab == m_sheet->currentIndex() ? kCurrentTab : kOtherTab;
}

// The colours are written into a style sheet on each tab change, so the selected tab is always the
// light one.
void Browselicenziy::colourTabs()
{
    m_sheet->tabBar()->setStyleSheet(u"QTabBar::tab:selected { background: %1; } QTabBar::tab:!selected { "
                                     u"background: %2; }"_s.arg(kCurrentTab.name(), kOtherTab.name()));
}

// Insert for certificates is shown only on the counterparty tab. Changing tabs then works out the
// certificate order again.
void Browselicenziy::tabChanged(int tab)
{
    colourTabs();
    // New certificates are added only for a selected counterparty.
    m_certificateButtons[0]->setVisible(tab == 0);
    resetSort(SortEvent::Reload);
}

// m_said remembers the text, so that unsay() removes only a status this window wrote itself.
void Browselicenziy::say(const QString& text)
{
    m_said = text;
    m_env.toolbar.setStatusText(text);
}

void Browselicenziy::unsay()
{
    if (!m_said.isEmpty() && m_env.toolbar.statusText() == m_said)
        m_env.toolbar.setStatusText(QString());
    m_said.clear();
}

void Browselicenziy::closeEvent(QCloseEvent* event)
{
    unsay();
    if (m_search->isRunning() && m_env.toolbar.statusText().startsWith(kSearchStatus))
        m_env.toolbar.setStatusText(QString());
    QWidget::closeEvent(event);
}

// Find with blank text returns after clearing the old word and starts nothing. Clear cancels any
// search and drops the fuzzy state, so it falls through to the tab's order. Reload while a search
// is in force works the search out again.
void Browselicenziy::resetSort(SortEvent event)
{
    // A word about the order before (a search given up, a query refused) is over with this one.
    unsay();
    if (event == SortEvent::Find) {
        if (m_searchText.trimmed().isEmpty())
            return;
        startSearch(m_searchText, {});
        return;
    }
    if (event == SortEvent::Clear) {
        m_search->cancel();
        searchEnded();
        m_env.globals.FUZZYMATCHED = false;
        m_fuzzyQuery.clear();
        m_fuzzyEntry->clear();
    }
    if (m_env.globals.FUZZYMATCHED) {
        // Every reload works the order out again: a certificate saved meanwhile takes its place in it.
        if (m_order == SortOrder::Fuzzy) {
            const qint64 current = m_certificates->currentPosition();
            // A current position of 0 means no record, which gives the default Select, and the
            // result then opens at its first row.
            startSearch(m_fuzzyQuery, current ? Select{Select::Position, current} : Select{});
        } else {
            // Opened while the search is on: the tab's order until the order of an empty search is there.
            selectOrder(tabOrder());
            startSearch(m_fuzzyQuery, {});
        }
        return;
    }
    selectOrder(tabOrder());
}

// Any index other than 1 or 2, including -1, gives the counterparty order.
Browselicenziy::SortOrder Browselicenziy::tabOrder() const
{
    switch (m_sheet->currentIndex()) {
    case 1:
        return SortOrder::ByNumber;
    case 2:
        return SortOrder::ByName;
    default:
        return SortOrder::ByCounterparty;
    }
}

// same is computed before m_order is overwritten. A non-empty list already in this order is
// refreshed in place, and any other case starts from its first row.
void Browselicenziy::selectOrder(SortOrder order)
{
    const FileDef& d = fileDef(FileId::Forma3);
    const bool same = order == m_order && !m_certificates->isEmpty();
    m_order = order;
    // Tab 1 collects a prefix of the recipient; tabs 2 and 3 step by one character.
    m_certificateList->setLocator(order == SortOrder::ByCounterparty ? PagedListView::Locator::Incremental
                                                                     : PagedListView::Locator::Step);
    // The number order uses key K2; the counterparty and name orders both use K4.
    m_certificates->setKeyOrder(d.keyIndex(order == SortOrder::ByNumber ? u"FR3:K2" : u"FR3:K4"));
    if (order == SortOrder::ByCounterparty) {
        const AnyRecord* agent = m_agents->currentRecord();
        // With no current counterparty the range is an empty name.
        m_certificates->setRange(agent ? agent->as<Kagent>().NAME.toString() : QString());
        m_certificates->first();
        return;
    }
    m_certificates->clearRange();
    if (same)
        m_certificates->refresh();
    else
        m_certificates->first();
}

// The query is kept in m_searchQuery and becomes m_fuzzyQuery only in searchComputed, so a search
// given up or failed leaves the previous query in force. m_filter is passed along so the search
// covers only what the QBE filter lets through.
void Browselicenziy::startSearch(const QString& query, Select select)
{
    // The list keeps its order until the new one is there; Esc gives the new one up.
    m_searchQuery = query;
    m_select = select;
    expr::Variables vars;
    vars.setText(u"FuzzyQuery4"_s, query);
    // The total is at least 1, so the percentage in showSearchProgress never divides by zero.
    m_searchTotal = std::max<qint64>(1, m_ctx->file(FileId::Forma3).count());
    m_search->start(kFuzzyOrder, m_filter, vars);
    m_giveUp->setEnabled(true);
    m_certificateList->viewport()->setCursor(Qt::BusyCursor);
    m_searchTimer->start();
    showSearchProgress();
}

void Browselicenziy::showSearchProgress()
{
    // Capped at 99 so that 100 % never shows before the result is in. For example, 50 of 200
    // scored shows 25 %.
    const qint64 percent = std::min<qint64>(99, 100 * m_search->scored() / m_searchTotal);
    m_env.toolbar.setStatusText(kSearchStatus + u": %1 % (Esc - прервать)"_s.arg(percent));
}

// Leaves the status text alone; each caller decides what the status bar says next.
void Browselicenziy::searchEnded()
{
    m_giveUp->setEnabled(false);
    m_searchTimer->stop();
    m_certificateList->viewport()->unsetCursor();
}

// The order, the query and FUZZYMATCHED stay as they were, which is what the status message tells
// the operator.
void Browselicenziy::giveUpSearch()
{
    if (!m_search->isRunning())
        return;
    m_search->cancel();
    searchEnded();
    say(u"Поиск прерван: порядок списка прежний"_s);
}

// Switches the list to the computed position order. There is no key to locate by, so the locator
// is off, and the counterparty range is dropped.
void Browselicenziy::searchComputed(const std::vector<qint64>& positions)
{
    searchEnded();
    if (m_env.toolbar.statusText().startsWith(kSearchStatus))
        m_env.toolbar.setStatusText(QString());
    m_env.globals.FUZZYMATCHED = true;
    m_fuzzyQuery = m_searchQuery;
    m_order = SortOrder::Fuzzy;
    m_certificateList->setLocator(PagedListView::Locator::None);
    m_certificates->clearRange();
    // A requested position is reselected only if the search returned it. A certificate left out by
    // the filter, or a default Select, opens the list at its first row.
    const bool found = m_select.kind != Select::First &&
                       std::find(positions.begin(), positions.end(), m_select.position) != positions.end();
    m_certificates->setPositionOrder(positions);
    if (found)
        m_certificates->showPosition(m_select.position);
    else
        m_certificates->first();
}

// Like giving up, a failure leaves the previous order and fuzzy state in force.
void Browselicenziy::searchFailed(const QString& error)
{
    searchEnded();
    say(error);
}

bool Browselicenziy::isSearching() const
{
    return m_search->isRunning();
}

void Browselicenziy::findText()
{
    m_searchText = m_fuzzyEntry->text().left(255);
    resetSort(SortEvent::Find);
}

void Browselicenziy::clearText()
{
    resetSort(SortEvent::Clear);
}

// NFORM in the globals follows the current certificate and is 0 when there is none. KOL_FORM
// counts the whole file rather than the shown range, a negative count is clamped to 0, and the
// value is formatted to width 6 and then trimmed.
void Browselicenziy::certificateEvent()
{
    const AnyRecord* rec = m_certificates->currentRecord();
    m_env.globals.NFORM.setScaled(rec ? rec->as<Forma3>().NFORM.scaled() : 0);
    const qint64 n = m_ctx->file(FileId::Forma3).count();
    m_env.globals.KOL_FORM.setInteger(std::max<qint64>(0, n));
    m_kolForm->setText(format::integer(m_env.globals.KOL_FORM.integerPart(), 6).trimmed());
    enableButtons();
}

// The certificate buffer's S2 follows the current counterparty whatever the order. The certificate
// range follows it only in the counterparty order without a search in force.
void Browselicenziy::counterpartyEvent()
{
    const qint64 n = m_ctx->file(FileId::Kagent).count();
    m_env.globals.KOL_AGENT.setInteger(std::max<qint64>(0, n));
    m_kolAgent->setText(format::integer(m_env.globals.KOL_AGENT.integerPart(), 5).trimmed());
    const AnyRecord* rec = m_agents->currentRecord();
    if (rec)
        m_env.globals.certificate.S2.assign(rec->as<Kagent>().NAME);
    else
        m_env.globals.certificate.S2.clear();
    // The certificates of the selected counterparty follow it.
    if (m_order == SortOrder::ByCounterparty && !m_env.globals.FUZZYMATCHED) {
        const QString name = rec ? rec->as<Kagent>().NAME.toString() : QString();
        // Re-read for the others' saves, the same counterparty keeps the operator's place in its certificates.
        if (!(m_following && name == m_range)) {
            m_range = name;
            m_certificates->setRange(name);
            m_certificates->first();
        }
    }
    enableButtons();
}

// m_writeTips has one slot per button in the order certificates, counterparties, permits. A
// button's own tip is saved the first time its slot is empty, so it can be put back once the file
// is writable again.
void Browselicenziy::enableButtons()
{
    m_certificateButtons[0]->setEnabled(canAddCertificate());
    m_certificateButtons[1]->setEnabled(!m_certificates->isEmpty());
    m_certificateButtons[2]->setEnabled(!m_certificates->isEmpty());
    m_agentButtons[1]->setEnabled(!m_agents->isEmpty());
    m_agentButtons[2]->setEnabled(!m_agents->isEmpty());
    m_permitButtons[1]->setEnabled(!m_permits->isEmpty());
    m_permitButtons[2]->setEnabled(!m_permits->isEmpty());
    updateToolbar();
    // A file the operator may only read: its write buttons say why they do nothing.
    const std::pair<FileId, std::array<QAbstractButton*, 3>> groups[] = {
        {FileId::Forma3, {m_certificateButtons[0], m_certificateButtons[1], m_certificateButtons[2]}},
        {FileId::Kagent, {m_agentButtons[0], m_agentButtons[1], m_agentButtons[2]}},
        {FileId::Licenziy, {m_permitButtons[0], m_permitButtons[1], m_permitButtons[2]}},
    };
    size_t slot = 0;
    for (const auto& [file, buttons] : groups) {
        const bool locked = readOnly(file);
        for (QAbstractButton* b : buttons) {
            QString& own = m_writeTips[slot++];
            if (own.isEmpty())
                own = b->toolTip();
            if (locked)
                b->setEnabled(false);
            b->setToolTip(locked ? u"Только просмотр: нет права на запись в файл %1"_s.arg(fileDef(file).messageName)
                                 : own);
        }
    }
}

// A file that is not open counts as writable here, so its buttons are not locked by this check.
bool Browselicenziy::readOnly(FileId id) const
{
    const DataFile& f = m_ctx->file(id);
    return f.state() == DataFile::State::Open && f.isReadOnly();
}

// files is a bit set built with StoreChanges::bit. The certificate list is left alone while a
// search runs, and the permit list while a permit is being edited, so neither loses its state
// under the operator.
void Browselicenziy::othersSaved(quint32 files)
{
    // Nothing to re-read while the server is away; everything is re-read when it is back.
    if (!m_ctx->store().changes().isConnected())
        return;
    if (files & StoreChanges::bit(FileId::Kagent))
        followList(m_agentList);
    if ((files & StoreChanges::bit(FileId::Forma3)) && !m_search->isRunning())
        followList(m_certificateList);
    if ((files & StoreChanges::bit(FileId::Licenziy)) && !m_permitEditor->isEditing())
        followList(m_permitList);
}

// When the connection comes back, all three lists are treated as changed.
void Browselicenziy::serverBack()
{
    othersSaved(StoreChanges::bit(FileId::Kagent) | StoreChanges::bit(FileId::Forma3) |
                StoreChanges::bit(FileId::Licenziy));
}

// Keeps the current record on the same line of the view across a re-read. For example, with the
// top row 10 and the current row 14, line is 4; if the record is at row 16 after the refresh, the
// scroll bar goes to 12.
void Browselicenziy::followList(PagedListView* view)
{
    PagedRecordModel* model = view->pagedModel();
    const int top = std::max(0, view->rowAt(0));
    const int line = model->currentRow() - top; // the current record's line in the view
    const bool hadFocus = view->hasFocus();
    m_following = true;
    model->refresh();
    m_following = false;
    view->verticalScrollBar()->setValue(std::max(0, model->currentRow() - std::max(0, line)));
    if (hadFocus && !view->hasFocus())
        view->setFocus();
}

// Column 0 compares scaled decimals, columns 1 and 2 compare day numbers, and column 3 compares
// text without regard to case. Any other column leaves the order as it is.
void Browselicenziy::sortCertificates(int column, bool descending)
{
    const FileDef& d = fileDef(FileId::Forma3);
    const int fields[] = {d.fieldIndex(u"NFORM"), d.fieldIndex(u"DATAV"), d.fieldIndex(u"DATADST"),
                          d.fieldIndex(u"S2")};
    if (column < 0 || column > 3)
        return;
    const int f = fields[column];
    m_certificates->sortHeld([f, descending, column](const RecordRef& a, const RecordRef& b) {
        qint64 x = 0, y = 0;
        if (column == 0) {
            x = a.decimal(f).scaled();
            y = b.decimal(f).scaled();
        } else if (column == 3) {
            const int c = QString::compare(a.text(f).toString(), b.text(f).toString(), Qt::CaseInsensitive);
            return descending ? c > 0 : c < 0;
        } else {
            x = a.date(f).dayNumber();
            y = b.date(f).dayNumber();
        }
        return descending ? x > y : x < y;
    });
}

void Browselicenziy::sortCounterparties(bool descending)
{
    const int f = fileDef(FileId::Kagent).fieldIndex(u"NAME");
    m_agents->sortHeld([f, descending](const RecordRef& a, const RecordRef& b) {
        const int c = QString::compare(a.text(f).toString(), b.text(f).toString(), Qt::CaseInsensitive);
        return descending ? c > 0 : c < 0;
    });
}

// The model checks the filter first. A filter it rejects shows its error and leaves m_filter
// unchanged. In the search order, the search is worked out again so that it covers the new filter.
void Browselicenziy::applyQuery(const QString& filter)
{
    expr::Variables vars;
    QString error;
    if (!m_certificates->setFilter(filter, vars, &error)) {
        say(error);
        return;
    }
    unsay();
    m_filter = filter;
    if (m_order == SortOrder::Fuzzy)
        startSearch(m_fuzzyQuery, {});
    else
        m_certificates->first();
}

// Only one dialog exists at a time; a second request brings it to the front. Its conditions are
// copied back into m_qbe only when a filter is chosen.
void Browselicenziy::openQuery()
{
    if (m_queryDialog) {
        m_queryDialog->raise();
        return;
    }
    m_queryDialog =
        new QueryDialog(fileDef(FileId::Forma3), registercolumns::queryItems(), m_env.settings, kProcedure, this);
    m_queryDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_queryDialog->setConditions(m_qbe.conditions());
    connect(m_queryDialog, &QueryDialog::filterChosen, this, [this](const QString& filter) {
        m_qbe.conditions() = m_queryDialog->conditions();
        applyQuery(filter);
    });
    m_queryDialog->open();
}

// Удалить is also greyed out for a read-only file. Изменить is not, because changeCertificate then
// opens the form to view the certificate. The saved-queries submenu appears only when there is at
// least one saved query.
void Browselicenziy::showContextMenu(const QPoint& pos)
{
    QMenu menu(this);
    menu.addAction(registericons::plus(), u"Добавить"_s, this, &Browselicenziy::insertCertificate)
        ->setEnabled(canAddCertificate());
    menu.addAction(registericons::edit(), u"Изменить"_s, this, &Browselicenziy::changeCertificate)
        ->setEnabled(!m_certificates->isEmpty());
    menu.addAction(registericons::minus(), u"Удалить"_s, this, &Browselicenziy::deleteCertificate)
        ->setEnabled(!m_certificates->isEmpty() && !readOnly(FileId::Forma3));
    menu.addSeparator();
    menu.addAction(registericons::query(), u"QBE запрос"_s, this, &Browselicenziy::openQuery);
    const QStringList names = QueryByExample::savedNames(m_env.settings, kProcedure);
    if (!names.isEmpty()) {
        QMenu* saved = menu.addMenu(registericons::loadQuery(), u"Сохранённые запросы"_s);
        for (const QString& name : names)
            saved->addAction(name, this, [this, name] {
                // A saved query that fails to load does nothing. One that loads but gives no
                // filter shows its error instead.
                if (!m_qbe.load(m_env.settings, kProcedure, name))
                    return;
                QString error;
                const auto filter = m_qbe.filter(&error);
                if (filter)
                    applyQuery(*filter);
                else
                    say(error);
            });
    }
    menu.addSeparator();
    menu.addAction(u"Сохранить в Excel…"_s, this, [this] { saveList(false); })->setObjectName(u"saveXlsx"_s);
    menu.addAction(u"Сохранить в Excel со всеми полями…"_s, this, [this] { saveList(true); })
        ->setObjectName(u"saveXlsxAll"_s);
    menu.exec(m_certificateList->viewport()->mapToGlobal(pos));
}

// what describes the list's current order and filter for the sheet. selection is taken by value
// when the lambda is made, so the export covers the list as it stands at this moment. An empty
// path asks the operator where to save.
void Browselicenziy::saveList(bool allFields, const QString& path)
{
    QString what;
    switch (m_order) {
    case SortOrder::ByNumber:
        what = u"все, по № удостоверения"_s;
        break;
    case SortOrder::ByName:
        what = u"все, по наименованию"_s;
        break;
    case SortOrder::ByCounterparty: {
        const AnyRecord* agent = m_agents->currentRecord();
        what = u"контрагент «%1»"_s.arg(agent ? agent->as<Kagent>().NAME.toString() : QString());
        break;
    }
    case SortOrder::Fuzzy:
        what = u"поиск «%1»"_s.arg(m_fuzzyQuery);
        break;
    }
    if (!m_filter.trimmed().isEmpty())
        what += u", фильтр: %1"_s.arg(m_filter.trimmed());
    SheetExport sheet{reports::certificateListSheet(what, allFields),
                      [&store = m_ctx->store(), selection = m_certificates->selection(),
                       fields = reports::certificateListFields(allFields)] {
                          return std::make_unique<ListSource>(store, kProcedure, FileId::Forma3, selection, fields);
                      },
                      u"Ветеринарные удостоверения.xlsx"_s, kProcedure + u"_Excel"_s};
    if (path.isEmpty())
        SheetRunner::askAndStart(std::move(sheet), m_ctx->store().reporter(), m_env.settings, this);
    else
        SheetRunner::start(std::move(sheet), path, m_ctx->store().reporter(), m_env.settings, this);
}

void Browselicenziy::printCertificate()
{
    m_env.startWindow(windowname::Print_F3);
    // Reloaded after the print window starts, so the list shows any change made there.
    m_certificates->refresh();
}

void Browselicenziy::reportOverQuery()
{
    // The report runs apart from this window and reads the filter when it starts.
    m_env.globals.setReportQueryResult(m_filter);
    m_env.startWindow(windowname::Rep_input11);
    m_certificates->refresh();
}

void Browselicenziy::insertCertificate()
{
    // A new certificate is the selected counterparty's, added on the counterparty tab only (the Insert
    // key and the menu too): its recipient is the list's row, not the certificate buffer, which every
    // certificate form overwrites when it closes.
    if (!canAddCertificate())
        return;
    const AnyRecord* agent = m_agents->currentRecord();
    DataFile& f = m_ctx->file(FileId::Forma3);
    if (f.prime() != Status::Ok)
        return;
    // canAddCertificate has already required a current counterparty; its name becomes the new
    // certificate's recipient.
    if (agent) {
        f.record<Forma3>().S2.assign(agent->as<Kagent>().NAME);
        f.setRecipientCounterparty(m_agents->currentPosition());
    }
    askCertificateForm(Request::Insert);
}

// All four conditions must hold: the counterparty tab, a current counterparty, a non-blank name
// and a writable certificate file.
bool Browselicenziy::canAddCertificate() const
{
    const AnyRecord* agent = m_agents->currentRecord();
    return m_sheet->currentIndex() == 0 && agent && !agent->as<Kagent>().NAME.isBlank() && !readOnly(FileId::Forma3);
}

void Browselicenziy::changeCertificate()
{
    const qint64 pos = m_certificates->currentPosition();
    if (!pos || m_ctx->file(FileId::Forma3).read(pos) != Status::Ok) {
        m_certificates->refresh();
        return;
    }
    // Without the right to write the certificate is shown, not edited.
    askCertificateForm(readOnly(FileId::Forma3) ? Request::View : Request::Change);
}

void Browselicenziy::deleteCertificate()
{
    if (readOnly(FileId::Forma3))
        return;
    const qint64 pos = m_certificates->currentPosition();
    if (!pos || m_ctx->file(FileId::Forma3).read(pos) != Status::Ok) {
        m_certificates->refresh();
        return;
    }
    askCertificateForm(Request::Delete);
}

void Browselicenziy::askCertificateForm(Request req)
{
    // A deleted certificate's place in the list goes to its neighbour.
    const int row = m_certificates->currentRow();
    const qint64 neighbour = row + 1 < m_certificates->rowCount() ? m_certificates->positionAt(row + 1)
                             : row > 0                            ? m_certificates->positionAt(row - 1)
                                                                  : 0;
    auto* form = new Updateforma3(*m_ctx, req, m_env.globals, &m_env.help);
    form->open(m_env, this, [this, req, neighbour](const FormResult& r) {
        DataFile& f = m_ctx->file(FileId::Forma3);
        // In the search order, a completed form reruns the search and selects the neighbour after
        // a delete, or the saved record otherwise. A cancelled form just refreshes and skips any
        // follow-up move.
        if (m_order == SortOrder::Fuzzy && r.response == Response::Completed) {
            // The search order is worked out again with the saved certificate in it, at its place.
            const qint64 pos = req == Request::Delete ? neighbour : f.position();
            startSearch(m_fuzzyQuery, pos ? Select{Select::Position, pos} : Select{});
        } else if (r.response != Response::Completed) {
            m_certificates->refresh();
            return;
        } else if (req == Request::Delete || !f.position())
            m_certificates->refresh();
        else
            m_certificates->showPosition(f.position());
        if (r.then)
            saveThenMoveCertificate(*r.then);
    });
}

void Browselicenziy::saveThenMoveCertificate(ToolButton then)
{
    // The form was saved with a toolbar button that also moves: move, then open the form again.
    switch (then) {
    // A step past either end returns without opening the form again. Insert starts a fresh insert
    // instead of a change.
    case ToolButton::Insert:
        return insertCertificate();
    case ToolButton::Top:
        m_certificates->first();
        break;
    case ToolButton::Bottom:
        m_certificates->last();
        break;
    case ToolButton::PageDown:
        m_certificates->pageDown();
        break;
    case ToolButton::PageUp:
        m_certificates->pageUp();
        break;
    case ToolButton::Down:
        if (!m_certificates->stepDown())
            return;
        break;
    case ToolButton::Up:
        if (!m_certificates->stepUp())
            return;
        break;
    default:
        return;
    }
    changeCertificate();
}

// Read-only files and a failed prime both stop here, before any form is opened.
void Browselicenziy::insertCounterparty()
{
    if (readOnly(FileId::Kagent))
        return;
    if (m_ctx->file(FileId::Kagent).prime() != Status::Ok)
        return;
    askCounterpartyForm(Request::Insert);
}

void Browselicenziy::changeCounterparty()
{
    const qint64 pos = m_agents->currentPosition();
    if (!pos || m_ctx->file(FileId::Kagent).read(pos) != Status::Ok) {
        m_agents->refresh();
        return;
    }
    askCounterpartyForm(readOnly(FileId::Kagent) ? Request::View : Request::Change);
}

void Browselicenziy::deleteCounterparty()
{
    if (readOnly(FileId::Kagent))
        return;
    const qint64 pos = m_agents->currentPosition();
    if (!pos || m_ctx->file(FileId::Kagent).read(pos) != Status::Ok) {
        m_agents->refresh();
        return;
    }
    askCounterpartyForm(Request::Delete);
}

void Browselicenziy::askCounterpartyForm(Request req)
{
    auto* form = new UpdateAgent(*m_ctx, req, &m_env.help);
    form->open(m_env, this, [this, req](const FormResult& r) {
        if (r.response != Response::Completed) {
            m_agents->refresh();
            return;
        }
        DataFile& f = m_ctx->file(FileId::Kagent);
        // After a delete, or when the buffer has no position, the list is reloaded. Otherwise it
        // lands on the saved counterparty.
        if (req == Request::Delete || !f.position())
            m_agents->refresh();
        else
            m_agents->showPosition(f.position());
        // A renamed counterparty renames its certificates: the certificate list reads them again.
        resetSort(SortEvent::Reload);
        if (r.then)
            saveThenMove(*r.then);
    });
}

void Browselicenziy::saveThenMove(ToolButton then)
{
    // The form was saved with a toolbar button that also moves: move, then open the form again.
    switch (then) {
    case ToolButton::Insert:
        return insertCounterparty();
    case ToolButton::Top:
        m_agents->first();
        break;
    case ToolButton::Bottom:
        m_agents->last();
        break;
    case ToolButton::PageDown:
        m_agents->pageDown();
        break;
    case ToolButton::PageUp:
        m_agents->pageUp();
        break;
    case ToolButton::Down:
        if (!m_agents->stepDown())
            return;
        break;
    case ToolButton::Up:
        if (!m_agents->stepUp())
            return;
        break;
    default:
        return;
    }
    changeCounterparty();
}

PagedListView* Browselicenziy::toolbarList() const
{
    return m_lastToolbarList;
}

// Locate is always enabled, since putting the focus on a list works even when the list is empty.
void Browselicenziy::toolbarActivated(Toolbar& toolbar)
{
    // The buttons act on the counterparty list or the permit list, whichever had the focus last: only
    // what that list can do now is offered (an empty list changes nothing, a file only read takes nothing).
    const bool agents = toolbarList() == m_agentList;
    const FileId file = agents ? FileId::Kagent : FileId::Licenziy;
    const bool empty = (agents ? m_agents : m_permits)->isEmpty();
    const bool locked = readOnly(file);
    toolbar.setButtonEnabled(ToolButton::Insert, !locked);
    // A counterparty only read is shown in its form; a permit is changed in the list itself.
    toolbar.setButtonEnabled(ToolButton::Change, !empty && (agents || !locked));
    toolbar.setButtonEnabled(ToolButton::Delete, !empty && !locked);
    toolbar.setButtonEnabled(ToolButton::Locate, true);
    toolbar.setButtonTip(ToolButton::Insert, u"Добавить запись"_s);
    enableListMoves(toolbar);
}

// The window must also be enabled, so a disabled window leaves the toolbar alone.
void Browselicenziy::updateToolbar()
{
    // Only while this window is the one the toolbar acts on.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (sub && sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub && isEnabled())
        toolbarActivated(m_env.toolbar);
}

void Browselicenziy::toolbarPressed(ToolButton button)
{
    PagedListView* list = toolbarList();
    const bool agents = list == m_agentList;
    PagedRecordModel* model = list->pagedModel();
    switch (button) {
    case ToolButton::Insert:
        agents ? insertCounterparty() : m_permitEditor->insert();
        break;
    case ToolButton::Change:
        // On the permit list, the toolbar's Change starts editing at column 0, as the Изменить
        // button does.
        agents ? changeCounterparty() : m_permitEditor->change(0);
        break;
    case ToolButton::Delete:
        agents ? deleteCounterparty() : m_permitEditor->remove();
        break;
    case ToolButton::Locate:
        list->setFocus();
        break;
    default:
        moveByButton(*model, button);
        break;
    }
}

bool Browselicenziy::eventFilter(QObject* watched, QEvent* event)
{
    // Only the two lists that the toolbar can act on switch it, and only when focus moves from one
    // to the other.
    if (event->type() == QEvent::FocusIn && (watched == m_agentList || watched == m_permitList) &&
        m_lastToolbarList != watched) {
        m_lastToolbarList = static_cast<PagedListView*>(watched);
        updateToolbar();
    }
    if (event->type() == QEvent::Move && watched == parentWidget()) {
        auto* sub = static_cast<QWidget*>(watched);
        // A maximized sub-window is left where it is. Otherwise the move back to the corner is
        // queued to the next pass of the event loop rather than made inside the Move event itself.
        if (sub->pos() != QPoint(0, 0) && !sub->isMaximized())
            QTimer::singleShot(0, sub, [sub] { sub->move(0, 0); });
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vetcert
