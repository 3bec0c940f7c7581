// SPDX-License-Identifier: GPL-3.0-or-later
// The register's current rows when another program's save moves their records in the order: on SQLite files
// and (VETCERT_TEST_ENGINE=postgresql) on a database of the tests' private server.
#include "register/updateforma3.h"
#include "registerfixture.h"
#include "support/pgserver.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QProcess>
#include <QToolButton>

using namespace vetcert;
using namespace vetcert::test;
using namespace Qt::StringLiterals;

namespace {

QString currentName(PagedRecordModel& agents)
{
    const AnyRecord* rec = agents.currentRecord();
    return rec ? rec->as<Kagent>().NAME.toString().trimmed() : QString();
}

QString currentRecipient(PagedRecordModel& certificates)
{
    const AnyRecord* rec = certificates.currentRecord();
    return rec ? rec->as<Forma3>().S2.toString().trimmed() : QString();
}

} // namespace

class TestMovedSelection : public QObject
{
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;

    // Another copy of the program renames a counterparty as its form does.
    bool renameElsewhere(qint64 id, const QString& name)
    {
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QStringLiteral(VETCERT_STRESS),
                    {u"save"_s, onServer() ? f->database : f->dir.path(), QString::number(id), name});
        return other.waitForFinished(30000) && other.readAllStandardOutput().startsWith("SAVED");
    }

    // On a server the window follows the others' saves through the store's watch on the server.
    void watching()
    {
        if (onServer())
            QTRY_VERIFY_WITH_TIMEOUT(f->store->changes().isWatching(), 10000);
    }

    // What the window learns of the save: by itself from the server, at the next read of the files.
    void othersSaveSeen(Browselicenziy* w)
    {
        if (!onServer())
            w->counterparties().refresh();
        settle();
    }

private slots:
    void init()
    {
        if (onServer())
            VETCERT_REQUIRE_PGSERVER(PgServer::shared());
        f = std::make_unique<RegisterFixture>();
        clock::setToday(Date(80000));
        // More counterparties than a page holds; numbered 1… in this order.
        for (int i = 1; i <= 60; ++i)
            QVERIFY(f->counterparty(u"КФХ «Ёлочка» (%1)"_s.arg(i)));
        QVERIFY(f->certificate(1, u"КФХ «Ёлочка» (2)"_s));
        QVERIFY(f->certificate(2, u"КФХ «Ёлочка» (3)"_s));
    }
    void cleanup()
    {
        f.reset();
        settle();
    }

    // The selected counterparty renamed elsewhere to a name that sorts far off the page: the selection goes
    // with it, its certificates show, and "+" makes a certificate for it, never for the one now in its old place.
    void aCounterpartyRenamedOffThePageStaysSelected_data()
    {
        QTest::addColumn<QString>("renamed");
        QTest::newRow("to the end") << u"Юг-Ёлочка"_s;
        QTest::newRow("to the start") << u"Агрофирма «Ёлочка»"_s;
    }
    void aCounterpartyRenamedOffThePageStaysSelected()
    {
        QFETCH(QString, renamed);
        Browselicenziy* w = f->openRegister();
        QVERIFY(w);
        PagedRecordModel& agents = w->counterparties();
        QVERIFY(agents.locate(u"КФХ «Ёлочка» (2)"_s));
        settle();
        QCOMPARE(currentName(agents), u"КФХ «Ёлочка» (2)"_s);
        QVERIFY2(agents.rowCount() < 60, "the whole list is held: nothing is off the page");
        const qint64 selected = agents.currentPosition();
        watching();
        QVERIFY(!QTest::currentTestFailed());

        QVERIFY(renameElsewhere(2, renamed));
        othersSaveSeen(w);
        QTRY_COMPARE_WITH_TIMEOUT(currentName(agents), renamed, 10000);
        settle();
        QCOMPARE(agents.currentPosition(), selected);
        QCOMPARE(currentRecipient(w->certificates()), renamed);
        QCOMPARE(f->globals.certificate.S2.toString().trimmed(), renamed);

        child<QToolButton>(w, u"INSERT"_s)->click();
        settle();
        auto* form = f->frame->mdiArea()->findChild<Updateforma3*>();
        QVERIFY(form);
        QCOMPARE(qobject_cast<QLineEdit*>(form->control(u"FR3:S2"))->text().trimmed(), renamed);
    }

    // A selected counterparty deleted elsewhere: the one after it in the order takes its place ("(2а)" sorts
    // after "(29)").
    void aDeletedSelectionGoesToItsSuccessor()
    {
        QVERIFY(f->counterparty(u"КФХ «Ёлочка» (2а)"_s));
        Browselicenziy* w = f->openRegister();
        PagedRecordModel& agents = w->counterparties();
        QVERIFY(agents.locate(u"КФХ «Ёлочка» (2а)"_s));
        settle();
        QCOMPARE(currentName(agents), u"КФХ «Ёлочка» (2а)"_s);
        watching();
        QVERIFY(!QTest::currentTestFailed());
        // Another workstation: a store and a connection of its own.
        RecordingReporter reporter;
        Store other(f->dir.path(), reporter, f->engine());
        Context ctx(other, u"other"_s);
        QVERIFY(ctx.openGroup(FileId::Kagent));
        DataFile& kag = ctx.file(FileId::Kagent);
        QCOMPARE(kag.read(agents.currentPosition()), Status::Ok);
        QCOMPARE(kag.remove(), Status::Ok);
        othersSaveSeen(w);
        QTRY_COMPARE_WITH_TIMEOUT(currentName(agents), u"КФХ «Ёлочка» (3)"_s, 10000);
    }
};

QTEST_MAIN(TestMovedSelection)
#include "tst_movedselection.moc"
