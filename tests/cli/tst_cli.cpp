// SPDX-License-Identifier: GPL-3.0-or-later
// The command line, run as the built program.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Outcome of one run of the built program, filled in by vetcert().
struct Run
{
    // Stays -1 when the program did not finish within the wait or did not exit normally, so it
    // never matches an expected exit code of 0, 1 or 2.
    int code = -1;
    // Standard output and error are decoded as UTF-8, so the Russian messages the tests look for
    // compare as text.
    QString out;
    QString err;
};

// Runs the program at VETCERT_BINARY with args, without a display or runtime directory, and waits
// for it to end; variables are inserted after those two removals, so a caller may set either back,
// and any name it gives replaces the inherited value.
Run vetcert(const QStringList& args, const QHash<QString, QString>& variables = {})
{
    QProcess p;
    // As on a desktop without a session: commands need neither a display nor a runtime directory.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"XDG_RUNTIME_DIR"_s);
    env.remove(u"DISPLAY"_s);
    for (auto it = variables.begin(); it != variables.end(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VETCERT_BINARY), args);
    Run r;
    // On a timeout of 120000 ms (two minutes) the run is returned with code -1 and empty output,
    // which fails every comparison with an expected code.
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Writes content to name inside dir and returns its path; WriteOnly truncates, so writing an
// existing name replaces its content, which later tests use to change settings and pictures in
// place.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

// Counts the records of file by exporting it: every CSV line ends in CRLF and the first is the
// header, so "KAG:ID,KAG:NAME\r\n1,Первый\r\n" gives 2 − 1 = 1; a failed export gives -1, which no
// expected count equals.
int records(const QString& dir, const QString& file)
{
    const Run r = vetcert({u"--data"_s, dir, u"export"_s, u"--file"_s, file});
    return r.code == 0 ? int(r.out.count(u"\r\n"_s)) - 1 : -1;
}

} // namespace

// Each slot runs the built program as a separate process on temporary data folders and checks its
// exit code, its messages and the files it leaves.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void badRowImportsNothing_data();
    void badRowImportsNothing();
    void importExportRoundTrip();
    void importCounterparties_data();
    void importCounterparties();
    void exportInKeyOrder();
    void usageErrors_data();
    void usageErrors();
    void demoDataIsDeterministicAndFits();
    void numbersThatDoNotFitAreRefused();
    void hostileInputIsRefusedAndShownSafely();
    void backupAndRestore();
    void notADataFile();
    void exportToFullDisk();
    void drawingWithoutFontsIsRefused();
};

