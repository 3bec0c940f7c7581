// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/clock.h"
#include "core/cp1251.h"
#include "core/date.h"
#include "core/decimal.h"
#include "core/fixedtext.h"
#include "core/formats.h"

#include <QDate>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace vetcert;

// Unit checks of the core value types: day-number dates with their text form and range limits,
// fixed-width decimals that keep only their low-order digits, and the CP1251 code page with its
// case folding. They also cover blank-padded fixed-width text fields, Russian month names with the
// formatting helpers, and a process-wide clock that can be pinned to one day. Most tests call
// these types directly. codePageMatchesIconv pipes bytes through the system iconv as an outside
// reference, and shortDateWhateverTheDesktop depends on the locale the process runs under.
// clockFixedForEveryThread pins the day and must unpin it at its end, since every thread sees the
// pinned day.
class TestCore : public QObject
{
    Q_OBJECT

private slots:
    void dateKnownDays_data();
    void dateKnownDays();
    void dateRoundTripsEveryDay();
    void dateNullHasNoParts();
    void dateRejects_data();
    void dateRejects();

    void decimalKeepsLowOrderDigits_data();
    void decimalKeepsLowOrderDigits();
    void decimalParse_data();
    void decimalParse();

    void codePageMatchesIconv();
    void codePageRefusesWhatItCannotHold();
    void foldIgnoresCaseAndYo();

    void fixedTextPadsCutsAndRefuses();
    void monthsAndFormats();
    void shortDateWhateverTheDesktop();
    void clockFixedForEveryThread();
};

void TestCore::dateKnownDays_data()
{
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("text");
    // Day 4 is the first valid day and 2994626 the last, so these rows pin both ends of the range.
    QTest::newRow("first valid") << 4 << u"01.01.1801"_s;
    QTest::newRow("2013") << 77436 << u"01.01.2013"_s;
    QTest::newRow("last valid") << 2994626 << u"31.12.9999"_s;
    // From 29.02.2000 to 01.01.2013 is 307 days to the end of 2000 plus 4383 for 2001..2012 (three
    // leap years), and 72746 + 4690 = 77436.
    QTest::newRow("leap day 2000") << 72746 << u"29.02.2000"_s;
}

void TestCore::dateKnownDays()
{
    QFETCH(int, day);
    QFETCH(QString, text);
    // This checks both directions: the day number prints as dd.mm.yyyy, and that text parses back
    // to the same number.
    QCOMPARE(Date(day).toString(), text);
    const auto parsed = Date::parse(text);
    QVERIFY(parsed);
    QCOMPARE(parsed->dayNumber(), day);
}

void TestCore::dateRoundTripsEveryDay()
{
    // Every day from 1801 to 2101, and around the end of the range, converts to its parts and back.
    auto check = [](qint32 n, int* prevDay) {
        const Date d(n);
        // fromDmy returns an optional; an empty result or a different day number fails with n in
        // the message.
        const auto back = Date::fromDmy(d.day(), d.month(), d.year());
        QVERIFY2(back && back->dayNumber() == n, qPrintable(QString::number(n)));
        *prevDay = d.day();
    };
    int prev = 0;
    // 110000 days from the first valid day cover a little over 300 years (110000 / 365.2425 ≈
    // 301.2).
    for (qint32 n = Date::kFirst; n < Date::kFirst + 110000; ++n)
        check(n, &prev);
    // These are the last 801 days, up to and including kLast.
    for (qint32 n = Date::kLast - 800; n <= Date::kLast; ++n)
        check(n, &prev);
    QCOMPARE(Date::fromDmy(29, 2, 2000)->toString(), u"29.02.2000"_s);
    // 1900 is divisible by 100 but not by 400, so it has no 29 February, while 2000 does.
    QVERIFY(!Date::fromDmy(29, 2, 1900));
    // Subtracting two dates gives the difference of their day numbers.
    QCOMPARE(Date(77436) - Date(77436 - 365), 365);
}

