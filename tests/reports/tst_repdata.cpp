// SPDX-License-Identifier: GPL-3.0-or-later
// The period dialog in the frame, headless: what it shows, what it takes, what it starts, and the
// register's filter handed to the report by counterparty.
#include "support/formtable.h"
#include "support/framefixture.h"

#include "core/clock.h"
#include "reports/rep_data.h"
#include "reports/rep_input1.h"
#include "reports/reportwindows.h"
#include "widgets/calendarbutton.h"
#include "widgets/calendardialog.h"
#include "widgets/dateentry.h"
#include "widgets/reportpreview.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

// Dereferences the parse result unchecked, so callers pass only valid literal dates.
Date dateOf(const char16_t* text)
{
    return *Date::parse(QStringView(text));
}

// Counts visible report previews across the whole application, since previews are not looked up as
// children of the frame.
int visiblePreviews()
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        n += qobject_cast<ReportPreview*>(w) && w->isVisible();
    return n;
}

// Counts every "No Records" message recorded so far, not just the latest one.
int noRecordsNotices(const RecordingReporter& reporter)
{
    int n = 0;
    for (const Message& m : reporter.messages())
        n += m.title == u"No Records"_s;
    return n;
}

} // namespace

// Each test gets a new frame from init(), with the report windows registered and the period run
// recorded.
class TestRepData : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> m_fx;
    // Holds D1 and D2 as they stood in the globals when each run started, before the real window
    // gets them.
    QList<std::pair<Date, Date>> m_runs; // the period each run of Rep_input1 started with

    // The events are processed so the dialog is shown and focused before the test works with it.
    // The cast yields null if some other window opened.
    Rep_data* openDialog()
    {
        auto* d = qobject_cast<Rep_data*>(m_fx->frame->startWindow(Rep_data::kProcedure));
        QCoreApplication::processEvents();
        return d;
    }

    static DateEntry* entry(Rep_data* d, const QString& name) { return d->findChild<DateEntry*>(name); }

    // Closing after Cancel may be deferred, so this waits until no Rep_data is left under the
    // frame.
    void closeDialog(Rep_data* d)
    {
        QTest::mouseClick(d->findChild<QPushButton*>(u"CANCELBUTTON"_s), Qt::LeftButton);
        QTRY_VERIFY(m_fx->frame->findChildren<Rep_data*>().isEmpty());
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<Fixture>();
        registerReportWindows(m_fx->windows);
        m_runs.clear();
        // Records the globals' period at the moment the run starts, then hands the context and
        // environment to the real Rep_input1.
        m_fx->windows.add(Rep_input1::kProcedure, [this](std::unique_ptr<Context> ctx, const WindowEnv& env) {
            m_runs.append({env.globals.D1, env.globals.D2});
            return Rep_input1::start(std::move(ctx), env);
        });
        m_fx->open();
        QCoreApplication::processEvents();
    }

    void cleanup()
    {
        m_fx->frame->close();
        m_fx.reset();
        // Restores the system date, because calendarOpensOnTodayAndCancelKeepsTheEntryEmpty fixes
        // today.
        clock::useSystemDate();
    }

    // The dialog is its table: every control there, inside the window, its caption whole, Tab in the table's order.
    void laidOutFromItsTable()
    {
        Rep_data* d = openDialog();
        QVERIFY(d);
        QWidgetList tabbed;
        verifyLaidOutFromTable(d, Rep_data::layoutTable(), &tabbed);
        // Failures inside the table check do not end this test function, so the test's failed
        // state is checked here.
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(tabbed.size(), 7);
        QCOMPARE(tabbed.first(), entry(d, u"D1"_s));
        closeDialog(d);
    }

    void firstOpeningIsEmptyWithFocusOnTheFirstDate()
    {
        // Opened from the frame's menu item "Отчет за период".
        auto* item = m_fx->frame->findChild<QAction*>(u"ItemPeriod"_s);
        QVERIFY(item);
        item->trigger();
        QCoreApplication::processEvents();
        const QList<Rep_data*> open = m_fx->frame->findChildren<Rep_data*>();
        QCOMPARE(open.size(), 1);
        Rep_data* d = open.front();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), u"За период"_s);
        QCOMPARE(entry(d, u"D1"_s)->text(), QString());
        QCOMPARE(entry(d, u"D2"_s)->text(), QString());
        QCOMPARE(QApplication::focusWidget(), entry(d, u"D1"_s));
        // Printing at once reports the certificates without an issue date: none here.
        QTest::mouseClick(d->findChild<QPushButton*>(u"OKBUTTON"_s), Qt::LeftButton);
        // Both entries were empty, so the run gets Date(0) for both ends.
        QCOMPARE(m_runs, (QList<std::pair<Date, Date>>{{Date(0), Date(0)}}));
        // The notice arrives after the click returns, hence the wait.
        QTRY_COMPARE(noRecordsNotices(m_fx->reporter), 1);
    }

    // Typed and printed without leaving the field: the run has the typed date, and the dialog stays.
    void typedDateTakenBeforeTheRun()
    {
        Rep_data* d = openDialog();
        entry(d, u"D2"_s)->setValue(dateOf(u"31.03.2013"));
        // keyClicks leaves focus in D1, so print() itself must take the typed text into the
        // globals.
        QTest::keyClicks(entry(d, u"D1"_s), u"01.03.2013"_s);
        QCOMPARE(QApplication::focusWidget(), entry(d, u"D1"_s));
        QVERIFY(d->print());
        QCOMPARE(m_runs, (QList<std::pair<Date, Date>>{{dateOf(u"01.03.2013"), dateOf(u"31.03.2013")}}));
        QCOMPARE(m_fx->globals.D1, dateOf(u"01.03.2013"));
        QVERIFY(d->isVisible());
        QTRY_COMPARE(noRecordsNotices(m_fx->reporter), 1);
    }

    void textThatIsNoDateIsRefused()
    {
        Rep_data* d = openDialog();
        // 31 February is no date: print() refuses, nothing runs, the global stays Date(0), and the
        // typed text is kept.
        QTest::keyClicks(entry(d, u"D1"_s), u"31.02.2013"_s);
        QVERIFY(!d->print());
        QVERIFY(m_runs.isEmpty());
        QCOMPARE(m_fx->globals.D1, Date(0));
        QCOMPARE(entry(d, u"D1"_s)->text(), u"31.02.2013"_s);
        // Emptied, the entry means no date.
        entry(d, u"D1"_s)->clear();
        QVERIFY(d->print());
        QCOMPARE(m_runs.size(), 1);
        QCOMPARE(m_runs.front().first, Date(0));
    }

    void calendarOpensOnTodayAndCancelKeepsTheEntryEmpty()
    {
        // Today is fixed, so the calendar's highlighted day can be compared exactly.
        clock::setToday(dateOf(u"20.05.2014"));
        Rep_data* d = openDialog();
        auto* button = d->findChild<CalendarButton*>(u"CALENDAR:2"_s);
        QVERIFY(button);
        QCOMPARE(button->title(), u"Дата [по]"_s);
        QCOMPARE(d->findChild<CalendarButton*>(u"CALENDAR"_s)->title(), u"Дата [с]"_s);
        // A date typed into the other entry is taken when a calendar opens.
        QTest::keyClicks(entry(d, u"D1"_s), u"01.05.2014"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(button->dialog());
        QCOMPARE(m_fx->globals.D1, dateOf(u"01.05.2014"));
        QCOMPARE(button->dialog()->windowTitle(), u"Дата [по]"_s);
        QCOMPARE(button->dialog()->highlighted(), dateOf(u"20.05.2014"));
        // Rejecting the picker leaves both the D2 entry and its global empty.
        button->dialog()->reject();
        QTRY_VERIFY(!button->dialog());
        QCOMPARE(entry(d, u"D2"_s)->text(), QString());
        QCOMPARE(m_fx->globals.D2, Date(0));

        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(button->dialog());
        // The day is selected on the calendar widget, and the picker's own OK button then takes
        // it.
        button->dialog()->calendar()->setSelectedDate(QDate(2014, 5, 31));
        // The picker's own exit button takes the day highlighted.
        QTest::mouseClick(button->dialog()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        QTRY_COMPARE(m_fx->globals.D2, dateOf(u"31.05.2014"));
        QCOMPARE(entry(d, u"D2"_s)->text(), u"31.05.2014"_s);
    }

    void datesKeptAcrossReopenings()
    {
        Rep_data* d = openDialog();
        QTest::keyClicks(entry(d, u"D1"_s), u"01.03.2013"_s);
        // Tab leaves the field, and that alone commits the date to the globals.
        QTest::keyClick(entry(d, u"D1"_s), Qt::Key_Tab);
        QCOMPARE(m_fx->globals.D1, dateOf(u"01.03.2013"));
        entry(d, u"D2"_s)->setValue(dateOf(u"31.03.2013"));
        closeDialog(d);
        d = openDialog();
        // Reopening fills the entries from the globals kept since the last close. Closing starts
        // no run.
        QCOMPARE(entry(d, u"D1"_s)->text(), u"01.03.2013"_s);
        QCOMPARE(entry(d, u"D2"_s)->text(), u"31.03.2013"_s);
        QVERIFY(m_runs.isEmpty());
    }

    void twoPressesMakeTwoRuns()
    {
        // The certificate is written through a separate context, and its group is closed before
        // the dialog runs.
        Context ctx(*m_fx->store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCertificate(ctx, 7, u"Заря"_s, dateOf(u"15.03.2013")));
        ctx.closeGroup(FileId::Forma3);
        Rep_data* d = openDialog();
        entry(d, u"D1"_s)->setValue(dateOf(u"15.03.2013"));
        entry(d, u"D2"_s)->setValue(dateOf(u"15.03.2013"));
        auto* ok = d->findChild<QPushButton*>(u"OKBUTTON"_s);
        QTest::mouseClick(ok, Qt::LeftButton);
        QTest::mouseClick(ok, Qt::LeftButton);
        // Each press starts its own run, and each run opens its own preview. Neither press reports
        // no records.
        QCOMPARE(m_runs.size(), 2);
        QTRY_COMPARE(visiblePreviews(), 2);
        QCOMPARE(noRecordsNotices(m_fx->reporter), 0);
    }

    void lampOpensTheInstructions()
    {
        Rep_data* d = openDialog();
        auto* lamp = d->findChild<QPushButton*>(u"BUTTON5"_s);
        QCOMPARE(lamp->toolTip(), u"Инструкция [отчёт за период]"_s);
        // Focus alone, with no click, sets the help topic to the dialog's instructions.
        lamp->setFocus();
        QCoreApplication::processEvents();
        QVERIFY2(m_fx->globals.helpTopic.contains(Rep_data::kHelpTopic), qPrintable(m_fx->globals.helpTopic));
    }

    // The register's filter is taken once: blank after the run starts, a filter that does not parse
    // refused with its position before anything runs.
    void filterHandedToTheCounterpartyReport_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no query") << QString() << QString();
        QTest::newRow("a query") << u"FR3:NFORM = 3"_s << QString();
        // The second "=" is the 13th character of "FR3:NFORM = = 3", counting from 1.
        QTest::newRow("does not parse") << u"FR3:NFORM = = 3"_s << u"позиция 13"_s;
    }

    void filterHandedToTheCounterpartyReport()
    {
        QFETCH(QString, filter);
        QFETCH(QString, refusal);
        m_fx->globals.setReportQueryResult(filter);
        // Rep_input11 never leaves a window of its own open, whether it runs or refuses.
        QCOMPARE(m_fx->frame->startWindow(u"Rep_input11"_s), nullptr);
        // Taking the filter clears it, so a second take yields an empty string.
        QCOMPARE(m_fx->globals.takeReportQueryResult(), QString());
        // ZAPROS holds the filter whether it parsed or not. The trim allows for padding around it.
        QCOMPARE(m_fx->globals.ZAPROS.toString().trimmed(), filter);
        if (refusal.isEmpty()) {
            QTRY_COMPARE(noRecordsNotices(m_fx->reporter), 1);
        } else {
            QVERIFY(!m_fx->reporter.messages().empty());
            QVERIFY2(m_fx->reporter.messages().back().text.contains(refusal),
                     qPrintable(m_fx->reporter.messages().back().text));
            // This waits to show that no "No Records" notice comes later, since a refused filter
            // must not start a run.
            QTest::qWait(200);
            QCOMPARE(noRecordsNotices(m_fx->reporter), 0);
        }
    }
};

QTEST_MAIN(TestRepData)
#include "tst_repdata.moc"