void TestCli::badRowImportsNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("where");
    QTest::newRow("unknown column") << u"FORMA3"_s << QByteArray("FR3:NFORM,FR3:NOPE\n1,2\n")
                                    << u"строка 1, поле «FR3:NOPE»"_s;
    QTest::newRow("bare field name") << u"FORMA3"_s << QByteArray("NFORM\n1\n") << u"строка 1, поле «NFORM»"_s;
    QTest::newRow("text too wide") << u"KAGENT"_s << ("KAG:NAME\nООО «Заря»\n" + QByteArray(92, 'x') + "\n")
                                   << u"строка 3, поле KAG:NAME"_s;
    QTest::newRow("not in code page") << u"KAGENT"_s << QByteArray("KAG:NAME\nок\n\xe6\x97\xa5\xe6\x9c\xac\n")
                                      << u"строка 3, поле KAG:NAME"_s;
    QTest::newRow("not a date") << u"FORMA3"_s << QByteArray("FR3:NFORM,FR3:DATAV\n1,01.01.2013\n2,31.02.2013\n")
                                << u"строка 3, поле FR3:DATAV"_s;
    QTest::newRow("date before range") << u"FORMA3"_s << QByteArray("FR3:DATAV\n31.12.1800\n")
                                       << u"строка 2, поле FR3:DATAV"_s;
    QTest::newRow("too many digits") << u"FORMA3"_s << QByteArray("FR3:NFORM\n1234567890\n")
                                     << u"строка 2, поле FR3:NFORM"_s;
    QTest::newRow("too many places") << u"LAST"_s << QByteArray("LAS:NAME,LAS:AXF2\nА4,10.25\n")
                                     << u"строка 2, поле LAS:AXF2"_s;
    QTest::newRow("not a number") << u"LICENZIY"_s << QByteArray("LIC:KOL\n12,5\n") << u"строка 2: 2 значений"_s;
    QTest::newRow("recipient no counterparty") << u"FORMA3"_s << QByteArray("FR3:NFORM,FR3:S2\n2,\n3,Никто\n")
                                               << u"строка 3, поле FR3:S2: нет контрагента «Никто»"_s;
    QTest::newRow("quote left open") << u"KAGENT"_s << QByteArray("KAG:NAME\n\"ООО\n") << u"строка 2"_s;
    // The quotes let the value span two lines, but a line break inside a name is refused as a
    // control character.
    QTest::newRow("line break in text") << u"KAGENT"_s << QByteArray("KAG:NAME\n\"две\nстроки\"\n")
                                        << u"строка 2, поле KAG:NAME: управляющий символ"_s;
    QTest::newRow("negative certificate number") << u"FORMA3"_s << QByteArray("FR3:NFORM\n2\n-5\n")
                                                 << u"строка 3, поле FR3:NFORM: номер не может быть отрицательным"_s;
    QTest::newRow("negative counterparty number") << u"KAGENT"_s << QByteArray("KAG:ID,KAG:NAME\n-3,Заря\n")
                                                  << u"строка 2, поле KAG:ID: номер не может быть отрицательным"_s;
    // UTF-16 with its byte-order mark, as a spreadsheet saves "Unicode text"; and Windows-1251 text.
    QTest::newRow("UTF-16 file") << u"KAGENT"_s << QByteArray("\xFF\xFEK\0A\0G\0:\0N\0A\0M\0E\0\n\0", 20)
                                 << u"строка 1: файл в кодировке UTF-16, а нужна UTF-8"_s;
    QTest::newRow("UTF-16 file without its mark") << u"KAGENT"_s << QByteArray("K\0A\0G\0:\0N\0A\0M\0E\0\n\0", 18)
                                                  << u"строка 1: файл в кодировке UTF-16, а нужна UTF-8"_s;
    QTest::newRow("Windows-1251 text") << u"KAGENT"_s << QByteArray("KAG:NAME\nок\n\xc7\xe0\xf0\xff\n")
                                       << u"строка 3: текст не в кодировке UTF-8"_s;
}

// Works on a data file that already holds one good record, so a refusal is shown to leave existing
// data alone, not merely to add nothing to an empty file.
void TestCli::badRowImportsNothing()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, csv);
    QFETCH(QString, where);
    QTemporaryDir dir;
    // One good record first: a failed import must leave it alone and add nothing.
    const QHash<QString, QByteArray> good{{u"FORMA3"_s, "FR3:NFORM\n1\n"},
                                          {u"KAGENT"_s, "KAG:NAME\nПервый\n"},
                                          {u"LAST"_s, "LAS:NAME\nА5\n"},
                                          {u"LICENZIY"_s, "LIC:NLIC\n1/2013\n"}};
    QCOMPARE(
        vetcert({u"--data"_s, dir.path(), u"import"_s, u"--file"_s, file, writeFile(dir, u"good.csv"_s, good[file])})
            .code,
        0);
    // Counted only after the good import, so the comparison below sees any change the bad import
    // makes.
    const int before = records(dir.path(), file);
    const Run r = vetcert({u"--data"_s, dir.path(), u"import"_s, u"--file"_s, file, writeFile(dir, u"bad.csv"_s, csv)});
    QCOMPARE(r.code, 1);
    // The message begins with the CSV's own file name, then the place given by the row.
    QVERIFY2(r.err.contains(u"bad.csv: "_s + where), qPrintable(r.err));
    // LAST starts with the settings record installed with the program.
    QCOMPARE(before, file == u"LAST"_s ? 2 : 1);
    // The count after the refusal equals the count before: a refused import adds no record at all,
    // even from lines ahead of the bad one.
    QCOMPARE(records(dir.path(), file), before);
}

