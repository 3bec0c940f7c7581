// SPDX-License-Identifier: GPL-3.0-or-later
// The register window on a database of the tests' private server, as one of several workstations: the
// others' saves show by themselves, the server restarted under an open certificate form, a role that
// may only read.
#include "data/pgengine.h"
#include "register/updateforma3.h"
#include "registerfixture.h"
#include "support/pgserver.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

using namespace vetcert;
using namespace vetcert::test;
using namespace Qt::StringLiterals;

namespace {

// Display text of one cell with surrounding blanks removed, so padded field values compare equal
// to plain literals.
QString cell(PagedRecordModel& m, int row, int column)
{
    return m.data(m.index(row, column), Qt::DisplayRole).toString().trimmed();
}

// Column 0 of each row the model reports, in model order; the tests compare counterparty names and
// certificate numbers through it.
QStringList names(PagedRecordModel& m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << cell(m, r, 0);
    return out;
}

// Takes the text after the first "dbname=" up to the next space, so "host=h dbname=reg user=u"
// gives "reg"; without "dbname=" the result is empty.
QString databaseOf(const QString& conninfo)
{
    return conninfo.section(u"dbname="_s, 1).section(u' ', 0, 0);
}

} // namespace

// Each test function gets a fresh fixture from init and loses it in cleanup, so only what lives on
// the shared server carries over between them.
class TestWorkstations : public QObject
{
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;

private slots:
    void init()
    {
        VETCERT_REQUIRE_PGSERVER(PgServer::shared());
        QVERIFY(onServer());
        f = std::make_unique<RegisterFixture>();
        clock::setToday(Date(80000));
        // Four counterparties, then six certificates: odd numbers go to Бета and even ones to
        // Гамма, so each of the two has three (1, 3, 5 and 2, 4, 6).
        for (const QString& name : {u"Альфа"_s, u"Бета"_s, u"Гамма"_s, u"Дельта"_s})
            QVERIFY(f->counterparty(name));
        for (int i = 1; i <= 6; ++i)
            QVERIFY(f->certificate(i, i % 2 ? u"Бета"_s : u"Гамма"_s));
    }
    void cleanup()
    {
        // The fixture goes first, then settle() runs once more before the next init builds a new
        // one.
        f.reset();
        settle();
    }