void TestCore::dateNullHasNoParts()
{
    const Date d;
    QCOMPARE(d.day(), 0);
    QCOMPARE(d.month(), 0);
    QCOMPARE(d.year(), 0);
    QVERIFY(d.toString().isEmpty());
    // Blank text parses to the null date, day number 0, rather than failing.
    QCOMPARE(Date::parse(u"  "_s)->dayNumber(), 0);
}

void TestCore::dateRejects_data()
{
    QTest::addColumn<QString>("text");
    // These are out-of-range years at both ends, impossible days and months, a non-leap 29
    // February, short fields, other separators, trailing text and a sign.
    for (const char16_t* t : {u"31.12.1800", u"01.01.10000", u"32.01.2020", u"29.02.2019", u"00.01.2020", u"01.13.2020",
                              u"1.1.20", u"aa.bb.cccc", u"01-01-2020", u"01.01.2020.", u"+1.01.2020"})
        QTest::newRow(QString::fromUtf16(t).toUtf8().constData()) << QString::fromUtf16(t);
}

void TestCore::dateRejects()
{
    QFETCH(QString, text);
    QVERIFY(!Date::parse(text));
}

void TestCore::decimalKeepsLowOrderDigits_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("places");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("stored");
    // Only the low-order digits that fit are kept: 2013 in 3 digits keeps 013, printed as 13, and
    // a sign survives the cut.
    QTest::newRow("year into 3 digits") << 3 << 0 << qint64(2013) << u"13"_s;
    QTest::newRow("fits") << 9 << 0 << qint64(123456789) << u"123456789"_s;
    QTest::newRow("ten digits into 9") << 9 << 0 << qint64(1234567890) << u"234567890"_s;
    QTest::newRow("negative") << 3 << 0 << qint64(-2013) << u"-13"_s;
    // 7 digits with 1 place leave 6 for the integer part, so 1234567 keeps 234567.
    QTest::newRow("places") << 7 << 1 << qint64(1234567) << u"234567.0"_s;
}

void TestCore::decimalKeepsLowOrderDigits()
{
    QFETCH(int, digits);
    QFETCH(int, places);
    QFETCH(qint64, value);
    QFETCH(QString, stored);
    Decimal d(digits, places);
    d.setInteger(value);
    QCOMPARE(d.toString(), stored);
}

void TestCore::decimalParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("places");
    QTest::addColumn<int>("error");
    QTest::addColumn<qint64>("scaled");
    QTest::newRow("integer") << u"42"_s << 0 << int(Decimal::ParseError::None) << qint64(42);
    QTest::newRow("one place") << u"-12.5"_s << 1 << int(Decimal::ParseError::None) << qint64(-125);
    // A trailing zero beyond the allowed places is accepted: 3.50 with one place is 35 scaled.
    QTest::newRow("trailing zero places") << u"3.50"_s << 1 << int(Decimal::ParseError::None) << qint64(35);
    QTest::newRow("leading zeros") << u"0000012"_s << 0 << int(Decimal::ParseError::None) << qint64(12);
    // Eight digits exceed the 7 the decimal below holds.
    QTest::newRow("too many digits") << u"12345678"_s << 1 << int(Decimal::ParseError::TooManyDigits) << qint64(0);
    // 1.25 needs two places where only one is allowed, and this is refused rather than rounded.
    QTest::newRow("too many places") << u"1.25"_s << 1 << int(Decimal::ParseError::TooManyPlaces) << qint64(0);
    QTest::newRow("comma") << u"1,5"_s << 1 << int(Decimal::ParseError::NotANumber) << qint64(0);
    QTest::newRow("letters") << u"12a"_s << 0 << int(Decimal::ParseError::NotANumber) << qint64(0);
    QTest::newRow("lone dot") << u"."_s << 0 << int(Decimal::ParseError::NotANumber) << qint64(0);
}

void TestCore::decimalParse()
{
    QFETCH(QString, text);
    QFETCH(int, places);
    QFETCH(int, error);
    QFETCH(qint64, scaled);
    // Every row parses into a 7-digit decimal with the row's places; scaled is the value times
    // 10^places, so -12.5 gives -125.
    Decimal d(7, places);
    QCOMPARE(int(d.parse(text)), error);
    // After a failed parse the scaled value is not compared.
    if (error == int(Decimal::ParseError::None))
        QCOMPARE(d.scaled(), scaled);
}