// Imports certificates and counterparties into folder a and checks the export, then imports that
// export into empty folder b and requires the same export back.
void TestCli::importExportRoundTrip()
{
    QTemporaryDir a, b;
    // Columns in another order than the export's, a quoted name with doubled quotes and a comma, a
    // value with leading blanks, empty fields, a negative price and the date 31.12.9999.
    const QByteArray csv = "FR3:DATAV,FR3:S2,FR3:NFORM,FR3:S7,FR3:CENA,FR3:GOD\r\n"
                           "05.03.2013,\"ООО \"\"Заря\"\", г. Тверь\",101,молоко коровье,12.5,13\r\n"
                           ",,102,\"  с отступом\",-0.01,\r\n"
                           "31.12.9999,ИП Ёлкин,103,,,\r\n";
    // --unlinked lets these certificates name recipients that are not counterparties; none exist
    // yet at this point.
    Run r = vetcert({u"--data"_s, a.path(), u"import"_s, u"--file"_s, u"FORMA3"_s, u"--unlinked"_s,
                     writeFile(a, u"in.csv"_s, csv)});
    QCOMPARE(r.code, 0);
    r = vetcert({u"--data"_s, a.path(), u"import"_s, u"--file"_s, u"KAGENT"_s,
                 writeFile(a, u"k.csv"_s, "KAG:NAME\nПервый\nВторой\n")});
    QCOMPARE(r.code, 0);
    // k2 gives number 10 itself; k3 then has no number and must get 11, after the highest present,
    // not 3.
    r = vetcert({u"--data"_s, a.path(), u"import"_s, u"--file"_s, u"KAGENT"_s,
                 writeFile(a, u"k2.csv"_s, "KAG:NAME,KAG:ID\nДесятый,10\n")});
    QCOMPARE(r.code, 0);
    r = vetcert({u"--data"_s, a.path(), u"import"_s, u"--file"_s, u"KAGENT"_s,
                 writeFile(a, u"k3.csv"_s, "KAG:NAME\nОдиннадцатый\n")});
    QCOMPARE(r.code, 0);

    const Run exported = vetcert({u"--data"_s, a.path(), u"export"_s, u"--file"_s, u"FORMA3"_s});
    QCOMPARE(exported.code, 0);
    // Nothing but the command's own messages on stderr: no warnings of the toolkit.
    QCOMPARE(exported.err, QString());
    // SkipEmptyParts drops the empty piece after the last CRLF, leaving the header and the three
    // records.
    const QStringList lines = exported.out.split(u"\r\n"_s, Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith(u"FR3:NLIC,FR3:NFORM,FR3:COMMENT,FR3:OPIS,FR3:DAY,FR3:MES,FR3:GOD,FR3:DATAV,"_s));
    // Columns absent from the input come out with their defaults, among them an empty FR3:NLIC and
    // "Выдано" in FR3:COMMENT, while FR3:GOD keeps 13 and FR3:DATAV the given date.
    QVERIFY2(lines[1].startsWith(u",101,Выдано,,0,,13,05.03.2013,,0,,0,"_s), qPrintable(lines[1]));
    QVERIFY2(lines[1].contains(u",\"ООО \"\"Заря\"\", г. Тверь\","_s), qPrintable(lines[1]));
    // The price 12.5 is written with two places, 12.50.
    QVERIFY(lines[1].endsWith(u",12.50"_s));
    QVERIFY(lines[2].contains(u",\"  с отступом\","_s));
    QVERIFY(lines[2].endsWith(u",-0.01"_s));
    QVERIFY(lines[3].contains(u"31.12.9999"_s));

    const Run kagents = vetcert({u"--data"_s, a.path(), u"export"_s, u"--file"_s, u"KAGENT"_s});
    // Numbers 1 and 2 by order of import, 10 as given, and 11 after the highest.
    QCOMPARE(kagents.out, u"KAG:ID,KAG:NAME\r\n1,Первый\r\n2,Второй\r\n10,Десятый\r\n11,Одиннадцатый\r\n"_s);

    // What was exported imports again to the same export.
    r = vetcert({u"--data"_s, b.path(), u"import"_s, u"--file"_s, u"FORMA3"_s, u"--unlinked"_s,
                 writeFile(b, u"again.csv"_s, exported.out.toUtf8())});
    // Importing the export into the empty folder b and exporting again must give it byte for byte,
    // so quoting, dates and number formats read back unchanged.
    QCOMPARE(r.code, 0);
    QCOMPARE(vetcert({u"--data"_s, b.path(), u"export"_s, u"--file"_s, u"FORMA3"_s}).out, exported.out);
}

