// SPDX-License-Identifier: GPL-3.0-or-later
// The paged list over 10,000 certificates: moves by key position, locating, and records that
// other connections delete or add while a page is shown.
#include "data/recordlayouts.h"
#include "support/storefixture.h"
#include "widgets/pagedrecordmodel.h"

#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <numeric>
#include <sqlite3.h>

using namespace vetcert;
using namespace Qt::StringLiterals;

namespace {
constexpr int kRows = 10000;
constexpr int kPage = 20;

QString nameOf(int i)
{
    return u"Получатель %1"_s.arg(i, 5, 10, QChar(u'0'));
}

std::vector<PagedColumn> nameColumn()
{
    return {{u"[Кому]"_s, Qt::AlignLeft, [](const RecordRef& rec, int role) -> QVariant {
                 if (role != Qt::DisplayRole)
                     return {};
                 return rec.displayText(rec.def().fieldIndex(u"FR3:S2"));
             }}};
}

QString currentName(const PagedRecordModel& m)
{
    const AnyRecord* r = m.currentRecord();
    return r ? r->as<Forma3>().S2.toString().trimmed() : QString();
}
} // namespace

class PagedRecordModelTest : public QObject
{
    Q_OBJECT
    test::StoreFixture m_fx;
    std::unique_ptr<Context> m_ctx;
    int m_k4 = 0;

    std::unique_ptr<PagedRecordModel> model()
    {
        auto m = std::make_unique<PagedRecordModel>(*m_ctx, FileId::Forma3, nameColumn());
        m->setPageSize(kPage);
        m->setKeyOrder(m_k4);
        return m;
    }

private slots:
    void initTestCase()
    {
        m_ctx = std::make_unique<Context>(*m_fx.store, u"test"_s);
        QVERIFY(m_ctx->openGroup(FileId::Forma3));
        m_k4 = fileDef(FileId::Forma3).keyIndex(u"FR3:K4");
        // Stored in a shuffled order, so that the key's order is not the order of writing.
        std::vector<int> order(kRows);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
        DataFile& f = m_ctx->file(FileId::Forma3);
        QVERIFY(m_ctx->beginTransaction(FileId::Forma3));
        for (int i : order) {
            f.buffer().clear();
            f.record<Forma3>().NFORM.setInteger(i + 1);
            f.record<Forma3>().S2.setCut(nameOf(i));
            QCOMPARE(f.insert(), Status::Ok);
        }
        QVERIFY(m_ctx->commit(FileId::Forma3));
    }

    void moves_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("expected"); // number in the current record's name

