// SPDX-License-Identifier: GPL-3.0-or-later
// The commands report-period and report-query as a script calls them: exit codes, messages on
// stderr, and a PDF written only when something printed.
#include "reports/reporttestsupport.h"
#include "support/storefixture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

// Each row runs the program's own binary as a separate process on the fixture's data folder, so
// the checks see exactly what a script sees: exit code, stderr text and the PDF file. The fixture
// lives as long as the test object, so the data made in initTestCase serves every row.
class TestReportCommands : public QObject
{
    Q_OBJECT

    StoreFixture m_fx;

private slots:
    // Two certificates are stored: number 5 dated 15.03.2013 and number 6 dated 16.03.2013. This
    // gives the period rows one day with each certificate. Only Альфа is entered as a
    // counterparty; the certificate for Бета names one that is not entered.
    void initTestCase()
    {
        Context ctx(*m_fx.store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCounterparty(ctx, u"Альфа"_s));
        QVERIFY(addCertificate(ctx, 5, u"Альфа"_s, *Date::parse(u"15.03.2013")));
        QVERIFY(addCertificate(ctx, 6, u"Бета"_s, *Date::parse(u"16.03.2013")));
        ctx.closeGroup(FileId::Forma3);
    }

    // The columns are the arguments placed between --data and --pdf, the expected exit code, a
    // text stderr must contain (an empty one is contained in any text), and words that must be
    // found in the PDF. Across the rows the code is 0 when something printed, 3 when no record was
    // selected, 2 for a date that is not one, and 1 for a filter that does not parse.
    void commands_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrHas");
        QTest::addColumn<QStringList>("printed");
        // From 15.03.2013 to 15.03.2013 selects certificate 5 alone, whose number and date must
        // both appear on the page.
        QTest::newRow("period") << QStringList{u"report-period"_s, u"--from"_s, u"15.03.2013"_s, u"--to"_s,
                                               u"15.03.2013"_s}
                                << 0 << QString() << QStringList{u"5"_s, u"15.03.2013"_s};
        // A start after the end selects nothing, which gives exit code 3 rather than the code for
        // a bad argument.
        QTest::newRow("period, first after last")
            << QStringList{u"report-period"_s, u"--from"_s, u"16.03.2013"_s, u"--to"_s, u"15.03.2013"_s} << 3
            << u"There are no records available to process."_s << QStringList{};
        QTest::newRow("period, blank dates: none without a date")
            << QStringList{u"report-period"_s, u"--from"_s, QString(), u"--to"_s, QString()} << 3 << u"No Records"_s
            << QStringList{};
        // Day 32 is no date, so the exit code is 2 and stderr quotes the text that was given.
        QTest::newRow("period, not a date")
            << QStringList{u"report-period"_s, u"--from"_s, u"32.01.2013"_s, u"--to"_s, QString()} << 2
            << u"32.01.2013"_s << QStringList{};
        QTest::newRow("query, everything")
            << QStringList{u"report-query"_s} << 0 << QString() << QStringList{u"Альфа"_s, u"Бета"_s};
        // NFORM = 6 keeps certificate 6 only; commands() also checks that Альфа, the other
        // certificate's counterparty, is absent from that PDF.
        QTest::newRow("query, filter") << QStringList{u"report-query"_s, u"--filter"_s, u"FR3:NFORM = 6"_s} << 0
                                       << QString() << QStringList{u"Бета"_s};
        QTest::newRow("query, nobody passes") << QStringList{u"report-query"_s, u"--filter"_s, u"FR3:NFORM = 7"_s} << 3
                                              << u"No Records"_s << QStringList{};
        // The doubled '=' is the 13th character when counting from 1, which is the position the
        // message must give.
        QTest::newRow("query, does not parse") << QStringList{u"report-query"_s, u"--filter"_s, u"FR3:NFORM = = 7"_s}
                                               << 1 << u"позиция 13"_s << QStringList{};
    }

    void commands()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, stderrHas);
        QFETCH(QStringList, printed);
        const QString pdf = m_fx.path(u"out.pdf"_s);
        // Removing the file first means a PDF left by an earlier row cannot make this row's
        // existence check pass.
        QFile::remove(pdf);
        QProcess p;
        p.start(QStringLiteral(VETCERT_BINARY),
                QStringList{u"--data"_s, m_fx.dir.path()} + args + QStringList{u"--pdf"_s, pdf});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == exitCode, qPrintable(u"exit %1: %2"_s.arg(p.exitCode()).arg(err)));
        QVERIFY2(err.contains(stderrHas), qPrintable(err));
        QVERIFY2(!err.contains(u"Complete"_s), "no progress line when stderr is no terminal");
        // A PDF is written exactly when the run succeeds: it exists for exit code 0 and for no
        // other code.
        QCOMPARE(QFile::exists(pdf), exitCode == 0);
        const auto words = pdfWords(pdf);
        for (const QString& text : printed)
            QVERIFY2(findWord(words, text), qPrintable(text));
        if (args.contains(u"FR3:NFORM = 6"_s))
            QVERIFY(!findWord(words, u"Альфа"_s));
    }

    // On a terminal a long run shows how far it has come, on one line redrawn in place.
    void progressLineOnATerminal()
    {
        if (QStandardPaths::findExecutable(u"script"_s).isEmpty())
            QSKIP("script (util-linux) gives the command a terminal");
        // This test uses a fixture of its own, which the program's demo-data command fills with
        // 4000 certificates, so the report has many records to go through and the shared data of
        // the other test is left as it is.
        StoreFixture big;
        QProcess demo;
        demo.start(QStringLiteral(VETCERT_BINARY),
                   {u"--data"_s, big.dir.path(), u"demo-data"_s, u"--certificates"_s, u"4000"_s});
        QVERIFY(demo.waitForFinished(60000));
        QCOMPARE(demo.exitCode(), 0);
        const QString pdf = big.path(u"all.pdf"_s);
        QProcess p;
        // script runs the command under a pseudo-terminal and copies what it shows to its own
        // standard output. -q drops script's own start and end notes, -e passes on the command's
        // exit code, -c gives the command, and /dev/null takes the typescript file.
        p.start(u"script"_s,
                {u"-qec"_s,
                 u"'%1' --data '%2' report-query --pdf '%3'"_s.arg(QStringLiteral(VETCERT_BINARY), big.dir.path(), pdf),
                 u"/dev/null"_s});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        const QString shown = QString::fromUtf8(p.readAllStandardOutput());
        // On failure only the last 200 characters of the captured output are shown. The '\r' check
        // is what tells a line redrawn in place from lines printed one under another.
        QVERIFY2(shown.contains(u"% Complete"_s), qPrintable(shown.right(200)));
        QVERIFY(shown.contains(u'\r'));
        QVERIFY(QFile::exists(pdf));
    }
};

QTEST_GUILESS_MAIN(TestReportCommands)
#include "tst_reportcommands.moc"