// Each row is a counterparty CSV and the data lines its export must hold after the header.
void TestCli::importCounterparties_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("exported");
    QTest::newRow("quoted empty value is a record")
        << QByteArray("KAG:NAME\nПервый\n\"\"\nТретий\n") << u"1,Первый\r\n2,\r\n3,Третий\r\n"_s;
    // The same holds at the end of the file with no line end after it.
    QTest::newRow("quoted empty value last, no line end")
        << QByteArray("KAG:NAME\r\nПервый\r\n\"\"") << u"1,Первый\r\n2,\r\n"_s;
    // Empty lines, LF or CRLF, are skipped and take no number, leaving two records numbered 1 and
    // 2.
    QTest::newRow("lines without characters are skipped")
        << QByteArray("KAG:NAME\r\n\r\nПервый\n\n\nВторой\r\n\r\n") << u"1,Первый\r\n2,Второй\r\n"_s;
    // A single blank is not skipped as an empty line: it makes record 1, whose export shows an
    // empty name.
    QTest::newRow("a blank is a value") << QByteArray("KAG:NAME\n \nВторой\n") << u"1,\r\n2,Второй\r\n"_s;
    // Numbered as the counterparty form numbers them: after the highest number present, also one given
    // earlier in the same file.
    QTest::newRow("numbers given and missing")
        << QByteArray("KAG:ID,KAG:NAME\n5,Пятый\n,Без номера\n2,Второй\n,Ещё без номера\n")
        << u"5,Пятый\r\n6,Без номера\r\n2,Второй\r\n7,Ещё без номера\r\n"_s;
}

void TestCli::importCounterparties()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, exported);
    QTemporaryDir dir;
    const Run r =
        vetcert({u"--data"_s, dir.path(), u"import"_s, u"--file"_s, u"KAGENT"_s, writeFile(dir, u"k.csv"_s, csv)});
    QCOMPARE(r.code, 0);
    const qsizetype records = exported.count(u"\r\n"_s);
    // The count reported on stderr equals the CRLFs in the expected lines, e.g. 3 for the first
    // row.
    QVERIFY2(r.err.contains(u"добавлено записей: %1"_s.arg(records)), qPrintable(r.err));
    QCOMPARE(vetcert({u"--data"_s, dir.path(), u"export"_s, u"--file"_s, u"KAGENT"_s}).out,
             u"KAG:ID,KAG:NAME\r\n"_s + exported);
}

// Four certificates whose recipients differ in case and one with none, exported in the order of
// the key FR3:K4, named here in lower case.
void TestCli::exportInKeyOrder()
{
    QTemporaryDir dir;
    const QByteArray csv = "FR3:NFORM,FR3:S2\n1,бета\n2,\n3,Альфа\n4,АЛЬФА\n";
    QCOMPARE(vetcert({u"--data"_s, dir.path(), u"import"_s, u"--file"_s, u"FORMA3"_s, u"--unlinked"_s,
                      writeFile(dir, u"in.csv"_s, csv)})
                 .code,
             0);
    const Run r = vetcert({u"--data"_s, dir.path(), u"export"_s, u"--file"_s, u"FORMA3"_s, u"--order"_s, u"fr3:k4"_s});
    QCOMPARE(r.code, 0);
    QStringList numbers;
    // mid(1) drops the header; field 1 is the second column, FR3:NFORM, since the export header
    // starts FR3:NLIC,FR3:NFORM.
    for (const QString& line : r.out.split(u"\r\n"_s, Qt::SkipEmptyParts).mid(1))
        numbers << line.section(u',', 1, 1);
    // Both spellings of Альфа in import order, then бета; certificate 2, with an empty recipient,
    // is expected to be absent from this order.
    QCOMPARE(numbers, (QStringList{u"3"_s, u"4"_s, u"1"_s}));
}

// Code 2 is a command line that cannot be parsed or names nothing known; code 1 is a well-formed
// command that fails when run.
void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("unknown command") << QStringList{u"frobnicate"_s} << 2;
    // The CSV is given, but --file, which names the data file to fill, is not.
    QTest::newRow("import without file") << QStringList{u"import"_s, u"x.csv"_s} << 2;
    QTest::newRow("unknown data file") << QStringList{u"export"_s, u"--file"_s, u"NOPE"_s} << 2;
    // FR3 is the prefix of FORMA3's field names, and is not taken in place of the file's name.
    QTest::newRow("prefix is not a file name") << QStringList{u"export"_s, u"--file"_s, u"FR3"_s} << 2;
    // An order names a key or fields: an unknown name is a refused order expression.
    QTest::newRow("unknown key") << QStringList{u"export"_s, u"--file"_s, u"FORMA3"_s, u"--order"_s, u"FR3:K9"_s} << 1;
    QTest::newRow("missing csv") << QStringList{u"import"_s, u"--file"_s, u"KAGENT"_s, u"/nonexistent/x.csv"_s} << 1;
    QTest::newRow("demo without count") << QStringList{u"demo-data"_s} << 2;
    QTest::newRow("demo bad count") << QStringList{u"demo-data"_s, u"--certificates"_s, u"many"_s} << 2;
    QTest::newRow("check extra") << QStringList{u"check"_s, u"now"_s} << 2;
}

