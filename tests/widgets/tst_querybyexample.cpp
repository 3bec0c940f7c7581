// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settingsfile.h"
#include "data/storecheck.h"
#include "query/expression.h"
#include "query/recordquery.h"
#include "support/certificatestore.h"
#include "widgets/globals.h"
#include "widgets/querydialog.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

// The items the register's certificate list offers, in its order.
std::vector<QbeItem> registerItems()
{
    // Tests pick items by index into this list: 0 is the number, 1 to 3 are the three issue-date
    // items (they share one field and differ only by title), 4 is the text and 5 is the other
    // date. The last value is the item's length limit, as the refusals show: 9 digits for the
    // number and 91 characters for the text.
    return {{u"UPPER(FR3:Nform)"_s, u"№удостоверения"_s, QbeKind::Integer, 9},
            {u"UPPER(FR3:datav)"_s, u"Дата выдачи"_s, QbeKind::Date, 0},
            {u"UPPER(FR3:datav)"_s, u"Дата выдачи с"_s, QbeKind::Date, 0},
            {u"UPPER(FR3:datav)"_s, u"Дата выдачи по"_s, QbeKind::Date, 0},
            {u"UPPER(FR3:s2)"_s, u"Кому"_s, QbeKind::Text, 91},
            {u"UPPER(FR3:datadst)"_s, u"Действительно до"_s, QbeKind::Date, 0}};
}

// The settings section where the dialog keeps its saved queries; namedQueries finds it as
// "[Browselicenziy]" in the written file.
const QString kSection = u"Browselicenziy"_s;

// Drops trailing spaces only, so the hand-made expectation treats them as insignificant: "AB  "
// and "AB" compare equal, while leading spaces still count.
QStringView rtrimmed(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    // The view points into s, so callers must keep the string alive while they use it; here s2 and
    // v outlive every use.
    return QStringView(s).left(n);
}

} // namespace

