// SPDX-License-Identifier: GPL-3.0-or-later
// Reading CSV in bounded memory, and values from outside shown safely in messages.

#include "cli/csv.h"
#include "data/messagevalue.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;

// Drives csv::Reader over a device with a byte limit and checks messageValue's escaping and
// cutting.
class TestCsv : public QObject
{
    Q_OBJECT

private slots:
    void endlessInputIsRefusedEarly();
    void syntaxErrorsNameTheField_data();
    void syntaxErrorsNameTheField();
    void messageValue_data();
    void messageValue();
};

void TestCsv::endlessInputIsRefusedEarly()
{
    // Zeros without end: no line break ever comes.
    QFile zero(u"/dev/zero"_s);
    // Unbuffered, so zero.pos() counts the bytes the reader requested rather than a read-ahead of
    // QFile's own.
    QVERIFY(zero.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    csv::Reader reader(&zero);
    reader.setMaxRecordBytes(200000);
    QStringList fields;
    QElapsedTimer t;
    t.start();
    QVERIFY(!reader.next(&fields));
    QVERIFY2(reader.error().contains(u"длиннее 200000 байт"_s), qPrintable(reader.error()));
    // The limit must stop reading within 5 s, and the check below keeps the bytes read under 64
    // MiB.
    QVERIFY(t.elapsed() < 5000);
    QVERIFY(fields.isEmpty());
    // Read no further than a buffer past the limit.
    QVERIFY2(zero.pos() < 64 * 1024 * 1024, qPrintable(QString::number(zero.pos())));

    // A record at the limit is taken.
    QByteArray line(99, 'a');
    line += '\n';
    QBuffer buf(&line);
    QVERIFY(buf.open(QIODevice::ReadOnly));
    csv::Reader exact(&buf);
    // 99 'a' plus '\n' is 100 bytes against a limit of 100: the line end counts, and a record
    // exactly at the limit is accepted.
    exact.setMaxRecordBytes(100);
    QVERIFY(exact.next(&fields));
    QCOMPARE(fields, QStringList{QString(99, u'a')});
}

void TestCsv::syntaxErrorsNameTheField_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("error");
    // Fields are counted from 1, and the character after the closing quote is quoted in the
    // message.
    QTest::newRow("after a quote") << QByteArray("a,\"b\"x,c\n") << u"поле 2: после закрывающей кавычки стоит «x»"_s;
    QTest::newRow("Cyrillic after a quote")
        << QByteArray("a,b,\"c\"д\n") << u"поле 3: после закрывающей кавычки стоит «д»"_s;
    // A four-byte UTF-8 character after the quote is shown whole.
    QTest::newRow("emoji after a quote") << QByteArray("\"a\"\xF0\x9F\x98\x80\n")
                                         << u"поле 1: после закрывающей кавычки стоит «😀»"_s;
    // An escape is shown as the text \x1b, and the characters after it are left out.
    QTest::newRow("escape after a quote")
        << QByteArray("\"a\"\x1b[2J\n") << u"поле 1: после закрывающей кавычки стоит «\\x1b»"_s;
    // The message gives the line where the unclosed quote was opened.
    QTest::newRow("unclosed") << QByteArray("a,\"b\nc\n")
                              << u"поле 2: кавычка, открытая в строке 1, не закрыта до конца файла"_s;
}

void TestCsv::syntaxErrorsNameTheField()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, error);
    QBuffer buf(&input);
    QVERIFY(buf.open(QIODevice::ReadOnly));
    csv::Reader reader(&buf);
    QStringList fields;
    QVERIFY(!reader.next(&fields));
    QCOMPARE(reader.error(), error);
}

void TestCsv::messageValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << u"ООО «Заря»"_s << u"ООО «Заря»"_s;
    QTest::newRow("terminal title and clear") << u"\x1b]0;x\x07\x1b[2J"_s << u"\\x1b]0;x\\x07\\x1b[2J"_s;
    QTest::newRow("NUL inside") << QStringView(u"a\0b", 3).toString() << u"a\\x00b"_s;
    QTest::newRow("line breaks") << u"a\r\nb\t"_s << u"a\\r\\nb\\t"_s;
    QTest::newRow("C1 control") << u"a\u009bb"_s << u"a\\x9bb"_s;
    // 100000 characters are cut to the first 40 and an ellipsis.
    QTest::newRow("long") << QString(100000, u'я') << QString(40, u'я') + u'…';
    // The emoji takes two UTF-16 units but counts as one character: 39 a's and one emoji make 40,
    // and the cut never splits one.
    QTest::newRow("emoji kept whole at the cut") << QString(39, u'a') + u"😀😀"_s << QString(39, u'a') + u"😀…"_s;
}

void TestCsv::messageValue()
{
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QCOMPARE(vetcert::messageValue(value), shown);
}

QTEST_GUILESS_MAIN(TestCsv)
#include "tst_csv.moc"
