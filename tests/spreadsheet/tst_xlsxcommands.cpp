// SPDX-License-Identifier: GPL-3.0-or-later
// report-period, report-query and export into .xlsx as a script calls them, read back by openpyxl: the
// registers' rows, groups and counts equal those of their PDF reports, the export's rows those of its CSV.
#include "spreadsheet/xlsxread.h"

#include "cli/csv.h"
#include "reports/reporttestsupport.h"
#include "support/storefixture.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

// Outcome of one program run: exitCode stays -1 and err and out stay empty when the process did
// not finish within the wait, so every exit-code check then fails.
struct Run
{
    int exitCode = -1;
    QString err;
    QByteArray out;
};

// True only for one or more decimal digits. Signs, decimal points and the empty string do not
// match, so only the plain row numbers and counts are picked from the PDF's words.
bool isNumber(const QString& s)
{
    static const QRegularExpression digits(u"^\\d+$"_s);
    return digits.match(s).hasMatch();
}

// The numbers the PDF prints right of the words `label` ends with, in reading order.
QStringList countsAfter(const std::vector<PdfWord>& words, const QString& label)
{
    // Each word equal to label adds every digit-only word that wordsRightOf gives for it. Two
    // labels with one count each therefore give two entries, in the order the labels appear.
    QStringList counts;
    for (const PdfWord& w : words)
        if (w.text == label)
            for (const PdfWord& r : wordsRightOf(words, w))
                if (isNumber(r.text))
                    counts << r.text;
    return counts;
}

} // namespace

class TestXlsxCommands : public QObject
{
    Q_OBJECT

    StoreFixture m_fx;

    // Puts --data and the fixture's folder before args, so each command reads the store that
    // initTestCase filled. Waits at most 120 seconds; on timeout the Run keeps its -1 exit code.
    Run vetcert(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(VETCERT_BINARY), QStringList{u"--data"_s, m_fx.dir.path()} + args);
        Run r;
        if (!p.waitForFinished(120000))
            return r;
        r.exitCode = p.exitCode();
        r.err = QString::fromUtf8(p.readAllStandardError());
        r.out = p.readAllStandardOutput();
        return r;
    }

