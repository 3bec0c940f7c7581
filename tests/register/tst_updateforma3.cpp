// SPDX-License-Identifier: GPL-3.0-or-later
// The certificate form as the register window calls it: the printed date parts, the required
// number and date, the issuer lines of old certificates, delete and view, and what the entries refuse.
#include "register/updateforma3.h"
#include "registerfixture.h"
#include "widgets/calendarbutton.h"
#include "widgets/calendardialog.h"
#include "widgets/dateentry.h"
#include "widgets/dialogunits.h"
#include "widgets/numberentry.h"
#include "widgets/recordmerge.h"
#include "widgets/tenthspinbox.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>

using namespace vetcert;
using namespace vetcert::test;
using namespace Qt::StringLiterals;

namespace {

// Tests the certificate form Updateforma3 as the register window opens it, along with its static
// helpers setDateParts and monthGenitive. Each test builds its counterparties, certificates and
// globals through a fresh RegisterFixture. It then either presses INSERT, CHANGE or DELETE in the
// register, or builds the form directly after positioning the Forma3 file. It types into the
// entries with real keystrokes and checks the form's controls, the global certificate buffer and
// issuer lines, the reporter's messages and the records read back by position. Some tests play a
// second user through another Context on the same store, and one runs the built program's export
// on the saved data. dmy dereferences the result of Date::fromDmy, so it is only called with valid
// dates.
Date dmy(int d, int m, int y)
{
    return *Date::fromDmy(d, m, y);
}

} // namespace

// Each test owns a new fixture f; the helpers below look up the open form, its entries and stored
// records, and press tool buttons on either the register window or the form.
class TestUpdateforma3 : public QObject
{
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;

    // Finds the first Updateforma3 under the MDI area, so a null result means the form has closed.
    Updateforma3* form() { return f->frame->mdiArea()->findChild<Updateforma3*>(); }

    QLineEdit* entry(Updateforma3* form, QStringView field)
    {
        // Entries are looked up by field name through the form's control map; anything that is not
        // a QLineEdit stops the whole run, because every caller dereferences the result at once.
        auto* e = qobject_cast<QLineEdit*>(form->control(field));
        if (!e)
            qFatal("no entry %s", qPrintable(field.toString()));
        return e;
    }

    void press(QWidget* w, const QString& button)
    {
        // Tool buttons are found by object name, so the same helper presses register buttons such
        // as INSERT and form buttons such as OK:2, CANCEL or OK:3.
        child<QToolButton>(w, button)->click();
        settle();
    }

    /// The register window on its counterparty tab with one counterparty selected.
    Browselicenziy* registerWithCounterparty(const QString& name = u"ООО Ромашка"_s)
    {
        // The counterparty is created before the register opens, so the register starts with it
        // selected and INSERT has a counterparty to fill into FR3:S2.
        if (!f->counterparty(name))
            qFatal("no counterparty");
        return f->openRegister();
    }

    /// The form for the certificate selected in the register (on the tab of all certificates).
    Updateforma3* openSelected(Browselicenziy* w, const QString& button)
    {
        // Tab 1 lists all certificates; switching to it and settling first makes CHANGE or DELETE
        // act on the certificate selected there.
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(1);
        settle();
        press(w, button);
        return form();
    }

    void typeDate(DateEntry* e, const QString& text)
    {
        // Selecting all and deleting first makes the typed text replace the old date instead of
        // being added to it; Return commits it, and an empty text leaves the date cleared.
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        typeText(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }

    // Reads the record at a file position and returns it by value, so a later read into the file's
    // record cannot change what the caller holds.
    Forma3 stored(qint64 position)
    {
        DataFile& file = f->data->file(FileId::Forma3);
        if (file.read(position) != Status::Ok)
            qFatal("no certificate");
        return file.record<Forma3>();
    }

private slots:
    void init() { f = std::make_unique<RegisterFixture>(); }
    void cleanup()
    {
        f.reset();
        settle();
    }

    // Each row gives the date field, the text typed into it, and the day, month name and two-digit
    // year expected afterwards; for example 05.03.2013 gives 5, марта and 13, while an empty text
    // gives day 0 and year 0 but keeps the month of June.
    void datePartsFollowTheDates_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("month");
        QTest::addColumn<int>("year");
        QTest::newRow("issued 5 March 2013") << u"FR3:DATAV"_s << u"05.03.2013"_s << 5 << u"марта"_s << 13;
        QTest::newRow("issued 0 keeps the month") << u"FR3:DATAV"_s << QString() << 0 << u"июня"_s << 0;
        QTest::newRow("valid until 10 October 2013") << u"FR3:DATADST"_s << u"10.10.2013"_s << 10 << u"октября"_s << 13;
        QTest::newRow("valid until 0 keeps the month") << u"FR3:DATADST"_s << QString() << 0 << u"июня"_s << 0;
    }

