// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/clock.h"
#include "core/holidays.h"
#include "widgets/calendarbutton.h"
#include "widgets/calendardialog.h"
#include "widgets/dateentry.h"
#include "widgets/entryvalidator.h"
#include "widgets/numberentry.h"
#include "widgets/tenthspinbox.h"
#include "widgets/textrule.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

// The test tables pass only real calendar dates here, so the result of fromDmy is dereferenced
// without a check.
Date dmy(int d, int m, int y)
{
    return *Date::fromDmy(d, m, y);
}

Date dateOf(const QString& text)
{
    return *Date::parse(text);
}

Decimal tenths(const QString& text)
{
    // Five digits with one place, as the constructor arguments are used in tenthKeepsTheDecimal.
    // This holds up to 9999.9, which covers every table value up to 297.05. A malformed table
    // entry stops the whole run instead of comparing against a wrong value.
    Decimal d(5, 1);
    if (d.parse(text) != Decimal::ParseError::None)
        qFatal("bad decimal in a test table");
    return d;
}

// Types text one character (code point) at a time, as the keyboard delivers it.
void typeText(QWidget* w, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate and the unit after it are sent together, so an emoji such as U+1F600
        // (two UTF-16 units) arrives as one key event. The `i += n - 1` plus the loop's increment
        // skips both. For example, "ок😀" is four units sent as three events.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

void paste(QWidget* w, const QString& text)
{
    // Goes through the system clipboard and Ctrl+V, so the widget receives the whole text as one
    // edit. typeText, by contrast, delivers it character by character.
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
}

void commitByInputMethod(QWidget* w, const QString& text)
{
    // An input-method commit reaches the widget without any key event. The "emoji by input method"
    // row expects the rule to refuse text arriving this way too.
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(w, &event);
}

} // namespace

class TestEntryFields : public QObject
{
    Q_OBJECT

    std::unique_ptr<QMainWindow> m_window;
    // Owned by m_window through Qt parenting. Every widget made by add() is destroyed with the
    // window in cleanup().
    QWidget* m_form = nullptr;

    template <class T, class... Args> T* add(Args&&... args)
    {
        // The form is appended as the last constructor argument, so T must take its parent last.
        // For example, add<NumberEntry>(9) builds NumberEntry(9, m_form).
        auto* w = new T(std::forward<Args>(args)..., m_form);
        m_form->layout()->addWidget(w);
        w->show();
        return w;
    }

    // Refusals are expected to appear in this window's status bar. That works only because init()
    // creates the bar and every tested widget lives inside this window.
    QString status() const { return m_window->statusBar()->currentMessage(); }