    void aSaveOfAnotherProgramShowsWithinASecond()
    {
        Browselicenziy* w = f->openRegister();
        QVERIFY(w);
        // Waiting until change watching is on keeps the other program's save from landing before
        // the register listens for it.
        QTRY_VERIFY(f->store->changes().isWatching());
        PagedRecordModel& agents = w->counterparties();
        agents.setCurrentRow(2); // Гамма
        settle();
        QCOMPARE(agents.currentRecord()->as<Kagent>().NAME.toString().trimmed(), u"Гамма"_s);
        PagedRecordModel& certificates = w->certificates();
        certificates.setCurrentRow(1);
        const qint64 certificate = certificates.currentPosition();

        // Another copy of the program renames "Бета" (counterparty 2) as its form does.
        QElapsedTimer clock;
        // Standard error of the other program goes to this test's output, while its standard
        // output is kept for the "SAVED" check.
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QStringLiteral(VETCERT_STRESS), {u"save"_s, f->database, u"2"_s, u"Бета-Плюс"_s});
        QVERIFY(other.waitForStarted());
        QVERIFY(other.waitForFinished(30000));
        QVERIFY2(other.readAllStandardOutput().startsWith("SAVED"), "the other program did not save");
        // The timer starts only once the other program has finished, so the one-second limit
        // covers just the time until the register shows the save, not that program's start-up and
        // run.
        clock.start();
        QTRY_VERIFY2_WITH_TIMEOUT(names(agents).contains(u"Бета-Плюс"_s), qPrintable(names(agents).join(u", "_s)),
                                  1000);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        // The renamed counterparty keeps its alphabetical place between Альфа and Гамма.
        QCOMPARE(names(agents), (QStringList{u"Альфа"_s, u"Бета-Плюс"_s, u"Гамма"_s, u"Дельта"_s}));
        // The operator's places stay: the same counterparty and the same certificate of it.
        QCOMPARE(agents.currentRecord()->as<Kagent>().NAME.toString().trimmed(), u"Гамма"_s);
        QCOMPARE(certificates.currentPosition(), certificate);
    }

    void aBurstIsReadOnceAndADeletedRowLeavesWithoutAJump()
    {
        Browselicenziy* w = f->openRegister();
        QVERIFY(w);
        QTRY_VERIFY(f->store->changes().isWatching());
        w->findChild<QTabWidget*>(u"CURRENTTAB1"_s)->setCurrentIndex(1); // all, by number
        settle();
        PagedRecordModel& certificates = w->certificates();
        QCOMPARE(certificates.rowCount(), 6);
        certificates.setCurrentRow(3); // number 4
        auto* view = w->findChild<PagedListView*>(u"LIST"_s);
        QVERIFY(view);
        // Offset of the current row from the first visible row, with a negative rowAt result taken
        // as 0; the same offset is expected after the deletion.
        const int line = certificates.currentRow() - std::max(0, view->rowAt(0));

        // Another workstation: a connection of its own saves twenty certificates one after the other.
        RecordingReporter reporter;
        // A second Store with its own engine from the fixture, so its saves reach the register
        // only through the server.
        Store other(f->dir.path(), reporter, f->engine());
        Context ctx(other, u"other"_s);
        ctx.openGroup(FileId::Forma3);
        // Counts model resets: twenty saves in a row may cause at most three re-reads.
        QSignalSpy reads(&certificates, &QAbstractItemModel::modelReset);
        for (int i = 0; i < 20; ++i)
            QVERIFY(addCertificate(ctx, 100 + i, u"Бета"_s));
        auto* total = w->findChild<QLineEdit*>(u"KOL_FORM"_s);
        QVERIFY(total);
        // The 6 certificates from init plus the 20 new ones give 26.
        QTRY_COMPARE_WITH_TIMEOUT(total->text(), u"26"_s, 1000);
        QVERIFY(names(certificates).contains(u"100"_s));
        QVERIFY2(reads.size() <= 3, qPrintable(QString::number(reads.size())));
        QCOMPARE(cell(certificates, certificates.currentRow(), 0), u"4"_s);

        // The current certificate deleted elsewhere: its successor takes its line.
        DataFile& file = ctx.file(FileId::Forma3);
        QCOMPARE(file.read(certificates.currentPosition()), Status::Ok);
        QCOMPARE(file.remove(), Status::Ok);
        QTRY_COMPARE_WITH_TIMEOUT(cell(certificates, certificates.currentRow(), 0), u"5"_s, 1000);
        QCOMPARE(certificates.currentRow() - std::max(0, view->rowAt(0)), line);
        QVERIFY(!names(certificates).contains(u"4"_s));
    }

    void aFormKeepsWhatWasTypedWhileTheServerRestarts()
    {
        PgServer& server = PgServer::shared();
        Browselicenziy* w = f->openRegister();
        QVERIFY(w);
        w->findChild<QTabWidget*>(u"CURRENTTAB1"_s)->setCurrentIndex(1);
        settle();
        const qint64 pos = w->certificates().currentPosition();
        w->changeCertificate();
        settle();
        auto* form = f->frame->mdiArea()->findChild<Updateforma3*>();
        QVERIFY(form);
        auto* s13 = qobject_cast<QLineEdit*>(form->control(u"FR3:S13"));
        QVERIFY(s13);
        s13->setFocus();
        typeText(s13, u"введено при сервере"_s);

        // With the server stopped, the label must turn to the disconnected text within 5 seconds
        // and the status bar must say the program reconnects by itself.
        server.stop();
        auto* storeText = f->frame->findChild<QLabel*>(u"StoreText"_s);
        QVERIFY(storeText);
        QTRY_VERIFY_WITH_TIMEOUT(storeText->text().startsWith(u"Нет связи с сервером"_s), 5000);
        QVERIFY(f->frame->statusBar()->currentMessage().contains(u"подключится снова сама"_s));

        // Saved while the server is away: the operator is told why, keeps the form and what was typed.
        f->reporter.clear();
        // The reporter answers Cancel to the next question, so the failed save leaves the form
        // open.
        f->reporter.answerNext(Button::Cancel);
        form->findChild<QToolButton*>(u"OK"_s)->click();
        settle();
        QVERIFY2(f->reporter.texts().join(u'\n').contains(u"нет связи с сервером"_s),
                 qPrintable(f->reporter.texts().join(u'\n')));
        // The same form object still in the MDI area shows the form was neither closed nor
        // rebuilt.
        QVERIFY(f->frame->mdiArea()->findChild<Updateforma3*>() == form);
        QCOMPARE(s13->text().trimmed(), u"введено при сервере"_s);

        // The server is back: the program finds it by itself and the same save goes through.
        QVERIFY2(server.restart(), qPrintable(server.error()));
        // Nothing in the test reconnects; the label must switch back to the server text within 10
        // seconds on its own.
        QTRY_VERIFY_WITH_TIMEOUT(storeText->text().startsWith(u"База данных на сервере: "_s), 10000);
        f->reporter.clear();
        form->findChild<QToolButton*>(u"OK"_s)->click();
        settle();
        QVERIFY2(f->reporter.texts().isEmpty(), qPrintable(f->reporter.texts().join(u'\n')));
        // The form closes only after a successful save, so this waits for it to leave the MDI area
        // before reading the record at the position noted before editing.
        QTRY_VERIFY(f->frame->mdiArea()->findChild<Updateforma3*>() == nullptr);
        DataFile& file = f->data->file(FileId::Forma3);
        f->reporter.clear();
        QVERIFY2(file.read(pos) == Status::Ok, qPrintable(f->reporter.texts().join(u'\n')));
        QCOMPARE(file.record<Forma3>().S13.toString().trimmed(), u"введено при сервере"_s);
    }

    void aDatabaseOfTheFirstLayoutIsToldOfSavesOnceOpened()
    {
        PgServer& server = PgServer::shared();
        // Dropping each file's *_notify trigger and the notify function and setting version 1
        // gives the database the first layout.
        const QString db = databaseOf(f->database);
        QString sql;
        for (FileId id : kAllFiles)
            sql += u"DROP TRIGGER %1_notify ON %1; "_s.arg(fileDef(id).table());
        QVERIFY(server.exec(db, sql + u"DROP FUNCTION vetcert_notify(); UPDATE vetcert_store SET version = 1"_s));
        {
            // The store lives only inside this block, so the check below runs after it has been
            // opened and destroyed; opening must report nothing and still count all 6
            // certificates.
            RecordingReporter reporter;
            Store store(f->dir.path(), reporter, f->engine());
            Context ctx(store, u"test"_s);
            ctx.openGroup(FileId::Forma3);
            QCOMPARE(ctx.file(FileId::Forma3).count(), 6);
            QVERIFY2(reporter.texts().isEmpty(), qPrintable(reporter.texts().join(u'\n')));
        }
        QString error;
        // The DO block raises unless the version is 2 and five triggers named *_notify exist; the
        // doubled backslash reaches SQL as \_, so the underscore in LIKE matches only itself.
        QVERIFY2(server.exec(db,
                             u"DO $f$ BEGIN IF (SELECT version FROM vetcert_store) <> 2 OR (SELECT count(*) FROM "
                             u"pg_trigger WHERE tgname LIKE '%\\_notify') <> 5 THEN RAISE EXCEPTION 'not told'; "
                             u"END IF; END $f$"_s,
                             &error),
                 qPrintable(error));
    }

    void aRoleThatOnlyReadsSeesTheRegisterReadOnly()
    {
        PgServer& server = PgServer::shared();
        const QString db = databaseOf(f->database);
        // Its result is not checked, since the role may already exist on the shared server.
        server.exec(u"postgres"_s, u"CREATE ROLE reader LOGIN"_s); // kept from an earlier test function
        // The reader may only select, so opening the register through it must warn that the
        // certificates file is read-only.
        QVERIFY(server.exec(db, u"GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader"_s));

        RecordingReporter reporter;
        // A store connected as the reader role, with its own main window over the fixture's
        // globals, settings, help and windows.
        Store store(f->dir.path(), reporter, std::make_unique<PgEngine>(server.conninfo(db, u"reader"_s)));
        Main frame(f->globals, store, *f->settings, f->help, f->windows);
        frame.show();
        auto* w = qobject_cast<Browselicenziy*>(frame.env().startWindow(Browselicenziy::kProcedure));
        settle();
        QVERIFY(w);
        QVERIFY2(reporter.texts().join(u'\n').contains(
                     u"Нет доступа на запись к файлу %1. Файл открыт только для чтения."_s.arg(
                         fileDef(FileId::Forma3).messageName)),
                 qPrintable(reporter.texts().join(u'\n')));
        w->findChild<QTabWidget*>(u"CURRENTTAB1"_s)->setCurrentIndex(1);
        settle();
        QVERIFY(w->certificates().rowCount() > 0);
        // Each listed insert, change and delete button must exist, be disabled and carry a tooltip
        // saying why.
        for (const QString& name :
             {u"INSERT"_s, u"CHANGE"_s, u"DELETE"_s, u"INSERT:2"_s, u"CHANGE:2"_s, u"DELETE:2"_s, u"INSERT:3"_s}) {
            auto* b = w->findChild<QAbstractButton*>(name);
            QVERIFY2(b, qPrintable(name));
            QVERIFY2(!b->isEnabled(), qPrintable(name));
            QVERIFY2(b->toolTip().startsWith(u"Только просмотр: нет права на запись в файл"_s), qPrintable(name));
        }
        // A double click shows the certificate instead of editing it.
        w->changeCertificate();
        settle();
        auto* form = frame.mdiArea()->findChild<Updateforma3*>();
        QVERIFY(form);
        QVERIFY(qobject_cast<QLineEdit*>(form->control(u"FR3:S13"))->isReadOnly());
        // The frame is closed and settled while the store it uses is still alive.
        frame.close();
        settle();
    }
};

QTEST_MAIN(TestWorkstations)
#include "tst_workstations.moc"