// Each case runs on an empty temporary data folder and must write a reason to stderr.
void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QTemporaryDir dir;
    const Run r = vetcert(QStringList{u"--data"_s, dir.path()} + args);
    QCOMPARE(r.code, code);
    QVERIFY(!r.err.isEmpty());
}

// Builds demo data of seed 5 in a and b and compares them, imports a's exports into c, then adds
// 3000 counterparties to a to check their names stay distinct.
void TestCli::demoDataIsDeterministicAndFits()
{
    QTemporaryDir a, b, c;
    for (const QTemporaryDir* d : {&a, &b})
        QCOMPARE(vetcert({u"--data"_s, d->path(), u"demo-data"_s, u"--certificates"_s, u"300"_s, u"--counterparties"_s,
                          u"25"_s, u"--seed"_s, u"5"_s})
                     .code,
                 0);
    // Counterparties first: a certificate imports only when its recipient is one.
    for (const QString& file : {u"KAGENT"_s, u"FORMA3"_s, u"LICENZIY"_s}) {
        const Run ea = vetcert({u"--data"_s, a.path(), u"export"_s, u"--file"_s, file});
        // The same seed and counts give identical exports of each file.
        QCOMPARE(ea.out, vetcert({u"--data"_s, b.path(), u"export"_s, u"--file"_s, file}).out);
        // Every text is within its width: the export imports again without a complaint.
        const Run back = vetcert(
            {u"--data"_s, c.path(), u"import"_s, u"--file"_s, file, writeFile(c, file + u".csv"_s, ea.out.toUtf8())});
        QVERIFY2(back.code == 0, qPrintable(back.err));
    }
    // The first run made exactly the 300 certificates and 25 counterparties asked for.
    QCOMPARE(records(a.path(), u"FORMA3"_s), 300);
    QCOMPARE(records(a.path(), u"KAGENT"_s), 25);
    const Run check = vetcert({u"--data"_s, a.path(), u"check"_s});
    QCOMPARE(check.code, 0);
    // check reads FORMA3.DAT as sound and finds the same 300 records.
    QVERIFY(check.out.contains(u"FORMA3.DAT: исправен, записей: 300"_s));
    // A counterparty's name is its link: no two alike, in a large run nor in a second run of the same seed.
    QCOMPARE(vetcert({u"--data"_s, a.path(), u"demo-data"_s, u"--certificates"_s, u"10"_s, u"--counterparties"_s,
                      u"3000"_s, u"--seed"_s, u"5"_s})
                 .code,
             0);
    QStringList names = vetcert({u"--data"_s, a.path(), u"export"_s, u"--file"_s, u"KAGENT"_s})
                            .out.split(u"\r\n"_s, Qt::SkipEmptyParts)
                            .mid(1);
    // 25 from the first run plus 3000 from the second.
    QCOMPARE(names.size(), 3025);
    QSet<QString> folded;
    for (const QString& line : names)
        folded.insert(line.section(u',', 1).toLower().replace(u'ё', u'е').trimmed());
    // The set is as large as the list, so no two names fold to the same text.
    QCOMPARE(folded.size(), names.size());
}