private slots:
    void initTestCase()
    {
        // Four certificates: 5, 6 and 7 are issued in March 2013 to Альфа and Бета, and 8 in April
        // to Гамма, which is never added as a counterparty. Only 5 carries the extra fields, among
        // them S7, a text beginning with "=" that must stay text in the workbook.
        Context ctx(*m_fx.store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCounterparty(ctx, u"Альфа"_s));
        QVERIFY(addCounterparty(ctx, u"Бета"_s));
        // Appends number, counterparty and issue date to whatever extra fields are passed, so
        // every certificate has those three fields.
        const auto certificate = [&ctx](const QString& n, const QString& s2, const QString& issued,
                                        std::vector<std::pair<QString, QString>> more = {}) {
            more.insert(more.end(), {{u"FR3:NFORM"_s, n}, {u"FR3:S2"_s, s2}, {u"FR3:DATAV"_s, issued}});
            return addRecord(ctx, FileId::Forma3, more);
        };
        QVERIFY(certificate(u"7"_s, u"Альфа"_s, u"16.03.2013"_s));
        QVERIFY(certificate(u"5"_s, u"Альфа"_s, u"15.03.2013"_s,
                            {{u"FR3:DATADST"_s, u"20.03.2013"_s},
                             {u"FR3:S7"_s, u"=СУММ(1;2)"_s},
                             {u"FR3:S141"_s, u"Говядина"_s},
                             {u"FR3:S151"_s, u"в полутушах"_s},
                             {u"FR3:S121"_s, u"2 т"_s},
                             {u"FR3:S8"_s, u"г. Тверь"_s},
                             {u"FR3:P1"_s, u"Петров"_s},
                             {u"FR3:P2"_s, u"ГВИ"_s},
                             {u"FR3:P3"_s, u"Иванов И.И."_s},
                             {u"FR3:P4"_s, u"подпись"_s}}));
        QVERIFY(certificate(u"6"_s, u"Бета"_s, u"15.03.2013"_s));
        QVERIFY(certificate(u"8"_s, u"Гамма"_s, u"01.04.2013"_s));
        ctx.closeGroup(FileId::Forma3);
    }

    // Every cell of the period register, and its count equal to the PDF report's.
    void periodRegister()
    {
        // The period 15.03.2013–31.03.2013 takes 5, 6 and 7 and leaves out 8, issued 01.04.2013.
        const QString pdf = m_fx.path(u"period.pdf"_s), xlsx = m_fx.path(u"period.xlsx"_s);
        const Run r = vetcert({u"report-period"_s, u"--from"_s, u"15.03.2013"_s, u"--to"_s, u"31.03.2013"_s, u"--pdf"_s,
                               pdf, u"--xlsx"_s, xlsx});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QJsonObject sheet = readXlsx(xlsx)[u"sheets"_s].toArray()[0].toObject();
        // A3 keeps the title and header rows in view. The filter runs from header row 2 to row 5,
        // the last certificate, over the 11 columns A..K, and so leaves out the count row 6.
        QCOMPARE(sheet[u"freeze"_s].toString(), u"A3"_s);
        QCOMPARE(sheet[u"filter"_s].toString(), u"A2:K5"_s);
        // No cell may be a formula, not even S7's "=СУММ(1;2)".
        QCOMPARE(sheet[u"formulas"_s].toInt(), 0);
        const QJsonArray cells = sheet[u"cells"_s].toArray();
        const QStringList expected{
            u"s:Отчёт о документах \"Ветеринарное удостоверение\" с 15.03.2013 по 31.03.2013"_s +
                QString(u" | "_s).repeated(10),
            u"s:№ удостов. | s:Дата выдачи | s:Действительно до | s:Кому | s:Кому, строка 2 | s:Кому, строка 3 | "
            u"s:Кому, строка 4 | s:Кому, строка 5 | s:Кто выдал | s:Кто выдал, строка 2 | s:Кто выдал, строка 3"_s,
            u"5 | d:2013-03-15 | d:2013-03-20 | s:Альфа | s:=СУММ(1;2) | s:Говядина | s:в полутушах | s:2 т | "
            u"s:Иванов И.И. | s:подпись | s:ГВИ"_s,
            u"6 | d:2013-03-15 |  | s:Бета |  |  |  |  |  |  | "_s,
            u"7 | d:2013-03-16 |  | s:Альфа |  |  |  |  |  |  | "_s,
            u" |  |  | s:Выдано документов: | 3 |  |  |  |  |  | "_s,
        };
        QCOMPARE(cells.size(), expected.size());
        for (int r = 0; r < cells.size(); ++r)
            QCOMPARE(rowText(cells, r), expected[r]);

        // The PDF's rows and count, in its order.
        const auto words = pdfWords(pdf);
        // Digit-only words whose right edge is left of x 36 and that lie below y 29 are the number
        // column under the heading. They must read 5, 6, 7, the sheet's row order.
        QStringList pdfNumbers;
        for (const PdfWord& w : words)
            if (w.xMax < 36 && w.y > 29 && isNumber(w.text))
                pdfNumbers << w.text;
        QCOMPARE(pdfNumbers, (QStringList{u"5"_s, u"6"_s, u"7"_s}));
        // The sheet's count cell must match the single number the PDF prints after "документов:".
        QCOMPARE(countsAfter(words, u"документов:"_s), QStringList{cellText(cells[5].toArray()[4])});
    }

    // The register by counterparty: groups and their counts, and the numbering, as the PDF has them.
    void counterpartyRegister()
    {
        const QString pdf = m_fx.path(u"query.pdf"_s), xlsx = m_fx.path(u"query.xlsx"_s);
        // The filter passes all four certificates, 8 included, so the group without a counterparty
        // is tested too.
        const Run r =
            vetcert({u"report-query"_s, u"--filter"_s, u"FR3:NFORM >= 5"_s, u"--pdf"_s, pdf, u"--xlsx"_s, xlsx});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QJsonObject sheet = readXlsx(xlsx)[u"sheets"_s].toArray()[0].toObject();
        QCOMPARE(sheet[u"freeze"_s].toString(), u"A3"_s);
        const QJsonArray cells = sheet[u"cells"_s].toArray();
        // The title cell carries the filter text as it was given.
        QCOMPARE(cellText(cells[0].toArray()[0]),
                 u"s:Отчёт о выданных ветеринарных удостоверениях [произвольный по запросу] [FR3:NFORM >= 5]"_s);
        QStringList rows;
        QStringList sheetCounts;
        // Starts at index 2, after the title and header rows. Each row is reduced to its first six
        // cells joined by '|'. Count rows are found by their text in column E, and their column F
        // values are collected in order.
        for (int i = 2; i < cells.size(); ++i) {
            const QJsonArray row = cells[i].toArray();
            rows << QStringList{cellText(row[0]), cellText(row[1]), cellText(row[2]),
                                cellText(row[3]), cellText(row[4]), cellText(row[5])}
                        .join(u'|');
            if (cellText(row[4]) == u"s:Всего выдано [по контрагенту]"_s)
                sheetCounts << cellText(row[5]);
        }
        // Column A numbers the rows 1..4 straight through all groups, and column B holds the
        // certificate number. Each group ends with its count row: 2, 1, 1.
        const QStringList expected{
            u"|||s:Контрагент:|s:Альфа|"_s,
            u"1|5|d:2013-03-15|d:2013-03-20|s:Альфа|s:=СУММ(1;2)"_s,
            u"2|7|d:2013-03-16||s:Альфа|"_s,
            u"||||s:Всего выдано [по контрагенту]|2"_s,
            u"|||s:Контрагент:|s:Бета|"_s,
            u"3|6|d:2013-03-15||s:Бета|"_s,
            u"||||s:Всего выдано [по контрагенту]|1"_s,
            // Not a counterparty: under a header with no name.
            u"|||s:Контрагент:||"_s,
            u"4|8|d:2013-04-01||s:Гамма|"_s,
            u"||||s:Всего выдано [по контрагенту]|1"_s,
        };
        QCOMPARE(rows, expected);
        // Unlike the period register, the filter reaches column N and the last row, so it covers
        // group headers and count rows too; with 12 rows it is A2:N12.
        QCOMPARE(sheet[u"filter"_s].toString(), u"A2:N%1"_s.arg(cells.size()));
        // The PDF's group counts, read after "контрагенту]", must equal the sheet's 2, 1, 1 in
        // order.
        QCOMPARE(countsAfter(pdfWords(pdf), u"контрагенту]"_s), sheetCounts);
    }

    // The export's sheet holds the CSV export's records, field by field, typed.
    void exportEqualsCsv()
    {
        const QString xlsx = m_fx.path(u"export.xlsx"_s);
        const QStringList args{u"export"_s,     u"--file"_s,   u"FORMA3"_s,        u"--order"_s,
                               u"-FR3:Nform"_s, u"--filter"_s, u"FR3:NFORM <> 6"_s};
        const Run csvRun = vetcert(args);
        QCOMPARE(csvRun.exitCode, 0);
        const Run r = vetcert(args + QStringList{u"--xlsx"_s, xlsx});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QBuffer buffer;
        buffer.setData(csvRun.out);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        csv::Reader csv(&buffer);
        std::vector<QStringList> records;
        for (QStringList fields; csv.next(&fields);)
            records.push_back(fields);
        const QJsonObject sheet = readXlsx(xlsx)[u"sheets"_s].toArray()[0].toObject();
        QCOMPARE(sheet[u"name"_s].toString(), u"FORMA3"_s);
        // A2 keeps only the header row in view, since the export has no title row.
        QCOMPARE(sheet[u"freeze"_s].toString(), u"A2"_s);
        QCOMPARE(sheet[u"formulas"_s].toInt(), 0);
        const QJsonArray cells = sheet[u"cells"_s].toArray();
        // The sheet has exactly one row per CSV record, header included.
        QCOMPARE(size_t(cells.size()), records.size());
        QCOMPARE(records.size(), size_t(4)); // the header and certificates 8, 7, 5
        for (size_t r = 0; r < records.size(); ++r) {
            const QJsonArray row = cells[qsizetype(r)].toArray();
            QCOMPARE(size_t(row.size()), size_t(records[r].size()));
            for (qsizetype c = 0; c < row.size(); ++c) {
                const QString text = records[r][c];
                const QJsonValue cell = row[c];
                const QString where = u"row %1, %2"_s.arg(r).arg(records[0][c]);
                // An empty cell in the sheet must match an empty CSV field.
                if (cell.isNull()) {
                    QVERIFY2(text.isEmpty(), qPrintable(where + u": "_s + text));
                    continue;
                }
                const QJsonArray v = cell.toArray();
                const QString type = v[0].toString();
                // Dates are compared after ISO to dd.MM.yyyy, e.g. d:2013-03-15 becomes
                // 15.03.2013. Numbers are compared with 1 added to each side because qFuzzyCompare
                // cannot compare against zero. Anything else must match the text exactly.
                if (type == u"d"_s)
                    QCOMPARE(QDate::fromString(v[1].toString(), Qt::ISODate).toString(u"dd.MM.yyyy"_s), text);
                else if (type == u"n"_s)
                    QVERIFY2(qFuzzyCompare(1 + v[1].toDouble(), 1 + text.toDouble()),
                             qPrintable(where + u": "_s + text));
                else
                    QCOMPARE(v[1].toString(), text);
            }
        }
        // Row index 3 is certificate 5, last in the order 8, 7, 5; its S7 column must keep the
        // text.
        QCOMPARE(cellText(cells[3].toArray()[records[0].indexOf(u"FR3:S7"_s)]), u"s:=СУММ(1;2)"_s);
    }

    // What a script is told: the exit codes of the PDF commands, and no file when nothing was written.
    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrHas");
        // A selection that finds nothing exits 3 with "No Records". A filter that does not parse
        // exits 1. For report-query the message names position 13, the second "=" in "FR3:NFORM =
        // = 1" counted from 1. For export it names the --filter option.
        QTest::newRow("period, none in it")
            << QStringList{u"report-period"_s, u"--from"_s, u"01.01.2020"_s, u"--to"_s, u"31.12.2020"_s} << 3
            << u"No Records"_s;
        QTest::newRow("query, nobody passes")
            << QStringList{u"report-query"_s, u"--filter"_s, u"FR3:NFORM = 1"_s} << 3 << u"No Records"_s;
        QTest::newRow("query, does not parse")
            << QStringList{u"report-query"_s, u"--filter"_s, u"FR3:NFORM = = 1"_s} << 1 << u"позиция 13"_s;
        QTest::newRow("export, does not parse")
            << QStringList{u"export"_s, u"--file"_s, u"FORMA3"_s, u"--filter"_s, u"FR3:NFORM = = 1"_s} << 1
            << u"--filter"_s;
    }

    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, stderrHas);
        const QString xlsx = m_fx.path(u"none.xlsx"_s);
        const Run r = vetcert(args + QStringList{u"--xlsx"_s, xlsx});
        QVERIFY2(r.exitCode == exitCode, qPrintable(u"exit %1: %2"_s.arg(r.exitCode).arg(r.err)));
        QVERIFY2(r.err.contains(stderrHas), qPrintable(r.err));
        QVERIFY(!QFile::exists(xlsx));
    }

    void usage()
    {
        // Empty --from and --to values are a usage error, exit 2, and the usage text on stderr
        // lists --xlsx.
        const Run r = vetcert({u"report-period"_s, u"--from"_s, QString(), u"--to"_s, QString()});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(u"--xlsx"_s), qPrintable(r.err));
        // The folder "нет" does not exist, so writing fails with exit 1, and the message names the
        // file.
        const Run folder = vetcert({u"report-query"_s, u"--xlsx"_s, m_fx.path(u"нет/отчёт.xlsx"_s)});
        QCOMPARE(folder.exitCode, 1);
        QVERIFY2(folder.err.contains(u"отчёт.xlsx"_s), qPrintable(folder.err));
    }
};

QTEST_GUILESS_MAIN(TestXlsxCommands)
#include "tst_xlsxcommands.moc"
