// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/framefixture.h"

#include "data/backup.h"
#include "report/recordsource.h"
#include "widgets/dialogunits.h"
#include "widgets/helpviewer.h"
#include "widgets/messageboxreporter.h"
#include "widgets/reportpreview.h"
#include "widgets/reportprogresswindow.h"
#include "widgets/reportrunner.h"
#include "widgets/tooltips.h"
#include "widgets/windownames.h"

#include <sqlite3.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolTip>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

// What a run's worker shares with the test.
struct ReaderState
{
    // This is the count of records handed out so far. The test waits for it to grow, and later
    // checks that it no longer changes.
    std::atomic<int> reads{0};
    std::atomic<bool> askNow{false}; // the next record first asks the operator a question
    // The worker sets this just before it asks, so the test knows the question is under way.
    std::atomic<bool> asking{false};
    // It stays -1 until the question is answered. It then holds the Button value received, which
    // the test expects to be Cancel.
    std::atomic<int> answer{-1};
    std::atomic<bool> ended{false}; // the source is gone: the worker is past its last use of the store
};

// Reads the certificate file again and again until the run is cancelled, as a long report does.
class EndlessStoreReader : public RecordSource
{
public:
    // The source holds references only, so the store and the state must outlive it; the test's
    // locals do.
    EndlessStoreReader(Store& store, ReaderState& state) : m_store(store), m_state(state) {}
    ~EndlessStoreReader() override { m_state.ended = true; }
    QStringList columns() const override { return {u"n"_s}; }
    // Opens a Context of its own under the procedure name Rep_input1. If openGroup returns false,
    // the open fails.
    bool open() override
    {
        m_ctx = std::make_unique<Context>(m_store, u"Rep_input1"_s);
        return m_ctx->openGroup(FileId::Forma3);
    }
    // next() never returns an end, so the run stops only when cancelled. Each record counts the
    // certificate file anew, so every read really uses the store. The record carries the running
    // number of reads: the first shows 1, the second 2.
    Read next(ReportRow& row) override
    {
        // exchange(false) reads and clears the flag in one step, so one setting of askNow brings
        // exactly one question.
        if (m_state.askNow.exchange(false)) {
            m_state.asking = true;
            // The question goes through the store's reporter, with Yes as its default button.
            const Button b =
                m_store.reporter().report({Level::Question, Icon::Question, u"Файл forma3"_s, u"Попробовать ещё раз?"_s,
                                           Button::Yes | Button::No | Button::Cancel, Button::Yes});
            m_state.answer = int(b);
        }
        // A negative count is taken as a failed read of the file.
        if (m_ctx->file(FileId::Forma3).count() < 0)
            return Read::Failed;
        // At two milliseconds per record, a run makes at most about 500 reads a second.
        QThread::msleep(2);
        row.set(0, ++m_state.reads);
        return Read::Record;
    }
    // The progress value is fixed because the source has no end to measure against.
    double progress() const override { return 0.5; }
    // close() ends the source's Context; a later open() makes a new one.
    void close() override { m_ctx.reset(); }

private:
    Store& m_store;
    ReaderState& m_state;
    std::unique_ptr<Context> m_ctx;
};

// The layout has one integer field n, six wide, in a detail band 50 high; it prints the reads'
// numbers.
ReportLayout oneColumnLayout()
{
    ReportLayout l;
    l.detail.height = 50;
    l.detail.add(ReportControl::text(u"n"_s, DisplayFormat::integer(6), {0, 0, 200, 40}, ReportFont{}));
    return l;
}

// A reporter in front of the program's own, as a log of every message would be: it passes all on.
class PassingOnReporter : public Reporter
{
public:
    // Only a reference is kept, so the inner reporter must outlive this one.
    explicit PassingOnReporter(Reporter& inner) : m_inner(inner) {}
    // Counts each message, then lets the inner reporter answer, so the answer returned is the
    // inner one's.
    Button report(const Message& message) override
    {
        ++passed;
        return m_inner.report(message);
    }
    // Releasing is forwarded too, because a question passed on blocks inside the inner reporter's
    // report call.
    void releaseWaiting() override { m_inner.releaseWaiting(); }

    // The counter is atomic because report is called on the run's worker thread while the test
    // reads it on the GUI thread.
    std::atomic<int> passed{0};

private:
    Reporter& m_inner;
};

// Counts the visible top-level widgets of type T. A widget of another type, or a hidden one, adds
// 0, since the bool adds as 0 or 1.
template <class T> int visibleTopLevel()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<T*>(w) && w->isVisible();
    return n;
}

} // namespace

