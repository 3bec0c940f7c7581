// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/mainframe.h"

#include "core/settingsfile.h"
#include "data/backup.h"
#include "data/issuers.h"
#include "data/store.h"
#include "data/storekeeping.h"
#include "shell/connectiondialog.h"
#include "shell/datafolder.h"
#include "shell/restorebackup.h"
#include "shell/storechoice.h"
#include "shell/zast.h"
#include "widgets/dialogunits.h"
#include "widgets/entryhighlight.h"
#include "widgets/globals.h"
#include "widgets/help.h"
#include "widgets/helpviewer.h"
#include "widgets/icons.h"
#include "widgets/placement.h"
#include "widgets/printdocument.h"
#include "widgets/printerprofiledialog.h"
#include "widgets/reportpreview.h"
#include "widgets/reportrunner.h"
#include "widgets/tooltips.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextEdit>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
// These are passed to editFocused as an int and compared against these enumerators.
enum EditAction { Cut, Copy, Paste };

// Each entry is one toolbar button: its id, its left edge in dialog units of the frame's font, its
// tooltip and its icon resource name.
struct ButtonDef
{
    ToolButton id;
    int x;
    const char16_t* tip;
    const char16_t* icon;
};

// The left edges step by 17 dialog units, the width given each button in buildToolbar, so
// neighbours touch. After History the edge jumps from 191+17=208 to 230, which leaves a gap before
// the last two buttons.
const ButtonDef kButtons[] = {
    {ToolButton::Top, 4, u"Первая запись", u"1n.ico"},
    {ToolButton::PageUp, 21, u"Go to the Prior Page", u"2n.ico"},
    {ToolButton::Up, 38, u"Go to the Prior Record", u"3n.ico"},
    {ToolButton::Locate, 55, u"Locate record", u"13n.ico"},
    {ToolButton::Down, 72, u"Go to the Next Record", u"5n.ico"},
    {ToolButton::PageDown, 89, u"Go to the Next Page", u"6n.ico"},
    {ToolButton::Bottom, 106, u"Go to the Last Page", u"7n.ico"},
    {ToolButton::Select, 123, u"Select This Record", u"8n.ico"},
    {ToolButton::Insert, 140, u"Insert a New Record", u"9n.ico"},
    {ToolButton::Change, 157, u"Редактировать запись", u"10n.ico"},
    {ToolButton::Delete, 174, u"Удалить запись", u"11n.ico"},
    {ToolButton::History, 191, u"Вставить предыдущее значение", u"12n.ico"},
    {ToolButton::PrintLayout, 230, u"[Точная настройка печати строк формы]", u"Sch-ord.ico"},
    {ToolButton::Contacts, 256, u"[Контакты (электронная помощь, сайт)]", u"lampa.ico"},
};

// This is the checkbox's text until its first toggle; after that setTips shows kTipsOn or
// kTipsOff.
const QString kTipsText = u"Включить подсказки"_s;
const QString kTipsOn = u"включить подсказки [включены]"_s;
const QString kTipsOff = u"включить подсказки [отключены]"_s;
} // namespace

