// SPDX-License-Identifier: GPL-3.0-or-later
// Sheets written by writeSheet and read back by openpyxl: every cell typed as it should be, the header
// kept in view under its autofilter, groups and counts, full sheets going on, and no file left by a
// run that did not end well.
#include "spreadsheet/xlsxread.h"

#include "data/reporter.h"
#include "report/recordsource.h"
#include "spreadsheet/sheetwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

qint32 day(const char16_t* text)
{
    return Date::parse(QStringView(text))->dayNumber();
}

using Rows = std::vector<std::vector<QVariant>>;

// Number, date, text and a decimal, and a count after the last row.
SheetLayout typedLayout()
{
    SheetLayout l;
    l.sheetName = u"Лист проверки"_s;
    l.title = u"Проверка за период"_s;
    l.columns = {SheetColumn::number(u"Номер"_s, u"N"_s), SheetColumn::date(u"Дата"_s, u"D"_s),
                 SheetColumn::text(u"Текст"_s, u"T"_s), SheetColumn::number(u"Вес"_s, u"X"_s, 2)};
    l.totalLabel = u"Итого:"_s;
    l.labelColumn = 2;
    return l;
}

// Fails at its second record, as a store gone away would.
class FailingSource : public VectorSource
{
public:
    using VectorSource::VectorSource;
    Read next(ReportRow& row) override { return ++m_calls == 2 ? Read::Failed : VectorSource::next(row); }

private:
    int m_calls = 0;
};