// init makes a fresh fixture for each test and cleanup resets it, so settings, store and windows
// never carry over between tests.
class TestFrame : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> f;

    // Finds a frame action by object name; it returns null when there is none.
    QAction* action(const QString& name) { return f->frame->findChild<QAction*>(name); }
    // Toolbar buttons carry the object name TOOL followed by their id, as in TOOL3015.
    QAbstractButton* tool(int id) { return f->frame->findChild<QAbstractButton*>(u"TOOL"_s + QString::number(id)); }

    // Hides any tooltip, then sends the widget a tooltip event at (2, 2), as hovering would. It
    // returns true only when a tooltip shows with the widget's own text. If the old tooltip does
    // not go within the wait, it returns true, so a check expecting no tooltip fails rather than
    // passes.
    static bool showsTooltip(QWidget* w)
    {
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
            return true;
        QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(w, &e);
        return QToolTip::isVisible() && QToolTip::text() == w->toolTip();
    }

    // The operator picks `folder` in the dialog of "Папка с данными…", which opens on the folder in use.
    bool chooseDataFolder(Main& frame, const QString& folder)
    {
        // Returns false unless the dialog opened visible on the folder in use, which is part of
        // what the callers check.
        action(u"ItemDataFolder"_s)->trigger();
        auto* dialog = frame.findChild<QFileDialog*>(u"DataFolderDialog"_s);
        if (!dialog || !dialog->isVisible() || QDir(dialog->directory()) != QDir(f->store->directory()))
            return false;
        dialog->selectFile(folder);
        static_cast<QDialog*>(dialog)->accept(); // as its "Choose" button does
        // The dialog counts as gone once findChild no longer finds it among the frame's children.
        return QTest::qWaitFor([&] { return !frame.findChild<QFileDialog*>(u"DataFolderDialog"_s); });
    }