    void datePartsFollowTheDates()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, day);
        QFETCH(QString, month);
        QFETCH(int, year);
        // A certificate of 1 June 2012, valid until 2 June 2012, with its parts as printed.
        const qint64 pos = f->certificate(7, u"ООО Ромашка"_s, dmy(1, 6, 2012), dmy(2, 6, 2012));
        {
            DataFile& file = f->data->file(FileId::Forma3);
            QCOMPARE(file.read(pos), Status::Ok);
            Forma3& r = file.record<Forma3>();
            // The parts are filled the way the form stores them, so the form opens showing DAY as
            // 01 for the first of June.
            Updateforma3::setDateParts(r.DATAV, r.DAY, r.MES, r.GOD);
            Updateforma3::setDateParts(r.DATADST, r.DAYDST, r.MESDST, r.GODDST);
            QCOMPARE(file.update(), Status::Ok);
        }
        Browselicenziy* w = f->openRegister();
        Updateforma3* a = openSelected(w, u"CHANGE"_s);
        QVERIFY(a);
        QCOMPARE(entry(a, u"FR3:DAY")->text(), u"01"_s);
        const bool issue = field == u"FR3:DATAV"_s;
        typeDate(issue ? a->issueDate() : a->validUntil(), typed);
        // Day and year are padded to two digits: day 5 shows as 05 and year 13 as 13, while 0
        // shows as an empty entry.
        if (issue) {
            // The issue date's parts are shown at once, day and year with two digits.
            QCOMPARE(entry(a, u"FR3:DAY")->text(), day ? u"%1"_s.arg(day, 2, 10, QChar(u'0')) : QString());
            QCOMPARE(entry(a, u"FR3:MES")->text().trimmed(), month);
            QCOMPARE(entry(a, u"FR3:GOD")->text(), year ? u"%1"_s.arg(year, 2, 10, QChar(u'0')) : QString());
        }
        // The save is skipped only for the row that clears the issue date, because a certificate
        // without an issue date is not saved.
        if (!issue || day) {
            // Saving writes the parts (a certificate needs its issue date).
            child<QToolButton>(a, u"OK"_s)->click();
            settle();
            QVERIFY(!form());
            const Forma3 r = stored(pos);
            // Whichever date was retyped, its stored parts match the row's day, month and year.
            QCOMPARE((issue ? r.DAY : r.DAYDST).integerPart(), day);
            QCOMPARE((issue ? r.MES : r.MESDST).toString().trimmed(), month);
            QCOMPARE((issue ? r.GOD : r.GODDST).integerPart(), year);
            // The other date's parts stay those of their own date.
            QCOMPARE((issue ? r.MESDST : r.MES).toString().trimmed(), u"июня"_s);
        }
    }

    void monthNamesInTheGenitive()
    {
        const QStringList expected{u"января"_s, u"февраля"_s, u"марта"_s,    u"апреля"_s,  u"мая"_s,    u"июня"_s,
                                   u"июля"_s,   u"августа"_s, u"сентября"_s, u"октября"_s, u"ноября"_s, u"декабря"_s};
        // monthGenitive takes months from 1 to 12, so entry m is compared with expected[m - 1].
        for (int m = 1; m <= 12; ++m)
            QCOMPARE(Updateforma3::monthGenitive(m), expected[m - 1]);
        // Month 0 gives an empty name.
        QVERIFY(Updateforma3::monthGenitive(0).isEmpty());
    }

    // A number of 0 means none is typed; emptyField is the entry expected to receive focus when
    // the save is refused, and with both missing the number comes first.
    void saveNeedsNumberAndIssueDate_data()
    {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("issued");
        QTest::addColumn<QString>("emptyField");
        QTest::newRow("no number") << qint64(0) << u"05.03.2013"_s << u"FR3:NFORM"_s;
        QTest::newRow("no issue date") << qint64(12) << QString() << u"FR3:DATAV"_s;
        QTest::newRow("neither: the number first") << qint64(0) << QString() << u"FR3:NFORM"_s;
    }

    void saveNeedsNumberAndIssueDate()
    {
        QFETCH(qint64, number);
        QFETCH(QString, issued);
        QFETCH(QString, emptyField);
        Browselicenziy* w = registerWithCounterparty();
        press(w, u"INSERT"_s);
        Updateforma3* a = form();
        QVERIFY(a);
        // Opening an insert form puts "Добавить запись" in the frame's status bar with
        // kNoIssuerSetsHint appended.
        QCOMPARE(f->frame->statusText(), u"Добавить запись"_s + Updateforma3::kNoIssuerSetsHint);
        auto* n = qobject_cast<NumberEntry*>(a->control(u"FR3:NFORM"));
        n->setFocus();
        if (number)
            typeText(n, QString::number(number));
        if (!issued.isEmpty())
            typeDate(a->issueDate(), issued);
        // S7 is filled so the test can check that a refused save keeps what was typed in other
        // fields.
        auto* s7 = entry(a, u"FR3:S7");
        s7->setFocus();
        typeText(s7, u"Иванов"_s);
        child<QToolButton>(a, u"OK"_s)->click();
        settle();
        // The refused save keeps the form open, moves focus to the missing field, leaves S7 as
        // typed and writes no certificate.
        QCOMPARE(form(), a);
        QCOMPARE(QApplication::focusWidget(), a->control(emptyField));
        QCOMPARE(s7->text(), u"Иванов"_s);
        QVERIFY(readAll(*f->data, FileId::Forma3, QString(), u"FR3:NFORM"_s).isEmpty());
    }

    void blankIssuerFieldsTakeTheCurrentLines_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<bool>("blank");
        // The Request is stored as an int in the test data and turned back into a Request when the
        // form is built.
        QTest::newRow("change, blank") << int(Request::Change) << true;
        QTest::newRow("view, blank") << int(Request::View) << true;
        QTest::newRow("view, filled") << int(Request::View) << false;
    }

    void blankIssuerFieldsTakeTheCurrentLines()
    {
        QFETCH(int, request);
        QFETCH(bool, blank);
        const qint64 pos = f->certificate(5, u"ООО Ромашка"_s);
        // For the filled row, the stored certificate gets issuer lines of its own before the
        // register opens.
        if (!blank) {
            DataFile& file = f->data->file(FileId::Forma3);
            QCOMPARE(file.read(pos), Status::Ok);
            file.record<Forma3>().Z1.setCut(u"Орловская область"_s);
            file.record<Forma3>().Z3.setCut(u"Орловская СББЖ"_s);
            QCOMPARE(file.update(), Status::Ok);
        }
        // KOL_SIM is set to 12 so the test can see the form reset it to 0 when it opens.
        f->globals.KOL_SIM.setInteger(12);
        Browselicenziy* w = f->openRegister();
        // The current issuer lines (the frame has loaded the stored ones by now).
        f->globals.Z1.setCut(u"Курская область"_s);
        f->globals.Z2.setCut(u"Курский район"_s);
        f->globals.Z3.setCut(u"ОБУ «Курская райСББЖ»"_s);
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(1);
        settle();
        // The form is built directly rather than through a register button, so the Forma3 file is
        // positioned on the certificate first.
        QCOMPARE(f->data->file(FileId::Forma3).read(pos), Status::Ok);
        auto* a = new Updateforma3(*f->data, Request(request), f->globals);
        a->open(f->frame->env(), w, [](const FormResult&) {});
        settle();
        QCOMPARE(f->globals.KOL_SIM.integerPart(), 0);
        // A certificate with blank issuer lines shows the current global lines, in change and view
        // alike; one with lines of its own shows those, and in every row Z1 is read-only.
        QCOMPARE(entry(a, u"FR3:Z1")->text().trimmed(), blank ? u"Курская область"_s : u"Орловская область"_s);
        QCOMPARE(entry(a, u"FR3:Z3")->text().trimmed(), blank ? u"ОБУ «Курская райСББЖ»"_s : u"Орловская СББЖ"_s);
        QVERIFY(entry(a, u"FR3:Z1")->isReadOnly());
        child<QToolButton>(a, u"OK"_s)->click();
        settle();
        QVERIFY(!form());
    }

    // With two certificates on the all-certificates tab, DELETE opens a read-only form on the
    // selected one, 41, and OK deletes it without a question, leaving 42 in the file and in the
    // register's list.
    void deleteOnSaveWithoutQuestion()
    {
        f->certificate(41, u"ООО Ромашка"_s);
        f->certificate(42, u"ООО Ромашка"_s);
        Browselicenziy* w = f->openRegister();
        Updateforma3* a = openSelected(w, u"DELETE"_s);
        QVERIFY(a);
        QVERIFY(a->isVisible());
        QCOMPARE(entry(a, u"FR3:S7")->isReadOnly(), true);
        const auto before = f->reporter.messages().size();
        child<QToolButton>(a, u"OK"_s)->click();
        settle();
        QVERIFY(!form());
        QCOMPARE(f->reporter.messages().size(), before);
        QCOMPARE(readAll(*f->data, FileId::Forma3, QString(), u"FR3:NFORM"_s), QStringList{u"42"_s});
        QCOMPARE(numbers(w->certificates()), QList<qint64>{42});
    }

    // View makes the certificate's entries read-only or disabled, and also disables OK:2, the
    // button that fills the form from the buffer, but leaves the print offsets AX and AY editable.
    void viewKeepsOffsetsEditableAndWritesNothing()
    {
        const qint64 pos = f->certificate(51, u"ООО Ромашка"_s);
        Forma3 before = stored(pos);
        Browselicenziy* w = f->openRegister();
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(1);
        settle();
        QCOMPARE(f->data->file(FileId::Forma3).read(pos), Status::Ok);
        auto* a = new Updateforma3(*f->data, Request::View, f->globals, &f->help);
        a->open(f->frame->env(), w, [](const FormResult&) {});
        settle();
        QCOMPARE(f->frame->statusText(), u"Просмотреть запись"_s + Updateforma3::kNoIssuerSetsHint);
        QVERIFY(entry(a, u"FR3:S7")->isReadOnly());
        QVERIFY(!entry(a, u"FR3:MES")->isEnabled());
        QVERIFY(!a->issueCalendar()->isEnabled());
        QVERIFY(!child<QToolButton>(a, u"OK:2"_s)->isEnabled());
        QVERIFY(a->offsetX()->isEnabled() && !a->offsetX()->isReadOnly());
        a->offsetX()->setFocus();
        a->offsetX()->selectAll();
        // A committed offset goes straight into the globals, so AX reads -12.5 at once.
        typeText(a->offsetX(), u"-12.5"_s);
        QVERIFY(a->offsetX()->commit());
        // Three steps up from 0 give 0.3, one tenth per step.
        a->offsetY()->stepBy(3);
        QCOMPARE(f->globals.AX.toString(), u"-12.5"_s);
        QCOMPARE(f->globals.AY.toString(), u"0.3"_s);
        // The offsets stay within ±50 mm.
        a->offsetY()->selectAll();
        typeText(a->offsetY(), u"50.1"_s);
        // 50.1 is beyond the ±50 limit, so commit fails and AY keeps its last good value.
        QVERIFY(!a->offsetY()->commit());
        QCOMPARE(f->globals.AY.toString(), u"0.3"_s);
        child<QToolButton>(a, u"OK"_s)->click();
        settle();
        QVERIFY(!form());
        Forma3 after = stored(pos);
        // After OK in View, every field of the stored record equals the copy taken before the form
        // opened.
        QVERIFY(RecordRef(Forma3::def(), &after).sameValues(RecordRef(Forma3::def(), &before)));
    }

    void entriesRefuseWhatTheBlankCannotTake_data()
    {
        // Each row is a paste the S7 entry must refuse whole: characters outside the code page, or
        // 86 characters, which is more than the 85 that S7 holds.
        QTest::addColumn<QString>("pasted");
        QTest::newRow("emoji") << u"😀"_s;
        QTest::newRow("Chinese") << u"中文"_s;
        QTest::newRow("longer than the field") << QString(86, u'ж');
    }

    void entriesRefuseWhatTheBlankCannotTake()
    {
        QFETCH(QString, pasted);
        Browselicenziy* w = registerWithCounterparty();
        press(w, u"INSERT"_s);
        Updateforma3* a = form();
        QVERIFY(a);
        auto* s7 = entry(a, u"FR3:S7");
        s7->setFocus();
        typeText(s7, u"Ж"_s);
        QApplication::clipboard()->setText(pasted);
        // The paste is refused as a whole and nothing of it is kept, so the entry still holds only
        // the one letter typed before.
        s7->paste();
        QCOMPARE(s7->text(), u"Ж"_s);
        // A date entry takes no text that is no date.
        typeDate(a->issueDate(), u"31.02.2013"_s);
        QVERIFY(a->issueDate()->value().isNull());
    }

    void countersFollowTheKeystrokes()
    {
        const qint64 pos = f->certificate(61, u"ООО Ромашка"_s);
        {
            DataFile& file = f->data->file(FileId::Forma3);
            QCOMPARE(file.read(pos), Status::Ok);
            // S7 starts with 30 of its 85 characters used.
            file.record<Forma3>().S7.setCut(QString(30, u'ж'));
            QCOMPARE(file.update(), Status::Ok);
        }
        Browselicenziy* w = f->openRegister();
        Updateforma3* a = openSelected(w, u"CHANGE"_s);
        QVERIFY(a);
        // The counters stay blank until a counted field gets focus.
        QCOMPARE(a->charactersLeft()->text(), QString());
        auto* s7 = entry(a, u"FR3:S7");
        s7->setFocus();
        settle();
        // Entering S7 shows 85 - 30 = 55 characters left; typing three more leaves 52, and one
        // backspace brings it back to 53, which the KOL_SIM global mirrors.
        QCOMPARE(a->charactersLeft()->text(), u"55"_s);
        s7->end(false);
        typeText(s7, u"абв"_s);
        QCOMPARE(a->charactersLeft()->text(), u"52"_s);
        QCOMPARE(a->capacityShown()->text(), u"85"_s);
        QTest::keyClick(s7, Qt::Key_Backspace);
        QCOMPARE(a->charactersLeft()->text(), u"53"_s);
        QCOMPARE(f->globals.KOL_SIM.integerPart(), 53);
        // A field that is not counted leaves the counters as they are.
        auto* s151 = entry(a, u"FR3:S151");
        s151->setFocus();
        settle();
        typeText(s151, u"аб"_s);
        QCOMPARE(a->charactersLeft()->text(), u"53"_s);
        // Entering a field makes them exact again: S9 holds 32.
        entry(a, u"FR3:S9")->setFocus();
        settle();
        QCOMPARE(a->charactersLeft()->text(), u"32"_s);
    }

    void bufferCarriesTextsAndTheSaveFollowsTheIssueDate()
    {
        // The global certificate buffer is seeded before the form opens; setCut cuts each value to
        // the buffer field's own width.
        CertificateBuffer& b = f->globals.certificate;
        b.DAY.setInteger(1);
        b.MES.setCut(u"января"_s);
        b.GOD.setInteger(12);
        b.S7.setCut(u"Иванов Иван Иванович"_s);
        b.S10.setCut(QString(91, u'р')); // longer than FR3:S10: cut to 85
        b.P1.setCut(QString(36, u'п'));  // longer than FR3:P1: cut to 32
        Browselicenziy* w = registerWithCounterparty();
        press(w, u"INSERT"_s);
        Updateforma3* a = form();
        QVERIFY(a);
        auto* n = qobject_cast<NumberEntry*>(a->control(u"FR3:NFORM"));
        n->setFocus();
        typeText(n, u"77"_s);
        typeDate(a->issueDate(), u"05.03.2013"_s);
        QCOMPARE(entry(a, u"FR3:DAY")->text(), u"05"_s);
        // OK:2 copies the buffer's date parts and texts over the form, cutting them to the form's
        // fields, so DAY goes from 05 back to 01 and S10 ends up with 85 letters.
        press(a, u"OK:2"_s);
        // The buffer's parts are shown until the certificate is saved.
        QCOMPARE(entry(a, u"FR3:DAY")->text(), u"01"_s);
        QCOMPARE(entry(a, u"FR3:MES")->text().trimmed(), u"января"_s);
        QCOMPARE(entry(a, u"FR3:S7")->text().trimmed(), u"Иванов Иван Иванович"_s);
        QCOMPARE(entry(a, u"FR3:S10")->text().trimmed(), QString(85, u'р'));
        QCOMPARE(entry(a, u"FR3:P1")->text().trimmed(), QString(32, u'п'));
        // The counterparty's name came with the buffer's S2, set by the register window.
        QCOMPARE(entry(a, u"FR3:S2")->text().trimmed(), u"ООО Ромашка"_s);
        child<QToolButton>(a, u"OK"_s)->click();
        settle();
        QVERIFY(!form());
        DataFile& file = f->data->file(FileId::Forma3);
        QCOMPARE(file.read(w->certificates().currentPosition()), Status::Ok);
        const Forma3& r = file.record<Forma3>();
        QCOMPARE(r.NFORM.integerPart(), 77);
        // The stored parts come from the issue date typed, 5 March 2013, and not from the buffer's
        // 1 January shown in the form.
        QCOMPARE(r.DAY.integerPart(), 5);
        QCOMPARE(r.MES.toString().trimmed(), u"марта"_s);
        QCOMPARE(r.GOD.integerPart(), 13);
        QCOMPARE(r.S7.toString().trimmed(), u"Иванов Иван Иванович"_s);
        // Saving copied the certificate back into the buffer, padded to the buffer's width.
        QCOMPARE(b.MES.toString().trimmed(), u"марта"_s);
        QCOMPARE(b.P1.toString().trimmed(), QString(32, u'п'));
        // The buffer's P1 is 36 bytes wide, so the 32 saved letters are padded with spaces up to
        // its last byte, index 35.
        QCOMPARE(b.P1.bytes[35], ' ');
    }

    void copyToBufferAndCopyOnClose()
    {
        Browselicenziy* w = registerWithCounterparty();
        press(w, u"INSERT"_s);
        Updateforma3* a = form();
        QVERIFY(a);
        auto* s8 = entry(a, u"FR3:S8");
        s8->setFocus();
        typeText(s8, u"Признан годным"_s);
        // OK:3 copies the form's texts into the buffer at once, without saving the certificate.
        press(a, u"OK:3"_s);
        QCOMPARE(f->globals.certificate.S8.toString().trimmed(), u"Признан годным"_s);
        auto* p3 = entry(a, u"FR3:P3");
        p3->setFocus();
        typeText(p3, u"Петров"_s);
        // Leaving without saving asks nothing and still carries the typed texts over.
        const auto before = f->reporter.messages().size();
        press(a, u"CANCEL"_s);
        QVERIFY(!form());
        QCOMPARE(f->reporter.messages().size(), before);
        QCOMPARE(f->globals.certificate.P3.toString().trimmed(), u"Петров"_s);
        QVERIFY(readAll(*f->data, FileId::Forma3, QString(), u"FR3:NFORM"_s).isEmpty());
    }

    // Two issuer sets are stored; the second has 60-character first and sixth lines so the test
    // can see how they are cut.
    void issuerComboCopiesTheChosenSet()
    {
        QVERIFY(f->data->openGroup(FileId::Issuers));
        DataFile& sets = f->data->file(FileId::Issuers);
        const QString longLine = QString(60, u'л');
        for (const QStringList& lines : {QStringList{u"Курская область"_s, u"Курский район"_s, u"Курская СББЖ"_s,
                                                     u"ул. Ленина, 1"_s, u"Z5"_s, u"Z6"_s},
                                         QStringList{longLine, u"Льговский район"_s, u"Льговская СББЖ"_s,
                                                     u"ул. Мира, 2"_s, u"пятая"_s, longLine}}) {
            QCOMPARE(sets.prime(), Status::Ok);
            Issuers& r = sets.record<Issuers>();
            // Each of the six lines Z1 to Z6 of the primed record is set from the list in order
            // before the insert.
            for (auto [field, text] : {std::pair{&r.Z1, lines[0]},
                                       {&r.Z2, lines[1]},
                                       {&r.Z3, lines[2]},
                                       {&r.Z4, lines[3]},
                                       {&r.Z5, lines[4]},
                                       {&r.Z6, lines[5]}})
                field->setCut(text);
            QCOMPARE(sets.insert(), Status::Ok);
        }
        Browselicenziy* w = registerWithCounterparty();
        press(w, u"INSERT"_s);
        Updateforma3* a = form();
        QVERIFY(a);
        QComboBox* combo = a->issuerCombo();
        // The combo lists one item per stored set, labelled with the set's second line.
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(1), u"Льговский район"_s);
        // A text that is no stored set is not added.
        combo->setFocus();
        combo->lineEdit()->clear();
        typeText(combo, u"Новый"_s);
        QTest::keyClick(combo, Qt::Key_Return);
        QCOMPARE(combo->count(), 2);
        combo->setCurrentIndex(0);
        // Moving down from index 0 chooses the second set: its long line is cut to 50 in the
        // form's Z1 entry and to 48 in the globals' Z1 and Z6.
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(entry(a, u"FR3:Z1")->text().trimmed(), QString(50, u'л'));
        QCOMPARE(entry(a, u"FR3:Z3")->text().trimmed(), u"Льговская СББЖ"_s);
        QCOMPARE(f->globals.Z1.toString().trimmed(), QString(48, u'л'));
        QCOMPARE(f->globals.Z2.toString().trimmed(), u"Льговский район"_s);
        QCOMPARE(f->globals.Z5.toString().trimmed(), u"пятая"_s);
        QCOMPARE(f->globals.Z6.toString().trimmed(), QString(48, u'л'));
        auto* n = qobject_cast<NumberEntry*>(a->control(u"FR3:NFORM"));
        n->setFocus();
        typeText(n, u"88"_s);
        typeDate(a->issueDate(), u"05.03.2013"_s);
        child<QToolButton>(a, u"OK"_s)->click();
        settle();
        QVERIFY(!form());
        // The saved certificate takes the chosen set's Z2 and Z4 as well, although only Z1 and Z3
        // appear among the form's tab stops.
        QCOMPARE(readAll(*f->data, FileId::Forma3, QString(), u"FR3:Z2"_s), QStringList{u"Льговский район"_s});
        QCOMPARE(readAll(*f->data, FileId::Forma3, QString(), u"FR3:Z4"_s), QStringList{u"ул. Мира, 2"_s});
    }

    void layoutAndTabOrderFollowTheBlank()
    {
        Browselicenziy* w = registerWithCounterparty();
        press(w, u"INSERT"_s);
        Updateforma3* a = form();
        QVERIFY(a);
        // The expected tab stops in order, from the buffer and save buttons through the blank's
        // fields to the calendar buttons and the offsets AX and AY.
        const QStringList expected{
            u"OK:2"_s,     u"OK"_s,      u"CANCEL"_s,      u"FR3:Z1"_s,     u"ISSUER"_s,    u"FR3:Z3"_s,
            u"OK:3"_s,     u"FR3:DAY"_s, u"FR3:MES"_s,     u"FR3:GOD"_s,    u"FR3:S2"_s,    u"FR3:S7"_s,
            u"FR3:S8"_s,   u"FR3:S9"_s,  u"KOL_SIM"_s,     u"FR3:S10"_s,    u"VS_SIM"_s,    u"FR3:S11"_s,
            u"FR3:S121"_s, u"FR3:S13"_s, u"FR3:S141"_s,    u"FR3:S151"_s,   u"FR3:S17"_s,   u"FR3:S18"_s,
            u"FR3:S19"_s,  u"FR3:P1"_s,  u"FR3:DATADST"_s, u"CALENDAR:2"_s, u"FR3:NFORM"_s, u"FR3:DATAV"_s,
            u"CALENDAR"_s, u"FR3:P3"_s,  u"FR3:P2"_s,      u"FR3:P4"_s,     u"AX"_s,        u"AY"_s};
        // The entries in the blank's typeface and colours, where the blank has them.
        auto* s7 = entry(a, u"FR3:S7");
        QCOMPARE(s7->font().pointSize(), 10);
        QVERIFY(s7->font().bold());
        QCOMPARE(s7->palette().color(QPalette::Text), QColor(2, 44, 81));
        QCOMPARE(s7->palette().color(QPalette::Base), QColor(226, 233, 243));
        QCOMPARE(a->windowTitle(), u"Ветеринарное удостоверение"_s);
        // Dialog units in which a line of the entries' font fits its 8 units.
        const DialogUnits du(a->font(), s7->font(), 8);
        QCOMPARE(s7->geometry(), du.rect(65, 254, 430, 8));
        QVERIFY(s7->height() >= DialogUnits::lineHeight(s7->font()));
        QCOMPARE(a->control(u"FR3:P2")->geometry(), du.rect(294, 531, 193, 8));
        // The page is the blank's size; the window shows as much of it as the frame has room for.
        QWidget* page = child<QWidget>(a, u"FormCanvas"_s);
        QCOMPARE(page->size(), du.size(529, 568));
        // Each stop counts as the form's control it belongs to (a combo's or a spin box's line edit).
        auto stop = [page](QWidget* x) {
            // Climbs from a focused widget to its ancestor directly on the page, so an inner line
            // edit counts as the combo or spin box that owns it.
            while (x && x->parentWidget() != page)
                x = x->parentWidget();
            return x ? x->objectName() : QString();
        };
        QWidget* w0 = child<QWidget>(a, expected.first());
        QStringList seen{w0->objectName()};
        // Walks the focus chain from the first stop until it comes back round or every expected
        // stop is found; names not in the list are skipped, and a name repeated next to itself is
        // counted once.
        for (QWidget* x = w0->nextInFocusChain(); x != w0 && seen.size() < expected.size(); x = x->nextInFocusChain()) {
            const QString name = stop(x);
            if (expected.contains(name) && seen.last() != name)
                seen << name;
        }
        QCOMPARE(seen, expected);
    }

    void certificateTravelsFromTheRegisterToTheExport()
    {
        Browselicenziy* w = registerWithCounterparty(u"ООО Ромашка"_s);
        // The register starts on tab 0, the selected counterparty's certificates, so the new
        // certificate takes that counterparty.
        QCOMPARE(child<QTabWidget>(w, u"CURRENTTAB1"_s)->currentIndex(), 0);
        press(w, u"INSERT"_s);
        Updateforma3* a = form();
        QVERIFY(a);
        // At (20, 0) of the frame's area, or as far right as the area leaves room for.
        QMdiSubWindow* sub = a->subWindow();
        // The sub-window goes 20 pixels from the left when there is room; with a 1000-pixel
        // viewport and a 900-pixel window, room is 100 and x is 20, with room 10 x is 10, and with
        // negative room x is 0.
        const int room = sub->mdiArea()->viewport()->width() - sub->width();
        QCOMPARE(sub->pos(), QPoint(std::clamp(room, 0, 20), 0));
        auto* n = qobject_cast<NumberEntry*>(a->control(u"FR3:NFORM"));
        n->setFocus();
        settle();
        typeText(n, u"4321"_s);
        QTest::keyClick(n, Qt::Key_Tab);
        settle();
        // Tab from the number entry goes to the issue date, and Tab from S7 goes to S8, as the
        // text typed into the focused widget shows.
        QCOMPARE(QApplication::focusWidget(), a->issueDate());
        typeText(a->issueDate(), u"05.03.2013"_s);
        QTest::keyClick(a->issueDate(), Qt::Key_Tab);
        settle();
        auto* s7 = entry(a, u"FR3:S7");
        s7->setFocus();
        settle();
        typeText(s7, u"Сидоров"_s);
        QTest::keyClick(s7, Qt::Key_Tab);
        typeText(QApplication::focusWidget(), u"ул. Садовая"_s);
        QCOMPARE(entry(a, u"FR3:S8")->text(), u"ул. Садовая"_s);
        child<QToolButton>(a, u"OK"_s)->click();
        settle();
        QVERIFY(!form());
        QCOMPARE(numbers(w->certificates()), QList<qint64>{4321});
        QCOMPARE(w->certificates().currentRecord()->as<Forma3>().NFORM.integerPart(), 4321);
        // After the save the register's list and the global NFORM both hold the new number.
        QCOMPARE(f->globals.NFORM.integerPart(), 4321);
        QProcess p;
        // Runs the built program's export on the fixture's data directory for the FORMA3 file and
        // reads what it writes to standard output.
        p.start(QStringLiteral(VETCERT_BINARY), {u"--data"_s, f->dir.path(), u"export"_s, u"--file"_s, u"FORMA3"_s});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QByteArray out = p.readAllStandardOutput();
        // The number must appear exactly once in the output; the date may be exported either as
        // text or as a day number.
        QCOMPARE(out.count("4321"), 1);
        const QString text = QString::fromUtf8(out);
        QVERIFY2(text.contains(u"Сидоров"_s) && text.contains(u"ООО Ромашка"_s), out.constData());
        QVERIFY2(text.contains(u"05.03.2013"_s) || text.contains(QString::number(dmy(5, 3, 2013).dayNumber())),
                 out.constData());
    }

    /// Another program stores the certificate while the form has it open.
    void storeElsewhere(qint64 pos, const std::function<void(Forma3&)>& change)
    {
        // A second Context on the same store, opened under another name, updates the record at pos
        // and closes its group, so the copy the form has open is now out of date.
        Context other(*f->store, u"other"_s);
        other.openGroup(FileId::Forma3);
        DataFile& file = other.file(FileId::Forma3);
        QCOMPARE(file.read(pos), Status::Ok);
        change(file.record<Forma3>());
        QCOMPARE(file.update(), Status::Ok);
        other.closeGroup(FileId::Forma3);
    }

    void saveAfterAnotherSaveKeepsBothAndSaysWhich()
    {
        const qint64 pos = f->certificate(71, u"ООО Ромашка"_s, dmy(5, 3, 2013));
        Browselicenziy* w = f->openRegister();
        Updateforma3* a = openSelected(w, u"CHANGE"_s);
        QVERIFY(a);
        auto* s7 = entry(a, u"FR3:S7");
        s7->setFocus();
        typeText(s7, u"Моё"_s);
        auto* p1 = entry(a, u"FR3:P1");
        p1->setFocus();
        typeText(p1, u"Получатель"_s);
        // The other save changes S11 only, while this form has changed S7 and P1.
        storeElsewhere(pos, [](Forma3& r) { r.S11.setCut(u"чужое"_s); });
        // The reporter is cleared so the texts checked below come only from this save.
        f->reporter.clear();
        child<QToolButton>(a, u"OK"_s)->click();
        settle();
        // Nothing written yet: the form shows both saves together and says which field came from where.
        QCOMPARE(form(), a);
        // The first OK writes nothing: the form takes S11 from the other save, keeps its own S7
        // and P1, and says which fields came from where.
        QCOMPARE(stored(pos).S7.toString().trimmed(), QString());
        QCOMPARE(entry(a, u"FR3:S11")->text(), u"чужое"_s);
        QCOMPARE(s7->text(), u"Моё"_s);
        QCOMPARE(p1->text(), u"Получатель"_s);
        const QString told = f->reporter.texts().join(u'\n');
        QVERIFY2(told.contains(u"Взято из записи другого пользователя: FR3:S11."_s), qPrintable(told));
        QVERIFY2(told.contains(u"Ваши изменения пока не сохранены."_s), qPrintable(told));
        QVERIFY2(!told.contains(u"показано то, что записано в файле"_s), qPrintable(told));
        // Takes the text after "Оставлены ваши изменения: " in the last message, up to the end of
        // that line, which is the list of fields kept from this form.
        const QString kept =
            f->reporter.texts().last().section(u"Оставлены ваши изменения: "_s, 1).section(u'\n', 0, 0);
        QVERIFY2(kept.contains(u"FR3:S7"_s) && kept.contains(u"FR3:P1"_s) && !kept.contains(u"FR3:S11"_s),
                 qPrintable(kept));
        // The second OK writes the merged record, so all three fields are stored.
        child<QToolButton>(a, u"OK"_s)->click();
        settle();
        QVERIFY(!form());
        const Forma3 now = stored(pos);
        QCOMPARE(now.S7.toString().trimmed(), u"Моё"_s);
        QCOMPARE(now.P1.toString().trimmed(), u"Получатель"_s);
        QCOMPARE(now.S11.toString().trimmed(), u"чужое"_s);
    }

    void aFieldBothChangedShowsBothValuesToChoose()
    {
        const qint64 pos = f->certificate(72, u"ООО Ромашка"_s, dmy(5, 3, 2013));
        Browselicenziy* w = f->openRegister();
        Updateforma3* a = openSelected(w, u"CHANGE"_s);
        QVERIFY(a);
        auto* s7 = entry(a, u"FR3:S7");
        s7->setFocus();
        typeText(s7, u"Моё"_s);
        // Both saves changed S7, so OK opens a MergeDialog with a mine and a theirs button for
        // that field, found by its index in the record definition.
        storeElsewhere(pos, [](Forma3& r) { r.S7.setCut(u"Чужое"_s); });
        child<QToolButton>(a, u"OK"_s)->click();
        settle();
        auto* dialog = a->findChild<MergeDialog*>();
        QVERIFY(dialog);
        const int s7Field = Forma3::def().fieldIndex(u"S7");
        QCOMPARE(dialog->mineButton(s7Field)->text(), u"ваше: «Моё»"_s);
        QCOMPARE(dialog->theirsButton(s7Field)->text(), u"записано другим: «Чужое»"_s);
        // The form's own value is chosen until the user picks the other; picking theirs and
        // accepting puts the other value into the entry and reports the choice.
        QVERIFY(dialog->mineButton(s7Field)->isChecked());
        dialog->theirsButton(s7Field)->setChecked(true);
        dialog->accept();
        settle();
        QCOMPARE(s7->text(), u"Чужое"_s);
        QVERIFY(f->reporter.texts().last().contains(u"выбрано записанное другим: FR3:S7"_s));
        // Cancelled now: the choice was not written over the other save, which stays as it was.
        press(a, u"CANCEL"_s);
        QVERIFY(!form());
        QCOMPARE(stored(pos).S7.toString().trimmed(), u"Чужое"_s);
    }

    void aCertificateDeletedMeanwhileMayBeAddedAgain_data()
    {
        QTest::addColumn<bool>("again");
        QTest::newRow("added again") << true;
        QTest::newRow("left out") << false;
    }
    void aCertificateDeletedMeanwhileMayBeAddedAgain()
    {
        QFETCH(bool, again);
        const qint64 pos = f->certificate(73, u"ООО Ромашка"_s, dmy(5, 3, 2013));
        Browselicenziy* w = f->openRegister();
        Updateforma3* a = openSelected(w, u"CHANGE"_s);
        QVERIFY(a);
        auto* s7 = entry(a, u"FR3:S7");
        s7->setFocus();
        typeText(s7, u"Моё"_s);
        {
            Context other(*f->store, u"other"_s);
            other.openGroup(FileId::Forma3);
            QCOMPARE(other.file(FileId::Forma3).read(pos), Status::Ok);
            // The other context deletes the certificate while this form still has it open.
            QCOMPARE(other.file(FileId::Forma3).remove(false), Status::Ok);
            other.closeGroup(FileId::Forma3);
        }
        // The reply to the question decides: Yes adds this form's version again and closes the
        // form, while No writes nothing and leaves the form open with the typed text.
        f->reporter.answerNext(again ? Button::Yes : Button::No);
        child<QToolButton>(a, u"OK"_s)->click();
        settle();
        QVERIFY(f->reporter.texts().last().contains(u"удалена другим пользователем"_s));
        QCOMPARE(readAll(*f->data, FileId::Forma3, u"FR3:K2"_s, u"FR3:S7"_s),
                 again ? QStringList{u"Моё"_s} : QStringList{});
        QCOMPARE(form() == nullptr, again);
        if (!again)
            QCOMPARE(s7->text(), u"Моё"_s);
    }

    void toolbarSavesThenMoves()
    {
        Browselicenziy* w = registerWithCounterparty();
        press(w, u"INSERT"_s);
        Updateforma3* a = form();
        QVERIFY(a);
        auto* n = qobject_cast<NumberEntry*>(a->control(u"FR3:NFORM"));
        n->setFocus();
        typeText(n, u"91"_s);
        typeDate(a->issueDate(), u"05.03.2013"_s);
        // Save, then a new certificate of the same counterparty.
        f->frame->pressNavigation(ToolButton::Insert);
        settle();
        Updateforma3* next = form();
        QVERIFY(next && next != a);
        QCOMPARE(next->request(), Request::Insert);
        QCOMPARE(entry(next, u"FR3:S2")->text().trimmed(), u"ООО Ромашка"_s);
        n = qobject_cast<NumberEntry*>(next->control(u"FR3:NFORM"));
        n->setFocus();
        typeText(n, u"92"_s);
        typeDate(next->issueDate(), u"06.03.2013"_s);
        child<QToolButton>(next, u"OK"_s)->click();
        settle();
        // Both certificates are saved and listed in the order 91, 92.
        QCOMPARE(numbers(w->certificates()), (QList<qint64>{91, 92}));
        // Changing the first, save and go on to the next one.
        w->certificates().first();
        press(w, u"CHANGE"_s);
        a = form();
        QVERIFY(a);
        QCOMPARE(qobject_cast<NumberEntry*>(a->control(u"FR3:NFORM"))->value(), 91);
        // Down saves the certificate open on 91 and opens the next one in the list, 92, in Change
        // mode.
        f->frame->pressNavigation(ToolButton::Down);
        settle();
        next = form();
        QVERIFY(next && next != a);
        QCOMPARE(next->request(), Request::Change);
        QCOMPARE(qobject_cast<NumberEntry*>(next->control(u"FR3:NFORM"))->value(), 92);
        press(next, u"CANCEL"_s);
        QVERIFY(!form());
    }
};

QTEST_MAIN(TestUpdateforma3)
#include "tst_updateforma3.moc"