        QTest::newRow("first") << QStringList{u"first"_s} << 0;
        QTest::newRow("last") << QStringList{u"last"_s} << kRows - 1;
        QTest::newRow("page up at the start stays") << QStringList{u"first"_s, u"up"_s} << 0;
        QTest::newRow("page down") << QStringList{u"first"_s, u"down"_s} << kPage;
        QTest::newRow("two down, one up") << QStringList{u"first"_s, u"down"_s, u"down"_s, u"up"_s} << kPage;
        QTest::newRow("page down at the end stays") << QStringList{u"last"_s, u"down"_s} << kRows - 1;
        QTest::newRow("page up from the last") << QStringList{u"last"_s, u"up"_s} << kRows - 1 - kPage;
        QTest::newRow("page down across the end") << QStringList{u"locate:Получатель 09990"_s, u"down"_s} << kRows - 1;
        QTest::newRow("page up across the start") << QStringList{u"locate:Получатель 00005"_s, u"up"_s} << 0;
        QTest::newRow("locate a prefix, letter case ignored") << QStringList{u"locate:пОЛУЧАТЕЛЬ 0500"_s} << 5000;
        QTest::newRow("locate past the end") << QStringList{u"locate:Я"_s} << kRows - 1;
        QTest::newRow("locate before the start") << QStringList{u"last"_s, u"locate:А"_s} << 0;
        QTest::newRow("rows down past the held rows")
            << (QStringList{u"first"_s} + QStringList(kPage + 10, u"step"_s)) << kPage + 10;
        QTest::newRow("row up before the held rows")
            << QStringList{u"locate:Получатель 00100"_s, u"stepup"_s, u"stepup"_s} << 98;
        QTest::newRow("refresh keeps the record")
            << QStringList{u"first"_s, u"down"_s, u"down"_s, u"step"_s, u"refresh"_s} << 2 * kPage + 1;
    }

    void moves()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, expected);
        auto m = model();
        for (const QString& s : steps) {
            if (s == u"first")
                m->first();
            else if (s == u"last")
                m->last();
            else if (s == u"down")
                m->pageDown();
            else if (s == u"up")
                m->pageUp();
            else if (s == u"step")
                m->stepDown();
            else if (s == u"stepup")
                m->stepUp();
            else if (s == u"refresh")
                m->refresh();
            else if (s.startsWith(u"locate:"))
                m->locate(s.mid(7));
            // Never more than a page and its margin in memory.
            QVERIFY(m->rowCount() <= m->capacity());
            QVERIFY(m->rowCount() >= kPage);
            m->place(); // as the scroll bar asks after every move, the figures counted on a worker or not
        }
        QCOMPARE(currentName(*m), nameOf(expected));
        // The scroll bar's figures as counted off the window's thread, once the counts are in.
        QTRY_VERIFY(m->place().counted);
        QCOMPARE(m->place().total, qint64(kRows));
        QCOMPARE(m->place().rank, qint64(expected));
        // The held rows are consecutive in the key's order.
        for (int r = 1; r < m->rowCount(); ++r)
            QVERIFY(m->recordAt(r - 1).as<Forma3>().S2.toString() < m->recordAt(r).as<Forma3>().S2.toString());
        // The scroll bar's figures: the place the moves reached, whether followed or counted.
        QCOMPARE(m->totalCount(), qint64(kRows));
        QCOMPARE(m->currentRank(), qint64(expected));
    }

    // The scroll bar dragged: the record at a place in the order becomes current, in a key's order, a
    // filtered one and an order of positions.
    void showsAPlaceInTheOrder_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("order");
        QTest::addColumn<qint64>("rank");
        QTest::addColumn<int>("expected"); // number in the name of the record reached
        QTest::addColumn<qint64>("total");
        const qint64 all = kRows;
        QTest::newRow("start") << QString() << QString() << qint64(0) << 0 << all;
        QTest::newRow("middle") << QString() << QString() << qint64(5000) << 5000 << all;
        QTest::newRow("last") << QString() << QString() << all - 1 << kRows - 1 << all;
        QTest::newRow("past the end: the last") << QString() << QString() << all + 50 << kRows - 1 << all;
        QTest::newRow("filtered") << u"FR3:Nform > 5000"_s << QString() << qint64(10) << 5010 << qint64(5000);
        QTest::newRow("numbers descending") << QString() << u"-FR3:Nform"_s << qint64(100) << kRows - 101 << all;
    }

    void showsAPlaceInTheOrder()
    {
        QFETCH(QString, filter);
        QFETCH(QString, order);
        QFETCH(qint64, rank);
        QFETCH(int, expected);
        QFETCH(qint64, total);
        auto m = model();
        expr::Variables vars;
        QString err;
        QVERIFY2(m->setFilter(filter, vars, &err), qPrintable(err));
        if (!order.isEmpty()) {
            auto positions = m->computeOrder(order, vars, &err);
            QVERIFY2(positions.has_value(), qPrintable(err));
            m->setPositionOrder(*positions);
        }
        m->first();
        QCOMPARE(m->totalCount(), total);
        m->showRank(rank);
        QCOMPARE(currentName(*m), nameOf(expected));
        QCOMPARE(m->currentRank(), std::min(rank, total - 1));
        // A whole page around it, near the end too, and the moves go on from there.
        QCOMPARE(m->rowCount(), m->capacity());
        if (expected > 0 && rank > 0) {
            m->stepUp();
            QCOMPARE(m->currentRank(), std::min(rank, total - 1) - 1);
        }
    }

    // A count asked for one selection and answered after the list changed to another is not taken: the bar
    // shows the figures of the list it stands beside.
    void lateCountOfAnEarlierListIsNotTaken()
    {
        auto m = model();
        m->first();
        m->locate(u"Получатель 07000"_s);
        m->place();           // asks the worker for this list's figures
        QThread::msleep(300); // the worker answers meanwhile; the answer waits for the event loop
        expr::Variables vars;
        QVERIFY(m->setFilter(u"FR3:Nform > 9000"_s, vars));
        m->locate(u"Получатель 09500"_s);
        QTRY_VERIFY(m->place().counted);
        QCOMPARE(m->place().total, qint64(1000));
        QCOMPARE(m->place().rank, qint64(9500 - 9000));
        QCOMPARE(currentName(*m), nameOf(9500));
    }

    void numberKeyLocates()
    {
        auto m = model();
        m->setKeyOrder(fileDef(FileId::Forma3).keyIndex(u"FR3:K2"));
        QVERIFY(m->locate(u"7777"_s));
        QCOMPARE(m->currentRecord()->as<Forma3>().NFORM.integerPart(), 7777);
        QVERIFY(m->locate(u"99999"_s)); // past the end: the last
        QCOMPARE(m->currentRecord()->as<Forma3>().NFORM.integerPart(), kRows);
    }

    void recordDeletedElsewhereWhileShown()
    {
        auto m = model();
        m->locate(nameOf(5000));
        m->stepDown();
        m->stepDown();
        QCOMPARE(currentName(*m), nameOf(5002));
        // Another window deletes the current record and the one before it.
        Context other(*m_fx.store, u"other"_s);
        QVERIFY(other.openGroup(FileId::Forma3));
        DataFile& f = other.file(FileId::Forma3);
        for (int i : {5001, 5002}) {
            QCOMPARE(f.find(m_k4, nameOf(i)), Status::Ok);
            QCOMPARE(f.remove(), Status::Ok);
        }
        // The page still shows what was read; a refresh moves on to the next record.
        QCOMPARE(m->rowCount(), m->capacity());
        m->refresh();
        QCOMPARE(currentName(*m), nameOf(5003));
        QCOMPARE(m->recordAt(m->currentRow() - 1).as<Forma3>().S2.toString().trimmed(), nameOf(5000));
        m->pageUp();
        m->pageDown();
        QVERIFY(m->rowCount() <= m->capacity());
    }

    void lastRecordsDeletedElsewhere()
    {
        auto m = model();
        m->last();
        Context other(*m_fx.store, u"other"_s);
        QVERIFY(other.openGroup(FileId::Forma3));
        DataFile& f = other.file(FileId::Forma3);
        QCOMPARE(f.find(m_k4, nameOf(kRows - 1)), Status::Ok);
        QCOMPARE(f.remove(), Status::Ok);
        m->refresh();
        QCOMPARE(currentName(*m), nameOf(kRows - 2));
    }

    void recordInsertedByAnotherProgramAppearsOnRefresh()
    {
        VETCERT_FILES_ONLY();
        auto m = model();
        m->locate(nameOf(3000));
        QCOMPARE(currentName(*m), nameOf(3000));
        // A store of its own: its own connection to the file, as another copy of the program has.
        RecordingReporter reporter;
        Store otherStore(m_fx.dir.path(), reporter);
        Context other(otherStore, u"other"_s);
        QVERIFY(other.openGroup(FileId::Forma3));
        DataFile& f = other.file(FileId::Forma3);
        f.buffer().clear();
        f.record<Forma3>().S2.setCut(nameOf(3000) + u" а"_s);
        QCOMPARE(f.insert(), Status::Ok);
        QCOMPARE(m->recordAt(1).as<Forma3>().S2.toString().trimmed(), nameOf(3001));
        m->refresh();
        QCOMPARE(currentName(*m), nameOf(3000));
        QCOMPARE(m->recordAt(m->currentRow() + 1).as<Forma3>().S2.toString().trimmed(), nameOf(3000) + u" а"_s);
    }

    void rangeTakesEqualNamesInAnyLetterCase()
    {
        Context ctx(*m_fx.store, u"range"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        DataFile& f = ctx.file(FileId::Forma3);
        for (const QString& s : {u"ООО Ромашка"_s, u"ооо ромашка"_s, u"ООО Ромашка-2"_s}) {
            f.buffer().clear();
            f.record<Forma3>().S2.setCut(s);
            QCOMPARE(f.insert(), Status::Ok);
        }
        auto m = model();
        m->setRange(u"ООО РОМАШКА"_s);
        m->first();
        QCOMPARE(m->rowCount(), 2);
        m->last();
        QCOMPARE(m->rowCount(), 2);
        m->pageDown();
        QCOMPARE(m->rowCount(), 2);
        m->setRange(u"Нет такого"_s);
        m->first();
        QVERIFY(m->isEmpty());
        QCOMPARE(m->currentPosition(), 0);
    }

    void positionOrderPagesLikeAKey()
    {
        auto m = model();
        expr::Variables vars;
        vars.setInt(u"n"_s, 0);
        QString err;
        // Numbers descending: the last certificate added first.
        auto order = m->computeOrder(u"-FR3:Nform"_s, vars, &err);
        QVERIFY2(order.has_value(), qPrintable(err));
        QCOMPARE(order->size(), size_t(m_ctx->file(FileId::Forma3).count()));
        m->setPositionOrder(*order);
        m->first();
        const qint64 top = m->currentRecord()->as<Forma3>().NFORM.integerPart();
        QVERIFY(top >= kRows - 1); // the highest number still in the file
        m->pageDown();
        QCOMPARE(m->currentRecord()->as<Forma3>().NFORM.integerPart(), top - kPage);
        m->last();
        QVERIFY(m->rowCount() <= m->capacity());
        QVERIFY(m->currentRecord()->as<Forma3>().NFORM.isZero());
        // A score is sorted in memory, other orders by SQLite: the same order, ties by position.
        auto bySql = m->computeOrder(u"-FR3:Nform,+FR3:Nform"_s, vars, &err);
        QVERIFY2(bySql.has_value(), qPrintable(err));
        QVERIFY(*bySql == *order);
        auto ascending = m->computeOrder(u"FR3:Nform"_s, vars, &err);
        auto ascendingBySql = m->computeOrder(u"FR3:Nform,FR3:Nform"_s, vars, &err);
        QVERIFY(ascending && ascendingBySql && *ascending == *ascendingBySql);
        // One value for every record: the score's order is the stored order, as SQLite's.
        auto ties = m->computeOrder(u"FR3:Nform-FR3:Nform"_s, vars, &err);
        auto tiesBySql = m->computeOrder(u"FR3:Nform-FR3:Nform,FR3:Nform-FR3:Nform"_s, vars, &err);
        QVERIFY(ties && tiesBySql && *ties == *tiesBySql);
        QVERIFY(std::is_sorted(ties->begin(), ties->end()));
    }

    // The text search's order is worked out in the program, the file in two halves at once; it is the
    // order the SQL functions give (the same expression wrapped so that it goes to them; on a server,
    // which runs none of the program's functions, worked out on whole records), ties by position, with a
    // filter too.
    void textSearchOrderAsTheSqlFunctionsGiveIt_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("direction"); // "+" or "-" before the order, or nothing
        QTest::addColumn<QString>("score");
        const QString fields = u"FuzzyQuery4,FR3:Nform&' '&FR3:datav&' '&FR3:datadst&' '&FR3:s2)"_s;
        const QString best = u"200-FuzzyMatch("_s + fields, plain = u"FuzzyMatch("_s + fields;
        QTest::newRow("name") << u"Получатель 0042"_s << QString() << QString() << best;
        QTest::newRow("number") << u"4711"_s << QString() << QString() << best;
        QTest::newRow("no word") << u"--"_s << QString() << QString() << best;
        QTest::newRow("filtered") << u"Получатель 77"_s << u"FR3:Nform > 2500"_s << QString() << best;
        QTest::newRow("best first, descending") << u"Получатель 0042"_s << QString() << u"-"_s << plain;
        QTest::newRow("worst first") << u"Получатель 0042"_s << QString() << u"+"_s << plain;
        QTest::newRow("worst first, descending") << u"4711"_s << u"FR3:Nform < 7000"_s << u"-"_s << best;
    }

    void textSearchOrderAsTheSqlFunctionsGiveIt()
    {
        QFETCH(QString, query);
        QFETCH(QString, filter);
        QFETCH(QString, direction);
        QFETCH(QString, score);
        auto m = model();
        expr::Variables vars;
        vars.setText(u"FuzzyQuery4"_s, query);
        QString err;
        QVERIFY2(m->setFilter(filter, vars, &err), qPrintable(err));
        auto ordered = m->computeOrder(direction + score, vars, &err);
        QVERIFY2(ordered.has_value(), qPrintable(err));
        auto bySql = m->computeOrder(direction + u"("_s + score + u")*1"_s, vars, &err);
        QVERIFY2(bySql.has_value(), qPrintable(err));
        const auto all = size_t(m_ctx->file(FileId::Forma3).count());
        QVERIFY(filter.isEmpty() ? ordered->size() == all : ordered->size() < all && ordered->size() > all / 2);
        QVERIFY(*ordered == *bySql);
        QVERIFY(m->setFilter(QString(), vars, &err));
    }

    void filterRestrictsWhilePaging()
    {
        auto m = model();
        expr::Variables vars;
        QString err;
        QVERIFY2(m->setFilter(u"FR3:Nform > 9990"_s, vars, &err), qPrintable(err));
        m->first();
        QCOMPARE(m->rowCount(), 9); // 9991 … 9999; 10000 was deleted above
        m->pageDown();
        QCOMPARE(m->rowCount(), 9);
        QVERIFY(!m->setFilter(u"FR3:Nform >"_s, vars, &err));
        QVERIFY(!err.isEmpty());
    }

    void heldRowsSortOnlyInMemory()
    {
        auto m = model();
        m->locate(nameOf(100));
        const qint64 pos = m->currentPosition();
        auto numberAt = [&](int r) { return m->recordAt(r).as<Forma3>().NFORM.integerPart(); };
        auto nameAt = [&](int r) { return m->recordAt(r).as<Forma3>().S2.toString(); };
        const int held = m->rowCount();
        m->sortHeld([](const RecordRef& a, const RecordRef& b) {
            return a.decimal(a.def().fieldIndex(u"NFORM")).scaled() > b.decimal(b.def().fieldIndex(u"NFORM")).scaled();
        });
        QCOMPARE(m->rowCount(), held);
        QCOMPARE(m->currentPosition(), pos); // the same record stays current
        for (int r = 1; r < held; ++r)
            QVERIFY(numberAt(r - 1) > numberAt(r));
        m->refresh();
        for (int r = 1; r < m->rowCount(); ++r)
            QVERIFY(nameAt(r - 1) < nameAt(r));
        QCOMPARE(m->currentPosition(), pos);
    }

    void aFileThatCannotBeReadIsReported()
    {
        VETCERT_FILES_ONLY();
        test::StoreFixture fx;
        Context ctx(*fx.store, u"Browselicenziy"_s);
        QVERIFY(ctx.openGroup(FileId::Licenziy));
        DataFile& f = ctx.file(FileId::Licenziy);
        f.buffer().clear();
        f.record<Licenziy>().NLIC.setCut(u"Р-1"_s);
        QCOMPARE(f.insert(), Status::Ok);
        PagedRecordModel m(ctx, FileId::Licenziy, {});
        m.setKeyOrder(fileDef(FileId::Licenziy).keyIndex(u"LIC:K1"));
        m.first();
        QCOMPARE(m.rowCount(), 1);
        {
            // Another program leaves something that is no longer the permit file.
            test::RawFile raw(fx.store->path(FileId::Licenziy));
            QCOMPARE(sqlite3_exec(raw.db, "DROP TABLE licenziy", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        m.refresh();
        QVERIFY(m.isEmpty());
        QVERIFY(!fx.reporter.messages().empty());
        const Message msg = fx.reporter.messages().back();
        QCOMPARE(msg.title, u"Browselicenziy"_s);
        QVERIFY(msg.text.startsWith(u"Ошибка чтения файла"_s));
    }
};

QTEST_GUILESS_MAIN(PagedRecordModelTest)
#include "tst_pagedrecordmodel.moc"