class TestQueryByExample : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives an item index into registerItems(), a comparison as its enum value, the typed
    // value and the exact filter text the query should produce.
    void conditionPerKind_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("comparison");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        using C = QbeComparison;
        // The blanks around the number are trimmed, and the integer is written into the filter
        // bare.
        QTest::newRow("number") << 0 << int(C::Equal) << u" 123 "_s << u"UPPER(FR3:Nform) = 123"_s;
        // A blank number is read as 0 instead of being refused.
        QTest::newRow("number blank is zero") << 0 << int(C::NotEqual) << u""_s << u"UPPER(FR3:Nform) <> 0"_s;
        // A negative value is put in parentheses before it is written into the filter.
        QTest::newRow("negative number") << 0 << int(C::Greater) << u"-5"_s << u"UPPER(FR3:Nform) > (-5)"_s;
        // Dates become a day count. 15.03.2013 gives 77509, which is 14 more than the 77495 that
        // 01.03.2013 gives below; 31.03.2013 gives 30 more, 77525.
        QTest::newRow("date") << 1 << int(C::Equal) << u"15.03.2013"_s << u"UPPER(FR3:datav) = 77509"_s;
        QTest::newRow("date from") << 2 << int(C::NotLess) << u"01.03.2013"_s << u"UPPER(FR3:datav) >= 77495"_s;
        QTest::newRow("date to") << 3 << int(C::NotGreater) << u"31.03.2013"_s << u"UPPER(FR3:datav) <= 77525"_s;
        // A blank date is read as day 0, as a blank number is read as 0.
        QTest::newRow("date blank is zero") << 5 << int(C::Less) << u""_s << u"UPPER(FR3:datadst) < 0"_s;
        // Text on both sides goes through UPPER, so the match ignores case, and the typed text
        // becomes a quoted literal.
        QTest::newRow("text contains") << 4 << int(C::Contains) << u"Рассвет"_s
                                       << u"CONTAINS(UPPER(FR3:s2), UPPER('Рассвет'))"_s;
        // A single quote inside the value is doubled in the literal, so it cannot end the string
        // early.
        QTest::newRow("text begins with a quote")
            << 4 << int(C::BeginsWith) << u"O'Brien"_s << u"BEGINSWITH(UPPER(FR3:s2), UPPER('O''Brien'))"_s;
        QTest::newRow("text blank") << 4 << int(C::NotEqual) << u""_s << u"UPPER(FR3:s2) <> UPPER('')"_s;
        // On a number item Contains keeps the value unquoted, as a number.
        QTest::newRow("number contains") << 0 << int(C::Contains) << u"12"_s << u"CONTAINS(UPPER(FR3:Nform), 12)"_s;
    }

    void conditionPerKind()
    {
        QFETCH(int, item);
        QFETCH(int, comparison);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QueryByExample q(Forma3::def(), registerItems());
        q.conditions() = {{item, QbeComparison(comparison), value}};
        QString error;
        // value_or(error) lets one comparison cover both outcomes: if the condition is refused,
        // the error text is what gets compared, so a failing row shows the reason.
        QCOMPARE(q.filter(&error).value_or(error), expected);
    }

    void refused_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        // Each row gives the item, the typed value and a phrase that the error must contain; every
        // row uses Equal.
        QTest::newRow("letters in a number") << 0 << u"12a"_s << u"не целое число"_s;
        // Integer parsing turns away anything beyond an optional sign and digits, so these
        // fragments never reach the filter text.
        QTest::newRow("injection in a number") << 0 << u"1 OR 1=1"_s << u"не целое число"_s;
        QTest::newRow("quote in a number") << 0 << u"' OR 1=1 --"_s << u"не целое число"_s;
        // Ten digits are one more than the 9 that item 0 allows.
        QTest::newRow("number too long") << 0 << u"1234567890"_s << u"до 9 цифр"_s;
        // The date is checked against the calendar, not only its shape: February has no 31st.
        QTest::newRow("no such date") << 1 << u"31.02.2013"_s << u"не дата"_s;
        QTest::newRow("injection in a date") << 2 << u"01.01.2013' OR '1'='1"_s << u"не дата"_s;
        // Only dd.mm.yyyy is read as a date; ISO order is refused.
        QTest::newRow("other date format") << 3 << u"2013-03-01"_s << u"не дата"_s;
        QTest::newRow("line feed") << 4 << u"a\nb"_s << u"управляющий символ"_s;
        QTest::newRow("tab") << 4 << u"\t"_s << u"управляющий символ"_s;
        QTest::newRow("nul") << 4 << QString(QChar(u'\0')) << u"управляющий символ"_s;
        // 5000 characters are far past the text item's limit of 91.
        QTest::newRow("too long") << 4 << QString(5000, u'a') << u"длиннее 91"_s;
        // A character that the stored data cannot hold is refused instead of being turned into a
        // value that matches nothing.
        QTest::newRow("not in the code page") << 4 << u"✓"_s << u"не может быть в данных"_s;
    }

    void refused()
    {
        QFETCH(int, item);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        QueryByExample q(Forma3::def(), registerItems());
        q.conditions() = {{item, QbeComparison::Equal, value}};
        QString error;
        QVERIFY(!q.filter(&error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        // The message also names the item's title, so the operator can tell which condition is at
        // fault.
        QVERIFY(error.contains(registerItems()[size_t(item)].title));
    }

    // Whatever is typed either matches literally or is refused, and the data files stay as they were.
    void hostileValues()
    {
        // A store filled with the test certificates, so every filter below runs against real
        // records.
        test::CertificateStore store;
        store.addAll();
        // Lists every schema object by type and name; comparing it before and after the queries
        // catches any table or index that was created, dropped or renamed.
        auto schemaText = [&store] {
            QStringList out;
            sql::Statement s(store.db(), u"SELECT type || ' ' || name FROM sqlite_master ORDER BY name"_s);
            while (s.step() == SQLITE_ROW) {
                int n = 0;
                const char* t = s.rawText(0, &n);
                out << QString::fromUtf8(t, n);
            }
            return out;
        };
        const QStringList schemaBefore = schemaText();
        // The values carry quotes, statement terminators, a NUL, an escape sequence, the LIKE
        // wildcards % and _, a backslash and mixed-case Cyrillic. Each must either be refused or
        // match only by its literal text.
        const QStringList values = {u"' OR 1=1 --"_s,
                                    u"'); DROP TABLE x; --"_s,
                                    u"'"_s,
                                    u"''"_s,
                                    QString(5000, u'a'),
                                    u"a\u0000b"_s,
                                    u"\u001b[2J"_s,
                                    u"O'Brien & Co"_s,
                                    u"зАо «Ё"_s,
                                    u"%"_s,
                                    u"_"_s,
                                    u"\\'"_s};
        int taken = 0;
        for (const QString& value : values) {
            // All three text comparisons go through the same quoting, so each value is tried with
            // each of them.
            for (QbeComparison cmp : {QbeComparison::Equal, QbeComparison::Contains, QbeComparison::BeginsWith}) {
                QueryByExample qbe(Forma3::def(), registerItems());
                qbe.conditions() = {{4, cmp, value}};
                QString error;
                const std::optional<QString> filter = qbe.filter(&error);
                // A refused value must come with a reason; it is not run.
                if (!filter) {
                    QVERIFY(!error.isEmpty());
                    continue;
                }
                // Counts the accepted filters; checked after the loop.
                ++taken;
                RecordQuery q(*store.ctx, FileId::Forma3);
                expr::ParseError pe;
                // The filter text is parsed by the program's own expression parser, the same path
                // a report query takes.
                QVERIFY2(q.setFilter(*filter, &pe), qPrintable(pe.toString()));
                QVERIFY(q.open() == Status::Ok);
                QSet<qint64> got;
                while (q.next() == Status::Ok)
                    got << q.position();
                // The literal meaning, worked out here with plain string operations.
                const QString v = expr::upperText(value);
                QSet<qint64> expected;
                for (auto& [pos, rec] : store.all()) {
                    const QString s2 = expr::upperText(rec.as<Forma3>().S2.toString());
                    // Equal ignores trailing spaces on both sides, while Contains and BeginsWith
                    // drop only those the operator typed.
                    const bool match = cmp == QbeComparison::Equal      ? rtrimmed(s2) == rtrimmed(v)
                                       : cmp == QbeComparison::Contains ? s2.contains(rtrimmed(v))
                                                                        : s2.startsWith(rtrimmed(v));
                    if (match)
                        expected << pos;
                }
                // On a mismatch the failure message shows the filter that was run.
                QVERIFY2(got == expected, qPrintable(*filter));
                // The test certificates hold exactly one record with this text, so a filter that
                // selected every record would fail here.
                if (value == u"' OR 1=1 --"_s && cmp == QbeComparison::Equal)
                    QCOMPARE(got.size(), 1);
            }
        }
        // 12 values times 3 comparisons make 36 tries; requiring at least 20 accepted keeps the
        // test from passing only because everything was refused.
        QVERIFY(taken >= 20);
        // No query reported a problem through the store's reporter.
        QVERIFY(store.reporter.messages().empty());

        // Every data file is intact: same records, sound structure, no table made.
        sqlite3* db = store.db();
        // The record count still equals the number of test certificates, so nothing was deleted or
        // added.
        QCOMPARE(sql::queryInt(db, u"SELECT count(*) FROM forma3"_s), qint64(std::size(test::kCertificates)));
        // The "DROP TABLE x" value must not have left any object called x.
        QCOMPARE(sql::queryInt(db, u"SELECT count(*) FROM sqlite_master WHERE name = 'x'"_s), 0);
        // Same schema objects as before the queries.
        QCOMPARE(schemaText(), schemaBefore);
        {
            // SQLite's integrity_check answers with a single row reading "ok" when the database
            // file is sound.
            sql::Statement check(db, u"PRAGMA integrity_check"_s);
            QCOMPARE(check.step(), SQLITE_ROW);
            int n = 0;
            const char* verdict = check.rawText(0, &n);
            QCOMPARE(QByteArray(verdict, n), QByteArray("ok"));
        }
        // The query context is released before the store itself is checked and repaired; any log
        // lines are shown if that check fails.
        store.ctx.reset();
        QStringList log;
        QVERIFY2(checkAndRepair(*store.store, &log), qPrintable(log.join(u'\n')));
    }

    void dialogBuildsFilter()
    {
        QTemporaryDir dir;
        SettingsFile settings(dir.filePath(u"Tesmar.INI"_s));
        QueryDialog d(Forma3::def(), registerItems(), settings, kSection);
        // Counts filterChosen emissions; the signal's first argument is the filter text.
        QSignalSpy chosen(&d, &QueryDialog::filterChosen);
        d.open();
        // Each click adds a condition row whose widgets are named item, comparison and value
        // followed by the row's index.
        auto* add = d.findChild<QPushButton*>(u"addCondition"_s);
        QVERIFY(add);
        // One condition per kind of item: number, date, text.
        const struct
        {
            int item;
            QbeComparison cmp;
            QString value;
        } rows[] = {{0, QbeComparison::Equal, u"123"_s},
                    {2, QbeComparison::NotLess, u"01.03.2013"_s},
                    {4, QbeComparison::Contains, u"Рассвет"_s}};
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(add, Qt::LeftButton);
            d.findChild<QComboBox*>(u"item%1"_s.arg(i))->setCurrentIndex(rows[i].item);
            // The comparison box lists the comparisons in enum order, so the enum value works as
            // the index.
            d.findChild<QComboBox*>(u"comparison%1"_s.arg(i))->setCurrentIndex(int(rows[i].cmp));
            d.findChild<QLineEdit*>(u"value%1"_s.arg(i))->setText(rows[i].value);
        }
        // A date row hints at its format.
        QCOMPARE(d.findChild<QLineEdit*>(u"value1"_s)->placeholderText(), u"дд.мм.гггг"_s);
        // A text row caps its input at the item's limit of 91.
        QCOMPARE(d.findChild<QLineEdit*>(u"value2"_s)->maxLength(), 91);
        QTest::mouseClick(d.findChild<QPushButton*>(u"ok"_s), Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        // Conditions are joined with AND in row order, each one in parentheses.
        const QString expected = u"(UPPER(FR3:Nform) = 123) AND (UPPER(FR3:datav) >= 77495) AND "
                                 u"(CONTAINS(UPPER(FR3:s2), UPPER('Рассвет')))"_s;
        QCOMPARE(chosen.at(0).at(0).toString(), expected);
        QCOMPARE(d.filterText(), expected);
        // Accepting a valid query closes the dialog.
        QVERIFY(!d.isVisible());
    }

    // A query of many conditions goes from the dialog through REPORTQUERYRESULT to the filtered report whole.
    void longFilterReachesReport()
    {
        test::CertificateStore store;
        store.addAll();
        QTemporaryDir dir;
        SettingsFile settings(dir.filePath(u"Tesmar.INI"_s));
        QueryDialog d(Forma3::def(), registerItems(), settings, kSection);
        QSignalSpy chosen(&d, &QueryDialog::filterChosen);
        d.open();
        std::vector<QbeCondition> conditions;
        // Each value is about 84 characters, and with UPPER, quoting, parentheses and " AND " each
        // condition comes to about 117, so the thirty add up to about 3,500.
        for (int i = 0; i < 30; ++i)
            conditions.push_back({4, QbeComparison::NotEqual, u"Контрагент %1 "_s.arg(i) + QString(70, u'ж')});
        // If the text were cut anywhere on its way to the report, this last condition would be
        // lost and more than record 112 would be selected.
        conditions.push_back({0, QbeComparison::Equal, u"112"_s}); // the last condition, far past 1,024 characters
        d.setConditions(conditions);
        QTest::mouseClick(d.findChild<QPushButton*>(u"ok"_s), Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        const QString filter = d.filterText();
        QVERIFY2(filter.size() > 3000, qPrintable(QString::number(filter.size())));

        Globals globals;
        // Globals carries the filter from the dialog to the report, which takes it once.
        globals.setReportQueryResult(filter);
        const QString taken = globals.takeReportQueryResult();
        QCOMPARE(taken, filter);
        // Taking the value clears it, so a second take finds nothing.
        QVERIFY(globals.takeReportQueryResult().isEmpty());
        RecordQuery q(*store.ctx, FileId::Forma3);
        expr::ParseError pe;
        QVERIFY2(q.setFilter(taken, &pe), qPrintable(pe.toString()));
        QCOMPARE(q.open(), Status::Ok);
        // Exactly one record passes: the one numbered 112, whose text differs from all thirty
        // excluded values.
        QCOMPARE(q.next(), Status::Ok);
        QCOMPARE(q.record().displayText(Forma3::def().fieldIndex(u"FR3:NFORM")), u"112"_s);
        QCOMPARE(q.next(), Status::End);
    }

    void dialogRefusesBadValue()
    {
        QTemporaryDir dir;
        SettingsFile settings(dir.filePath(u"Tesmar.INI"_s));
        QueryDialog d(Forma3::def(), registerItems(), settings, kSection);
        QSignalSpy chosen(&d, &QueryDialog::filterChosen);
        d.open();
        // There is no 32nd day, so the date is refused.
        d.setConditions({{1, QbeComparison::Equal, u"32.01.2013"_s}});
        QTest::mouseClick(d.findChild<QPushButton*>(u"ok"_s), Qt::LeftButton);
        // A refused query emits nothing and leaves the dialog open, with an error that names the
        // item's title.
        QCOMPARE(chosen.count(), 0);
        QVERIFY(d.isVisible());
        QVERIFY(d.findChild<QLabel*>(u"error"_s)->text().contains(u"Дата выдачи"_s));
    }

    // Every entry of the field and comparison columns shows whole in its drop-down.
    void dialogColumnsHoldTheLongestEntry()
    {
        QTemporaryDir dir;
        SettingsFile settings(dir.filePath(u"Tesmar.INI"_s));
        QueryDialog d(Forma3::def(), registerItems(), settings, kSection);
        d.setConditions({{0, QbeComparison::Equal, u"12"_s}});
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Both drop-downs of the first row are checked, each entry in turn made current and
        // measured.
        for (const QString& name : {u"item0"_s, u"comparison0"_s}) {
            auto* combo = d.findChild<QComboBox*>(name);
            QVERIFY(combo);
            for (int i = 0; i < combo->count(); ++i) {
                combo->setCurrentIndex(i);
                QStyleOptionComboBox opt;
                opt.initFrom(combo);
                opt.editable = combo->isEditable();
                opt.frame = combo->hasFrame();
                opt.currentText = combo->currentText();
                // The style's own edit-field rectangle, worked out from an option filled in as the
                // combo box itself would fill it.
                const QRect field =
                    combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
                // The label is drawn one pixel in from each side of the field.
                const int room = field.width() - 2;
                // On failure the message shows the entry and the room it had.
                QVERIFY2(combo->fontMetrics().horizontalAdvance(combo->currentText()) <= room,
                         qPrintable(u"«%1» в %2 точек"_s.arg(combo->currentText()).arg(room)));
            }
        }
    }

    // An error goes once what it is about is put right, and tells the new fault while it is not.
    void dialogErrorGoesWhenCorrected()
    {
        QTemporaryDir dir;
        SettingsFile settings(dir.filePath(u"Tesmar.INI"_s));
        QueryDialog d(Forma3::def(), registerItems(), settings, kSection);
        QSignalSpy chosen(&d, &QueryDialog::filterChosen);
        d.open();
        // Row 1 holds an impossible date; row 0 is valid.
        d.setConditions({{0, QbeComparison::Equal, u"12"_s}, {1, QbeComparison::Equal, u"32.01.2013"_s}});
        auto* error = d.findChild<QLabel*>(u"error"_s);
        auto* value = d.findChild<QLineEdit*>(u"value1"_s);
        QTest::mouseClick(d.findChild<QPushButton*>(u"ok"_s), Qt::LeftButton);
        // The error quotes the bad value.
        QVERIFY(error->text().contains(u"32.01.2013"_s));

        // Typed over: still wrong, so the message names the new value.
        value->selectAll();
        // selectAll followed by typing replaces the text, and the message is updated as the value
        // changes; the 13th month is still refused.
        QTest::keyClicks(value, u"31.13.2013"_s);
        QVERIFY(error->text().contains(u"31.13.2013"_s));
        value->selectAll();
        QTest::keyClicks(value, u"31.01.2013"_s);
        // A valid date clears the message without pressing OK again.
        QCOMPARE(error->text(), QString());

        // A value wrong for its field is put right as well by choosing a field it suits (a text).
        d.findChild<QLineEdit*>(u"value0"_s)->setText(u"12a"_s);
        QTest::mouseClick(d.findChild<QPushButton*>(u"ok"_s), Qt::LeftButton);
        QVERIFY(error->text().contains(u"№удостоверения"_s));
        // Index 4 is the text item, which accepts "12a", so changing the item alone clears the
        // error.
        d.findChild<QComboBox*>(u"item0"_s)->setCurrentIndex(4);
        QCOMPARE(error->text(), QString());
        // None of the presses so far produced a filter.
        QCOMPARE(chosen.count(), 0);

        // A name asked for goes once one is typed.
        d.findChild<QComboBox*>(u"savedQueries"_s)->setCurrentText(QString());
        QTest::mouseClick(d.findChild<QPushButton*>(u"saveQuery"_s), Qt::LeftButton);
        QCOMPARE(error->text(), u"Введите имя запроса."_s);
        // Typing a name clears the prompt.
        QTest::keyClicks(d.findChild<QComboBox*>(u"savedQueries"_s)->lineEdit(), u"March"_s);
        QCOMPARE(error->text(), QString());

        // With every fault cleared, OK now gives exactly one filter.
        QTest::mouseClick(d.findChild<QPushButton*>(u"ok"_s), Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
    }

    // Saving, recalling and deleting a named query in a real Tesmar.INI.
    void namedQueries()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Tesmar.INI"_s);
        // The text value carries a quote, double quotes, a semicolon and brackets, characters with
        // meaning in an INI file; after the load below they must come back unchanged.
        const std::vector<QbeCondition> conditions = {{4, QbeComparison::BeginsWith, u"O'Brien, \"Co\"; [x]"_s},
                                                      {2, QbeComparison::NotLess, u"01.03.2013"_s},
                                                      {3, QbeComparison::NotGreater, u"31.03.2013"_s}};
        {
            SettingsFile settings(path);
            // A setting of the same section, stored before; the save and the delete must leave it
            // as it was.
            settings.setValue(kSection, inikey::XPos, 10);
            QueryDialog d(Forma3::def(), registerItems(), settings, kSection);
            d.open();
            d.setConditions(conditions);
            // Typed into the name box as the query's name, then saved.
            d.findChild<QComboBox*>(u"savedQueries"_s)->setCurrentText(u"Март 2013"_s);
            QTest::mouseClick(d.findChild<QPushButton*>(u"saveQuery"_s), Qt::LeftButton);
            // A blank name is not kept.
            d.findChild<QComboBox*>(u"savedQueries"_s)->setCurrentText(u"  "_s);
            QTest::mouseClick(d.findChild<QPushButton*>(u"saveQuery"_s), Qt::LeftButton);
        }
        QFile ini(path);
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        ini.close();
        // The raw file is read to confirm the data really went to disk under the section.
        QVERIFY(text.contains("[Browselicenziy]"));
        QVERIFY(text.contains("SavedQueries="));
        QVERIFY(text.contains("XPos=10"));
        {
            SettingsFile settings(path);
            // Only one name is kept: the blank one saved after it was turned away.
            QCOMPARE(QueryByExample::savedNames(settings, kSection), QStringList{u"Март 2013"_s});
            QueryDialog d(Forma3::def(), registerItems(), settings, kSection);
            d.open();
            auto* names = d.findChild<QComboBox*>(u"savedQueries"_s);
            QCOMPARE(names->count(), 1);
            names->setCurrentIndex(0);
            QTest::mouseClick(d.findChild<QPushButton*>(u"loadQuery"_s), Qt::LeftButton);
            // The loaded conditions equal the saved ones, values, comparisons and items alike.
            QCOMPARE(d.conditions(), conditions);
            names->setCurrentText(u"Март 2013"_s);
            // Deleting removes the name from the box as well as from the file.
            QTest::mouseClick(d.findChild<QPushButton*>(u"deleteQuery"_s), Qt::LeftButton);
            QCOMPARE(names->count(), 0);
        }
        SettingsFile settings(path);
        QVERIFY(QueryByExample::savedNames(settings, kSection).isEmpty());
        QCOMPARE(settings.value(kSection, inikey::XPos).toInt(), 10);
        QueryByExample q(Forma3::def(), registerItems());
        // Loading a deleted name fails.
        QVERIFY(!q.load(settings, kSection, u"Март 2013"_s));
    }
};

QTEST_MAIN(TestQueryByExample)
#include "tst_querybyexample.moc"