void TestCli::numbersThatDoNotFitAreRefused()
{
    QTemporaryDir d;
    // The certificate number 999999990 and the counterparty number 999999999 sit just under the
    // nine-digit limit.
    const QString certs = writeFile(d, u"f.csv"_s, "FR3:NFORM,FR3:S2\n999999990,Заря\n");
    const QString parties = writeFile(d, u"k.csv"_s, "KAG:ID,KAG:NAME\n999999999,Заря\n");
    QCOMPARE(vetcert({u"--data"_s, d.path(), u"import"_s, u"--file"_s, u"KAGENT"_s, parties}).code, 0);
    // Imported without --unlinked, and accepted because the counterparty Заря was imported just
    // before.
    QCOMPARE(vetcert({u"--data"_s, d.path(), u"import"_s, u"--file"_s, u"FORMA3"_s, certs}).code, 0);
    // Ten more certificates would reach 10^9: refused whole, nothing added anywhere.
    const Run demo = vetcert({u"--data"_s, d.path(), u"demo-data"_s, u"--certificates"_s, u"10"_s});
    QCOMPARE(demo.code, 1);
    QVERIFY2(demo.err.contains(u"FR3:NFORM"_s), qPrintable(demo.err));
    QCOMPARE(records(d.path(), u"FORMA3"_s), 1);
    QCOMPARE(records(d.path(), u"KAGENT"_s), 1);
    QCOMPARE(records(d.path(), u"LICENZIY"_s), 0);
    // A counterparty without a number after 999999999 has none to get.
    const Run next = vetcert(
        {u"--data"_s, d.path(), u"import"_s, u"--file"_s, u"KAGENT"_s, writeFile(d, u"k2.csv"_s, "KAG:NAME\nНовый\n")});
    // Refused with code 1, and the message names the field that cannot be numbered.
    QCOMPARE(next.code, 1);
    QVERIFY2(next.err.contains(u"KAG:ID"_s), qPrintable(next.err));
    QCOMPARE(vetcert({u"--data"_s, d.path(), u"export"_s, u"--file"_s, u"KAGENT"_s}).out,
             u"KAG:ID,KAG:NAME\r\n999999999,Заря\r\n"_s);
}

void TestCli::hostileInputIsRefusedAndShownSafely()
{
    QTemporaryDir d;
    // Input without a line break: refused after the widest record the file can hold, not at memory's end.
    const Run zero = vetcert({u"--data"_s, d.path(), u"import"_s, u"--file"_s, u"FORMA3"_s, u"/dev/zero"_s});
    QCOMPARE(zero.code, 1);
    QVERIFY2(zero.err.contains(u"строка 1: запись длиннее"_s), qPrintable(zero.err));
    // A header that would set the terminal's title and clear it, and a long value that is not a number.
    const Run header = vetcert({u"--data"_s, d.path(), u"import"_s, u"--file"_s, u"KAGENT"_s,
                                writeFile(d, u"h.csv"_s, "KAG:NAME,\x1b]0;pwned\x07\x1b[2J\n")});
    QCOMPARE(header.code, 1);
    // The message shows the control characters as \x1b and \x07 text and holds no raw escape
    // character.
    QVERIFY2(header.err.contains(u"\\x1b]0;pwned\\x07\\x1b[2J"_s) && !header.err.contains(QChar(0x1b)),
             qPrintable(header.err));
    // Options echoed in a message: each control character shown as \xNN, never sent to the terminal.
    const QString esc = u"\x1b]0;pwned\x07\x1b[2J"_s;
    // The string is echoed five ways: in the data folder's path, as a file name, in a filter with
    // an unclosed quote, as an order, and in a restore source path.
    for (const QStringList& args :
         {QStringList{u"--data"_s, d.path() + esc, u"check"_s}, QStringList{u"export"_s, u"--file"_s, esc},
          QStringList{u"export"_s, u"--file"_s, u"FORMA3"_s, u"--filter"_s, u"FR3:NFORM = '"_s + esc},
          QStringList{u"export"_s, u"--file"_s, u"FORMA3"_s, u"--order"_s, esc},
          QStringList{u"restore"_s, u"--from"_s, d.path() + esc}}) {
        // Only the first case brings its own --data, the path with escapes in it; the others get
        // the valid temporary folder.
        const Run r = vetcert(args.first() == u"--data"_s ? args : QStringList{u"--data"_s, d.path()} + args);
        QVERIFY2(r.code != 0, qPrintable(args.join(u' ')));
        // On failure, escape characters are shown as <ESC>, so the test's own log prints them as
        // text.
        QVERIFY2(!r.err.contains(QChar(0x1b)) && !r.err.contains(QChar(0x07)),
                 qPrintable(QString(r.err).replace(QChar(0x1b), u"<ESC>"_s)));
    }
    // 300 sevens and an x: not a number, and far longer than a message should quote.
    const Run value = vetcert({u"--data"_s, d.path(), u"import"_s, u"--file"_s, u"KAGENT"_s,
                               writeFile(d, u"v.csv"_s, "KAG:ID\n" + QByteArray(300, '7') + "x\n")});
    QCOMPARE(value.code, 1);
    // The value is cut and ended with "…", keeping the whole message under 1000 characters.
    QVERIFY2(value.err.size() < 1000 && value.err.contains(u"…"_s), qPrintable(value.err.left(2000)));
    // After all these refusals KAGENT is still empty.
    QCOMPARE(records(d.path(), u"KAGENT"_s), 0);
}

