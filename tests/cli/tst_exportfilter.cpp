// SPDX-License-Identifier: GPL-3.0-or-later
// `vetcert export` with filter and order expressions, run as the operator runs it.

#include "query/expression.h"
#include "support/certificatestore.h"
#include "support/pagedamage.h"

#include <QProcess>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;

// Runs the vetcert binary as a child process and checks which FORMA3 records `export` writes, and
// in what order, for given --filter and --order expressions. initTestCase fills one shared store
// and then resets its context. run() starts an export on that store, drops the CSV header and
// keeps the second comma-separated field of each line as the record's number. The batch and
// damaged-index tests each build their own StoreFixture and write records in-process. They judge
// the child's output against an in-process reading of the same file, or against the full count of
// records. The refused cases expect exit 1, no rows and a message that names the offending
// position.
class TestExportFilter : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::CertificateStore> m_store;

    // What one export leaves behind: the exit code, the record numbers in output order, and the
    // standard error text.
    struct Run
    {
        int exitCode;
        QStringList numbers; // FR3:NFORM of each exported record
        QString errors;
    };

    // Puts args after the fixed `--data <store> export --file FORMA3`, so each data row carries
    // only its filter and order.
    Run run(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(VETCERT_BINARY),
                QStringList{u"--data"_s, m_store->dir.path(), u"export"_s, u"--file"_s, u"FORMA3"_s} + args);
        p.waitForFinished(30000);
        Run r{p.exitCode(), {}, QString::fromUtf8(p.readAllStandardError())};
        // Lines end in CRLF, and SkipEmptyParts drops the empty piece after the last one, so an
        // export with no records leaves only the header and numbers stays empty.
        QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        if (!lines.isEmpty())
            lines.removeFirst(); // the header
        // section(',', 1, 1) takes the second field, which the expected lists show to be
        // FR3:NFORM.
        for (const QString& line : lines)
            r.numbers << line.section(u',', 1, 1);
        return r;
    }

