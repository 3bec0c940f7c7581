// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard in the windows: Esc closes every list window, dialog and preview; Enter presses the
// default button; after a form the focus is back in the list it was called from, whose window comes
// to the front; the preview's page counter follows the page. Run offscreen and under a window manager.
#include "printing/browsenastr.h"
#include "printing/printingwindows.h"
#include "printing/updatenastr.h"
#include "register/browseissuers.h"
#include "register/updateagent.h"
#include "register/updateforma3.h"
#include "register/updateissuers.h"
#include "registerfixture.h"
#include "report/fonts.h"
#include "report/recordsource.h"
#include "reports/rep_data.h"
#include "reports/reportwindows.h"
#include "widgets/dateentry.h"
#include "widgets/pageview.h"
#include "widgets/reportpreview.h"
#include "widgets/reportrunner.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

using namespace vetcert;
using namespace vetcert::test;
using namespace Qt::StringLiterals;

namespace {

// Where the keyboard is: the focus widget of the active window.
QWidget* focused()
{
    // QApplication::focusWidget() returns nullptr when no widget of this application has keyboard
    // focus, for example while a window manager has not yet activated the frame.
    return QApplication::focusWidget();
}

// Sends one press and release of key k to whatever widget has the focus, as a user would. A failed
// QVERIFY2 here returns only from key; the calling test goes on, though it is already marked
// failed.
void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QWidget* w = focused();
    QVERIFY2(w, "no widget has the focus");
    QTest::keyClick(w, static_cast<Qt::Key>(k), m);
    settle();
}

// One text control per detail band. With the rows fed in previewCounterFollowsThePage, 13 × 26
// rows are expected to give exactly 26 pages, so a page holds 13 bands.
ReportLayout pagesLayout()
{
    ReportLayout l;
    l.title = u"Проверка"_s;
    l.body = {100, 300, 1900, 2600};
    l.detail.height = 190;
    l.detail.add(ReportControl::text(u"tag"_s, DisplayFormat::text(20), {0, 0, 400, 40},
                                     ReportFont{u"Arial CYR"_s, 8, 0, 400, 204}));
    return l;
}

} // namespace

// Each test slot gets a fresh RegisterFixture from init, and cleanup destroys it, so no window,
// record or focus carries over from one test to the next.
class TestKeyboard : public QObject
{
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;
    // Procedures started through the Rep_input1 stub registered in init. enterPrintsThePeriod
    // checks it to see whether Enter launched the print.
    QStringList m_started;

    // Valid only after openFrame, since it dereferences the frame.
    QMdiSubWindow* activeSub() { return f->frame->mdiArea()->activeSubWindow(); }

    // The frame on the screen and active: under a window manager that takes a moment.
    void openFrame()
    {
        // The frame is opened once per test; start and the tests may call this repeatedly.
        if (f->frame)
            return;
        f->open();
        // Until the frame is active, focusWidget() may be null and every key() would fail.
        QVERIFY(QTest::qWaitForWindowActive(f->frame.get()));
    }

    QWidget* start(const QString& procedure)
    {
        openFrame();
        // startWindow hands back the content widget, or nullptr, as the Rep_input1 stub returns.
        // Its parent is the MDI sub-window, which is made active so the keyboard lands inside it.
        QWidget* w = f->frame->env().startWindow(procedure);
        settle();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w ? w->parentWidget() : nullptr))
            f->frame->mdiArea()->setActiveSubWindow(sub);
        settle();
        return w;
    }