// The frame is built in this order: MDI area, menu, toolbar, status zones, size and placement,
// issuer lines, then the store watch. m_env gives every started window callbacks into startWindow
// and keepRun, so reports started from any window are tracked here.
Main::Main(Globals& globals, Store& store, SettingsFile& settings, Help& help, const WindowRegistry& windows,
           QWidget* parent)
    : QMainWindow(parent), m_globals(globals), m_store(store), m_settings(settings), m_help(help), m_windows(windows),
      m_mdi(new QMdiArea(this)), m_env{globals,
                                       store,
                                       settings,
                                       help,
                                       *this,
                                       m_mdi,
                                       [this](const QString& procedure) { return startWindow(procedure); },
                                       [this](ReportRunner* runner) { keepRun(runner); }},
      m_tooltips(std::make_unique<Tooltips>())
{
    setObjectName(kProcedure);
    setWindowTitle(title());
    // The font is set before buildToolbar and the sizing below, because both measure in dialog
    // units taken from it.
    QFont f(u"Arial CYR"_s);
    f.setPointSize(8);
    setFont(f);
    m_mdi->setObjectName(u"MdiArea"_s);
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &Main::subWindowActivated);

    buildMenu();
    buildToolbar();
    statusBar()->setObjectName(u"StatusBar"_s);
    // The first zone: a temporary message (a menu hint) covers it and it comes back afterwards.
    m_statusText = new QLabel(statusBar());
    m_statusText->setObjectName(u"StatusText"_s);
    statusBar()->addWidget(m_statusText, 1);
    // The last zone: which store the program works with, or that its server cannot be reached.
    m_storeText = new QLabel(statusBar());
    m_storeText->setObjectName(u"StoreText"_s);
    m_storeText->setText(storeText());
    statusBar()->addPermanentWidget(m_storeText);
    new EntryHighlight(this);
    m_help.install(this);

    // The designed size, centred on the screen; then the stored placement.
    const DialogUnits du(font());
    // The frame is 505×319 dialog units of that font. It is centred by moving its own rect's
    // centre onto the centre of the screen's available area.
    resize(du.size(505, 319));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - rect().center());
    }
    // On a small screen, or in large fonts, the designed size may not fit.
    placement::keepInside(this, true);
    // The stored placement comes last, so when one exists it replaces the designed and centred
    // geometry.
    placement::restore(this, m_settings, kProcedure, true);
    // The issuer lines are copied into the globals before any window opens.
    loadIssuerLines();
    // The destructor clears this observer again before the frame goes.
    m_store.setWaitObserver([this](const QString& file, StoreWait why) { showStoreWait(file, why); });
    watchStore();
}

QString Main::storeText() const
{
    // This gives "caption: place", for example caption "A" and place "B" give "A: B". The
    // connectionBack handler reuses it to restore the label.
    const StorePlace place = storePlace(m_store);
    return place.caption + u": "_s + place.place;
}

// On a server the windows follow the others' saves; when the server goes the status bar says so until
// it is back, and the windows re-read what they show then.
void Main::watchStore()
{
    StoreChanges& changes = m_store.changes();
    // m_watch keeps the engine's watch alive; the destructor resets it first, before the signals
    // are disconnected.
    m_watch = m_store.engine().watch(changes);
    // The message is shown without a timeout, so it stays until connectionBack or another message
    // replaces it; the reason also stays as the label's tooltip.
    connect(&changes, &StoreChanges::connectionLost, this, [this](const QString& reason) {
        m_storeText->setText(u"Нет связи с сервером базы данных"_s);
        m_storeText->setToolTip(reason);
        m_storeText->setStyleSheet(u"color: #b00000; font-weight: bold;"_s);
        statusBar()->showMessage(reason + u". Программа подключится снова сама, когда сервер вернётся."_s);
    });
    connect(&changes, &StoreChanges::connectionBack, this, [this] {
        m_storeText->setText(storeText());
        m_storeText->setToolTip(QString());
        m_storeText->setStyleSheet(QString());
        // Unlike the loss message, this one clears itself after 10 seconds.
        statusBar()->showMessage(u"Связь с сервером базы данных восстановлена"_s, 10000);
    });
}

// While the store waits for another program on this thread nothing moves: the status bar says why and
// the cursor shows the wait. Waits of the workers' runs show in their progress windows instead.
void Main::showStoreWait(const QString& file, StoreWait why)
{
    // Calls from worker threads are dropped, since only the GUI thread may touch widgets; their
    // waits show in the runs' progress windows.
    if (QThread::currentThread() != thread())
        return;
    if (!file.isEmpty()) {
        // QApplication stacks override cursors and each restoreOverrideCursor pops one, so one is
        // pushed per wait even when the message is updated many times.
        if (!m_storeWaitShown)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        m_storeWaitShown = true;
        statusBar()->showMessage(
            why == StoreWait::Backup
                ? u"Ожидание: идёт резервное копирование, файл %1 будет записан после него…"_s.arg(file)
                : u"Ожидание: файл %1 занят другой программой…"_s.arg(file));
        // repaint draws at once, because the GUI thread stays inside the wait and a scheduled
        // update would not run until it ends.
        statusBar()->repaint();
    } else if (file.isEmpty() && m_storeWaitShown) {
        m_storeWaitShown = false;
        QApplication::restoreOverrideCursor();
        statusBar()->clearMessage();
    }
}