    static void focus(QWidget* w)
    {
        w->setFocus(Qt::OtherFocusReason); // no select-all: typing goes after the text
        // Lets the focus change be delivered before it is checked. A QCOMPARE failure here returns
        // only from this helper.
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), w);
    }

    // The table view of a calendar and the cell showing a day of the month on display.
    static QModelIndex dayCell(QCalendarWidget* calendar, int day)
    {
        // Scans row by row, left to right, and returns the first cell whose number equals day, or
        // an invalid index when none matches. When a number appears twice on the page, the upper
        // cell is taken.
        auto* view = calendar->findChild<QTableView*>();
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex index = model->index(row, column);
                if (index.data().toInt() == day)
                    return index;
            }
        return {};
    }

    static void clickDay(QCalendarWidget* calendar, int day)
    {
        auto* view = calendar->findChild<QTableView*>();
        const QModelIndex cell = dayCell(calendar, day);
        QVERIFY(cell.isValid());
        // Clicks the centre of the cell's rectangle in the viewport, as a user would, instead of
        // setting the calendar's date directly.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    }

    struct Period
    {
        DateEntry* entry;
        CalendarButton* button;
    };

    Period addDateWithCalendar()
    {
        auto* entry = add<DateEntry>();
        entry->setObjectName(u"D1"_s);
        // The second argument becomes the calendar dialog's window title, which calendarOpensOn
        // checks.
        auto* button = add<CalendarButton>(entry, u"Дата [с]"_s);
        button->setObjectName(u"CALENDAR"_s);
        return {entry, button};
    }

private slots:
    void init()
    {
        // Each test gets a fresh window, so focus and status messages cannot carry over from a
        // previous test. statusBar() is called to create the bar that status() reads. Waiting for
        // activation matters because focus changes and key clicks need an active window.
        m_window = std::make_unique<QMainWindow>();
        m_form = new QWidget(m_window.get());
        new QVBoxLayout(m_form);
        m_window->setCentralWidget(m_form);
        m_window->statusBar();
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        // Destroys every widget of the test and puts the clock back on the system date after tests
        // that called clock::setToday.
        m_window.reset();
        clock::useSystemDate();
    }

    // --- the rule of every text entry ---

    void textRule_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("reason"); // a part of the reason; empty when nothing is refused

        // In each row the rule has the given width, the edit starts with `before`, and the input
        // arrives by typing, pasting or an input-method commit. `after` is the expected text, and
        // `reason` is a part of the refusal message.
        QTest::newRow("cyrillic typed") << 30 << u""_s << u"type"_s << u"Съешь же этих булок"_s
                                        << u"Съешь же этих булок"_s << u""_s;
        QTest::newRow("yo typed") << 30 << u"Ф"_s << u"type"_s << u"Ёё"_s << u"ФЁё"_s << u""_s;
        QTest::newRow("latin typed") << 30 << u""_s << u"type"_s << u"Hello, 1-2"_s << u"Hello, 1-2"_s << u""_s;
        QTest::newRow("code page signs pasted")
            << 30 << u"Цена "_s << u"paste"_s << u"№ 5 — «€»"_s << u"Цена № 5 — «€»"_s << u""_s;
        // A typed emoji is refused, and the message names the character together with its code
        // point.
        QTest::newRow("emoji typed") << 30 << u"ок"_s << u"type"_s << u"😀"_s << u"ок"_s << u"«😀» (U+1F600)"_s;
        // The same emoji committed by an input method is refused too, but the expected message
        // names the code page instead.
        QTest::newRow("emoji by input method")
            << 30 << u"ок"_s << u"input method"_s << u"😀"_s << u"ок"_s << u"Windows-1251"_s;
        QTest::newRow("chinese typed") << 30 << u"ок"_s << u"type"_s << u"中"_s << u"ок"_s << u"«中»"_s;
        QTest::newRow("tab pasted") << 30 << u"ab"_s << u"paste"_s << u"c\td"_s << u"ab"_s << u"Табуляцию"_s;
        // One refused letter rejects the whole paste: "Фирма " stays, and none of the accepted
        // letters around "ü" are inserted.
        QTest::newRow("paste with a refused character")
            << 30 << u"Фирма "_s << u"paste"_s << u"Müller и сын"_s << u"Фирма "_s << u"«ü»"_s;
        // "абв" already fills width 3, so typing a fourth letter is refused and the text is kept.
        QTest::newRow("typed over the width")
            << 3 << u"абв"_s << u"type"_s << u"г"_s << u"абв"_s << u"не более 3 символов"_s;
        // Width 1 expects the singular "символа" in the message, where the other widths expect
        // "символов".
        QTest::newRow("one character field") << 1 << u"а"_s << u"type"_s << u"б"_s << u"а"_s << u"не более 1 символа"_s;
        // 2 + 4 = 6 letters exceed width 5, so the whole paste is refused. In the next row 2 + 3 =
        // 5 reaches the width exactly and is taken.
        QTest::newRow("paste over the width")
            << 5 << u"аб"_s << u"paste"_s << u"вгде"_s << u"аб"_s << u"не более 5 символов"_s;
        QTest::newRow("paste filling the width") << 5 << u"аб"_s << u"paste"_s << u"вгд"_s << u"абвгд"_s << u""_s;
        // All five letters are selected first, so the paste replaces them. The width applies to
        // the text after the edit: 5, not 5 + 5.
        QTest::newRow("paste replacing the whole text")
            << 5 << u"абвгд"_s << u"paste over all"_s << u"еёжзи"_s << u"еёжзи"_s << u""_s;
    }

    void textRule()
    {
        QFETCH(int, width);
        QFETCH(QString, before);
        QFETCH(QString, action);
        QFETCH(QString, input);
        QFETCH(QString, after);
        QFETCH(QString, reason);

        auto* edit = add<QLineEdit>();
        EntryValidator* rule = attachTextRule(edit, width);
        edit->setText(before);
        focus(edit);
        // The spy is made after setText, so setting the starting text is never counted as a
        // refusal.
        QSignalSpy refused(rule, &EntryValidator::refused);

        if (action == u"type")
            typeText(edit, input);
        else if (action == u"input method")
            commitByInputMethod(edit, input);
        else {
            if (action == u"paste over all")
                edit->selectAll();
            paste(edit, input);
        }

        QCOMPARE(edit->text(), after);
        if (reason.isEmpty()) {
            QCOMPARE(refused.size(), 0);
            QCOMPARE(status(), QString());
        } else {
            QCOMPARE(refused.size(), 1);
            // The first argument of the first refused() emission is the message. The status bar
            // must show that same text.
            const QString told = refused.at(0).at(0).toString();
            QVERIFY2(told.contains(reason), qPrintable(told));
            QCOMPARE(status(), told);
            // The next edit the rule takes ends the refusal.
            edit->setCursorPosition(0);
            // Delete at position 0 removes one character, an edit that every row's rule accepts,
            // so the status bar is expected to clear.
            QTest::keyClick(edit, Qt::Key_Delete);
            QCOMPARE(status(), QString());
        }
    }

    void textRuleOfDictionaryField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("width"); // -1: no text field of the dictionary

        QTest::newRow("recipient") << u"FR3:S2"_s << 80;
        // The field name is matched without regard to letter case.
        QTest::newRow("letter case ignored") << u"fr3:s141"_s << 30;
        QTest::newRow("counterparty name") << u"KAG:NAME"_s << 91;
        QTest::newRow("a date field") << u"FR3:DATAV"_s << -1;
        QTest::newRow("unknown field") << u"FR3:S99"_s << -1;
        QTest::newRow("no prefix") << u"S2"_s << -1;
    }

    void textRuleOfDictionaryField()
    {
        QFETCH(QString, field);
        QFETCH(int, width);

        // The width lookup and attachTextRule agree: where the lookup gives -1, attaching throws
        // std::invalid_argument.
        QCOMPARE(textFieldWidth(field), width);
        auto* edit = add<QLineEdit>();
        if (width < 0) {
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, attachTextRule(edit, field));
            return;
        }
        EntryValidator* rule = attachTextRule(edit, field);
        QSignalSpy refused(rule, &EntryValidator::refused);
        // Pasting exactly `width` letters fills the field. One more typed letter is refused, with
        // exactly one signal.
        paste(edit, QString(width, u'Я'));
        QCOMPARE(edit->text().size(), width);
        typeText(edit, u"Я"_s);
        QCOMPARE(edit->text().size(), width);
        QCOMPARE(refused.size(), 1);
    }

    void textRuleOnComboLineEdit()
    {
        auto* combo = add<QComboBox>();
        combo->setEditable(true);
        combo->addItems({u"Первомайский район"_s, u"г. Энск"_s});
        // The rule applies to the editable combo's line edit. A paste of " 😀" is refused as a
        // whole, so the typed "Энск" stays and the status names the emoji.
        EntryValidator* rule = attachTextRule(combo, 47);
        QSignalSpy refused(rule, &EntryValidator::refused);
        combo->clearEditText();
        focus(combo);

        typeText(combo->lineEdit(), u"Энск"_s);
        paste(combo->lineEdit(), u" 😀"_s);
        QCOMPARE(combo->currentText(), u"Энск"_s);
        QCOMPARE(refused.size(), 1);
        QVERIFY(status().contains(u"😀"_s));

        auto* list = add<QComboBox>();
        // A combo that is not editable has no line edit, so attaching a rule throws.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, attachTextRule(list, 47));
    }

    void textRuleLeavesProgramTextUnreported()
    {
        auto* edit = add<QLineEdit>();
        edit->setMaxLength(3); // the rule, not a maximum length, decides
        EntryValidator* rule = attachTextRule(edit, 5);
        QSignalSpy refused(rule, &EntryValidator::refused);
        // Text set by the program is neither refused nor reported, even at seven letters over
        // width 5.
        edit->setText(u"абвгдеж"_s);
        edit->setText(u"аб"_s);
        QCOMPARE(refused.size(), 0);
        QCOMPARE(status(), QString());
        focus(edit);
        paste(edit, u"вгд"_s);
        // Five letters are kept although setMaxLength(3) was set, so the width given to the rule
        // is what limits input here.
        QCOMPARE(edit->text(), u"абвгд"_s);
    }

    // --- the date entry ---

    void dateCommit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");  // the entry's text afterwards
        QTest::addColumn<QString>("value");  // the value afterwards, "" for 0
        QTest::addColumn<QString>("reason"); // a part of the reason; empty when taken

        // Each test starts from 10.10.2013. In refused rows the value stays at this date while the
        // typed text is left in the entry.
        const QString before = u"10.10.2013"_s;
        QTest::newRow("a date") << u"05.03.2013"_s << u"05.03.2013"_s << u"05.03.2013"_s << u""_s;
        // One-digit day and month are taken and rewritten with leading zeros, as is "1.1.1801" in
        // the last row.
        QTest::newRow("one-digit day and month") << u"5.3.2013"_s << u"05.03.2013"_s << u"05.03.2013"_s << u""_s;
        QTest::newRow("blanks around") << u" 05.03.2013 "_s << u"05.03.2013"_s << u"05.03.2013"_s << u""_s;
        // A two-digit year is refused rather than expanded, and the text is left as typed.
        QTest::newRow("two-digit year") << u"1.1.13"_s << u"1.1.13"_s << before << u"год четырьмя цифрами"_s;
        QTest::newRow("31 February") << u"31.02.2013"_s << u"31.02.2013"_s << before << u"нет в календаре"_s;
        // Leap-year rule: 29 February is taken in 2012 and refused in 2013.
        QTest::newRow("29 February, leap year") << u"29.02.2012"_s << u"29.02.2012"_s << u"29.02.2012"_s << u""_s;
        QTest::newRow("29 February, common year")
            << u"29.02.2013"_s << u"29.02.2013"_s << before << u"нет в календаре"_s;
        QTest::newRow("day 0") << u"00.03.2013"_s << u"00.03.2013"_s << before << u"нет в календаре"_s;
        QTest::newRow("month 13") << u"05.13.2013"_s << u"05.13.2013"_s << before << u"нет в календаре"_s;
        QTest::newRow("emptied") << u""_s << u""_s << u""_s << u""_s;
        // Blanks alone commit the zero date and clear the text, just as an emptied entry does.
        QTest::newRow("blanks only") << u"   "_s << u""_s << u""_s << u""_s;
        QTest::newRow("dots missing") << u"05032013"_s << u"05032013"_s << before << u"дд.мм.гггг"_s;
        QTest::newRow("garbage") << u"12..2013."_s << u"12..2013."_s << before << u"не распознана"_s;
        // The earliest date taken is 1.1.1801, and the day before it is refused.
        QTest::newRow("before 1801") << u"31.12.1800"_s << u"31.12.1800"_s << before << u"от 1801"_s;
        QTest::newRow("first day") << u"1.1.1801"_s << u"01.01.1801"_s << u"01.01.1801"_s << u""_s;
    }

    void dateCommit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, value);
        QFETCH(QString, reason);

        auto* entry = add<DateEntry>();
        entry->setValue(dmy(10, 10, 2013));
        focus(entry);
        QSignalSpy changed(entry, &DateEntry::dateChanged);
        QSignalSpy refused(entry, &DateEntry::refused);
        entry->selectAll();
        // Selecting everything first makes the insert replace the old text in one edit. Return
        // then commits it.
        entry->insert(typed);
        QTest::keyClick(entry, Qt::Key_Return);

        QCOMPARE(entry->text(), shown);
        QCOMPARE(entry->value(), dateOf(value));
        // dateChanged is expected once exactly when the committed value differs from 10.10.2013.
        // In refused rows it stays silent.
        QCOMPARE(changed.size(), value == u"10.10.2013" ? 0 : 1);
        if (reason.isEmpty()) {
            QCOMPARE(refused.size(), 0);
        } else {
            QCOMPARE(refused.size(), 1);
            const QString told = refused.at(0).at(0).toString();
            QVERIFY2(told.contains(reason), qPrintable(told));
            QCOMPARE(status(), told);
            QVERIFY(!entry->commit()); // committing again refuses again and still keeps the value
            QCOMPARE(entry->value(), dmy(10, 10, 2013));
            // Corrected, the date is taken and the refusal leaves the status bar.
            entry->selectAll();
            entry->insert(u"05.03.2013"_s);
            QTest::keyClick(entry, Qt::Key_Return);
            QCOMPARE(entry->value(), dmy(5, 3, 2013));
            QCOMPARE(status(), QString());
        }
    }

    void dateTyping_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("refusals");

        QTest::newRow("digits and dots") << u"type"_s << u"05.03.2013"_s << u"05.03.2013"_s << 0;
        // Each letter typed is a separate refusal: "a" and "г" give two. The digits and dots
        // around them are kept.
        QTest::newRow("letters") << u"type"_s << u"5a.3.2013г"_s << u"5.3.2013"_s << 2;
        // The entry holds ten characters, so the eleventh digit is refused.
        QTest::newRow("eleventh character") << u"type"_s << u"05.03.20133"_s << u"05.03.2013"_s << 1;
        QTest::newRow("emoji") << u"type"_s << u"😀"_s << u""_s << 1;
        QTest::newRow("pasted date") << u"paste"_s << u"05.03.2013"_s << u"05.03.2013"_s << 0;
        // Pasted text containing anything but digits and dots is refused whole, leaving the entry
        // empty.
        QTest::newRow("pasted words") << u"paste"_s << u"5 марта 2013"_s << u""_s << 1;
    }

    void dateTyping()
    {
        QFETCH(QString, action);
        QFETCH(QString, input);
        QFETCH(QString, text);
        QFETCH(int, refusals);

        auto* entry = add<DateEntry>();
        focus(entry);
        QSignalSpy refused(entry, &DateEntry::refused);
        QSignalSpy changed(entry, &DateEntry::dateChanged);
        if (action == u"type")
            typeText(entry, input);
        else
            paste(entry, input);
        QCOMPARE(entry->text(), text);
        QCOMPARE(refused.size(), refusals);
        if (refusals > 0)
            QCOMPARE(status(), refused.last().at(0).toString());
        QCOMPARE(changed.size(), 0); // typing alone changes no value
        QCOMPARE(entry->value(), Date());
    }

    void dateEntryBlankForZero()
    {
        auto* entry = add<DateEntry>();
        QSignalSpy changed(entry, &DateEntry::dateChanged);
        QCOMPARE(entry->text(), QString());
        QCOMPARE(entry->value(), Date());

        // The zero date is shown as an empty text. Setting zero a second time is no change, so
        // only two dateChanged signals are expected, the second carrying Date().
        entry->setValue(dmy(5, 3, 2013));
        QCOMPARE(entry->text(), u"05.03.2013"_s);
        entry->setValue(Date());
        QCOMPARE(entry->text(), QString());
        entry->setValue(Date());
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(1).at(0).value<Date>(), Date());
    }

    void dateEntryKeepsFocusUntilCorrected()
    {
        auto* entry = add<DateEntry>();
        auto* next = add<QLineEdit>();
        entry->setValue(dmy(1, 2, 2013));
        focus(entry);
        entry->selectAll();
        typeText(entry, u"31.02.2013"_s);

        // Tab with an impossible date must leave focus on the entry. QTRY is used because focus
        // may return only after queued events. The value stays 1.2.2013, and the status quotes the
        // text.
        QTest::keyClick(entry, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), entry);
        QCOMPARE(entry->text(), u"31.02.2013"_s);
        QCOMPARE(entry->value(), dmy(1, 2, 2013));
        QVERIFY(status().contains(u"31.02.2013"_s));

        entry->selectAll();
        typeText(entry, u"28.02.2013"_s);
        // Once the text is a real date, Tab commits it and focus moves on to the next field.
        QTest::keyClick(entry, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), next);
        QCOMPARE(entry->value(), dmy(28, 2, 2013));
    }

    void twoRefusedDateEntriesLetTheFocusRest()
    {
        auto* first = add<DateEntry>();
        auto* second = add<DateEntry>();
        // setText bypasses commit, so the second entry holds a text that would be refused when it
        // is committed.
        second->setText(u"99.99.9999"_s); // left behind when the operator switched to another program
        focus(first);
        typeText(first, u"31.04.2013"_s);
        QSignalSpy moves(qApp, &QApplication::focusChanged);
        QTest::keyClick(first, Qt::Key_Tab);
        QTest::qWait(50);
        // Both entries hold refused texts. Within 50 ms focus may change at most twice and must
        // end on the second entry, so the two entries do not keep pulling focus back from each
        // other.
        QVERIFY2(moves.size() <= 2, qPrintable(QString::number(moves.size())));
        QCOMPARE(QApplication::focusWidget(), second);
    }

    // --- the calendar ---

    void calendarOpensOn_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("typed"); // left in the entry, not yet committed
        QTest::addColumn<QString>("opensOn");
        QTest::addColumn<QString>("taken"); // the entry's value once the calendar is open

        QTest::newRow("the entry's date") << u"05.03.2013"_s << u""_s << u"05.03.2013"_s << u"05.03.2013"_s;
        // A zero value opens the calendar on clock's today, which the test sets to 17.06.2014.
        QTest::newRow("today for 0") << u""_s << u""_s << u"17.06.2014"_s << u""_s;
        // Text typed but not confirmed is committed when the calendar opens. The calendar opens on
        // that date, and the entry's value becomes it.
        QTest::newRow("a typed date, not confirmed")
            << u"05.03.2013"_s << u"01.04.2013"_s << u"01.04.2013"_s << u"01.04.2013"_s;
        // A blank text commits zero, so the calendar opens on today and the value becomes zero.
        QTest::newRow("an emptied entry") << u"05.03.2013"_s << u" "_s << u"17.06.2014"_s << u""_s;
        // A refused text (30 days in April) keeps the stored date, and the calendar opens on it.
        QTest::newRow("a refused text") << u"05.03.2013"_s << u"31.04.2013"_s << u"05.03.2013"_s << u"05.03.2013"_s;
    }

    void calendarOpensOn()
    {
        QFETCH(QString, value);
        QFETCH(QString, typed);
        QFETCH(QString, opensOn);
        QFETCH(QString, taken);

        clock::setToday(dmy(17, 6, 2014));
        const Period d = addDateWithCalendar();
        d.entry->setValue(dateOf(value));
        if (!typed.isEmpty())
            d.entry->setText(typed);
        QTest::mouseClick(d.button, Qt::LeftButton);

        CalendarDialog* dialog = d.button->dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), u"Дата [с]"_s);
        // The selected day and the page shown (year and month) must all match the expected date.
        const QDate expected = CalendarDialog::toQDate(dateOf(opensOn));
        QCOMPARE(dialog->calendar()->selectedDate(), expected);
        QCOMPARE(dialog->calendar()->yearShown(), expected.year());
        QCOMPARE(dialog->calendar()->monthShown(), expected.month());
        QCOMPARE(d.entry->value(), dateOf(taken));
    }

    void calendarShowsWeekendsInRed()
    {
        CalendarDialog dialog(u"Дата выдачи"_s, dmy(5, 3, 2013));
        dialog.show();
        const QColor red(255, 0, 0);
        // 15 March 2013 was a Friday.
        QCOMPARE(dayCell(dialog.calendar(), 16).data(Qt::ForegroundRole).value<QColor>(), red);
        QCOMPARE(dayCell(dialog.calendar(), 17).data(Qt::ForegroundRole).value<QColor>(), red);
        QCOMPARE(dayCell(dialog.calendar(), 15).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        QCOMPARE(dayCell(dialog.calendar(), 18).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    }

    void calendarShowsHolidaysInGreen()
    {
        QTemporaryDir data;
        QFile listed(data.filePath(Holidays::fileName()));
        QVERIFY(listed.open(QIODevice::WriteOnly));
        listed.write("# перенос выходного дня\n11.03.2013\nне дата\n");
        listed.close();
        QString error;
        Holidays::program().load(data.path(), &error);
        QVERIFY2(error.contains(u"строка 3"_s), qPrintable(error));
        CalendarDialog dialog(u"Дата выдачи"_s, dmy(5, 3, 2013));
        dialog.show();
        const QColor green(0, 128, 0), red(255, 0, 0), black(Qt::black);
        // 8 March 2013 was a Friday; the office's file adds Monday 11 March; 9 March is a Saturday.
        for (const auto& [day, colour] : {std::pair{8, green}, {11, green}, {9, red}, {7, black}, {12, black}})
            QCOMPARE(dayCell(dialog.calendar(), day).data(Qt::ForegroundRole).value<QColor>(), colour);
        // The next page: 1 to 8 January, Saturday 5 January among them, and the working 9th.
        dialog.calendar()->setCurrentPage(2014, 1);
        // None of these January days is in the file written here. 4 January, a Saturday, is
        // expected green rather than red, so the holiday colour is expected over the weekend
        // colour.
        for (const auto& [day, colour] : {std::pair{1, green}, {4, green}, {8, green}, {9, black}})
            QCOMPARE(dayCell(dialog.calendar(), day).data(Qt::ForegroundRole).value<QColor>(), colour);
        // Holidays::program() is shared by the whole program, so it is loaded again from an empty
        // path before this test ends.
        Holidays::program().load(QString());
    }

    void calendarClickWritesTheDay()
    {
        const Period d = addDateWithCalendar();
        d.entry->setValue(dmy(5, 3, 2013));
        QVERIFY(!d.button->icon().pixmap(16).isNull());
        QSignalSpy picked(d.button, &CalendarButton::picked);
        QSignalSpy changed(d.entry, &DateEntry::dateChanged);
        d.button->openCalendar();
        QVERIFY(d.button->dialog());

        // A click writes the day at once: value, text, one picked and one dateChanged. The dialog
        // is then expected to close, possibly after queued events, hence QTRY.
        clickDay(d.button->dialog()->calendar(), 15);
        QCOMPARE(d.entry->value(), dmy(15, 3, 2013));
        QCOMPARE(d.entry->text(), u"15.03.2013"_s);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(changed.size(), 1);
        QTRY_VERIFY(!d.button->dialog());
    }

    void calendarOkTakesTheHighlightedDay()
    {
        const Period d = addDateWithCalendar();
        d.entry->setValue(dmy(5, 3, 2013));
        d.button->openCalendar();
        CalendarDialog* dialog = d.button->dialog();
        auto* view = dialog->calendar()->findChild<QTableView*>();
        // Right moves the highlight to the next day (6 March) without touching the entry. Only the
        // OK button writes the highlighted day.
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(dialog->highlighted(), dmy(6, 3, 2013));
        QCOMPARE(d.entry->value(), dmy(5, 3, 2013)); // moving in the calendar writes nothing yet

        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(d.entry->value(), dmy(6, 3, 2013));
        QTRY_VERIFY(!d.button->dialog());
    }

    void calendarCancelLeavesTheEntry_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("how");

        QTest::newRow("Esc") << u"05.03.2013"_s << u"escape"_s;
        QTest::newRow("Esc on an empty entry") << u""_s << u"escape"_s;
        QTest::newRow("window closed") << u"05.03.2013"_s << u"close"_s;
        QTest::newRow("Cancel button") << u""_s << u"cancel"_s;
    }

    void calendarCancelLeavesTheEntry()
    {
        QFETCH(QString, value);
        QFETCH(QString, how);

        clock::setToday(dmy(17, 6, 2014));
        const Period d = addDateWithCalendar();
        d.entry->setValue(dateOf(value));
        QSignalSpy picked(d.button, &CalendarButton::picked);
        QSignalSpy changed(d.entry, &DateEntry::dateChanged);
        d.button->openCalendar();
        CalendarDialog* dialog = d.button->dialog();
        // Down moves the highlight a week on, so any path that took the highlighted day instead of
        // cancelling would change the value.
        QTest::keyClick(dialog->calendar()->findChild<QTableView*>(), Qt::Key_Down); // another day highlighted

        if (how == u"escape")
            QTest::keyClick(dialog->calendar()->findChild<QTableView*>(), Qt::Key_Escape);
        else if (how == u"close")
            dialog->close();
        else
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();

        QTRY_VERIFY(!d.button->dialog());
        QCOMPARE(d.entry->value(), dateOf(value));
        // The text equals the table's value string, so an empty entry stays blank after
        // cancelling.
        QCOMPARE(d.entry->text(), value);
        QCOMPARE(picked.size(), 0);
        QCOMPARE(changed.size(), 0);
    }

    // --- the tenth-millimetre spin box ---

    void tenthTyped_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("value");  // afterwards; "1.0" (as before) when refused
        QTest::addColumn<QString>("reason"); // a part of the reason; empty when taken

        // The shift range is -50.0 to 49.9 and the page range 0.0 to 297.0. Each test starts at
        // 1.0, so an expected "1.0" means the typed text was refused.
        const QString shift[] = {u"-50.0"_s, u"49.9"_s};
        const QString page[] = {u"0.0"_s, u"297.0"_s};
        QTest::newRow("minimum") << shift[0] << shift[1] << u"-50.0"_s << u"-50.0"_s << u""_s;
        QTest::newRow("maximum") << shift[0] << shift[1] << u"49.9"_s << u"49.9"_s << u""_s;
        QTest::newRow("above") << shift[0] << shift[1] << u"50"_s << u"1.0"_s << u"от -50.0 до 49.9"_s;
        QTest::newRow("below") << shift[0] << shift[1] << u"-50.1"_s << u"1.0"_s << u"вне допустимого"_s;
        // Rounding to tenths goes away from zero at the half: 0.05 becomes 0.1 and -0.05 becomes
        // -0.1, while 0.049 becomes 0.0.
        QTest::newRow("0.05 up") << shift[0] << shift[1] << u"0.05"_s << u"0.1"_s << u""_s;
        QTest::newRow("-0.05 down") << shift[0] << shift[1] << u"-0.05"_s << u"-0.1"_s << u""_s;
        QTest::newRow("below the half") << shift[0] << shift[1] << u"0.049"_s << u"0.0"_s << u""_s;
        // The typed digits are rounded as decimal text, so 0.15 gives 0.2 and -2.65 gives -2.7
        // instead of falling below the half.
        QTest::newRow("0.15 is no binary 0.1499") << shift[0] << shift[1] << u"0.15"_s << u"0.2"_s << u""_s;
        QTest::newRow("-2.65 is no binary -2.6499") << shift[0] << shift[1] << u"-2.65"_s << u"-2.7"_s << u""_s;
        // The range is checked after rounding: 49.95 rounds to 50.0 and is refused, while 49.94
        // rounds to 49.9 and is taken.
        QTest::newRow("rounded past the maximum")
            << shift[0] << shift[1] << u"49.95"_s << u"1.0"_s << u"вне допустимого"_s;
        QTest::newRow("rounded to the maximum") << shift[0] << shift[1] << u"49.94"_s << u"49.9"_s << u""_s;
        QTest::newRow("decimal comma") << shift[0] << shift[1] << u"12,5"_s << u"12.5"_s << u""_s;
        // Empty text is taken as 0.0, not refused.
        QTest::newRow("emptied") << shift[0] << shift[1] << u""_s << u"0.0"_s << u""_s;
        QTest::newRow("a minus alone") << shift[0] << shift[1] << u"-"_s << u"1.0"_s << u"не число"_s;
        // Twenty-one digits cannot be held by the decimal and are reported as out of range.
        QTest::newRow("too many digits") << shift[0] << shift[1] << u"123456789012345678901"_s << u"1.0"_s
                                         << u"вне допустимого"_s;
        QTest::newRow("page width") << page[0] << page[1] << u"297"_s << u"297.0"_s << u""_s;
        QTest::newRow("left of the page") << page[0] << page[1] << u"-0.1"_s << u"1.0"_s << u"от 0.0 до 297.0"_s;
        QTest::newRow("rounded to the page") << page[0] << page[1] << u"297.04"_s << u"297.0"_s << u""_s;
        QTest::newRow("rounded off the page") << page[0] << page[1] << u"297.05"_s << u"1.0"_s << u"вне допустимого"_s;
    }

    void tenthTyped()
    {
        QFETCH(QString, minimum);
        QFETCH(QString, maximum);
        QFETCH(QString, typed);
        QFETCH(QString, value);
        QFETCH(QString, reason);

        auto* spin = add<TenthSpinBox>();
        spin->setRange(tenths(minimum), tenths(maximum));
        spin->setValue(tenths(u"1.0"_s));
        focus(spin);
        QSignalSpy changed(spin, &TenthSpinBox::valueChanged);
        QSignalSpy refused(spin, &TenthSpinBox::refused);
        auto* edit = spin->findChild<QLineEdit*>();
        // The text is set on the spin box's inner line edit, and Return commits it.
        edit->setText(typed);
        QTest::keyClick(spin, Qt::Key_Return);

        QCOMPARE(spin->value().toString(), value);
        // Whatever was typed, the value keeps exactly one decimal place.
        QCOMPARE(spin->value().places(), 1);
        QCOMPARE(spin->text(), value);
        QCOMPARE(changed.size(), value == u"1.0" ? 0 : 1);
        if (reason.isEmpty()) {
            QCOMPARE(refused.size(), 0);
        } else {
            QCOMPARE(refused.size(), 1);
            const QString told = refused.at(0).at(0).toString();
            QVERIFY2(told.contains(reason), qPrintable(told));
            QCOMPARE(status(), told);
        }
    }

    void tenthSteps_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed"); // typed before the keys, not yet taken
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("value");

        QTest::newRow("three tenths up") << u"-50.0"_s << u"49.9"_s << u"0.0"_s << u""_s << int(Qt::Key_Up) << 3
                                         << u"0.3"_s;
        QTest::newRow("ten tenths down across 0")
            << u"-50.0"_s << u"49.9"_s << u"0.5"_s << u""_s << int(Qt::Key_Down) << 10 << u"-0.5"_s;
        QTest::newRow("down to the minimum")
            << u"-50.0"_s << u"49.9"_s << u"-49.8"_s << u""_s << int(Qt::Key_Down) << 5 << u"-50.0"_s;
        QTest::newRow("up at the maximum")
            << u"-50.0"_s << u"49.9"_s << u"49.9"_s << u""_s << int(Qt::Key_Up) << 1 << u"49.9"_s;
        // Page Up steps by 1.0, and near the maximum it stops at 49.9 instead of going past it.
        QTest::newRow("page up") << u"-50.0"_s << u"49.9"_s << u"0.0"_s << u""_s << int(Qt::Key_PageUp) << 1
                                 << u"1.0"_s;
        QTest::newRow("page up near the maximum")
            << u"-50.0"_s << u"49.9"_s << u"49.5"_s << u""_s << int(Qt::Key_PageUp) << 1 << u"49.9"_s;
        // The typed 0.05 is taken first (rounded to 0.1), and then the key steps it to 0.2.
        QTest::newRow("typed value taken first")
            << u"-50.0"_s << u"49.9"_s << u"0.0"_s << u"0.05"_s << int(Qt::Key_Up) << 1 << u"0.2"_s;
        // A typed value that is refused blocks the step, so the value stays 1.0.
        QTest::newRow("refused typed value does not step")
            << u"-50.0"_s << u"49.9"_s << u"1.0"_s << u"60"_s << int(Qt::Key_Up) << 1 << u"1.0"_s;
        // A stored value below the minimum steps up to the minimum itself, 5.0, not to 0.1.
        QTest::newRow("stored value outside the range steps into it")
            << u"5.0"_s << u"100.0"_s << u"0.0"_s << u""_s << int(Qt::Key_Up) << 1 << u"5.0"_s;
    }

    void tenthSteps()
    {
        QFETCH(QString, minimum);
        QFETCH(QString, maximum);
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(QString, value);

        auto* spin = add<TenthSpinBox>();
        spin->setRange(tenths(minimum), tenths(maximum));
        spin->setValue(tenths(start));
        focus(spin);
        if (!typed.isEmpty())
            spin->findChild<QLineEdit*>()->setText(typed);
        for (int i = 0; i < presses; ++i)
            QTest::keyClick(spin, Qt::Key(key));
        QCOMPARE(spin->value(), tenths(value));
        // Also compares the raw count of tenths (3 for 0.3), not only whether the values are
        // equal.
        QCOMPARE(spin->value().scaled(), tenths(value).scaled());
        QCOMPARE(spin->text(), value);
    }

    void tenthKeepsTheDecimal()
    {
        auto* spin = add<TenthSpinBox>();
        Decimal position(7, 1);
        position.setScaled(-123);
        spin->setValue(position);
        // setValue keeps the given decimal's digit count and raw value, so 7 digits and -123
        // tenths read back unchanged.
        QCOMPARE(spin->value().digits(), 7);
        QCOMPARE(spin->value().scaled(), -123);
        QCOMPARE(spin->text(), u"-12.3"_s);

        Decimal hundredths(5, 2);
        hundredths.setScaled(-5);
        // A hundredths value of -0.05 is shown and kept in tenths, rounded away from zero to -0.1.
        spin->setValue(hundredths);
        QCOMPARE(spin->value().toString(), u"-0.1"_s);

        // Without a range the decimal's digits are the limit: 3 digits hold 99.9.
        Decimal small(3, 1);
        spin->setValue(small);
        // A three-digit decimal with one place holds at most 99.9, so 100 typed is refused and the
        // value stays 0.0.
        QCOMPARE(spin->maximum().toString(), u"99.9"_s);
        focus(spin);
        spin->findChild<QLineEdit*>()->setText(u"100"_s);
        QVERIFY(!spin->commit());
        QCOMPARE(spin->value().toString(), u"0.0"_s);

        // A stored value outside the range is shown as stored, not moved into the range.
        spin->setRange(tenths(u"5.0"_s), tenths(u"100.0"_s));
        spin->setValue(tenths(u"0.0"_s));
        QCOMPARE(spin->text(), u"0.0"_s);
        QVERIFY(spin->commit());
        QCOMPARE(spin->value().toString(), u"0.0"_s);
    }

    void tenthRefusesLetters()
    {
        auto* spin = add<TenthSpinBox>();
        spin->setValue(tenths(u"1.5"_s));
        focus(spin);
        QSignalSpy refused(spin, &TenthSpinBox::refused);
        auto* edit = spin->findChild<QLineEdit*>();
        // Puts the cursor after "1.5", so the minus typed below lands behind the digits and is
        // refused.
        edit->end(false);
        typeText(spin, u"мм"_s);
        QCOMPARE(spin->text(), u"1.5"_s);
        // The two letters are two separate refusals, and the message mentions digits.
        QCOMPARE(refused.size(), 2);
        QVERIFY(status().contains(u"цифры"_s));
        typeText(spin, u"-"_s); // a minus only in front
        QCOMPARE(spin->text(), u"1.5"_s);
    }

    // --- the whole-number entry ---

    void numberEntry_data()
    {
        QTest::addColumn<int>("digits");
        QTest::addColumn<bool>("padded");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text"); // after Enter
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("refusals");

        // Each row gives the digit limit, whether the text is zero-padded, the keys typed, the
        // text and value after Enter, and the number of refused keys.
        QTest::newRow("digits") << 9 << false << u"123"_s << u"123"_s << qint64(123) << 0;
        QTest::newRow("nine digits") << 9 << false << u"123456789"_s << u"123456789"_s << qint64(123456789) << 0;
        QTest::newRow("tenth digit") << 9 << false << u"1234567890"_s << u"123456789"_s << qint64(123456789) << 1;
        // Each of the four non-digits ("a", "-", the blank and "№") is refused separately, and
        // only "123" remains.
        QTest::newRow("letters, signs, blanks") << 9 << false << u"1a-2 3№"_s << u"123"_s << qint64(123) << 4;
        // Zero is shown as an empty text after Enter, and leading zeros are dropped, so "007"
        // reads "7".
        QTest::newRow("zero is blank") << 9 << false << u"0"_s << u""_s << qint64(0) << 0;
        QTest::newRow("leading zeros") << 9 << false << u"007"_s << u"7"_s << qint64(7) << 0;
        // With padding, two positions show 5 as "05". A third digit is refused.
        QTest::newRow("two positions, padded") << 2 << true << u"5"_s << u"05"_s << qint64(5) << 0;
        QTest::newRow("two positions, third digit") << 2 << true << u"123"_s << u"12"_s << qint64(12) << 1;
    }

    void numberEntry()
    {
        QFETCH(int, digits);
        QFETCH(bool, padded);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QFETCH(int, refusals);

        auto* entry = add<NumberEntry>(digits);
        entry->setZeroPadded(padded);
        focus(entry);
        QSignalSpy refused(entry, &NumberEntry::refused);
        typeText(entry, typed);
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(entry->text(), text);
        QCOMPARE(entry->value(), value);
        QCOMPARE(refused.size(), refusals);
        if (refusals > 0)
            QCOMPARE(status(), refused.last().at(0).toString());
    }

    void numberEntryValue()
    {
        auto* entry = add<NumberEntry>(9);
        QSignalSpy changed(entry, &NumberEntry::valueChanged);
        QCOMPARE(entry->text(), QString());
        entry->setValue(42);
        QCOMPARE(entry->text(), u"42"_s);
        entry->setValue(0);
        QCOMPARE(entry->text(), QString());
        QCOMPARE(changed.size(), 2);

        focus(entry);
        // A paste with letters is refused whole, leaving the entry empty. A paste of digits alone
        // is taken.
        paste(entry, u"12ab"_s);
        QCOMPARE(entry->text(), QString());
        paste(entry, u"4096"_s);
        QCOMPARE(entry->value(), qint64(4096));

        auto* year = add<NumberEntry>(2);
        year->setZeroPadded(true);
        year->setValue(2013); // a year into two positions keeps its low-order digits
        QCOMPARE(year->text(), u"13"_s);
        year->setValue(5);
        // Padding also applies to values set by the program: 5 shows as "05".
        QCOMPARE(year->text(), u"05"_s);
    }
};

// QTEST_MAIN creates a full QApplication, which the widgets, focus and clipboard of these tests
// need.
QTEST_MAIN(TestEntryFields)
#include "tst_entryfields.moc"
