// SPDX-License-Identifier: GPL-3.0-or-later
// The register window on small files: row marking, the tabs and their orders, the text search,
// sorting the held rows, the buttons' rules, the hand-over values, the query and permit editing.
#include "core/formats.h"
#include "query/querybyexample.h"
#include "register/certificatemark.h"
#include "register/updateforma3.h"
#include "registerfixture.h"
#include "widgets/querydialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

using namespace vetcert;
using namespace vetcert::test;
using namespace Qt::StringLiterals;

namespace {
// A fixed day number that init() installs as the clock's today, so tests that count days get the
// same answer on any real date. rowMarking builds its valid-until dates from kToday.dayNumber()
// plus the row's days left.
const Date kToday(80000);

/// Presses a button of the text search and waits until the order is worked out.
bool searchWith(Browselicenziy* w, const QString& button)
{
    // The text search works out its order away from the click, so the click alone proves nothing.
    // This polls isSearching() for up to 10 seconds and returns false on a timeout, which callers
    // turn into a failure through QVERIFY.
    child<QPushButton>(w, button)->click();
    return QTest::qWaitFor([w] { return !w->isSearching(); }, 10000);
}

// The same wait without a click. It is for steps that start a search on their own, such as a tab
// switch or a reload while the fuzzy order is on.
bool searched(Browselicenziy* w)
{
    return QTest::qWaitFor([w] { return !w->isSearching(); }, 10000);
}

void clickWithCtrl(PagedListView* list, int column, Qt::MouseButton button)
{
    // The x coordinate is the column's left edge in the viewport plus half its width, which is the
    // column's centre. The y of 5 is a point just below the viewport's top edge. The Control
    // modifier is what makes the click sort the held rows.
    const int x = list->columnViewportPosition(column) + list->columnWidth(column) / 2;
    QTest::mouseClick(list->viewport(), button, Qt::ControlModifier, QPoint(x, 5));
}
} // namespace

// Each test slot gets a new RegisterFixture from init() and loses it in cleanup(), so no file,
// window or global value carries over from one test to the next.
class TestBrowselicenziy : public QObject
{
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;

private slots:
    void init()
    {
        f = std::make_unique<RegisterFixture>();
        // The clock is set after the fixture is built. The fixture's destructor calls
        // clock::useSystemDate(), so the reset in cleanup() undoes this.
        clock::setToday(kToday);
    }
    void cleanup()
    {
        // Destroying the fixture closes the frame and its windows. settle() then delivers the
        // posted DeferredDelete events, so those widgets are really gone before the next init()
        // runs.
        f.reset();
        settle();
    }