// Teardown runs in this order: stop the store watch and its signals, wait for a backup thread,
// drop the wait observer, end report runs, then cut the MDI area's signals.
Main::~Main()
{
    m_watch.reset();
    disconnect(&m_store.changes(), nullptr, this, nullptr);
    if (m_backup)
        m_backup->wait();
    m_store.setWaitObserver({});
    endRuns();
    // The area's windows go after the members; nothing may reach the toolbar then.
    disconnect(m_mdi, nullptr, this, nullptr);
}

QString Main::title()
{
    return u"Ветеринарная служба РФ. Заполнение и печать ветеринарных удостоверений [версия "_s +
           QString::fromLatin1(VETCERT_VERSION) + u']';
}

void Main::buildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(u"MenuBar"_s);
    auto addMenu = [&](const QString& text, const QString& name, const QString& hint, const QIcon& icon) {
        // A menu bar shows a title's icon instead of its text, so the icon stays with the menu's own property.
        QMenu* m = bar->addMenu(text);
        m->setObjectName(name);
        // The icon is kept in the "titleIcon" property for whatever draws the titles.
        m->setProperty("titleIcon", icon);
        m->menuAction()->setStatusTip(hint);
        return m;
    };
    auto addItem = [&](QMenu* m, const QString& text, const QString& name, const QString& hint, const QIcon& icon) {
        QAction* a = m->addAction(icon, text);
        a->setObjectName(name);
        a->setStatusTip(hint);
        return a;
    };

    QMenu* print = addMenu(u"...&Печать..."_s, u"MenuPrint"_s, QString(), icons::resource(u"PRNFONT.ICO"_s));
    connect(addItem(print, u"...&Выбрать принтер..."_s, u"ItemPrinter"_s, u"Настройки принтера..."_s,
                    icons::resource(u"PRNFONT.ICO"_s)),
            &QAction::triggered, this, &Main::choosePrinter);
    print->addSeparator();
    // Exit goes through QWidget::close, so closeEvent runs and a sub-window that refuses to close
    // keeps the frame open.
    connect(addItem(print, u"Выход"_s, u"ItemExit"_s, u"Exit this application"_s, icons::resource(u"EXIT.ICO"_s)),
            &QAction::triggered, this, &QWidget::close);

    QMenu* edit = addMenu(u"...&Редактировать..."_s, u"MenuEdit"_s, u"Редактировать"_s, icons::themed(u"edit-copy"_s));
    connect(addItem(edit, u"Вырезать"_s, u"ItemCut"_s, u"Вырезать в Clipboard"_s, icons::themed(u"edit-cut"_s)),
            &QAction::triggered, this, [this] { editFocused(Cut); });
    connect(addItem(edit, u"Копировать"_s, u"ItemCopy"_s, u"Копировать в Clipboard"_s, icons::themed(u"edit-copy"_s)),
            &QAction::triggered, this, [this] { editFocused(Copy); });
    connect(addItem(edit, u"Вклеить"_s, u"ItemPaste"_s, u"Вклеить в документ"_s, icons::themed(u"edit-paste"_s)),
            &QAction::triggered, this, [this] { editFocused(Paste); });

    QMenu* data = addMenu(u"...&База данных..."_s, u"MenuData"_s, u"Работать с документом \"Форма №3\""_s,
                          icons::resource(u"adr1.ico"_s));
    // Items open windows by their registered names through startWindow, the same path the other
    // windows use through m_env.
    connect(addItem(data, u"Подготовка и печать 'Удостоверений'   "_s, u"ItemRegister"_s,
                    u"Browse Разрешения на вывоз"_s, icons::resource(u"adr1.ico"_s)),
            &QAction::triggered, this, [this] { startWindow(windowname::Browselicenziy); });
    connect(
        addItem(data, u"Отчет за период"_s, u"ItemPeriod"_s, u"Отчет за период"_s, icons::resource(u"PRNFONT.ICO"_s)),
        &QAction::triggered, this, [this] { startWindow(windowname::Rep_data); });
    connect(addItem(data, u"Настройка формы"_s, u"ItemLayout"_s, QString(), icons::resource(u"Sch-ord.ico"_s)),
            &QAction::triggered, this, [this] { startWindow(windowname::BrowseNastr); });
    connect(addItem(data, u"Реквизиты Госветслужбы"_s, u"ItemIssuers"_s, u"Наборы строк учреждения на удостоверении"_s,
                    icons::resource(u"adr1.ico"_s)),
            &QAction::triggered, this, [this] { startWindow(windowname::BrowseIssuers); });
    data->addSeparator();
    connect(addItem(data, u"Создать резервную копию…"_s, u"ItemBackup"_s,
                    u"Записать копию файлов данных в выбранный каталог (на флешку)"_s, QIcon()),
            &QAction::triggered, this, &Main::chooseBackupFolder);
    connect(addItem(data, u"Восстановить из резервной копии…"_s, u"ItemRestore"_s,
                    u"Заменить файлы данных резервной копией"_s, QIcon()),
            &QAction::triggered, this, [this] { startWindow(windowname::RestoreBackup); });
    data->addSeparator();
    connect(addItem(data, u"Подключение к базе данных…"_s, u"ItemConnection"_s,
                    u"Где хранятся данные: папка на этом компьютере или база данных на сервере"_s, QIcon()),
            &QAction::triggered, this, &Main::chooseConnection);
    connect(addItem(data, u"Папка с данными…"_s, u"ItemDataFolder"_s,
                    u"Папка, в которой хранятся файлы данных: выбрать другую"_s, QIcon()),
            &QAction::triggered, this, &Main::chooseDataFolder);

    QMenu* helpMenu = addMenu(u"...Помощь..."_s, u"MenuHelp"_s, u"Помощь"_s, icons::resource(u"lampa.ico"_s));
    connect(addItem(helpMenu, u"Инструкция по работе  "_s, u"ItemManual"_s, QString(), icons::resource(u"lampa.ico"_s)),
            &QAction::triggered, this, [this] { m_help.showTopic(u"Краткое описание.htm"_s); });
    connect(addItem(helpMenu, u"О программе"_s, u"ItemAbout"_s, u"О программе"_s, icons::resource(u"lampa.ico"_s)),
            &QAction::triggered, this, [this] { startWindow(windowname::Zast); });
}