private slots:
    void init() { f = std::make_unique<Fixture>(); }

    // A write waiting for another program says so in the status bar with the busy cursor, until it ends.
    void storeWaitShown()
    {
        Main& frame = f->open();
        f->store->setWaits({1000, 1000});
        Context ctx(*f->store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        test::RawFile other(f->path(u"FORMA3.DAT"_s));
        // RawFile opens FORMA3.DAT directly. BEGIN IMMEDIATE on it takes SQLite's write lock, so
        // the store's own write must wait as it would for another program.
        QCOMPARE(sqlite3_exec(other.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        QString shown;
        bool busyCursor = false;
        // The new observer keeps the frame's own observer and calls it first. Right after that
        // call, while the wait is still in progress, it samples the status bar and the cursor.
        // Calls with an empty file name sample nothing.
        f->store->setWaitObserver([&, inner = f->store->waitObserver()](const QString& file, StoreWait why) {
            inner(file, why);
            if (!file.isEmpty()) {
                shown = frame.statusBar()->currentMessage();
                busyCursor =
                    QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            }
        });
        // The lock is held throughout, so the transaction cannot begin.
        QVERIFY(!ctx.beginTransaction(FileId::Forma3));
        QVERIFY2(shown.contains(u"занят другой программой"_s), qPrintable(shown));
        QVERIFY(busyCursor);
        // Once the write has given up, both the busy cursor and the status message are gone.
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(frame.statusBar()->currentMessage(), QString());
        // Releases the lock before the fixture is torn down.
        sqlite3_exec(other.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // The tooltip is hidden before the fixture goes, so a later test cannot find one left shown by
    // this test.
    void cleanup()
    {
        QToolTip::hideText();
        f.reset();
    }

    // Texts are compared as they stand, trailing spaces included. An empty hint means the item has
    // no status tip.
    void menuItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hint");
        QTest::newRow("print") << u"ItemPrinter"_s << u"...&Выбрать принтер..."_s << u"Настройки принтера..."_s;
        QTest::newRow("exit") << u"ItemExit"_s << u"Выход"_s << u"Exit this application"_s;
        QTest::newRow("cut") << u"ItemCut"_s << u"Вырезать"_s << u"Вырезать в Clipboard"_s;
        QTest::newRow("copy") << u"ItemCopy"_s << u"Копировать"_s << u"Копировать в Clipboard"_s;
        QTest::newRow("paste") << u"ItemPaste"_s << u"Вклеить"_s << u"Вклеить в документ"_s;
        QTest::newRow("register") << u"ItemRegister"_s << u"Подготовка и печать 'Удостоверений'   "_s
                                  << u"Browse Разрешения на вывоз"_s;
        QTest::newRow("period") << u"ItemPeriod"_s << u"Отчет за период"_s << u"Отчет за период"_s;
        QTest::newRow("layout") << u"ItemLayout"_s << u"Настройка формы"_s << QString();
        QTest::newRow("issuers") << u"ItemIssuers"_s << u"Реквизиты Госветслужбы"_s
                                 << u"Наборы строк учреждения на удостоверении"_s;
        QTest::newRow("manual") << u"ItemManual"_s << u"Инструкция по работе  "_s << QString();
        QTest::newRow("about") << u"ItemAbout"_s << u"О программе"_s << u"О программе"_s;
    }
    void menuItems()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, hint);
        f->open();
        QAction* a = action(name);
        QVERIFY(a);
        QCOMPARE(a->text(), text);
        QCOMPARE(a->statusTip(), hint);
        QVERIFY(!a->icon().isNull());
        // Hovering an item puts its hint into the status bar.
        if (!hint.isEmpty()) {
            // showStatusText sends the hint to the frame, as hovering the item does.
            a->showStatusText(f->frame.get());
            QCOMPARE(f->frame->statusBar()->currentMessage(), hint);
        }
    }

    void titleAndMenus()
    {
        Main& frame = f->open();
        QVERIFY(frame.windowTitle().startsWith(
            u"Ветеринарная служба РФ. Заполнение и печать ветеринарных удостоверений ["_s));
        QStringList menus;
        // Each menu title is joined to its status tip with '|', so both are compared in one list.
        for (QAction* a : frame.menuBar()->actions())
            menus << a->text() + u'|' + a->statusTip();
        QCOMPARE(menus,
                 (QStringList{u"...&Печать...|"_s, u"...&Редактировать...|Редактировать"_s,
                              u"...&База данных...|Работать с документом \"Форма №3\""_s, u"...Помощь...|Помощь"_s}));
        // The designed size as far as the screen has room for it (the offscreen screen is 800 pixels wide).
        const DialogUnits du(frame.font());
        // The designed size is 505 by 319 dialog units, turned into pixels with the frame's font.
        const QSize designed = du.size(505, 319);
        const QRect screen = frame.screen()->availableGeometry();
        // The height is the designed one. The width is the designed one, or less than the screen's
        // when the screen is narrower, and never more than designed.
        QCOMPARE(frame.height(), designed.height());
        QVERIFY(frame.width() == designed.width() || frame.width() < screen.width());
        QVERIFY(frame.width() <= designed.width());
        QVERIFY(screen.contains(frame.frameGeometry()));
    }

    // x is in dialog units. Twelve buttons stand 17 units apart, from 4 to 191 (4 + 11 × 17), then
    // 3016 and 3015 sit at 230 and 256. With no child window only those two are enabled.
    void toolbarButtons_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("x");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("3006") << 3006 << 4 << u"Первая запись"_s << false;
        QTest::newRow("3008") << 3008 << 21 << u"Go to the Prior Page"_s << false;
        QTest::newRow("3010") << 3010 << 38 << u"Go to the Prior Record"_s << false;
        QTest::newRow("3011") << 3011 << 55 << u"Locate record"_s << false;
        QTest::newRow("3009") << 3009 << 72 << u"Go to the Next Record"_s << false;
        QTest::newRow("3007") << 3007 << 89 << u"Go to the Next Page"_s << false;
        QTest::newRow("3005") << 3005 << 106 << u"Go to the Last Page"_s << false;
        QTest::newRow("3004") << 3004 << 123 << u"Select This Record"_s << false;
        QTest::newRow("3001") << 3001 << 140 << u"Insert a New Record"_s << false;
        QTest::newRow("3002") << 3002 << 157 << u"Редактировать запись"_s << false;
        QTest::newRow("3003") << 3003 << 174 << u"Удалить запись"_s << false;
        QTest::newRow("3012") << 3012 << 191 << u"Вставить предыдущее значение"_s << false;
        QTest::newRow("3016") << 3016 << 230 << u"[Точная настройка печати строк формы]"_s << true;
        QTest::newRow("3015") << 3015 << 256 << u"[Контакты (электронная помощь, сайт)]"_s << true;
    }
    void toolbarButtons()
    {
        QFETCH(int, id);
        QFETCH(int, x);
        QFETCH(QString, tip);
        QFETCH(bool, enabled);
        Main& frame = f->open();
        QAbstractButton* b = tool(id);
        QVERIFY(b);
        const DialogUnits du(frame.font());
        // Each button is 17 by 14 units at y 4, turned into pixels with the frame's font.
        QCOMPARE(b->geometry(), du.rect(x, 4, 17, 14));
        QCOMPARE(b->toolTip(), tip);
        QCOMPARE(b->isEnabled(), enabled);
        QVERIFY(!b->icon().isNull());
        // With NoFocus, a click on a button leaves the keyboard focus where it was.
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }

    void tipsToggle()
    {
        Main& frame = f->open();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // The tips checkbox is TOOL3014. The checks expect globals.SORT to be 1 with tips on and 0
        // with them off.
        auto* tips = frame.findChild<QCheckBox*>(u"TOOL3014"_s);
        QCOMPARE(tips->text(), u"Включить подсказки"_s);
        QVERIFY(tips->isChecked());
        QCOMPARE(f->globals.SORT, quint8(1));
        QVERIFY(showsTooltip(tool(3015)));
        QCOMPARE(QToolTip::palette().color(QPalette::ToolTipText), Tooltips::kTextColor);
        QCOMPARE(tool(3015)->toolTipDuration(), Tooltips::kDurationMs);

        // Each click toggles the tips and changes the checkbox text; the wording after the first
        // click differs from the one at start.
        tips->click();
        QCOMPARE(tips->text(), u"включить подсказки [отключены]"_s);
        QCOMPARE(f->globals.SORT, quint8(0));
        QVERIFY(!showsTooltip(tool(3015)));
        // Not only the frame's: no window of the program shows one.
        QWidget other;
        other.setToolTip(u"подсказка"_s);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(!showsTooltip(&other));

        tips->click();
        QCOMPARE(tips->text(), u"включить подсказки [включены]"_s);
        QCOMPARE(f->globals.SORT, quint8(1));
        // Turning tips on again restores them for the outside widget as well.
        QVERIFY(showsTooltip(&other));
    }

    void navigationGoesToTheActiveChild()
    {
        Main& frame = f->open();
        // Only the frame: the buttons do nothing.
        frame.pressNavigation(ToolButton::Insert);
        QVERIFY(!tool(3001)->isEnabled());

        auto* list = dynamic_cast<FakeList*>(frame.startWindow(u"Browselicenziy"_s));
        QVERIFY(list);
        // The list's parent is its QMdiSubWindow. The buttons follow the active subwindow, so the
        // test waits until this one is active.
        QTRY_COMPARE(frame.mdiArea()->activeSubWindow(), list->parentWidget());
        QVERIFY(tool(3001)->isEnabled());
        QVERIFY(tool(3006)->isEnabled());
        QVERIFY(!tool(3002)->isEnabled());
        // The list sets its own tooltips on the buttons.
        QCOMPARE(tool(3001)->toolTip(), u"Добавить запись"_s);
        QCOMPARE(tool(3006)->toolTip(), u"Первая страница"_s);
        tool(3001)->click();
        tool(3006)->click();
        tool(3002)->click(); // disabled: nothing arrives
        // The list recorded each press in order: 3001 as Insert, then 3006 as Top.
        QCOMPARE(list->pressed, (QList<ToolButton>{ToolButton::Insert, ToolButton::Top}));

        // A window that takes no buttons: all disabled; the tooltips stay as the list set them.
        frame.startWindow(u"Zast"_s);
        // Starting Zast makes it the active child. It takes no buttons, so Insert becomes
        // disabled.
        QTRY_VERIFY(!tool(3001)->isEnabled());
        QCOMPARE(tool(3001)->toolTip(), u"Добавить запись"_s);
        frame.pressNavigation(ToolButton::Insert);
        // A press now reaches no window, and the list still holds its two presses.
        QCOMPARE(list->pressed.size(), 2);
    }

    void aWindowNotRegisteredIsAProgramError()
    {
        // The frame of this test holds none of the windows of the period report.
        Main& frame = f->open();
        // ItemPeriod asks for the window named windowname::Rep_data. Since it is not registered,
        // no subwindow opens and a ProgramError message names it.
        action(u"ItemPeriod"_s)->trigger();
        QVERIFY(frame.mdiArea()->subWindowList().isEmpty());
        const auto messages = f->reporter.messages();
        QVERIFY(!messages.empty());
        QCOMPARE(messages.back().level, Level::ProgramError);
        QVERIFY(messages.back().text.contains(windowname::Rep_data));
    }

    void everyChoiceOpensANewWindowWithItsOwnContext()
    {
        Main& frame = f->open();
        action(u"ItemRegister"_s)->trigger();
        // Two choices give two subwindows, each with a Context of its own.
        action(u"ItemRegister"_s)->trigger();
        const auto subs = frame.mdiArea()->subWindowList();
        QCOMPARE(subs.size(), 2);
        auto* a = dynamic_cast<FakeList*>(subs[0]->widget());
        auto* b = dynamic_cast<FakeList*>(subs[1]->widget());
        QVERIFY(a && b && a->context && b->context);
        QVERIFY(a->context.get() != b->context.get());
        // Lists opened from ItemRegister get the procedure name Browselicenziy.
        QCOMPARE(a->context->procedure(), u"Browselicenziy"_s);
    }

    void closingTheFrameClosesItsWindowsAndKeepsPlaces()
    {
        Main& frame = f->open();
        QPointer<QWidget> list = frame.startWindow(u"Browselicenziy"_s);
        QVERIFY(list);
        // The subwindow is moved, so its stored place differs from any default.
        list->parentWidget()->move(17, 23);
        action(u"ItemExit"_s)->trigger();
        // The QPointer turns null once the list is deleted, which closing the frame must do.
        QTRY_VERIFY(!list);
        QVERIFY(!frame.isVisible());
        // sync writes the settings out before QSettings reads the same file.
        f->settings->sync();
        QSettings ini(f->iniPath(), QSettings::IniFormat);
        QCOMPARE(ini.value(u"Browselicenziy/XPos"_s).toInt(), 17);
        QCOMPARE(ini.value(u"Browselicenziy/YPos"_s).toInt(), 23);
        QCOMPARE(ini.value(u"Main/Maximize"_s).toString(), u"No"_s);
    }

    void placementRoundTrip()
    {
        // There is no settings file at the start, so the first run must use the designed place.
        QVERIFY(!QFile::exists(f->iniPath()));
        {
            // First run: the designed place, and the file appears when the window closes.
            Main& frame = f->open();
            QVERIFY(QTest::qWaitForWindowExposed(&frame));
            QVERIFY(!frame.isMaximized());
            frame.showMaximized();
            QTRY_VERIFY(frame.isMaximized());
            frame.close();
        }
        QVERIFY(QFile::exists(f->iniPath()));
        {
            QSettings ini(f->iniPath(), QSettings::IniFormat);
            ini.beginGroup(u"Main"_s);
            // A maximised frame stores Maximize=Yes and no place or size at all.
            QCOMPARE(ini.value(u"Maximize"_s).toString(), u"Yes"_s);
            QCOMPARE(ini.value(u"Minimize"_s).toString(), u"No"_s);
            for (const QString& k : {u"XPos"_s, u"YPos"_s, u"Width"_s, u"Height"_s})
                QVERIFY2(!ini.contains(k), qPrintable(k));
        }
        // The next run reads the file afresh and opens maximised.
        f->frame.reset();
        // A new SettingsFile reads the file afresh, as the next start of the program would.
        f->settings = std::make_unique<SettingsFile>(f->iniPath());
        Main& again = f->open();
        QTRY_VERIFY(again.isMaximized());

        // Closed as a normal window, it comes back at its place and size.
        again.showNormal();
        QTRY_VERIFY(!again.isMaximized());
        // The place and size are taken as the frame reports them after setGeometry, and the third
        // opening must give the same position and size.
        again.setGeometry(40, 50, 700, 450);
        const QRect normal = again.geometry();
        const QPoint pos = again.pos();
        again.close();
        f->frame.reset();
        f->settings = std::make_unique<SettingsFile>(f->iniPath());
        Main& third = f->open();
        QVERIFY(!third.isMaximized());
        QCOMPARE(third.pos(), pos);
        QCOMPARE(third.size(), normal.size());
    }

    void issuerLinesFromTheLastStoredSet()
    {
        {
            Context ctx(*f->store, u"test"_s);
            QVERIFY(ctx.openGroup(FileId::Issuers));
            // Two sets are stored in turn, and the frame must take the later one.
            for (const QString& first :
                 {u"Первый набор"_s, u"Второй набор, строка длиннее сорока восьми знаков целиком"_s}) {
                auto& r = ctx.record<Issuers>();
                // The buffer is cleared for each record, so the second carries nothing of the
                // first, and Z2 stays blank.
                ctx.file(FileId::Issuers).buffer().clear();
                // setCut keeps as much as fits: the expected value is the first 48 characters of
                // the long line, ending in "знако".
                r.Z1.setCut(first);
                r.Z6.setCut(u"шестая"_s);
                QCOMPARE(ctx.file(FileId::Issuers).insert(), Status::Ok);
            }
            ctx.closeGroup(FileId::Issuers);
        }
        f->open();
        QCOMPARE(f->globals.Z1.toString(), u"Второй набор, строка длиннее сорока восьми знако"_s);
        QCOMPARE(f->globals.Z6.toString(), u"шестая"_s);
        QVERIFY(f->globals.Z2.isBlank());
    }

    void noIssuerSetKeepsTheDefaults()
    {
        // A freshly made Globals shows the defaults the frame must keep when no issuer set is
        // stored.
        const Globals fresh;
        f->open();
        QVERIFY(!fresh.Z1.isBlank());
        QCOMPARE(f->globals.Z1.toString(), fresh.Z1.toString());
        QCOMPARE(f->globals.Z4.toString(), fresh.Z4.toString());
        // An empty issuer file is no error, so no message reaches the reporter.
        QVERIFY(f->reporter.messages().empty());
    }

    void cutCopyPasteOnTheFocusedEntry()
    {
        Main& frame = f->open();
        QWidget* list = frame.startWindow(u"Browselicenziy"_s);
        auto* entry = new QLineEdit(u"Ветеринарное"_s, list);
        entry->show();
        entry->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), entry);
        // The selection from 0 to 4 is "Вете". Copy puts it on the clipboard, cut removes it, and
        // paste at the end appends it.
        entry->setSelection(0, 4);
        action(u"ItemCopy"_s)->trigger();
        QCOMPARE(QApplication::clipboard()->text(), u"Вете"_s);
        action(u"ItemCut"_s)->trigger();
        QCOMPARE(entry->text(), u"ринарное"_s);
        entry->setCursorPosition(entry->text().size());
        action(u"ItemPaste"_s)->trigger();
        QCOMPARE(entry->text(), u"ринарноеВете"_s);
    }

    void runStillGoingEndsWithTheFrame_data()
    {
        // The rows cover a worker that is only reading, one waiting for an answer in the message
        // boxes, and the same with PassingOnReporter in front.
        QTest::addColumn<bool>("workerAsks");
        QTest::addColumn<bool>("passedOn");
        QTest::newRow("reading") << false << false;
        QTest::newRow("worker waiting for an answer") << true << false;
        QTest::newRow("worker waiting, its question passed on to the message boxes") << true << true;
    }
    void runStillGoingEndsWithTheFrame()
    {
        QFETCH(bool, workerAsks);
        QFETCH(bool, passedOn);
        // The program's own reporter: a worker's question waits for the GUI thread.
        MessageBoxReporter boxes;
        int asked = 0;
        // The asker stands in for the message box and counts each question that reaches it. The
        // test expects it never to be called: the question asked during the close is answered
        // Cancel without reaching it.
        boxes.setAsker([&](const Message&, QWidget*) {
            ++asked;
            return Button::Yes;
        });
        PassingOnReporter inFront(boxes);
        // The store is replaced so that its reporter is the message boxes, either directly or
        // through PassingOnReporter.
        f->store = std::make_unique<Store>(f->dir.path(), passedOn ? static_cast<Reporter&>(inFront) : boxes);
        ReaderState state;
        QPointer<ReportRunner> runner;
        // A report started from the menu without a window of its own.
        f->windows.add(u"Rep_input1"_s, [&](std::unique_ptr<Context>, const WindowEnv& env) -> QWidget* {
            runner = startRun(env, oneColumnLayout(), std::make_unique<EndlessStoreReader>(env.store, state),
                              {u"Rep_input1"_s});
            return nullptr;
        });
        Main& frame = f->open();
        QVERIFY(!frame.startWindow(u"Rep_input1"_s));
        QVERIFY(runner);
        QCOMPARE(frame.runningCount(), 1);
        // More than five reads show the worker is reading the store.
        QTRY_VERIFY(state.reads > 5);
        QCOMPARE(visibleTopLevel<ReportProgressWindow>(), 1);

        if (workerAsks) {
            // The question is on its way to the GUI thread, which closes the frame before it looks.
            state.askNow = true;
            // Spins until the worker is inside its question, giving up after 5 seconds, then waits
            // 20 ms more before the frame closes.
            QDeadlineTimer deadline(5000);
            while (!state.asking && !deadline.hasExpired())
                QThread::msleep(1);
            QVERIFY(state.asking);
            QThread::msleep(20);
            // Should closing not release the worker, the GUI thread would wait for it for ever: this
            // releases it late, so that the test fails instead of hanging.
            std::atomic<bool> closed{false};
            std::atomic<bool> releasedLate{false};
            // If the frame is not closed within 10 seconds, this thread releases the waiting
            // worker itself and records that it did. close() then returns and the test fails
            // instead of hanging.
            const std::unique_ptr<QThread> lateRelease(QThread::create([&] {
                QDeadlineTimer deadline(10000);
                while (!closed && !deadline.hasExpired())
                    QThread::msleep(5);
                if (!closed) {
                    releasedLate = true;
                    boxes.releaseWaiting();
                }
            }));
            lateRelease->start();
            frame.close();
            closed = true;
            // wait() joins the helper before its captured locals go out of scope.
            lateRelease->wait();
            QVERIFY2(!releasedLate, "closing the frame left the worker waiting for an answer");
            // With PassingOnReporter in front, the worker's one question passed through it once;
            // without it, nothing did.
            QCOMPARE(inFront.passed.load(), passedOn ? 1 : 0);
        } else {
            action(u"ItemExit"_s)->trigger();
        }
        // Closed, and the worker has ended with it: nothing reads the store any more.
        QVERIFY(!frame.isVisible());
        // The source's destructor has run, so the worker no longer uses the store. The runner is
        // deleted and no run is counted.
        QVERIFY(state.ended);
        QVERIFY(!runner);
        QCOMPARE(frame.runningCount(), 0);
        QCOMPARE(visibleTopLevel<ReportProgressWindow>(), 0);
        if (workerAsks)
            QCOMPARE(state.answer.load(), int(Button::Cancel));
        // The count is taken once the run has ended. After frame and store are destroyed and 50 ms
        // pass, it must not have moved.
        const int reads = state.reads;

        f->frame.reset();
        f->store.reset();
        QTest::qWait(50);
        QCOMPARE(state.reads.load(), reads);
        QCOMPARE(visibleTopLevel<ReportPreview>(), 0);
        // No question reached the asker in any row.
        QCOMPARE(asked, 0);
    }

    void previewOfARunClosesWithTheFrame()
    {
        // This is a run over one row, n = 7. It ends by itself and leaves its preview open.
        f->windows.add(u"Rep_input1"_s, [](std::unique_ptr<Context>, const WindowEnv& env) -> QWidget* {
            startRun(env, oneColumnLayout(),
                     std::make_unique<VectorSource>(QStringList{u"n"_s}, std::vector<std::vector<QVariant>>{{7}}),
                     {u"Rep_input1"_s});
            return nullptr;
        });
        Main& frame = f->open();
        frame.startWindow(u"Rep_input1"_s);
        QTRY_COMPARE(visibleTopLevel<ReportPreview>(), 1);
        // Once the preview shows, the run is over and no longer counted.
        QCOMPARE(frame.runningCount(), 0);
        frame.close();
        // This is checked right after close() with no wait, so closing the frame must close the
        // preview within the call.
        QCOMPARE(visibleTopLevel<ReportPreview>(), 0);
        // It kept its place like any window closed by the operator.
        f->settings->sync();
        QSettings ini(f->iniPath(), QSettings::IniFormat);
        // The preview's section, named by ReportPreview::sectionFor, must appear in the settings
        // file.
        QVERIFY(ini.childGroups().contains(ReportPreview::sectionFor(u"Rep_input1"_s)));
    }

    // "Папка с данными…": the folder chosen is kept in the settings file for the next starts from the
    // desktop's menu and handed on, so the program reopens on it; choosing the folder in use only keeps it.
    void dataFolderChoiceIsKeptAndHandedOn()
    {
        Main& frame = f->open();
        QStringList handedOn;
        // The handler records each folder handed on, in place of reopening the program.
        frame.setDataFolderHandler([&](const QString& folder) { handedOn << folder; });
        QTemporaryDir other;
        QVERIFY(chooseDataFolder(frame, other.path()));
        QCOMPARE(handedOn, QStringList{other.path()});
        QCOMPARE(QSettings(f->iniPath(), QSettings::IniFormat).value(u"Main/DataFolder"_s).toString(), other.path());

        // Choosing the folder already in use hands nothing on, and the stored folder becomes that
        // one again.
        QVERIFY(chooseDataFolder(frame, f->dir.path()));
        QCOMPARE(handedOn.size(), 1);
        QCOMPARE(QSettings(f->iniPath(), QSettings::IniFormat).value(u"Main/DataFolder"_s).toString(), f->dir.path());
    }

    void helpItemsMakeTheirTopicsCurrent()
    {
        Main& frame = f->open();
        action(u"ItemManual"_s)->trigger();
        // The topic is kept both in globals.helpTopic and in the viewer.
        QCOMPARE(f->globals.helpTopic, u"Краткое описание.htm"_s);
        QCOMPARE(f->help.viewer()->currentTopic(), u"Краткое описание.htm"_s);
        tool(3015)->click();
        QCOMPARE(f->globals.helpTopic, u"Контакты.htm"_s);
        QCOMPARE(f->help.viewer()->currentTopic(), u"Контакты.htm"_s);
        // F1 in a window started from the frame, without a topic of its own, shows the contacts.
        f->help.viewer()->showTopic(u"UpdateAgent"_s);
        // The viewer was moved to another topic first, so contacts shown after F1 can only come
        // from the key press.
        QWidget* list = frame.startWindow(u"Browselicenziy"_s);
        auto* entry = new QLineEdit(list);
        entry->show();
        // F1 goes to the focused widget, so the entry gets focus in the active frame window first.
        frame.activateWindow();
        entry->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), entry);
        QTest::keyClick(entry, Qt::Key_F1);
        QCOMPARE(f->help.viewer()->currentTopic(), u"Контакты.htm"_s);
    }

    // "Создать резервную копию…" asks for a folder (a USB stick) and writes a checked backup of the data
    // there, saying in the status bar that it began, how it goes and where it is; a folder that cannot
    // take it says why in the status bar and to the operator.
    void backupFromTheMenu_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("a folder on a stick") << true;
        // Even root cannot make a folder there.
        QTest::newRow("a folder that takes no files") << false;
    }
    void backupFromTheMenu()
    {
        QFETCH(bool, writable);
        {
            Context ctx(*f->store, u"test"_s);
            QVERIFY(ctx.openGroup(FileId::Forma3));
            // One certificate is stored, number 4711, which the backup's summary must count.
            QVERIFY(test::addCertificate(ctx, 4711, u"ООО Заря"_s));
            ctx.closeGroup(FileId::Forma3);
        }
        QTemporaryDir stick;
        // /proc is the folder that takes no files.
        const QString target = writable ? stick.path() : u"/proc"_s;
        Main& frame = f->open();
        // Messages from opening are cleared, so the backup's result is the only message.
        f->reporter.clear();
        QStringList shown;
        QObject listening; // goes before `shown`
        connect(frame.statusBar(), &QStatusBar::messageChanged, &listening, [&](const QString& text) {
            // Only non-empty texts are recorded, because clearing the status bar sends an empty
            // one.
            if (!text.isEmpty())
                shown << text;
        });
        action(u"ItemBackup"_s)->trigger();
        auto* dialog = frame.findChild<QFileDialog*>(u"BackupFolder"_s);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        dialog->selectFile(target);
        static_cast<QDialog*>(dialog)->accept(); // as its "Choose" button does
        // Accepting starts the backup, and its first line shows before accept returns; the rest
        // arrives while the test waits.
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.front(), u"Резервная копия: начата"_s);
        // The backup is done when the frame no longer backs up and the operator has been told
        // exactly once, within 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!frame.isBackingUp() && f->reporter.messages().size() == 1, 30000);
        const QString told = f->reporter.messages().front().text;
        // The status bar ends on the same text the operator was told.
        QCOMPARE(frame.statusBar()->currentMessage(), told);
        if (writable) {
            // Progress lines came between the start and the end.
            QVERIFY2(shown.size() >= 3, qPrintable(shown.join(u" | "_s)));
            // The first line between the start line and the last one is a progress line.
            QVERIFY(shown.mid(1, shown.size() - 2).first().startsWith(u"Резервная копия: "_s));
            QVERIFY2(told.startsWith(u"Резервная копия сделана и проверена: "_s), qPrintable(told));
            // The folder of the copy is whatever follows the first ": " in the message.
            const QString folder = told.mid(told.indexOf(u": "_s) + 2);
            QVERIFY2(
                QDir(QDir::fromNativeSeparators(folder)).absolutePath().startsWith(QDir(stick.path()).absolutePath()),
                qPrintable(folder));
            // describeBackup reads the copy back and must find no error and the one certificate.
            const BackupSummary summary = describeBackup(QDir::fromNativeSeparators(folder));
            QVERIFY2(summary.error.isEmpty(), qPrintable(summary.error));
            QCOMPARE(summary.certificates, 1);
        } else {
            QVERIFY2(told.startsWith(u"Резервная копия не сделана: "_s), qPrintable(told));
            // On failure, the last status line is the same text as the message.
            QCOMPARE(shown.last(), told);
        }
    }
};

QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