private slots:
    void initTestCase() { installFontSubstitutions(); }

    void init()
    {
        // A new fixture per test: each test starts with an empty register and a new frame.
        f = std::make_unique<RegisterFixture>();
        registerReportWindows(f->windows);
        registerPrintingWindows(f->windows);
        f->windows.add(Browseissuers::kProcedure, &Browseissuers::start);
        QVERIFY(f->data->openGroup(FileId::Issuers));
        m_started.clear();
        // Registered after registerReportWindows. The stub records the call and returns nullptr,
        // so no real window opens for Rep_input1.
        f->windows.add(windowname::Rep_input1, [this](std::unique_ptr<Context>, const WindowEnv&) -> QWidget* {
            m_started << windowname::Rep_input1;
            return nullptr;
        });
    }
    void cleanup()
    {
        // Closes every leftover top-level window except the frame, such as a report preview,
        // before the fixture and its frame are destroyed.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != f->frame.get())
                w->close();
        f.reset();
        settle();
    }

    // One row per kind of window. Each must put the focus inside itself on start, or the Esc would
    // go elsewhere.
    void escClosesTheWindow_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::newRow("register") << Browselicenziy::kProcedure;
        QTest::newRow("issuer list") << Browseissuers::kProcedure;
        QTest::newRow("period dialog") << Rep_data::kProcedure;
        QTest::newRow("settings list") << BrowseNastr::kProcedure;
        QTest::newRow("backups") << windowname::RestoreBackup;
    }
    void escClosesTheWindow()
    {
        QFETCH(QString, procedure);
        QWidget* w = start(procedure);
        QVERIFY(w);
        // The QPointer goes null only when the widget is deleted, so the later check proves Esc
        // destroyed the window, not just hid it.
        QPointer<QWidget> window = w;
        QVERIFY(focused() && w->isAncestorOf(focused()));
        key(Qt::Key_Escape);
        QVERIFY(!window);
        // No sub-window may remain; the frame had none before start.
        QVERIFY(f->frame->mdiArea()->subWindowList().isEmpty());
    }

    void enterSavesTheIssuerSet()
    {
        auto* list = qobject_cast<Browseissuers*>(start(Browseissuers::kProcedure));
        QVERIFY(list);
        child<QPushButton>(list, u"INSERT"_s)->click();
        settle();
        auto* form = f->frame->mdiArea()->findChild<UpdateIssuers*>();
        QVERIFY(form);
        // Return typed in a line entry reaches the form only through its default button, so OK
        // must be the default.
        QVERIFY(child<QPushButton>(form, u"OK"_s)->isDefault());
        form->lineEntry(1)->setFocus();
        typeText(form->lineEntry(1), u"Курский район"_s);
        key(Qt::Key_Return);
        QVERIFY(!f->frame->mdiArea()->findChild<UpdateIssuers*>());
        // Exactly one issuer record, holding the typed name in ISS:Z2.
        QCOMPARE(readAll(*f->data, FileId::Issuers, QString(), u"ISS:Z2"_s), QStringList{u"Курский район"_s});
        // Back in the list, where Esc closes the window.
        QCOMPARE(focused(), list->list());
        key(Qt::Key_Escape);
        QVERIFY(!f->frame->mdiArea()->findChild<Browseissuers*>());
    }

    void enterInTheCounterpartyForm_data()
    {
        // false: Enter with the focus in the name entry saves. true: Enter on the focused Cancel
        // button presses it, and the Yes answer to the question discards the new counterparty.
        QTest::addColumn<bool>("onCancel");
        QTest::newRow("in an entry: saves") << false;
        QTest::newRow("on the cancel button: cancels") << true;
    }
    void enterInTheCounterpartyForm()
    {
        QFETCH(bool, onCancel);
        openFrame();
        Browselicenziy* w = f->openRegister();
        child<QPushButton>(w, u"INSERT:2"_s)->click();
        settle();
        auto* form = f->frame->mdiArea()->findChild<UpdateAgent*>();
        QVERIFY(form);
        form->nameEntry()->setFocus();
        typeText(form->nameEntry(), u"ООО Ромашка"_s);
        if (onCancel) {
            child<QPushButton>(form, u"CANCEL"_s)->setFocus();
            // Queued before the key, because the question is asked during the key press.
            f->reporter.answerNext(Button::Yes); // "Не сохранять изменения?"
        }
        // Keypad Enter, the other key besides Return that must act like it.
        key(Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(!f->frame->mdiArea()->findChild<UpdateAgent*>());
        QCOMPARE(readAll(*f->data, FileId::Kagent, QString(), u"KAG:NAME"_s),
                 onCancel ? QStringList() : QStringList{u"ООО Ромашка"_s});
        // The focus is back in the counterparty list, not on the register's read-only date.
        QCOMPARE(focused(), child<PagedListView>(w, u"LIST:2"_s));
    }

    void enterPrintsThePeriod()
    {
        QWidget* dialog = start(Rep_data::kProcedure);
        auto* d1 = child<DateEntry>(dialog, u"D1"_s);
        auto* d2 = child<DateEntry>(dialog, u"D2"_s);
        // The dialog must start with the focus in the first date.
        QCOMPARE(focused(), d1);
        typeText(d1, u"01.01.2013"_s);
        d2->setFocus();
        typeText(d2, u"31.12.2013"_s);
        key(Qt::Key_Return);
        QCOMPARE(m_started, QStringList{windowname::Rep_input1});
        QCOMPARE(f->globals.D1.toString(), u"01.01.2013"_s);
        QCOMPARE(f->globals.D2.toString(), u"31.12.2013"_s);
        // A date that is none is refused where it was typed, and Enter prints nothing.
        d2->selectAll();
        typeText(d2, u"31.02.2013"_s);
        key(Qt::Key_Return);
        // Still one start: the second Enter printed nothing.
        QCOMPARE(m_started.size(), 1);
    }

    void focusGoesBackToTheListAfterTheCertificateForm()
    {
        f->certificate(101, u"ООО Ромашка"_s);
        f->certificate(102, u"ООО Ромашка"_s);
        openFrame();
        Browselicenziy* w = f->openRegister();
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(1);
        auto* list = child<PagedListView>(w, u"LIST"_s);
        list->setFocus();
        settle();
        // Moves to the second certificate. The final check expects 102 there, so neither round of
        // opening and closing the form may move the current row.
        key(Qt::Key_Down);
        // Two rounds: the focus must come back each time, not only after the first form.
        for (int round = 0; round < 2; ++round) {
            // Ctrl+Enter opens the form on the certificate; Esc closes it; the list has the keyboard again.
            key(Qt::Key_Return, Qt::ControlModifier);
            auto* form = f->frame->mdiArea()->findChild<Updateforma3*>();
            QVERIFY(form);
            QCOMPARE(form->windowTitle().isEmpty(), false);
            key(Qt::Key_Escape);
            QVERIFY(!f->frame->mdiArea()->findChild<Updateforma3*>());
            QCOMPARE(focused(), list);
            // The register's own sub-window must be active again, not only its list focused.
            QCOMPARE(activeSub(), w->parentWidget());
        }
        QCOMPARE(w->certificates().currentRecord()->as<Forma3>().NFORM.integerPart(), 102);
    }

    void theCallingListComesBackToTheFront()
    {
        openFrame();
        Browselicenziy* reg = f->openRegister();
        QVERIFY(reg);
        // The settings list opens after the register, so it is in front when its editor is called.
        auto* list = qobject_cast<BrowseNastr*>(start(BrowseNastr::kProcedure));
        QVERIFY(list);
        child<QPushButton>(list, u"Change"_s)->click();
        settle();
        auto* editor = f->frame->mdiArea()->findChild<UpdateNastr*>();
        QVERIFY(editor);
        // The operator looks at the register meanwhile, then saves in the editor.
        f->frame->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(reg->parentWidget()));
        settle();
        child<QPushButton>(editor, u"Save"_s)->click();
        settle();
        QVERIFY(!f->frame->mdiArea()->findChild<UpdateNastr*>());
        QCOMPARE(activeSub(), list->parentWidget());
        // In StackingOrder the last sub-window is the topmost.
        const QList<QMdiSubWindow*> stacked = f->frame->mdiArea()->subWindowList(QMdiArea::StackingOrder);
        QCOMPARE(stacked.last(), list->parentWidget());
        QCOMPARE(focused(), list->list());
    }

    void previewCounterFollowsThePage()
    {
        openFrame();
        std::vector<std::vector<QVariant>> rows;
        // 13 × 26 = 338 rows; at 13 per page that is the 26 pages checked below.
        for (int i = 0; i < 13 * 26; ++i)
            rows.push_back({u"строка %1"_s.arg(i + 1)});
        ReportPreview* preview = nullptr;
        auto* runner =
            ReportRunner::start(pagesLayout(), std::make_unique<VectorSource>(QStringList{u"tag"_s}, std::move(rows)),
                                {u"Rep_input1"_s}, f->reporter, *f->settings);
        // The finished signal hands over the preview; the lambda stores it in the local that
        // QTRY_VERIFY polls while it runs the event loop.
        connect(runner, &ReportRunner::finished, this,
                [&preview](RunOutcome, const std::shared_ptr<const PageStore>&, ReportPreview* p) { preview = p; });
        QTRY_VERIFY(preview);
        // Esc may delete the preview, so later checks go through a guarded pointer.
        QPointer<ReportPreview> alive = preview;
        // Under a window manager activation is asynchronous, hence the wait.
        preview->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(preview));
        PageView* view = preview->view();
        QCOMPARE(view->pageCount(), 26);
        QCOMPARE(view->zoomFactor(), 1.0); // a sheet is taller than the window: one page at a time
        auto* label = preview->findChild<QLabel*>(u"page"_s);
        // simplified() collapses the label's whitespace so it compares as "n / 26".
        auto counter = [&] { return label->text().simplified(); };
        QCOMPARE(counter(), u"1 / 26"_s);
        auto press = [&](const QString& action) {
            preview->findChild<QAction*>(action)->trigger();
            settle();
        };
        press(u"lastPage"_s);
        QCOMPARE(view->currentPage(), 26);
        QCOMPARE(counter(), u"26 / 26"_s);
        press(u"previousPage"_s);
        QCOMPARE(counter(), u"25 / 26"_s);
        // First, then next, gives page 2 whatever page the view was on.
        press(u"firstPage"_s);
        press(u"nextPage"_s);
        QCOMPARE(counter(), u"2 / 26"_s);
        // The keys in the pages: a page down (or two, the sheet being taller than the window) moves on.
        view->setFocus();
        settle();
        for (int i = 0; i < 3; ++i)
            key(Qt::Key_PageDown);
        // A PageDown may only scroll within a sheet taller than the window, so only progress past
        // page 2 is checked, not an exact page.
        QVERIFY(view->currentPage() > 2);
        QCOMPARE(counter(), u"%1 / 26"_s.arg(view->currentPage()));
        key(Qt::Key_End);
        QCOMPARE(counter(), u"26 / 26"_s);
        key(Qt::Key_Home);
        QCOMPARE(counter(), u"1 / 26"_s);
        key(Qt::Key_Escape);
        // Passes whether Esc deleted the preview or only hid it.
        QTRY_VERIFY(!alive || !alive->isVisible());
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