void Main::buildToolbar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(u"Toolbar"_s);
    bar->setMovable(false);
    bar->setFloatable(false);
    // With its view action disabled and the bar neither movable nor floatable, the toolbar cannot
    // be hidden or moved away.
    bar->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, bar);

    // The buttons sit at fixed places on the bar, in dialog units of the frame's font.
    auto* panel = new QWidget(bar);
    panel->setObjectName(u"ToolbarPanel"_s);
    const DialogUnits du(font());
    for (const ButtonDef& d : kButtons) {
        auto* b = new QToolButton(panel);
        // The object name is "TOOL" followed by the id's integer value.
        const QString id = QString::number(static_cast<int>(d.id));
        b->setObjectName(u"TOOL"_s + id);
        // Each button is 17×14 dialog units with its top at 4, so all of them line up in one row.
        b->setGeometry(du.rect(d.x, 4, 17, 14));
        b->setIcon(icons::resource(QString::fromUtf16(d.icon)));
        b->setIconSize(QSize(16, 16));
        b->setToolTip(QString::fromUtf16(d.tip));
        b->setAutoRaise(true);
        // Toolbar buttons never take the focus from the field they act on.
        b->setFocusPolicy(Qt::NoFocus);
        // m_buttons is filled here and only read afterwards; the lookups below return nothing for
        // ids not in it.
        m_buttons[d.id] = b;
    }
    // The navigation buttons start disabled; a sub-window that is a ToolbarTarget enables what it
    // supports when it is activated, and their clicks go to the active window.
    for (ToolButton b : kNavigationButtons) {
        m_buttons[b]->setEnabled(false);
        connect(m_buttons[b], &QAbstractButton::clicked, this, [this, b] { pressNavigation(b); });
    }
    connect(m_buttons[ToolButton::PrintLayout], &QAbstractButton::clicked, this,
            [this] { startWindow(windowname::BrowseNastr); });
    connect(m_buttons[ToolButton::Contacts], &QAbstractButton::clicked, this,
            [this] { m_help.showTopic(u"Контакты.htm"_s); });

    m_tips = new QCheckBox(kTipsText, panel);
    m_tips->setObjectName(u"TOOL3014"_s);
    m_tips->setFocusPolicy(Qt::NoFocus);
    // The initial state comes from SORT before toggled is connected, so construction does not call
    // setTips and the text stays kTipsText.
    m_tips->setChecked(m_globals.SORT == 1);
    m_tips->move(du.x(279), du.y(4));
    // Room for the longest of its three texts.
    m_tips->resize(m_tips->fontMetrics().horizontalAdvance(kTipsOff) + du.x(16), du.y(14));
    m_buttons[ToolButton::Tips] = m_tips;
    connect(m_tips, &QCheckBox::toggled, this, &Main::setTips);

    // The panel ends 4 dialog units right of the checkbox and is 22 high, which is the 4-unit top,
    // the 14-unit buttons and 4 more.
    panel->setFixedSize(m_tips->geometry().right() + du.x(4), du.y(22));
    bar->addWidget(panel);
}