void TestCore::codePageMatchesIconv()
{
    // The system's iconv is an independent table: every byte but the unassigned 0x98 must agree with ours.
    const QString iconv = QStandardPaths::findExecutable(u"iconv"_s);
    if (iconv.isEmpty())
        QSKIP("iconv is not installed");
    QByteArray bytes;
    // Only 0x20..0xFF is sent, so control bytes are not compared.
    for (int b = 0x20; b < 0x100; ++b)
        if (b != 0x98)
            bytes.append(static_cast<char>(b));
    QProcess p;
    p.start(iconv, {u"-f"_s, u"CP1251"_s, u"-t"_s, u"UTF-8"_s});
    p.write(bytes);
    // Closing the write channel gives iconv end of input, so it can finish.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished());
    const QString expected = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(cp1251::decode(bytes), expected);
    QByteArray back;
    // -1 means every character was held; an index is returned otherwise, as the next test shows.
    QCOMPARE(cp1251::encode(expected, &back), qsizetype(-1));
    QCOMPARE(back, bytes);
    QCOMPARE(QString::fromUtf8(cp1251::toUtf8(bytes.constData(), bytes.size())), expected);
    const QByteArray utf8 = expected.toUtf8();
    // The buffer is exactly the input's size, one code-page byte per character.
    QByteArray out(bytes.size(), Qt::Uninitialized);
    QCOMPARE(cp1251::fromUtf8(utf8.constData(), utf8.size(), out.data(), out.size()), bytes.size());
    QCOMPARE(out, bytes);
}

void TestCore::codePageRefusesWhatItCannotHold()
{
    QByteArray out;
    // € and the long dash both have bytes in the code page, so the whole text encodes (-1).
    QCOMPARE(cp1251::encode(u"Цена €5 — ок"_s, &out), qsizetype(-1));
    // Otherwise encode returns the index of the first character it cannot hold: 0 for '日', and 3
    // for the Ω after 'abc'.
    QCOMPARE(cp1251::encode(u"日本"_s, &out), qsizetype(0));
    QCOMPARE(cp1251::encode(u"abcΩ"_s, &out), qsizetype(3));
    // encodeLossy puts '?' in place of each character it cannot hold.
    QCOMPARE(cp1251::encodeLossy(u"aΩb"_s), QByteArray("a?b"));
}