void TestCli::backupAndRestore()
{
    QTemporaryDir d, to;
    // Settings file named Tesmar.INI inside the data folder and passed with --settings.
    const QString settings = writeFile(d, u"Tesmar.INI"_s, "[Main]\nX=1\n");
    QCOMPARE(vetcert({u"--data"_s, d.path(), u"demo-data"_s, u"--certificates"_s, u"200"_s}).code, 0);
    // The blank's picture and its placement go with the data.
    writeFile(d, u"BLANK1.INI"_s, "Picture=BLANK1.PNG\n");
    writeFile(d, u"BLANK1.PNG"_s, "picture one");
    const Run backup = vetcert({u"--data"_s, d.path(), u"--settings"_s, settings, u"backup"_s, u"--to"_s, to.path()});
    QVERIFY2(backup.code == 0, qPrintable(backup.err));
    // backup prints the folder it made, which must lie inside --to.
    const QString folder = backup.out.trimmed();
    QVERIFY2(folder.startsWith(to.path() + u'/') && QFile::exists(folder + u"/Tesmar.INI"_s), qPrintable(folder));
    QVERIFY2(backup.err.contains(u"FORMA3.DAT: скопирован и проверен, записей: 200"_s), qPrintable(backup.err));
    QVERIFY(QFile::exists(folder + u"/BLANK1.INI"_s) && QFile::exists(folder + u"/BLANK1.PNG"_s));
    // The data files are kept compressed.
    QVERIFY(QFile::exists(folder + u"/FORMA3.DAT.zst"_s) && !QFile::exists(folder + u"/FORMA3.DAT"_s));
    // The compressed copy must be less than a quarter of the data file's size.
    QVERIFY2(QFileInfo(folder + u"/FORMA3.DAT.zst"_s).size() * 4 < QFileInfo(d.filePath(u"FORMA3.DAT"_s)).size(),
             qPrintable(backup.err));

    // Work goes on; then the backup is put back, and what it replaced is kept aside.
    QCOMPARE(vetcert({u"--data"_s, d.path(), u"demo-data"_s, u"--certificates"_s, u"50"_s}).code, 0);
    // Settings, picture and a new picture changed after the backup; the restore must undo each.
    writeFile(d, u"Tesmar.INI"_s, "[Main]\nX=2\n");
    writeFile(d, u"BLANK1.PNG"_s, "picture two");
    writeFile(d, u"BLANK1.JPG"_s, "a newer picture");
    const Run restore = vetcert({u"--data"_s, d.path(), u"--settings"_s, settings, u"restore"_s, u"--from"_s, folder});
    QVERIFY2(restore.code == 0, qPrintable(restore.err));
    // The restore puts back the 200 certificates of the backup, and the settings file holds X=1
    // again.
    QCOMPARE(records(d.path(), u"FORMA3"_s), 200);
    QFile ini(settings);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll(), QByteArray("[Main]\nX=1\n"));
    // Exactly one replaced-* folder keeps what the restore displaced.
    const QStringList kept = QDir(d.path()).entryList({u"replaced-*"_s}, QDir::Dirs);
    QCOMPARE(kept.size(), 1);
    // BLANK1.JPG, made after the backup, is gone from the data folder, and BLANK1.PNG has its
    // backed-up content.
    QCOMPARE(QDir(d.path()).entryList({u"BLANK*"_s}, QDir::Files), (QStringList{u"BLANK1.INI"_s, u"BLANK1.PNG"_s}));
    QFile picture(d.filePath(u"BLANK1.PNG"_s));
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QCOMPARE(picture.readAll(), QByteArray("picture one"));
    QVERIFY(QFile::exists(d.filePath(kept[0] + u"/BLANK1.JPG"_s)));
    // The displaced folder is a data folder in its own right, with 250 certificates: 200 plus 50
    // added.
    QCOMPARE(records(d.filePath(kept[0]), u"FORMA3"_s), 250);

    // A damaged copy is refused and nothing is replaced.
    QFile cut(folder + u"/FORMA3.DAT.zst"_s);
    // Halving the compressed copy breaks it.
    QVERIFY(cut.resize(cut.size() / 2));
    const Run refused = vetcert({u"--data"_s, d.path(), u"restore"_s, u"--from"_s, folder});
    QCOMPARE(refused.code, 1);
    // Still 200 certificates and still one replaced-* folder: the refusal comes before anything is
    // moved.
    QCOMPARE(records(d.path(), u"FORMA3"_s), 200);
    QCOMPARE(QDir(d.path()).entryList({u"replaced-*"_s}, QDir::Dirs).size(), 1);
}