private slots:
    void initTestCase()
    {
        m_store = std::make_unique<test::CertificateStore>();
        m_store->addAll();
        m_store->ctx.reset();
    }

    void exported_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("numbers");
        // Both bounds are inclusive, and the order item's field name matches whatever its letter
        // case (Nform).
        QTest::newRow("filter and descending order")
            << QStringList{u"--filter"_s, u"FR3:NFORM >= 102 AND FR3:NFORM <= 105"_s, u"--order"_s, u"-FR3:Nform"_s}
            << QStringList{u"105"_s, u"104"_s, u"103"_s, u"102"_s};
        // A key name in lower case is still taken as an order; upper-casing both sides makes
        // 'заря' match however S2 is stored.
        QTest::newRow("key name still an order")
            << QStringList{u"--filter"_s, u"UPPER(FR3:S2) = UPPER('заря')"_s, u"--order"_s, u"fr3:k2"_s}
            << QStringList{u"112"_s, u"113"_s};
        // A key comes first, then a descending date item, in one --order.
        QTest::newRow("key then items") << QStringList{u"--filter"_s, u"CONTAINS(UPPER(FR3:S2), 'РАССВЕТ')"_s,
                                                       u"--order"_s, u"FR3:K4,-FR3:datav"_s}
                                        << QStringList{u"102"_s, u"101"_s, u"111"_s};
        // A doubled quote is a literal quote, so the whole filter is one string comparison, and
        // the OR 1=1 inside only matches a record whose S2 holds that very text.
        QTest::newRow("quotes typed literally")
            << QStringList{u"--filter"_s, u"FR3:S2 = ''' OR 1=1 --'"_s} << QStringList{u"123456789"_s};
        // A filter that passes nothing still exits 0, with only the header on output.
        QTest::newRow("nothing passes") << QStringList{u"--filter"_s, u"FR3:NFORM < 0"_s} << QStringList{};
    }

    void exported()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, numbers);
        const Run r = run(args);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.numbers, numbers);
    }

    // Over more records than one read takes, every way a filter can be read (through the key that serves
    // it, slice by slice when no key does, in a key's order) exports exactly the records the expression
    // passes when tested on each one, in the order asked, each once; removed records leave gaps.
    void filteredReadsOverManyBatches_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("order");
        QTest::newRow("one number, served") << u"FR3:NFORM = 7777"_s << QString();
        // The records' dates cycle over the 40 days 77436..77475, so 77440..77446 picks 7 of them,
        // about 1750 records.
        QTest::newRow("dates, served") << u"FR3:DATAV >= 77440 AND FR3:DATAV <= 77446"_s << QString();
        // This passes nearly all 10000 records, so the served read crosses many batches.
        QTest::newRow("most numbers, served") << u"FR3:NFORM > 5"_s << QString();
        QTest::newRow("no key serves it") << u"NOT (FR3:NFORM = 0) AND FR3:S2 <> 'Заря 3'"_s << QString();
        // Only 9999 passes, since 9999 * 2 = 19998.
        QTest::newRow("rare, no key serves it") << u"FR3:NFORM * 2 = 19998"_s << QString();
        // Adding 0 turns each comparison into an expression rather than a bare field. Position
        // 4097 is also removed below, so one of the reads has a gap next to these numbers.
        QTest::newRow("rare, at the ends of reads")
            << u"FR3:NFORM + 0 = 4096 OR FR3:NFORM + 0 = 8192 OR FR3:NFORM + 0 = 8193 OR FR3:NFORM + 0 = 1"_s
            << QString();
        // Here K4 gives the order while the filter is on the date: 77441 is hit when i % 40 == 5,
        // that is i = 5, 45, 85 and so on.
        QTest::newRow("key order, served by another key") << u"FR3:DATAV = 77441"_s << u"FR3:K4"_s;
        // 'ЗАРЯ 5' is the name of every i with i % 7 == 5.
        QTest::newRow("key order, same key") << u"UPPER(FR3:S2) = 'ЗАРЯ 5'"_s << u"FR3:K4"_s;
    }

    void filteredReadsOverManyBatches()
    {
        QFETCH(QString, filter);
        QFETCH(QString, order);
        test::StoreFixture fx;
        QStringList expected;
        {
            Context ctx(*fx.store, u"setup"_s);
            QVERIFY(ctx.openGroup(FileId::Forma3));
            QVERIFY(ctx.beginTransaction(FileId::Forma3));
            // Ten thousand certificates numbered 1..10000, with names cycling over 'Заря 0'..'Заря
            // 6' and dates over 40 days from 77436.
            for (int i = 1; i <= 10000; ++i)
                QVERIFY(test::addCertificate(ctx, i, u"Заря %1"_s.arg(i % 7), Date(77436 + i % 40)));
            QVERIFY(ctx.commit(FileId::Forma3));
            DataFile& f = ctx.file(FileId::Forma3);
            // This stored-order pass removes 1000, 2000, ... 10000 and the record at position
            // 4097, leaving gaps the export must skip.
            f.setOrderStart(kStoredOrder);
            while (f.next() == Status::Ok)
                if (f.record<Forma3>().NFORM.integerPart() % 1000 == 0 || f.position() == 4097)
                    QVERIFY(f.remove() == Status::Ok);
            expr::Variables vars;
            expr::ParseError pe;
            // The expected list comes from testing the same parsed expression on every record
            // in-process, so it judges the export independently of how the binary chooses to read.
            auto e = expr::Expression::parse(filter, f.def(), vars, expr::Expression::Kind::Condition, &pe);
            QVERIFY(e);
            // keyIndex turns the key name into the index this in-process read follows; with no
            // order, stored order is used.
            f.setOrderStart(order.isEmpty() ? kStoredOrder : f.def().keyIndex(order));
            while (f.next() == Status::Ok)
                if (e->test(f.buffer(), vars))
                    expected << QString::number(f.record<Forma3>().NFORM.integerPart());
        }
        QProcess p;
        QStringList args{u"--data"_s, fx.dir.path(), u"export"_s, u"--file"_s, u"FORMA3"_s, u"--filter"_s, filter};
        if (!order.isEmpty())
            args << u"--order"_s << order;
        p.start(QStringLiteral(VETCERT_BINARY), args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QStringList got = QString::fromUtf8(p.readAllStandardOutput()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        QVERIFY(!got.isEmpty());
        got.removeFirst();
        for (QString& line : got)
            line = line.section(u',', 1, 1);
        // The sizes are compared first, so a missing or extra record shows as a count before the
        // full lists.
        QCOMPARE(got.size(), expected.size());
        QCOMPARE(got, expected);
    }

    void damagedIndexNeverDropsARecord_data()
    {
        QTest::addColumn<bool>("outOfSight");
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("inOneGo"); // the export mends the keys and is whole; else it fails, mends them
        // One bit of an entry's position: the position it names now is another record's (a repeat).
        QTest::newRow("entry names another record") << false << u"+FR3:Nform"_s << true;
        // A leaf's cell count lowered: its last entry is gone from the pass (a gap).
        QTest::newRow("entry out of sight, by number") << true << u"+FR3:Nform"_s << true;
        QTest::newRow("entry out of sight, by date and number") << true << u"+FR3:datav,-FR3:nform"_s << true;
        // In a key's order the records are read through that key's own index, batch after batch, and written
        // out as they come: the gap shows only at the end.
        QTest::newRow("key's entry out of sight, in the key's order") << true << u"FR3:K2"_s << false;
    }

    void damagedIndexNeverDropsARecord()
    {
        VETCERT_FILES_ONLY();
        QFETCH(bool, outOfSight);
        QFETCH(QString, order);
        QFETCH(bool, inOneGo);
        test::StoreFixture fx;
        {
            Context ctx(*fx.store, u"setup"_s);
            QVERIFY(ctx.openGroup(FileId::Forma3));
            QVERIFY(ctx.beginTransaction(FileId::Forma3));
            for (int i = 1; i <= 300; ++i)
                QVERIFY(test::addCertificate(ctx, i, u"Заря"_s, Date(77436 + i % 40)));
            QVERIFY(ctx.commit(FileId::Forma3));
        }
        const QString path = fx.path(u"FORMA3.DAT"_s);
        // For example, "FR3:K2".mid(4) is "K2", giving the index forma3_key_k2; item orders damage
        // the forma3_fuzzy index instead.
        const QString index =
            order.startsWith(u"FR3:K"_s) ? u"forma3_key_"_s + order.mid(4).toLower() : u"forma3_fuzzy"_s;
        const qint64 leaf = test::indexLeafPage(path, index);
        QVERIFY(leaf > 0);
        QVERIFY(outOfSight ? test::lowerCellCount(path, leaf) : test::flipByte(path, leaf, -1));
        QProcess p;
        const QStringList args{u"--data"_s, fx.dir.path(), u"export"_s, u"--file"_s, u"FORMA3"_s, u"--order"_s, order};
        p.start(QStringLiteral(VETCERT_BINARY), args);
        QVERIFY(p.waitForFinished(30000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // In a key's order the first run fails, reporting 299 of 300 read and the keys rebuilt;
        // the same QProcess is then started again on the mended keys.
        if (!inOneGo) {
            QCOMPARE(p.exitCode(), 1);
            QVERIFY2(err.contains(u"прочитано записей 299 из 300. Ключи перестроены"_s), qPrintable(err));
            // Restarting replaces the process's output but not err, which still holds the first
            // run's message checked for 'перестроены' below.
            p.start(QStringLiteral(VETCERT_BINARY), args);
            QVERIFY(p.waitForFinished(30000));
        }
        QCOMPARE(p.exitCode(), 0);
        QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        // 300 records plus the header.
        QCOMPARE(lines.size(), 301);
        lines.removeFirst();
        // A set, so a repeated record (the flipped entry's case) would bring the count below 300.
        QSet<QString> numbers;
        for (const QString& line : lines)
            numbers.insert(line.section(u',', 1, 1));
        QCOMPARE(numbers.size(), 300);
        QVERIFY2(err.contains(u"перестроены"_s), qPrintable(err));
        // A read that found the key's entries whole after all (others' inserts behind it) is not refused.
        QProcess again;
        again.start(QStringLiteral(VETCERT_BINARY), args);
        QVERIFY(again.waitForFinished(30000));
        // By now the keys are mended, so a third run must succeed with nothing on standard error.
        QVERIFY2(again.exitCode() == 0 && again.readAllStandardError().isEmpty(), qPrintable(err));
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // "FR3:NFORM = (1" is 14 characters long, and position 15, just past its end, is where the
        // closing parenthesis is missing.
        QTest::newRow("unbalanced") << QStringList{u"--filter"_s, u"FR3:NFORM = (1"_s} << u"--filter: позиция 15"_s;
        QTest::newRow("unknown function")
            << QStringList{u"--filter"_s, u"LOWER(FR3:S2) = 'x'"_s} << u"--filter: позиция 1: неизвестная функция"_s;
        QTest::newRow("unknown name") << QStringList{u"--filter"_s, u"d1 <= FR3:DATAV"_s}
                                      << u"позиция 1: неизвестное имя"_s;
        // The characters '+FR3:datav,' fill positions 1..11 and '-' is 12, so 13 points at the
        // unknown field name.
        QTest::newRow("bad order") << QStringList{u"--order"_s, u"+FR3:datav,-FR3:NOPE"_s} << u"--order: позиция 13"_s;
        QTest::newRow("unknown key") << QStringList{u"--order"_s, u"FR3:K9"_s} << u"--order: позиция 1"_s;
        // Each '+FR3:Nform' item is 10 characters plus a comma, so item 101 starts at 100 * 11 + 1
        // = 1101, the first item past the limit of 100.
        QTest::newRow("thousands of order items")
            << QStringList{u"--order"_s, QStringList(5000, u"+FR3:Nform"_s).join(u',')}
            << u"--order: позиция 1101: слишком много полей в порядке: больше 100"_s;
    }

    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run r = run(args);
        // A refusal is exit 1 with no record rows at all.
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.numbers.isEmpty());
        QVERIFY2(r.errors.contains(message), qPrintable(r.errors));
    }
};

QTEST_GUILESS_MAIN(TestExportFilter)
#include "tst_exportfilter.moc"