void TestCore::foldIgnoresCaseAndYo()
{
    // This folds byte by byte through the code page, so characters outside it become '?' first.
    auto fold = [](const QString& s) {
        QByteArray b = cp1251::encodeLossy(s);
        for (char& c : b)
            c = static_cast<char>(cp1251::fold(static_cast<unsigned char>(c)));
        return cp1251::decode(b);
    };
    // Folding maps ё and Ё to Е besides upper-casing, unlike upper() below.
    QCOMPARE(fold(u"Ёлка ёжик ЕЛЬ"_s), u"ЕЛКА ЕЖИК ЕЛЬ"_s);
    QCOMPARE(fold(u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя"_s), u"АБВГДЕЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"_s);
    // і and ї are upper-cased too, and № is left as it is.
    QCOMPARE(fold(u"Farm №5 і ї"_s), u"FARM №5 І Ї"_s);
    QCOMPARE(cp1251::upper(0xB8), static_cast<unsigned char>(0xA8)); // ё → Ё in plain upper case
}

void TestCore::fixedTextPadsCutsAndRefuses()
{
    Text<5> t;
    QVERIFY(t.isBlank());
    QCOMPARE(t.set(u"Ёж"_s), TextError::None);
    // The field is padded with spaces to its width of 5 bytes.
    QCOMPARE(QByteArray(t.bytes.data(), 5), QByteArray("\xA8\xE6   "));
    QCOMPARE(t.toString(), u"Ёж"_s);
    // Six characters do not fit in five: the text is refused and the old text kept.
    QCOMPARE(t.set(u"шесть!"_s), TextError::TooWide);
    QCOMPARE(t.toString(), u"Ёж"_s);                        // unchanged
    // "abc" plus 4 blanks is 7 characters, but only the 3 before the trailing blanks count, so it
    // fits.
    QCOMPARE(t.set(u"abc  "_s + u"  "_s), TextError::None); // trailing blanks beyond the width are not text
    QCOMPARE(t.set(u"a€b"_s), TextError::None);
    // Each refusal leaves the last accepted text, so toString still gives 'a€b'.
    QCOMPARE(t.set(u"a日b"_s), TextError::NotInCodePage);
    QCOMPARE(t.set(u"a\tb"_s), TextError::ControlCharacter);
    QCOMPARE(t.toString(), u"a€b"_s);

    Text<3> shorter;
    // Assigning from a wider field cuts to the narrower width: 'Вологда' keeps its first 3
    // letters.
    shorter.assign(Text<8>(u"Вологда"_s));
    QCOMPARE(shorter.toString(), u"Вол"_s);
    Text<8> longer;
    // Assigning from a narrower field pads with blanks to all 8 bytes.
    longer.assign(shorter);
    QCOMPARE(QByteArray(longer.bytes.data(), 8), cp1251::encodeLossy(u"Вол     "_s));
}

void TestCore::monthsAndFormats()
{
    QCOMPARE(genitiveMonth(1), u"января"_s);
    QCOMPARE(genitiveMonth(9), u"сентября"_s);
    QCOMPARE(genitiveMonth(12), u"декабря"_s);
    QVERIFY(genitiveMonth(0).isEmpty());
    // Zero prints as blanks rather than '0', filling the width.
    QCOMPARE(format::integer(0, 9), QString(9, u' '));
    QCOMPARE(format::integer(1234567, 9), u"  1234567"_s);
    QCOMPARE(format::date(Date(77436)), u"01.01.2013"_s);
    QVERIFY(format::date(Date()).isEmpty());
    QCOMPARE(format::twoDigits(5), u"05"_s);
    // Text is left-aligned and padded with blanks, while integers are right-aligned.
    QCOMPARE(format::text(u"абв"_s, 5), u"абв  "_s);
    Decimal d(7, 1);
    // Scaled -125 with one place is -12.5, right-aligned in 7 columns.
    d.setScaled(-125);
    QCOMPARE(format::oneDecimal(d, 7), u"  -12.5"_s);
}

// Run under LC_ALL=C and ru_RU.UTF-8 (tst_core_date_c, tst_core_date_ru): a desktop without a locale of its
// own gets dd.mm.yyyy instead of "5 Mar 2013", a Russian one its own short date, which reads the same.
void TestCore::shortDateWhateverTheDesktop()
{
    const QLocale::Language language = QLocale::system().language();
    if (language != QLocale::C && language != QLocale::Russian)
        QSKIP("the desktop's own short date: neither C nor Russian here");
#ifdef Q_OS_WIN
    // Windows keeps the user's own short date format whatever the language: only one left at Russia's is held
    // to it.
    if (language == QLocale::Russian && QLocale::system().dateFormat(QLocale::ShortFormat) != u"dd.MM.yyyy"_s)
        QSKIP("the user's own short date format, not Russia's");
#endif
    // Both locales must give the same dd.mm.yyyy text.
    QCOMPARE(format::shortDate(*Date::parse(u"05.03.2013"_s)), u"05.03.2013"_s);
    QVERIFY(format::shortDate(Date()).isEmpty());
}

void TestCore::clockFixedForEveryThread()
{
    const QDate system = QDate::currentDate();
    // Before pinning, today() follows the system date.
    QCOMPARE(clock::today(), *Date::fromDmy(system.day(), system.month(), system.year()));
    clock::setToday(Date(77436));
    Date seen;
    // Read on another thread: the pinned day is seen there too, not only on the thread that set
    // it.
    QThread* worker = QThread::create([&seen] { seen = clock::today(); });
    worker->start();
    worker->wait();
    delete worker;
    QCOMPARE(seen, Date(77436));
    // Unpins the day, so later code gets the system date again.
    clock::useSystemDate();
    QCOMPARE(clock::today().year(), QDate::currentDate().year());
}

QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