void Main::loadIssuerLines()
{
    // The context lives only for this load.
    Context ctx(m_store, kProcedure);
    const IssuerLines lines = vetcert::loadIssuerLines(ctx);
    // All six issuer lines z[0]..z[5] are copied into the globals.
    for (int i = 0; i < 6; ++i)
        m_globals.issuerLine(i).setCut(lines.z[static_cast<size_t>(i)]);
}

// An unknown name is reported as a program error and gives nullptr. A returned window that has no
// MDI sub-window as parent is opened in the frame by openInFrame; starts that return nullptr, like
// the reports, open nothing.
QWidget* Main::startWindow(const QString& procedure)
{
    if (!m_windows.contains(procedure)) {
        // Every name the program starts is registered by app/: one that is not is a fault of the program.
        m_store.reporter().report({Level::ProgramError, Icon::Error, u"Ошибка программы"_s,
                                   u"Окно «%1» не зарегистрировано в программе."_s.arg(procedure)});
        return nullptr;
    }
    statusBar()->clearMessage();
    QWidget* w = m_windows.start(procedure, m_env);
    // A window that did not place itself in the frame opens in it with the stored placement.
    if (w && !qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        openInFrame(m_env, w, procedure, true);
    return w;
}

// A restore is refused while a backup is being written or while any sub-window refuses to close.
// Otherwise report runs end and the folder goes to the restore handler set from outside. It
// returns true only when that handler was called.
bool Main::restoreFrom(const QString& folder)
{
    if (isBackingUp()) {
        m_store.reporter().report({Level::Notice, Icon::Warning, u"Восстановление из резервной копии"_s,
                                   u"Сейчас пишется резервная копия: восстановите файлы, когда она будет готова."_s});
        return false;
    }
    // closeAllSubWindows lets each window refuse; a non-empty list afterwards means one did, and
    // then nothing is changed.
    m_mdi->closeAllSubWindows();
    if (!m_mdi->subWindowList().isEmpty()) {
        m_store.reporter().report({Level::Notice, Icon::Warning, u"Восстановление из резервной копии"_s,
                                   u"Не все окна закрыты. Восстановление отменено, ничего не изменено."_s});
        return false;
    }
    // Runs end before the handler takes the folder, so no report is still reading the store then.
    endRuns();
    if (!m_restoreHandler) {
        m_store.reporter().report({Level::ProgramError, Icon::Error, u"Ошибка программы"_s,
                                   u"Восстановлению из резервной копии некому закрыть файлы данных."_s});
        return false;
    }
    m_restoreHandler(folder);
    return true;
}

void Main::chooseBackupFolder()
{
    if (isBackingUp())
        return;
    auto* dialog = new QFileDialog(this, u"Каталог для резервной копии"_s);
    dialog->setObjectName(u"BackupFolder"_s);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // The dialog is non-modal and deletes itself on close; its fileSelected signal drives
    // backupTo.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &Main::backupTo);
    dialog->open();
}

void Main::backupTo(const QString& dir)
{
    if (isBackingUp())
        return;
    // The settings path is passed along with the store to storeKeeping.
    std::shared_ptr<StoreKeeping> keeping = storeKeeping(m_store, m_settings.path());
    // A non-empty text means the backup is left elsewhere. It is shown as information and nothing
    // is copied.
    if (const QString elsewhere = keeping->windowsLeaveItTo(); !elsewhere.isEmpty()) {
        m_store.reporter().report({Level::Notice, Icon::Information, u"Резервная копия"_s, elsewhere});
        return;
    }
    struct Outcome
    {
        QString folder;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    // The worker keeps a QPointer instead of this, so each progress line queued to the GUI thread
    // is dropped if the frame has gone.
    QPointer<Main> self(this);
    m_backup.reset(QThread::create([outcome, keeping, dir, self] {
        // An empty returned folder means the backup failed, with the reason in error.
        outcome->folder = keeping->backup(dir, &outcome->error, [self](const QString& line) {
            QMetaObject::invokeMethod(
                self,
                [self, line] {
                    if (self)
                        self->statusBar()->showMessage(u"Резервная копия: "_s + line);
                },
                Qt::QueuedConnection);
        });
    }));
    // On failure a warning is reported and the status message stays. On success the message clears
    // after 10 seconds; the finished handler always reports one message either way.
    connect(m_backup.get(), &QThread::finished, this, [this, outcome] {
        Message m;
        m.title = u"Резервная копия"_s;
        if (outcome->folder.isEmpty()) {
            m.icon = Icon::Warning;
            m.text = u"Резервная копия не сделана: %1"_s.arg(outcome->error);
            statusBar()->showMessage(m.text);
        } else {
            m.text = u"Резервная копия сделана и проверена: %1"_s.arg(QDir::toNativeSeparators(outcome->folder));
            statusBar()->showMessage(m.text, 10000);
        }
        m_store.reporter().report(m);
    });
    statusBar()->showMessage(u"Резервная копия: начата"_s);
    m_backup->start();
}

bool Main::isBackingUp() const
{
    return m_backup && m_backup->isRunning();
}

void Main::pressNavigation(ToolButton button)
{
    // Nothing happens when no sub-window is active or its widget is not a ToolbarTarget.
    QMdiSubWindow* sub = m_mdi->activeSubWindow();
    if (!sub)
        return;
    if (auto* target = dynamic_cast<ToolbarTarget*>(sub->widget()))
        target->toolbarPressed(button);
}

void Main::subWindowActivated(QMdiSubWindow* sub)
{
    // Each activation disables the navigation buttons first, and the new window's target enables
    // what it supports; a null sub-window leaves them all disabled.
    disableNavigation();
    if (!sub)
        return;
    if (auto* target = dynamic_cast<ToolbarTarget*>(sub->widget()))
        target->toolbarActivated(*this);
}

// This is called from outside and from toggled. For example, setTips(true) while the box is
// unchecked sets SORT to 1 and checks the box; toggled then calls setTips(true) again, the box
// agrees, and that call sets kTipsOn and enables the tooltips.
void Main::setTips(bool on)
{
    m_globals.SORT = on ? 1 : 0;
    if (m_tips->isChecked() != on) {
        m_tips->setChecked(on);
        return; // toggled() calls back
    }
    m_tips->setText(on ? kTipsOn : kTipsOff);
    m_tooltips->setEnabled(on);
}

void Main::setButtonEnabled(ToolButton button, bool enabled)
{
    // An id without a button is ignored.
    if (auto it = m_buttons.find(button); it != m_buttons.end())
        it->second->setEnabled(enabled);
}

bool Main::isButtonEnabled(ToolButton button) const
{
    const auto it = m_buttons.find(button);
    return it != m_buttons.end() && it->second->isEnabled();
}

void Main::setButtonTip(ToolButton button, const QString& tip)
{
    if (auto it = m_buttons.find(button); it != m_buttons.end())
        it->second->setToolTip(tip);
}

QString Main::buttonTip(ToolButton button) const
{
    const auto it = m_buttons.find(button);
    // For an id without a button the tip is an empty string, and button() below returns nullptr.
    return it != m_buttons.end() ? it->second->toolTip() : QString();
}

void Main::setStatusText(const QString& text)
{
    m_statusText->setText(text);
}

QString Main::statusText() const
{
    return m_statusText->text();
}

QAbstractButton* Main::button(ToolButton button) const
{
    const auto it = m_buttons.find(button);
    return it != m_buttons.end() ? it->second : nullptr;
}

void Main::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // applyColor runs only on the first show of the frame.
    if (m_shown)
        return;
    m_shown = true;
    Tooltips::applyColor();
}

void Main::closeEvent(QCloseEvent* event)
{
    // Every window started from the frame closes with it; one that refuses keeps the frame open.
    m_mdi->closeAllSubWindows();
    if (!m_mdi->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    endRuns();
    // The placement is saved only when the close goes ahead.
    placement::save(this, m_settings, kProcedure, true);
    if (HelpViewer* viewer = m_help.viewer())
        viewer->close();
    event->accept();
}

void Main::keepRun(ReportRunner* runner)
{
    // Runners that were already deleted show as null QPointers and are dropped before the new one
    // is added.
    m_runs.removeAll(nullptr);
    m_runs.append(runner);
    connect(runner, &ReportRunner::finished, this,
            [this](RunOutcome, const std::shared_ptr<const PageStore>&, ReportPreview* preview) {
                // Only runs that produced a preview add one, so endRuns can close what the runs
                // left open.
                if (!preview)
                    return;
                m_previews.removeAll(nullptr);
                m_previews.append(preview);
            });
}

void Main::endRuns()
{
    // Deleted runners are dropped first, so releaseWaiting is called only when some run still
    // exists.
    m_runs.removeAll(nullptr);
    // The GUI thread is about to wait for the workers: none of them may wait for it in turn.
    if (!m_runs.isEmpty())
        m_store.reporter().releaseWaiting();
    // Deleting a runner cancels its run and waits for the worker.
    for (const QPointer<ReportRunner>& runner : std::exchange(m_runs, {}))
        delete runner.data();
    // Previews the user closed are null by now and are skipped.
    for (const QPointer<QWidget>& preview : std::exchange(m_previews, {}))
        if (preview)
            preview->close();
}

int Main::runningCount() const
{
    // Only live runners are counted; deleted ones remain as null entries until the next keepRun or
    // endRuns.
    return static_cast<int>(std::count_if(m_runs.begin(), m_runs.end(), [](const auto& r) { return !r.isNull(); }));
}

void Main::choosePrinter()
{
    // A printer chooser, not a print dialog: nothing is printed here, the previews print on the choice.
    auto* dialog = new QDialog(this);
    dialog->setObjectName(u"PrinterSetup"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"Выбрать принтер"_s);
    auto* printers = new QComboBox(dialog);
    printers->setObjectName(u"printers"_s);
    printers->addItems(QPrinterInfo::availablePrinterNames());
    // With no chosen printer the system default is used. A name not in the list gives findText -1,
    // which is raised to 0, the first printer.
    const QString current = chosenPrinter().isEmpty() ? QPrinterInfo::defaultPrinterName() : chosenPrinter();
    printers->setCurrentIndex(std::max(0, printers->findText(current)));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // With no printers both buttons stay disabled and the label says so.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(printers->count() > 0);
    // The chosen printer's correction of offset and scale, for the blanks printed on it.
    QPushButton* profile = buttons->addButton(u"Поправка принтера..."_s, QDialogButtonBox::ActionRole);
    profile->setObjectName(u"printerProfile"_s);
    profile->setAutoDefault(false);
    profile->setEnabled(printers->count() > 0);
    // The profile dialog gets the name selected at the moment of the click. Its parent is the
    // chooser, so it closes with it.
    connect(profile, &QPushButton::clicked, dialog, [this, dialog, printers] {
        auto* window = new PrinterProfileDialog(printers->currentText(), m_settings, dialog);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->open();
    });
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(
        new QLabel(printers->count() > 0 ? u"Принтер:"_s : u"В системе нет ни одного принтера."_s, dialog));
    layout->addWidget(printers);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The choice is stored and shown only on OK; cancelling keeps the previous printer.
    connect(dialog, &QDialog::accepted, this, [this, printers] {
        setChosenPrinter(printers->currentText());
        m_statusText->setText(u"Печать на принтере «%1»"_s.arg(printers->currentText()));
    });
    dialog->open();
}

void Main::chooseDataFolder()
{
    // The chooser opens at the store's current directory.
    auto* dialog = new QFileDialog(this, u"Папка с данными"_s, m_store.directory());
    dialog->setObjectName(u"DataFolderDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    connect(dialog, &QFileDialog::fileSelected, this, &Main::dataFolderChosen);
    dialog->open();
}

void Main::chooseConnection()
{
    // The dialog starts from the remembered choice, but the kind becomes Folder when the running
    // store is not on a server, and the folder always shows the running store's directory.
    StoreChoice current = rememberedStore(m_settings);
    if (!m_store.engine().isServer())
        current.kind = StoreChoice::Kind::Folder;
    current.folder = m_store.directory();
    auto* dialog = new ConnectionDialog(current, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { connectionChosen(dialog->choice()); });
    dialog->open();
}

void Main::connectionChosen(const StoreChoice& choice)
{
    // The choice is remembered even when it changes nothing now.
    rememberStore(m_settings, choice);
    // Nothing is switched when both the old and the new store are folders naming the same
    // directory; QDir equality treats "/data/" and "/data" as the same.
    if (!choice.isServer() && !m_store.engine().isServer() && QDir(choice.folder) == QDir(m_store.directory()))
        return;
    // With no handler set, the choice is only remembered.
    if (m_connectionHandler)
        m_connectionHandler(choice);
}

void Main::dataFolderChosen(const QString& folder)
{
    rememberDataFolder(m_settings, folder);
    // Choosing the folder already in use remembers it but does not call the handler.
    if (QDir(folder) == QDir(m_store.directory()))
        return;
    if (m_dataFolderHandler)
        m_dataFolderHandler(folder);
}

void Main::editFocused(int action)
{
    QWidget* w = QApplication::focusWidget();
    if (!w)
        return;
    // A combo box forwards to its line edit, which is null for a non-editable combo, so nothing is
    // edited then. A spin box forwards to its inner line edit, found among its children.
    if (auto* combo = qobject_cast<QComboBox*>(w))
        w = combo->lineEdit();
    else if (qobject_cast<QAbstractSpinBox*>(w))
        w = w->findChild<QLineEdit*>();
    // Only line edits, rich and plain text edits are served; any other focused widget is left
    // alone.
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        if (action == Cut)
            line->cut();
        else if (action == Copy)
            line->copy();
        else
            line->paste();
    } else if (auto* text = qobject_cast<QTextEdit*>(w)) {
        if (action == Cut)
            text->cut();
        else if (action == Copy)
            text->copy();
        else
            text->paste();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        if (action == Cut)
            plain->cut();
        else if (action == Copy)
            plain->copy();
        else
            plain->paste();
    }
}

void registerShellWindows(WindowRegistry& registry)
{
    // These two windows belong to the shell; the report windows are registered by
    // registerReportWindows.
    registry.add(Zast::kProcedure, &Zast::start);
    registry.add(RestoreBackup::kProcedure, &RestoreBackup::start);
}

} // namespace vetcert