QStringList folderFiles(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestSheetWriter : public QObject
{
    Q_OBJECT

private slots:
    void cellsAreTyped()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"проба.xlsx"_s);
        VectorSource source({u"N"_s, u"D"_s, u"T"_s, u"X"_s},
                            Rows{{qint64(12345), day(u"15.03.2013"), u"=1+1"_s, 1.5},
                                 {qint64(0), 0, QString(), 0.25},
                                 {qint64(7), day(u"31.12.1899"), u"Зерно, «сорт» 'А'"_s, -3.0},
                                 {qint64(8), day(u"01.03.1900"), u"@SUM(A1)"_s, 2.0},
                                 {qint64(999999999), day(u"31.12.9999"), u"+7 (999) 000-00-00"_s, 0.1}});
        RunState state;
        RecordingReporter reporter;
        QCOMPARE(writeSheet(typedLayout(), source, state, reporter, path), RunOutcome::Done);
        QVERIFY2(reporter.messages().empty(), qPrintable(reporter.texts().join(u'\n')));
        QCOMPARE(folderFiles(dir.path()), QStringList{u"проба.xlsx"_s});
        // Readable as any file saved there, not only by its owner as a temporary file is.
        QFile plain(dir.filePath(u"plain"_s));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QCOMPARE(QFileInfo(path).permissions(), QFileInfo(plain).permissions());

        const QJsonObject book = readXlsx(path);
        const QJsonArray sheets = book[u"sheets"_s].toArray();
        QCOMPARE(sheets.size(), 1);
        const QJsonObject sheet = sheets[0].toObject();
        QCOMPARE(sheet[u"name"_s].toString(), u"Лист проверки"_s);
        QCOMPARE(sheet[u"freeze"_s].toString(), u"A3"_s);
        QCOMPARE(sheet[u"filter"_s].toString(), u"A2:D7"_s);
        QCOMPARE(sheet[u"formulas"_s].toInt(), 0);
        const QJsonArray cells = sheet[u"cells"_s].toArray();
        const QStringList expected{
            u"s:Проверка за период |  |  | "_s,
            u"s:Номер | s:Дата | s:Текст | s:Вес"_s,
            u"12345 | d:2013-03-15 | s:=1+1 | 1.5@0.00"_s,
            u"0 |  |  | 0.25@0.00"_s,
            // Before March 1900 the spreadsheet programs hold no date: the date's text.
            u"7 | s:31.12.1899 | s:Зерно, «сорт» 'А' | -3@0.00"_s,
            u"8 | d:1900-03-01 | s:@SUM(A1) | 2@0.00"_s,
            u"999999999 | d:9999-12-31 | s:+7 (999) 000-00-00 | 0.1@0.00"_s,
            u" |  | s:Итого: | 5"_s,
        };
        QCOMPARE(cells.size(), expected.size());
        for (int r = 0; r < cells.size(); ++r)
            QCOMPARE(rowText(cells, r), expected[r]);
        // The dates shown as the register shows them, the text that looks like a formula a text.
        QCOMPARE(cells[2].toArray()[1].toArray()[2].toString(), u"dd.mm.yyyy"_s);
        QCOMPARE(cells[2].toArray()[2].toArray()[0].toString(), u"s"_s);
        // Widths fitted: the text column at least as wide as its longest text, none past the limit.
        const QJsonObject widths = sheet[u"widths"_s].toObject();
        QVERIFY(widths[u"C"_s].toDouble() >= QStringView(u"+7 (999) 000-00-00").size());
        QVERIFY(widths[u"B"_s].toDouble() >= 10);
        for (const QJsonValue& w : widths)
            QVERIFY(w.toDouble() <= 82);
    }

    // Groups as the register by counterparty has them: a header with the group's value, a footer with its
    // count, rows numbered through the run; the filter spans them all.
    void groupsAndRowNumbers()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"группы.xlsx"_s);
        SheetLayout l;
        l.columns = {SheetColumn::rowNumber(u"№ п/п"_s), SheetColumn::number(u"№"_s, u"N"_s),
                     SheetColumn::text(u"Кому"_s, u"S"_s)};
        l.groupOn = u"G"_s;
        l.groupHeaderLabel = u"Контрагент:"_s;
        l.groupFooterLabel = u"Всего выдано [по контрагенту]"_s;
        l.labelColumn = 2;
        VectorSource source({u"N"_s, u"S"_s, u"G"_s}, Rows{{qint64(1), u"Заря"_s, u"Заря"_s},
                                                           {qint64(2), u"Заря"_s, u"Заря"_s},
                                                           {qint64(3), u"Восход"_s, u"Восход"_s},
                                                           {qint64(4), u"Нет такого"_s, QString()},
                                                           {qint64(5), u"И такого"_s, QString()}});
        RunState state;
        RecordingReporter reporter;
        QCOMPARE(writeSheet(l, source, state, reporter, path), RunOutcome::Done);
        const QJsonObject book = readXlsx(path);
        const QJsonObject sheet = book[u"sheets"_s].toArray()[0].toObject();
        QCOMPARE(sheet[u"freeze"_s].toString(), u"A2"_s);
        QCOMPARE(sheet[u"filter"_s].toString(), u"A1:C12"_s);
        const QJsonArray cells = sheet[u"cells"_s].toArray();
        const QStringList expected{
            u"s:№ п/п | s:№ | s:Кому"_s,
            u" | s:Контрагент: | s:Заря"_s,
            u"1 | 1 | s:Заря"_s,
            u"2 | 2 | s:Заря"_s,
            u" |  | s:Всего выдано [по контрагенту] | 2"_s,
            u" | s:Контрагент: | s:Восход"_s,
            u"3 | 3 | s:Восход"_s,
            u" |  | s:Всего выдано [по контрагенту] | 1"_s,
            u" | s:Контрагент: | "_s,
            u"4 | 4 | s:Нет такого"_s,
            u"5 | 5 | s:И такого"_s,
            u" |  | s:Всего выдано [по контрагенту] | 2"_s,
        };
        QCOMPARE(cells.size(), expected.size());
        for (int r = 0; r < cells.size(); ++r)
            QCOMPARE(rowText(cells, r).remove(QRegularExpression(u"( \\| )+$"_s)),
                     QString(expected[r]).remove(QRegularExpression(u"( \\| )+$"_s)));
    }

    // A sheet that is full goes on in the next one, under the same title and header, nothing lost.
    void fullSheetGoesOn()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"много.xlsx"_s);
        Rows rows;
        for (qint64 n = 1; n <= 7; ++n)
            rows.push_back({n, day(u"01.02.2013"), u"Т%1"_s.arg(n), 0.5});
        VectorSource source({u"N"_s, u"D"_s, u"T"_s, u"X"_s}, rows);
        RunState state;
        RecordingReporter reporter;
        // Title, header and three rows a sheet.
        QCOMPARE(writeSheet(typedLayout(), source, state, reporter, path, 5), RunOutcome::Done);
        const QJsonArray sheets = readXlsx(path)[u"sheets"_s].toArray();
        QCOMPARE(sheets.size(), 3);
        QStringList names, numbers;
        for (int s = 0; s < sheets.size(); ++s) {
            const QJsonObject sheet = sheets[s].toObject();
            names << sheet[u"name"_s].toString();
            QCOMPARE(sheet[u"freeze"_s].toString(), u"A3"_s);
            const QJsonArray cells = sheet[u"cells"_s].toArray();
            QCOMPARE(rowText(cells, 0), u"s:Проверка за период |  |  | "_s);
            QCOMPARE(rowText(cells, 1), u"s:Номер | s:Дата | s:Текст | s:Вес"_s);
            for (int r = 2; r < cells.size(); ++r)
                numbers << cellText(cells[r].toArray()[0]);
        }
        QCOMPARE(names, (QStringList{u"Лист проверки"_s, u"Лист проверки (2)"_s, u"Лист проверки (3)"_s}));
        QCOMPARE(numbers, (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, QString()}));
        QCOMPARE(rowText(sheets[2].toObject()[u"cells"_s].toArray(), 3), u" |  | s:Итого: | 7"_s);
        QCOMPARE(sheets[2].toObject()[u"filter"_s].toString(), u"A2:D3"_s);
    }

    // Cancelled, failed or empty: no file, a file already there as it was, no temporary file left.
    void leavesNoFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("fileBefore");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("told");
        QTest::newRow("cancelled") << u"cancel"_s << false << int(RunOutcome::Cancelled) << QString();
        QTest::newRow("cancelled, old file kept") << u"cancel"_s << true << int(RunOutcome::Cancelled) << QString();
        QTest::newRow("reading failed, old file kept") << u"fail"_s << true << int(RunOutcome::Failed) << QString();
        QTest::newRow("no record") << u"empty"_s << true << int(RunOutcome::NoRecords) << QString();
        QTest::newRow("a folder by that name") << u"folder"_s << false << int(RunOutcome::Failed) << u"отчёт.xlsx"_s;
        QTest::newRow("no such folder") << u"nofolder"_s << false << int(RunOutcome::Failed) << u"нет"_s;
    }

    void leavesNoFile()
    {
        QFETCH(QString, how);
        QFETCH(bool, fileBefore);
        QFETCH(int, outcome);
        QFETCH(QString, told);
        QTemporaryDir dir;
        QString path = dir.filePath(u"отчёт.xlsx"_s);
        if (how == u"nofolder"_s)
            path = dir.filePath(u"нет/отчёт.xlsx"_s);
        if (how == u"folder"_s)
            QVERIFY(QDir(dir.path()).mkdir(u"отчёт.xlsx"_s));
        if (fileBefore) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        const QStringList before = folderFiles(dir.path());
        Rows rows{{qint64(1), day(u"01.02.2013"), u"а"_s, 1.0}, {qint64(2), day(u"02.02.2013"), u"б"_s, 2.0}};
        const QStringList columns{u"N"_s, u"D"_s, u"T"_s, u"X"_s};
        std::unique_ptr<RecordSource> source;
        if (how == u"fail"_s)
            source = std::make_unique<FailingSource>(columns, rows);
        else
            source = std::make_unique<VectorSource>(columns, how == u"empty"_s ? Rows{} : rows);
        RunState state;
        state.cancel = how == u"cancel"_s;
        RecordingReporter reporter;
        QCOMPARE(int(writeSheet(typedLayout(), *source, state, reporter, path)), outcome);
        QCOMPARE(folderFiles(dir.path()), before);
        if (fileBefore) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("old"));
        }
        if (!told.isEmpty()) {
            QCOMPARE(reporter.messages().size(), size_t(1));
            QVERIFY2(reporter.texts().front().contains(told), qPrintable(reporter.texts().front()));
        }
    }

    // A list with nothing in it is still a sheet: its title and header, the filter on the header.
    void emptyListHasItsHeader()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"пусто.xlsx"_s);
        SheetLayout l = typedLayout();
        l.totalLabel.clear();
        l.writeWhenEmpty = true;
        VectorSource source({u"N"_s, u"D"_s, u"T"_s, u"X"_s}, Rows{});
        RunState state;
        RecordingReporter reporter;
        QCOMPARE(writeSheet(l, source, state, reporter, path), RunOutcome::Done);
        const QJsonObject sheet = readXlsx(path)[u"sheets"_s].toArray()[0].toObject();
        QCOMPARE(sheet[u"rows"_s].toInt(), 2);
        QCOMPARE(sheet[u"filter"_s].toString(), u"A2:D2"_s);
    }
};

QTEST_GUILESS_MAIN(TestSheetWriter)
#include "tst_sheetwriter.moc"