void TestCli::notADataFile()
{
    QTemporaryDir dir;
    // Fills 20000 bytes with (i * 131 + 7) % 256; 131 is odd, so each run of 256 bytes holds every
    // byte value once, and the content is the same every run.
    QByteArray junk(20000, Qt::Uninitialized);
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 131 + 7) % 256);
    writeFile(dir, u"FORMA3.DAT"_s, junk);
    for (const QStringList& args : {QStringList{u"export"_s, u"--file"_s, u"FORMA3"_s}, QStringList{u"check"_s},
                                    QStringList{u"demo-data"_s, u"--certificates"_s, u"5"_s}}) {
        const Run r = vetcert(QStringList{u"--data"_s, dir.path()} + args);
        // Export, check and demo-data all stop with code 1, and each message names forma3 in lower
        // case.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u"forma3"_s), qPrintable(r.err));
    }
    QFile f(dir.filePath(u"FORMA3.DAT"_s));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is unchanged byte for byte, even after demo-data, which would write to it.
    QCOMPARE(f.readAll(), junk);
}

void TestCli::exportToFullDisk()
{
    // Every write to /dev/full fails for lack of space; systems without it skip the test.
    if (!QFile::exists(u"/dev/full"_s))
        QSKIP("no /dev/full here");
    QTemporaryDir dir;
    QCOMPARE(vetcert({u"--data"_s, dir.path(), u"demo-data"_s, u"--certificates"_s, u"50"_s}).code, 0);
    // A QProcess of its own instead of vetcert(), because standard output must go to /dev/full.
    QProcess p;
    p.setStandardOutputFile(u"/dev/full"_s);
    p.start(QStringLiteral(VETCERT_BINARY), {u"--data"_s, dir.path(), u"export"_s, u"--file"_s, u"FORMA3"_s});
    QVERIFY(p.waitForFinished(60000));
    // The export must notice its failed writes and exit with 1, naming the failure on stderr.
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(u"не удалось записать"_s));
}

void TestCli::drawingWithoutFontsIsRefused()
{
    // A system where no font can be found: fontconfig on Linux, the fonts folder on Windows.
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"fonts"_s);
    // An empty fontconfig configuration and an empty fonts folder, given only to runs that should
    // find no fonts.
    const QHash<QString, QString> noFonts{
        {u"FONTCONFIG_FILE"_s, writeFile(dir, u"fonts.conf"_s, "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n")},
        {u"QT_QPA_FONTDIR"_s, dir.filePath(u"fonts"_s)}};
    // Demo data is made with the normal environment.
    QCOMPARE(vetcert({u"--data"_s, dir.path(), u"demo-data"_s, u"--certificates"_s, u"3"_s}).code, 0);
    const QString pdf = dir.filePath(u"out.pdf"_s);
    const QList<QStringList> drawing{
        {u"print-certificate"_s, u"--number"_s, u"1"_s, u"--pdf"_s, pdf},
        {u"print-calibration"_s, u"--pdf"_s, pdf},
        {u"report-period"_s, u"--from"_s, u"01.01.2000"_s, u"--to"_s, u"31.12.2030"_s, u"--pdf"_s, pdf}};
    for (const QStringList& command : drawing) {
        const Run r = vetcert(QStringList{u"--data"_s, dir.path()} + command, noFonts);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u"не найдено ни одного шрифта с русскими буквами"_s), qPrintable(r.err));
        // No PDF is left behind, checked after each command since all three write the same path.
        QVERIFY(!QFile::exists(pdf));
    }
    // What draws nothing goes on, and with fonts the same command draws.
    QCOMPARE(vetcert({u"--data"_s, dir.path(), u"export"_s, u"--file"_s, u"FORMA3"_s}, noFonts).code, 0);
    // With the normal environment the first drawing command writes a non-empty PDF to the same
    // path.
    QCOMPARE(vetcert(QStringList{u"--data"_s, dir.path()} + drawing.front()).code, 0);
    QVERIFY(QFileInfo(pdf).size() > 0);
}

// Runs the slots under a QCoreApplication; no display is needed since the tests only start
// processes.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