    void opensAtTheFrameCornerWithTodayAndCounters()
    {
        QVERIFY(f->counterparty(u"Альфа"_s));
        QVERIFY(f->counterparty(u"Бета"_s));
        // Two counterparties and three certificates give the counter values checked below:
        // KOL_AGENT 2 and KOL_FORM 3.
        f->certificate(1, u"Альфа"_s);
        f->certificate(2, u"Бета"_s);
        f->certificate(3, u"Бета"_s);
        f->open().resize(1600, 1000); // room for the window at its designed size
        Browselicenziy* w = f->openRegister();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), u"База данных ...Регистрационных удостоверений..."_s);
        // Only the date columns have their titles centred.
        const QList<Qt::Alignment> titles{Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter, Qt::AlignCenter,
                                          Qt::AlignLeft | Qt::AlignVCenter};
        // Columns 1 and 2 are centred. Columns 0 and 3 are left-aligned and vertically centred.
        for (int c = 0; c < 4; ++c)
            QCOMPARE(w->certificates().headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                     titles[c]);
        // The register sits in a QMdiSubWindow. Position, size and closing are all checked on that
        // sub-window, not on the register widget.
        auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        QVERIFY(sub);
        QCOMPARE(sub->pos(), QPoint(0, 0));
        // The window is moved away and then settled. It ends up back at (0, 0), so the corner
        // position is enforced and not only the starting place.
        sub->move(40, 30);
        settle();
        QCOMPARE(sub->pos(), QPoint(0, 0));
        QCOMPARE(f->globals.DATATEC, kToday);
        QVERIFY(!child<QLineEdit>(w, u"DATATEC"_s)->text().isEmpty());
        QCOMPARE(child<QLineEdit>(w, u"KOL_AGENT"_s)->text(), u"2"_s);
        QCOMPARE(child<QLineEdit>(w, u"KOL_FORM"_s)->text(), u"3"_s);
        QCOMPARE(f->globals.KOL_FORM.integerPart(), 3);
        QCOMPARE(f->globals.KOL_AGENT.integerPart(), 2);
        // Tab 1 with the first counterparty's certificates.
        QCOMPARE(w->sortOrder(), Browselicenziy::SortOrder::ByCounterparty);
        // Tab 0 is ordered by counterparty and shows only the certificates of the current
        // counterparty, Альфа, which here is certificate 1.
        QCOMPARE(numbers(w->certificates()), (QList<qint64>{1}));
        // The selected tab has one colour and the others another. Switching to tab 2 swaps the
        // colours, which shows the colour follows the selection.
        QCOMPARE(w->tabColor(0), QColor(221, 221, 255));
        QCOMPARE(w->tabColor(1), QColor(202, 196, 187));
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(2);
        QCOMPARE(w->tabColor(2), QColor(221, 221, 255));
        QCOMPARE(w->tabColor(0), QColor(202, 196, 187));
        // The size is kept in the settings file under the window's name and comes back, within the limits.
        QVERIFY(w->minimumWidth() < w->maximumWidth());
        // Shrinking by 40×30 makes the stored size differ from the designed one. A matching size
        // on reopening therefore shows it was read back and not just defaulted.
        sub->resize(sub->width() - 40, sub->height() - 30);
        const QSize stored = sub->size();
        sub->close();
        settle();
        // Closing the window writes its width to the settings under the window's procedure name.
        QCOMPARE(f->settings->value(Browselicenziy::kProcedure, inikey::Width).toInt(), stored.width());
        Browselicenziy* again = f->openRegister();
        auto* sub2 = qobject_cast<QMdiSubWindow*>(again->parentWidget());
        // The reopened window gets the shrunk size back and is pinned to the corner again.
        QCOMPARE(sub2->size(), stored);
        QCOMPARE(sub2->pos(), QPoint(0, 0));
    }

    void rowMarking_data()
    {
        // Rows: a day already gone is expired and struck out. Today is expired but not struck out.
        // One to three days is ExpiresSoon. Four days has no icon. A missing date is treated like
        // a past one.
        QTest::addColumn<int>("daysLeft"); // -1000: no valid-until date
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("style");
        QTest::newRow("yesterday") << -1 << int(CertificateMark::Expired) << int(CertificateMark::StruckOut);
        QTest::newRow("today") << 0 << int(CertificateMark::Expired) << int(CertificateMark::Normal);
        QTest::newRow("tomorrow") << 1 << int(CertificateMark::ExpiresSoon) << int(CertificateMark::Normal);
        QTest::newRow("in 2 days") << 2 << int(CertificateMark::ExpiresSoon) << int(CertificateMark::Normal);
        QTest::newRow("in 3 days") << 3 << int(CertificateMark::ExpiresSoon) << int(CertificateMark::Normal);
        QTest::newRow("in 4 days") << 4 << int(CertificateMark::NoIcon) << int(CertificateMark::Normal);
        QTest::newRow("no date") << -1000 << int(CertificateMark::Expired) << int(CertificateMark::StruckOut);
    }
    void rowMarking()
    {
        QFETCH(int, daysLeft);
        QFETCH(int, icon);
        QFETCH(int, style);
        // Example: daysLeft 3 gives Date(kToday.dayNumber() + 3). The value -1000 gives a default
        // Date(), which is a blank valid-until.
        const Date until = daysLeft == -1000 ? Date() : Date(kToday.dayNumber() + daysLeft);
        f->certificate(7, u"Получатель"_s, Date(79990), until);
        Browselicenziy* w = f->openRegister();
        // Tab 1 lists every certificate by number, so the single certificate shows up whatever its
        // recipient.
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(1);
        PagedRecordModel& m = w->certificates();
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.data(m.index(0, 0), kMarkIconRole).toInt(), icon);
        // DecorationRole carries an image only when the mark asks for an icon. NoIcon leaves it
        // null.
        QCOMPARE(!m.data(m.index(0, 0), Qt::DecorationRole).isNull(), icon != CertificateMark::NoIcon);
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(m.data(m.index(0, c), kMarkStyleRole).toInt(), style);
            const QVariant font = m.data(m.index(0, c), Qt::FontRole);
            // The font role is set only for struck-out rows. It then holds a bold, struck-out font
            // at point size 8, and the style role is the same in all four columns.
            QCOMPARE(font.isValid(), style == CertificateMark::StruckOut);
            if (font.isValid()) {
                const QFont fnt = font.value<QFont>();
                QVERIFY(fnt.strikeOut());
                QVERIFY(fnt.bold());
                QCOMPARE(fnt.pointSize(), 8);
            }
        }
        // The same certificate a day later: the clock decides, not the moment it was loaded.
        clock::setToday(Date(kToday.dayNumber() + 1));
        // The clock moves on a day without any reload. The model must work out the mark again from
        // the clock at the time it is asked. For example, the "in 4 days" row drops to 3 days and
        // becomes ExpiresSoon.
        const CertificateMark later = certificateMark(until, Date(kToday.dayNumber() + 1));
        QCOMPARE(m.data(m.index(0, 0), kMarkIconRole).toInt(), later.icon);
    }

    void blankRecipientOnlyOnTheNumberTabAndInTheSearch()
    {
        QVERIFY(f->counterparty(u"Альфа"_s));
        f->certificate(11, u"Альфа"_s);
        // Certificate 12 is stored with an empty recipient.
        f->certificate(12, QString());
        Browselicenziy* w = f->openRegister();
        auto* sheet = child<QTabWidget>(w, u"CURRENTTAB1"_s);
        // The counterparty tab and the recipient tab (index 2) leave out the blank-recipient
        // certificate. Only the number tab, index 1, lists both.
        QCOMPARE(numbers(w->certificates()), (QList<qint64>{11}));
        sheet->setCurrentIndex(2);
        QCOMPARE(numbers(w->certificates()), (QList<qint64>{11}));
        sheet->setCurrentIndex(1);
        QCOMPARE(numbers(w->certificates()), (QList<qint64>{11, 12}));
        // The search for "12" puts certificate 12 first but still holds both rows. The search
        // reorders the list and filters nothing out.
        child<QLineEdit>(w, u"FUZZYQUERY"_s)->setText(u"12"_s);
        QVERIFY(searchWith(w, u"FUZZYGO"_s));
        QCOMPARE(w->sortOrder(), Browselicenziy::SortOrder::Fuzzy);
        QCOMPARE(w->certificates().rowCount(), 2);
        QCOMPARE(numbers(w->certificates()).first(), 12);
    }

    void counterpartyTabIgnoresLetterCase()
    {
        QVERIFY(f->counterparty(u"ООО Ромашка"_s));
        QVERIFY(f->counterparty(u"ооо ромашка"_s));
        QVERIFY(f->counterparty(u"ООО Ромашка-2"_s));
        f->certificate(21, u"ООО Ромашка"_s);
        f->certificate(22, u"ооо ромашка"_s);
        f->certificate(23, u"ООО Ромашка-2"_s);
        Browselicenziy* w = f->openRegister();
        PagedRecordModel& agents = w->counterparties();
        // Each of the two counterparties that differ only in letter case lists both 21 and 22. The
        // numbers are sorted first because the test does not fix their order within the list.
        for (int row = 0; row < 2; ++row) {
            agents.setCurrentRow(row);
            QVERIFY(names(agents)[row].startsWith(u"ООО Ромашка"_s, Qt::CaseInsensitive));
            QList<qint64> got = numbers(w->certificates());
            std::sort(got.begin(), got.end());
            QCOMPARE(got, (QList<qint64>{21, 22}));
        }
        // "ООО Ромашка-2" is a different name and lists only its own certificate.
        agents.setCurrentRow(2);
        QCOMPARE(numbers(w->certificates()), (QList<qint64>{23}));
    }

    void textSearchPutsTheBestFirstUntilCleared()
    {
        QVERIFY(f->counterparty(u"Альфа"_s));
        f->certificate(101, u"Альфа"_s);
        f->certificate(102, u"Бета"_s);
        f->certificate(103, u"Гамма"_s);
        f->certificate(104, u"Дельта"_s);
        Browselicenziy* w = f->openRegister();
        auto* sheet = child<QTabWidget>(w, u"CURRENTTAB1"_s);
        auto* query = child<QLineEdit>(w, u"FUZZYQUERY"_s);
        sheet->setCurrentIndex(1);
        QCOMPARE(numbers(w->certificates()), (QList<qint64>{101, 102, 103, 104}));
        // A blank search changes nothing.
        child<QPushButton>(w, u"FUZZYGO"_s)->click();
        QVERIFY(!w->isSearching());
        QCOMPARE(w->sortOrder(), Browselicenziy::SortOrder::ByNumber);
        query->setFocus();
        // The query is typed through key events so the entry's own input handling takes part.
        typeText(query, u"гамма"_s);
        QVERIFY(searchWith(w, u"FUZZYGO"_s));
        // The search sets FUZZYMATCHED in the shared globals.
        QVERIFY(f->globals.FUZZYMATCHED);
        QCOMPARE(numbers(w->certificates()).first(), 103);
        QCOMPARE(w->certificates().rowCount(), 4); // nothing filtered out
        // Each tab switch reloads the list and runs the search again. The fuzzy order and 103 at
        // the top survive all three tabs, and the loop ends on tab 1.
        for (int tab : {2, 0, 1}) {
            sheet->setCurrentIndex(tab);
            QVERIFY(searched(w));
            QCOMPARE(w->sortOrder(), Browselicenziy::SortOrder::Fuzzy);
            QCOMPARE(numbers(w->certificates()).first(), 103);
        }
        // Clearing resets the flag and the entry together, and the list goes back to the current
        // tab's own order.
        child<QPushButton>(w, u"FUZZYCLEAR"_s)->click();
        QVERIFY(!f->globals.FUZZYMATCHED);
        QVERIFY(query->text().isEmpty());
        QCOMPARE(w->sortOrder(), Browselicenziy::SortOrder::ByNumber);
        QCOMPARE(numbers(w->certificates()), (QList<qint64>{101, 102, 103, 104}));
    }

    void searchOrderIsWorkedOutAgainOnReloadAndKeptAcrossWindows()
    {
        f->certificate(101, u"Альфа"_s);
        f->certificate(102, u"Бета"_s);
        Browselicenziy* w = f->openRegister();
        child<QLineEdit>(w, u"FUZZYQUERY"_s)->setText(u"Бета"_s);
        QVERIFY(searchWith(w, u"FUZZYGO"_s));
        // The query "Бета" ranks 102 above 101.
        QCOMPARE(numbers(w->certificates()), (QList<qint64>{102, 101}));
        // A certificate stored meanwhile by another window takes its place at the next reload.
        f->certificate(103, u"Бета Бета"_s);
        // The tab switch reloads and the search runs again. All three certificates are held, and
        // 101, with no match, stays last.
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(2);
        QVERIFY(searched(w));
        QCOMPARE(w->certificates().rowCount(), 3);
        QCOMPARE(numbers(w->certificates()).last(), 101);
        // The flag outlives the window: a new window starts in the search order.
        w->parentWidget()->close();
        settle();
        QVERIFY(f->globals.FUZZYMATCHED);
        // A new window opens in the search order while its query entry is empty.
        Browselicenziy* again = f->openRegister();
        QVERIFY(searched(again));
        QCOMPARE(again->sortOrder(), Browselicenziy::SortOrder::Fuzzy);
        QVERIFY(child<QLineEdit>(again, u"FUZZYQUERY"_s)->text().isEmpty());
        QCOMPARE(again->certificates().rowCount(), 3);
        // Clearing falls back to the order of the tab the new window opened on, which is
        // ByCounterparty on tab 0.
        child<QPushButton>(again, u"FUZZYCLEAR"_s)->click();
        QCOMPARE(again->sortOrder(), Browselicenziy::SortOrder::ByCounterparty);
    }

    void certificateSavedInTheSearchIsSelectedAtItsPlace()
    {
        QVERIFY(f->counterparty(u"Альфа"_s));
        // Certificates 501 to 505 belong to Альфа and 777 to Бета. Only 777 matches the query
        // well.
        for (int n = 1; n <= 5; ++n)
            f->certificate(500 + n, u"Альфа"_s);
        f->certificate(777, u"Бета"_s);
        Browselicenziy* w = f->openRegister();
        child<QLineEdit>(w, u"FUZZYQUERY"_s)->setText(u"777"_s);
        QVERIFY(searchWith(w, u"FUZZYGO"_s));
        QCOMPARE(numbers(w->certificates()).first(), 777);
        // A new certificate that matches the search better than the rest comes in second, selected.
        child<QToolButton>(w, u"INSERT"_s)->click();
        settle();
        auto* form = f->frame->mdiArea()->findChild<Updateforma3*>();
        QVERIFY(form);
        qobject_cast<QLineEdit*>(form->control(u"FR3:NFORM"))->setText(u"7770"_s);
        qobject_cast<QLineEdit*>(form->control(u"FR3:DATAV"))->setText(u"05.03.2013"_s);
        child<QToolButton>(form, u"OK"_s)->click();
        settle();
        // After the save the search runs again, and the new certificate is current at the place
        // its score gives it: second, after 777.
        QVERIFY(searched(w));
        QCOMPARE(w->sortOrder(), Browselicenziy::SortOrder::Fuzzy);
        QCOMPARE(w->certificates().currentRecord()->as<Forma3>().NFORM.integerPart(), 7770);
        w->certificates().first();
        QCOMPARE(numbers(w->certificates()).mid(0, 2), (QList<qint64>{777, 7770}));
        // A change that improves the score moves the certificate up, and it stays selected.
        w->certificates().setCurrentRow(numbers(w->certificates()).indexOf(503));
        child<QToolButton>(w, u"CHANGE"_s)->click();
        settle();
        form = f->frame->mdiArea()->findChild<Updateforma3*>();
        QVERIFY(form);
        // Renumbering 503 as 777 makes it match as well as the other 777.
        qobject_cast<QLineEdit*>(form->control(u"FR3:NFORM"))->setText(u"777"_s);
        child<QToolButton>(form, u"OK"_s)->click();
        settle();
        QVERIFY(searched(w));
        // The current record is the changed one: number 777 with recipient Альфа. It was moved up
        // and stayed selected.
        QCOMPARE(w->certificates().currentRecord()->as<Forma3>().NFORM.integerPart(), 777);
        QCOMPARE(w->certificates().currentRecord()->as<Forma3>().S2.toString().trimmed(), u"Альфа"_s);
        w->certificates().first();
        QCOMPARE(numbers(w->certificates()).mid(0, 2), (QList<qint64>{777, 777}));
        // There are still seven rows, because the change rewrote the record and added none.
        QCOMPARE(numbers(w->certificates()).size(), 7);
    }

    void escGivesUpTheSearchLeavingThePreviousOrder()
    {
        // Four certificates, 601 to 604, each with its own recipient.
        for (int n = 1; n <= 4; ++n)
            f->certificate(600 + n, u"Получатель %1"_s.arg(n));
        Browselicenziy* w = f->openRegister();
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(1);
        auto* list = child<PagedListView>(w, u"LIST"_s);
        // The list gets the focus so the Escape key below reaches it.
        list->setFocus();
        settle();
        child<QLineEdit>(w, u"FUZZYQUERY"_s)->setText(u"604"_s);
        // The test does not wait here. The search is still running when the next checks look, and
        // the status bar says so.
        child<QPushButton>(w, u"FUZZYGO"_s)->click();
        QVERIFY(w->isSearching());
        QVERIFY(f->frame->statusText().startsWith(u"Поиск произвольного текста"_s));
        // Esc before the order is there: the list keeps its order, the search is off.
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(!w->isSearching());
        // After 200 ms any late answer from the worker would have arrived. The checks that follow
        // show it was not applied.
        QTest::qWait(200); // the worker's answer, if any came, is not taken
        settle();
        QVERIFY(!f->globals.FUZZYMATCHED);
        QCOMPARE(w->sortOrder(), Browselicenziy::SortOrder::ByNumber);
        QCOMPARE(numbers(w->certificates()), (QList<qint64>{601, 602, 603, 604}));
        // A message in the status bar says the order was kept.
        QCOMPARE(f->frame->statusText(), u"Поиск прерван: порядок списка прежний"_s);
        // Said until the list is ordered anew.
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(2);
        settle();
        QCOMPARE(f->frame->statusText(), QString());
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(1);
        settle();
        // The window is as usable as before: the search once more, to the end.
        QVERIFY(searchWith(w, u"FUZZYGO"_s));
        QCOMPARE(numbers(w->certificates()).first(), 604);
    }

    // The list's scroll bar stands for the whole order: where the current certificate lies, and dragged,
    // the certificate at that place.
    void orderScrollBarShowsAndMovesThePlace()
    {
        // Certificates 1001 to 1200.
        for (int n = 1; n <= 200; ++n)
            f->certificate(1000 + n, u"Получатель %1"_s.arg(n));
        Browselicenziy* w = f->openRegister();
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(1);
        auto* list = child<PagedListView>(w, u"LIST"_s);
        list->setFocus();
        settle();
        // orderScrollBar() is the list's own bar for the whole order. It is checked separately
        // from the view's page of rows.
        QScrollBar* bar = list->orderScrollBar();
        QVERIFY(bar->isVisible());
        // Counted off the window's thread: the figures come a moment after the page.
        QTRY_COMPARE(bar->maximum(), 199);
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(bar->value(), 199);
        QTest::keyClick(list, Qt::Key_PageUp);
        // PageUp moves by one page. From the end this gives 199 − pageSize.
        QCOMPARE(bar->value(), 199 - w->certificates().pageSize());
        // Dragged to the middle: the 101st certificate by number is current and in view.
        bar->setSliderDown(true);
        bar->setSliderPosition(100);
        bar->setSliderDown(false);
        settle();
        // Position 100 is the 101st certificate by number: 1001 + 100 = 1101.
        QCOMPARE(w->certificates().currentRecord()->as<Forma3>().NFORM.integerPart(), 1101);
        QCOMPARE(bar->value(), 100);
        QVERIFY(list->visualRect(list->currentIndex()).intersects(list->viewport()->rect()));
        // A click in the bar below the handle: a page down, as the key does.
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(bar->value(), 100 + w->certificates().pageSize());
        QCOMPARE(w->certificates().currentRecord()->as<Forma3>().NFORM.integerPart(),
                 1101 + w->certificates().pageSize());
        // The bar lies beside the rows, not over them.
        QVERIFY(bar->geometry().left() >= list->viewport()->geometry().right());
    }

    void ctrlClickSortsHeldRowsUntilTheNextLoad()
    {
        // Numbers ascending, issue dates in another order.
        const int days[] = {5, 9, 1, 7, 3};
        // Issue-date days for 201 to 205 are 5, 9, 1, 7, 3.
        for (int i = 0; i < 5; ++i)
            f->certificate(201 + i, u"Получатель"_s, Date(79000 + days[i]));
        Browselicenziy* w = f->openRegister();
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(1);
        auto* list = child<PagedListView>(w, u"LIST"_s);
        // A Ctrl-left-click on the date column sorts descending: days 9, 7, 5, 3, 1 give 202, 204,
        // 201, 205, 203. A right-click sorts ascending.
        clickWithCtrl(list, 1, Qt::LeftButton);
        QCOMPARE(numbers(w->certificates()), (QList<qint64>{202, 204, 201, 205, 203}));
        clickWithCtrl(list, 1, Qt::RightButton);
        QCOMPARE(numbers(w->certificates()), (QList<qint64>{203, 205, 201, 204, 202}));
        // A Ctrl-left-click on column 0 sorts the numbers in descending order.
        clickWithCtrl(list, 0, Qt::LeftButton);
        QCOMPARE(numbers(w->certificates()), (QList<qint64>{205, 204, 203, 202, 201}));
        // first() loads the list again, and the held sort is dropped in favour of number order.
        w->certificates().first();
        QCOMPARE(numbers(w->certificates()), (QList<qint64>{201, 202, 203, 204, 205}));
    }

    void addButtonOnlyOnTheCounterpartyTabForAName()
    {
        Browselicenziy* w = f->openRegister();
        auto* insert = child<QToolButton>(w, u"INSERT"_s);
        auto* sheet = child<QTabWidget>(w, u"CURRENTTAB1"_s);
        QVERIFY(insert->isVisible());
        // With no counterparty the name is blank, so Insert is shown but disabled.
        QVERIFY(!insert->isEnabled()); // no counterparty: a blank name
        // Empty lists offer nothing to change or delete.
        for (const QString& name : {u"CHANGE"_s, u"DELETE"_s, u"CHANGE:3"_s, u"DELETE:3"_s})
            QVERIFY2(!child<QToolButton>(w, name)->isEnabled(), qPrintable(name));
        for (const QString& name : {u"CHANGE:2"_s, u"DELETE:2"_s})
            QVERIFY2(!child<QPushButton>(w, name)->isEnabled(), qPrintable(name));
        QVERIFY(f->globals.certificate.S2.isBlank());
        // Insert is shown only on tab 0.
        sheet->setCurrentIndex(1);
        QVERIFY(!insert->isVisible());
        sheet->setCurrentIndex(2);
        QVERIFY(!insert->isVisible());
        sheet->setCurrentIndex(0);
        QVERIFY(insert->isVisible());
        QVERIFY(f->counterparty(u"Альфа"_s));
        f->certificate(1, u"Альфа"_s);
        // The counterparty was added behind the window's back, so the list is refreshed before the
        // buttons are checked.
        w->counterparties().refresh();
        QVERIFY(insert->isEnabled());
        QVERIFY(child<QPushButton>(w, u"CHANGE:2"_s)->isEnabled());
        QVERIFY(child<QToolButton>(w, u"CHANGE"_s)->isEnabled());
        // The certificate buffer's S2 follows the current counterparty.
        QCOMPARE(f->globals.certificate.S2.toString(), u"Альфа"_s);
        // The button asks the certificate form for a new certificate of the selected counterparty.
        insert->click();
        settle();
        auto* form = f->frame->mdiArea()->findChild<Updateforma3*>();
        QVERIFY(form);
        // The form opens in Insert mode with the counterparty's name already in FR3:S2.
        QCOMPARE(form->request(), Request::Insert);
        QCOMPARE(qobject_cast<QLineEdit*>(form->control(u"FR3:S2"))->text().trimmed(), u"Альфа"_s);
    }

    void newCertificateNamesTheSelectedCounterpartyAfterAnotherWasOpened()
    {
        QVERIFY(f->counterparty(u"Альфа"_s));
        QVERIFY(f->counterparty(u"Бета"_s));
        f->certificate(5, u"Бета"_s);
        Browselicenziy* w = f->openRegister();
        // Альфа is the first counterparty and is current.
        QCOMPARE(w->counterparties().currentRecord()->as<Kagent>().NAME.toString(), u"Альфа"_s);
        // A certificate of another counterparty opened from the tab of all certificates and cancelled: its
        // texts go to the certificate buffer.
        auto* sheet = child<QTabWidget>(w, u"CURRENTTAB1"_s);
        // Certificate 5, Бета's, is opened from tab 1 and then cancelled. Its recipient is left in
        // the shared certificate buffer.
        sheet->setCurrentIndex(1);
        child<QToolButton>(w, u"CHANGE"_s)->click();
        settle();
        auto* form = f->frame->mdiArea()->findChild<Updateforma3*>();
        QVERIFY(form);
        child<QToolButton>(form, u"CANCEL"_s)->click();
        settle();
        QCOMPARE(f->globals.certificate.S2.toString(), u"Бета"_s);
        // Back on tab 0, a new certificate still takes the current counterparty, Альфа, and not
        // the buffer's Бета.
        sheet->setCurrentIndex(0);
        child<QToolButton>(w, u"INSERT"_s)->click();
        settle();
        form = f->frame->mdiArea()->findChild<Updateforma3*>();
        QVERIFY(form);
        QCOMPARE(qobject_cast<QLineEdit*>(form->control(u"FR3:S2"))->text().trimmed(), u"Альфа"_s);
        qobject_cast<QLineEdit*>(form->control(u"FR3:NFORM"))->setText(u"6"_s);
        qobject_cast<QLineEdit*>(form->control(u"FR3:DATAV"))->setText(u"05.03.2013"_s);
        child<QToolButton>(form, u"OK"_s)->click();
        settle();
        // A successful save closes the form.
        QVERIFY(!f->frame->mdiArea()->findChild<Updateforma3*>());
        // Saved as Альфа's, and listed under Альфа.
        QCOMPARE(numbers(w->certificates()), QList<qint64>{6});
        QCOMPARE(readAll(*f->data, FileId::Forma3, u"FR3:K2"_s, u"FR3:S2"_s), (QStringList{u"Бета"_s, u"Альфа"_s}));
    }

    void nformFollowsTheSelectedRow()
    {
        f->certificate(301, u"А"_s);
        f->certificate(302, u"Б"_s);
        f->certificate(303, u"В"_s);
        // NFORM is 0 until the register selects a row.
        QCOMPARE(f->globals.NFORM.integerPart(), 0);
        Browselicenziy* w = f->openRegister();
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(1);
        // Showing tab 1 selects its first row, which sets NFORM to 301.
        QCOMPARE(f->globals.NFORM.integerPart(), 301);
        auto* list = child<PagedListView>(w, u"LIST"_s);
        list->setFocus();
        // Down and End move the selection, and NFORM follows every move.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(f->globals.NFORM.integerPart(), 302);
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(f->globals.NFORM.integerPart(), 303);
        // The print button hands the number over through NFORM.
        child<QToolButton>(w, u"BUTTON10"_s)->click();
        QCOMPARE(f->started, QStringList{u"Print_F3"_s});
        QCOMPARE(f->nformAtStart, QList<qint64>{303});
    }

    void locatorsIgnoreLetterCase()
    {
        for (const QString& n : {u"Альфа"_s, u"Бета"_s, u"Вега"_s})
            QVERIFY(f->counterparty(n));
        f->certificate(401, u"Альфа"_s);
        // The recipient "бета" is in lower case on purpose.
        f->certificate(402, u"бета"_s);
        f->certificate(403, u"Вега"_s);
        Browselicenziy* w = f->openRegister();
        // LIST:2 is the counterparty list.
        auto* agents = child<PagedListView>(w, u"LIST:2"_s);
        agents->setFocus();
        // A lower-case "в" finds "Вега" and an upper-case "Б" finds "Бета", so the locator ignores
        // letter case.
        typeText(agents, u"в"_s);
        QCOMPARE(w->counterparties().currentRecord()->as<Kagent>().NAME.toString(), u"Вега"_s);
        typeText(agents, u"Б"_s);
        QCOMPARE(w->counterparties().currentRecord()->as<Kagent>().NAME.toString(), u"Бета"_s);
        // The toolbar moves the counterparty list.
        w->toolbarPressed(ToolButton::Bottom);
        QCOMPARE(w->counterparties().currentRecord()->as<Kagent>().NAME.toString(), u"Вега"_s);
        w->toolbarPressed(ToolButton::Top);
        QCOMPARE(w->counterparties().currentRecord()->as<Kagent>().NAME.toString(), u"Альфа"_s);
        // Tab 3 steps by the recipient's first letter.
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(2);
        auto* list = child<PagedListView>(w, u"LIST"_s);
        list->setFocus();
        typeText(list, u"Б"_s);
        QCOMPARE(f->globals.NFORM.integerPart(), 402);
        typeText(list, u"в"_s);
        QCOMPARE(f->globals.NFORM.integerPart(), 403);
    }

    void queryRestrictsTheListAndReachesTheReport()
    {
        // Even numbers 502, 504 and 506 go to "Чётный" and odd ones to "Нечётный". Issue days are
        // 79000 + i.
        for (int i = 1; i <= 6; ++i)
            f->certificate(500 + i, i % 2 ? u"Нечётный"_s : u"Чётный"_s, Date(79000 + i));
        Browselicenziy* w = f->openRegister();
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(1);
        // The query window over the register's items, in their order.
        child<QToolButton>(w, u"QUERY"_s)->click();
        settle();
        auto* dialog = w->findChild<QueryDialog*>(u"QueryDialog"_s);
        QVERIFY(dialog);
        // Item 4 ("Кому") must equal "ЧЁТНЫЙ", and item 2 ("Дата выдачи с") must be at least day
        // 79004. Only 504 and 506 pass both; 502 fails the date.
        dialog->setConditions(
            {{4, QbeComparison::Equal, u"ЧЁТНЫЙ"_s}, {2, QbeComparison::NotLess, format::date(Date(79004))}});
        auto* items = child<QComboBox>(dialog, u"item0"_s);
        QStringList titles;
        for (int i = 0; i < items->count(); ++i)
            titles << items->itemText(i);
        QCOMPARE(titles, (QStringList{u"№удостоверения"_s, u"Дата выдачи"_s, u"Дата выдачи с"_s, u"Дата выдачи по"_s,
                                      u"Кому"_s, u"Действительно до"_s}));
        child<QPushButton>(dialog, u"ok"_s)->click();
        settle();
        // queryFilter() is the text of the applied query and includes the value.
        const QString filter = w->queryFilter();
        QVERIFY(filter.contains(u"ЧЁТНЫЙ"_s));
        QCOMPARE(numbers(w->certificates()), (QList<qint64>{504, 506}));
        // BUTTON13 hands the filter over through REPORTQUERYRESULT and starts Rep_input11.
        child<QToolButton>(w, u"BUTTON13"_s)->click();
        QCOMPARE(f->globals.REPORTQUERYRESULT, filter);
        QCOMPARE(f->started, QStringList{windowname::Rep_input11});
        // No query: every record, and an empty filter handed over.
        w->applyQuery(QString());
        QCOMPARE(w->certificates().rowCount(), 6);
        child<QToolButton>(w, u"BUTTON13"_s)->click();
        QVERIFY(f->globals.REPORTQUERYRESULT.isEmpty());
    }

    void permitsAreEditedInTheList()
    {
        Browselicenziy* w = f->openRegister();
        auto* nlic = child<QLineEdit>(w, u"LIC:NLIC"_s);
        auto* kol = child<QLineEdit>(w, u"LIC:KOL"_s);
        // INSERT:3 opens an entry in the list and Return saves the row and hides it. Р-2 is added
        // first, then Р-1.
        for (const QString& n : {u"Р-2"_s, u"Р-1"_s}) {
            child<QToolButton>(w, u"INSERT:3"_s)->click();
            QVERIFY(nlic->isVisible());
            nlic->setText(n);
            QTest::keyClick(nlic, Qt::Key_Return);
        }
        QVERIFY(!nlic->isVisible());
        QCOMPARE(w->permits().rowCount(), 2);
        // Although Р-1 was added last, it is the first row, and the Down step below reaches Р-2.
        w->permits().first();
        // Down saves the row and goes on in the same column of the next one.
        child<QToolButton>(w, u"CHANGE:3"_s)->click();
        kol->setFocus();
        kol->setText(u"15"_s);
        // Down saves 15 on Р-1 and keeps editing KOL in the next row, Р-2.
        QTest::keyClick(kol, Qt::Key_Down);
        QVERIFY(kol->isVisible());
        QCOMPARE(w->permits().currentRecord()->as<Licenziy>().NLIC.toString(), u"Р-2"_s);
        QCOMPARE(child<QLineEdit>(w, u"LIC:NLIC"_s)->text(), u"Р-2"_s);
        kol->setText(u"25"_s);
        // Up saves 25 on Р-2 and returns to Р-1. Escape then ends editing.
        QTest::keyClick(kol, Qt::Key_Up);
        QCOMPARE(w->permits().currentRecord()->as<Licenziy>().NLIC.toString(), u"Р-1"_s);
        QTest::keyClick(kol, Qt::Key_Escape);
        // The permit's date goes through the date entry: a day that does not exist is not saved.
        auto* date = child<QLineEdit>(w, u"LIC:DATALIC"_s);
        child<QToolButton>(w, u"CHANGE:3"_s)->click();
        // 31.02 is not a real day, so Return leaves the entry open and saves nothing. A valid date
        // closes it.
        date->setText(u"31.02.2022"_s);
        QTest::keyClick(date, Qt::Key_Return);
        QVERIFY(date->isVisible());
        date->setText(u"05.08.2022"_s);
        QTest::keyClick(date, Qt::Key_Return);
        QVERIFY(!date->isVisible());
        QCOMPARE(w->permits().currentRecord()->ref().displayText(fileDef(FileId::Licenziy).fieldIndex(u"DATALIC")),
                 u"05.08.2022"_s);
        QStringList kols;
        for (int r = 0; r < w->permits().rowCount(); ++r)
            kols << w->permits().recordAt(r).ref().displayText(fileDef(FileId::Licenziy).fieldIndex(u"KOL"));
        // Both the Down save and the Up save reached the file: 15 on Р-1 and 25 on Р-2.
        QCOMPARE(kols, (QStringList{u"15"_s, u"25"_s}));
        // Delete without a question.
        const auto before = f->reporter.messages().size();
        // The current row, Р-1, is deleted with no message to the reporter, which leaves only Р-2.
        child<QToolButton>(w, u"DELETE:3"_s)->click();
        QCOMPARE(f->reporter.messages().size(), before);
        QCOMPARE(w->permits().rowCount(), 1);
        QCOMPARE(readAll(*f->data, FileId::Licenziy, u"LIC:K1"_s, u"LIC:NLIC"_s), QStringList{u"Р-2"_s});
    }
};

// QTEST_MAIN builds the application and runs every private slot, with init() before and cleanup()
// after each one.
QTEST_MAIN(TestBrowselicenziy)
#include "tst_browselicenziy.moc"
