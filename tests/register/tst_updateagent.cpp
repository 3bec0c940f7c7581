// SPDX-License-Identifier: GPL-3.0-or-later
// The counterparty form as the register window calls it: numbering, cancelling, renaming over
// certificates, refused deletes, view mode and the history key.
#include "register/updateagent.h"
#include "registerfixture.h"
#include "widgets/numberentry.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

using namespace vetcert;
using namespace vetcert::test;
using namespace Qt::StringLiterals;

// Drives the counterparty form UpdateAgent mostly the way the register window Browselicenziy opens
// it. Each test gets a new RegisterFixture, presses a register button such as INSERT:2, CHANGE:2
// or DELETE:2, and lets the event loop run with settle(). It then finds the form again under the
// frame's MDI area. Checks cover the form's entries and title, the messages the fixture's reporter
// recorded, and the Kagent and Forma3 files read back with readAll. Because form() returns null
// once no UpdateAgent is left under the area, `!form()` is how a test sees that the form has
// closed.
class TestUpdateAgent : public QObject
{
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;

    // Finds the first UpdateAgent anywhere below the MDI area, so it serves both to fetch the open
    // form and to check that none is left.
    UpdateAgent* form() { return f->frame->mdiArea()->findChild<UpdateAgent*>(); }

    // Clicks the named register button and runs pending events before looking, so the form has
    // opened (or a delete has finished) by then; returns null when the button left no form open.
    UpdateAgent* press(Browselicenziy* w, const QString& button)
    {
        child<QPushButton>(w, button)->click();
        settle();
        return form();
    }

    // Clicking OK and settling lets the save and the close finish before the caller reads files or
    // looks for the form.
    void ok(UpdateAgent* form)
    {
        child<QPushButton>(form, u"OK"_s)->click();
        settle();
    }

    // Reads FR3:S2 of the certificate records with no key name given; the tests below use it as
    // the counterparty name each certificate carries.
    QStringList certificateNames() { return readAll(*f->data, FileId::Forma3, QString(), u"FR3:S2"_s); }

private slots:
    // Each test starts on a fresh fixture, so no record, global or window carries over.
    void init() { f = std::make_unique<RegisterFixture>(); }
    void cleanup()
    {
        // The fixture goes first and the event loop runs afterwards, so widgets deleted later by
        // the loop are gone before the next test's init.
        f.reset();
        settle();
    }

    // The form is its table: every control there, inside the window, its caption whole, Tab in the table's order.
    void formIsLaidOutFromItsTable()
    {
        Browselicenziy* w = f->openRegister();
        UpdateAgent* a = press(w, u"INSERT:2"_s);
        QVERIFY(a);
        QWidgetList tabbed;
        // verifyLaidOutFromTable reports through QTest's own failure state rather than a return
        // value, which is why the next line checks currentTestFailed before going on.
        verifyLaidOutFromTable(a, UpdateAgent::layoutTable(), &tabbed);
        QVERIFY(!QTest::currentTestFailed());
        // The expected Tab order runs id, name, OK, CANCEL: both entries come before the two
        // buttons.
        QCOMPARE(tabbed, (QWidgetList{a->idEntry(), a->nameEntry(), a->findChild<QPushButton*>(u"OK"_s),
                                      a->findChild<QPushButton*>(u"CANCEL"_s)}));
    }

    // With no counterparty stored yet, the insert form proposes number 1 and saving it writes
    // exactly that ID.
    void firstInsertIsNumberedOne()
    {
        Browselicenziy* w = f->openRegister();
        UpdateAgent* a = press(w, u"INSERT:2"_s);
        QVERIFY(a);
        QCOMPARE(a->windowTitle(), u"Добавить  (New)"_s);
        // The number entry may pad its text, so only the trimmed digits are compared.
        QCOMPARE(a->idEntry()->text().trimmed(), u"1"_s);
        QVERIFY(!w->parentWidget()->isEnabled()); // the caller waits for its form
        QCOMPARE(a->palette().color(QPalette::Window), QColor(237, 237, 220));
        // Opening the form sets the fixture's help topic to the form's name.
        QCOMPARE(f->globals.helpTopic, u"UpdateAgent"_s);
        a->nameEntry()->setFocus();
        typeText(a->nameEntry(), u"ООО Ромашка"_s);
        ok(a);
        QVERIFY(!form());
        QVERIFY(w->parentWidget()->isEnabled());
        QCOMPARE(readAll(*f->data, FileId::Kagent, u"KAG:K2"_s, u"KAG:ID"_s), QStringList{u"1"_s});
        // The list is refreshed and stands on the saved record.
        QCOMPARE(w->counterparties().currentRecord()->as<Kagent>().NAME.toString(), u"ООО Ромашка"_s);
        // After this one saved insert, the global counter KOL_AGENT holds 1.
        QCOMPARE(f->globals.KOL_AGENT.integerPart(), 1);
    }

    // One counterparty exists, so the insert form proposes 2; cancelling saves nothing, and the
    // same 2 is proposed again on the next insert.
    void cancelledInsertLeavesNothingAndTheNumberIsReused()
    {
        QVERIFY(f->counterparty(u"Альфа"_s));
        Browselicenziy* w = f->openRegister();
        UpdateAgent* a = press(w, u"INSERT:2"_s);
        QCOMPARE(a->idEntry()->text().trimmed(), u"2"_s);
        const auto before = f->reporter.messages().size();
        child<QPushButton>(a, u"CANCEL"_s)->click();
        settle();
        QVERIFY(!form());
        QCOMPARE(f->reporter.messages().size(), before); // nothing typed: no question
        QCOMPARE(readAll(*f->data, FileId::Kagent, QString(), u"KAG:NAME"_s), QStringList{u"Альфа"_s});
        a = press(w, u"INSERT:2"_s);
        QCOMPARE(a->idEntry()->text().trimmed(), u"2"_s);
    }

    void cancellingChangesAsksFirst()
    {
        Browselicenziy* w = f->openRegister();
        UpdateAgent* a = press(w, u"INSERT:2"_s);
        a->nameEntry()->setFocus();
        typeText(a->nameEntry(), u"Бета"_s);
        // answerNext queues the reply to the reporter's next question; with No the form stays
        // open, as the next comparison checks.
        f->reporter.answerNext(Button::No);
        child<QPushButton>(a, u"CANCEL"_s)->click();
        settle();
        QCOMPARE(form(), a);
        const Message asked = f->reporter.messages().back();
        QCOMPARE(asked.title, u"Изменения не сохранены!"_s);
        QCOMPARE(asked.text, u"Не сохранять изменения?"_s);
        // The second cancel is answered Yes, so the form closes and the Kagent file still holds no
        // record.
        f->reporter.answerNext(Button::Yes);
        child<QPushButton>(a, u"CANCEL"_s)->click();
        settle();
        QVERIFY(!form());
        QCOMPARE(f->data->file(FileId::Kagent).count(), 0);
    }

    // Two certificates carry the old name and one carries another name; the register's certificate
    // tab shows only the selected counterparty's two.
    void renameCarriesOverToEveryCertificate()
    {
        QVERIFY(f->counterparty(u"Старое имя"_s));
        f->certificate(1, u"Старое имя"_s);
        f->certificate(2, u"Старое имя"_s);
        f->certificate(3, u"Другое"_s);
        Browselicenziy* w = f->openRegister();
        QCOMPARE(w->certificates().rowCount(), 2);
        UpdateAgent* a = press(w, u"CHANGE:2"_s);
        QCOMPARE(a->windowTitle(), u"Изменить  (1)"_s);
        a->nameEntry()->setText(u"Новое имя"_s);
        ok(a);
        // Renaming rewrites FR3:S2 only on the certificates that bore the old name; the third
        // keeps its own.
        QCOMPARE(certificateNames(), (QStringList{u"Новое имя"_s, u"Новое имя"_s, u"Другое"_s}));
        QCOMPARE(w->certificates().rowCount(), 2); // tab 1 follows the new name
        // A new number alone changes no certificate.
        a = press(w, u"CHANGE:2"_s);
        // Only the ID changes here, from 1 to 7, while the name stays the same, and the
        // certificate names are unchanged afterwards.
        a->idEntry()->setText(u"7"_s);
        ok(a);
        QCOMPARE(readAll(*f->data, FileId::Kagent, QString(), u"KAG:ID"_s), QStringList{u"7"_s});
        QCOMPARE(certificateNames(), (QStringList{u"Новое имя"_s, u"Новое имя"_s, u"Другое"_s}));
    }

    // The first counterparty is named on a certificate, so deleting it is refused with a
    // referential-integrity message and both names stay in the list.
    void deleteNeedsNoWindowAndIsRefusedWhileNamed()
    {
        QVERIFY(f->counterparty(u"Занятый"_s));
        QVERIFY(f->counterparty(u"Свободный"_s));
        f->certificate(1, u"Занятый"_s);
        Browselicenziy* w = f->openRegister();
        QCOMPARE(w->counterparties().currentRecord()->as<Kagent>().NAME.toString(), u"Занятый"_s);
        // Delete opens no form, so press returns null.
        QVERIFY(!press(w, u"DELETE:2"_s));
        const Message refused = f->reporter.messages().back();
        QCOMPARE(refused.title, u"Referential Integrity Delete Error"_s);
        QCOMPARE(refused.text, u"Удаляемая запись имеет подчинённые документы"_s);
        QCOMPARE(names(w->counterparties()), (QStringList{u"Занятый"_s, u"Свободный"_s}));
        const auto before = f->reporter.messages().size();
        // Moving to the last counterparty, which no certificate names, lets the delete go through
        // without any question.
        w->counterparties().last();
        QVERIFY(!press(w, u"DELETE:2"_s));
        QCOMPARE(f->reporter.messages().size(), before); // no question
        QCOMPARE(names(w->counterparties()), QStringList{u"Занятый"_s});
        QVERIFY(w->parentWidget()->isEnabled());
    }

    // The form is built directly in View mode, so the Kagent file is first positioned with find on
    // the KAG:K2 key on the record to show.
    void viewModeSavesNothing()
    {
        QVERIFY(f->counterparty(u"Альфа"_s));
        Browselicenziy* w = f->openRegister();
        DataFile& k = f->data->file(FileId::Kagent);
        QCOMPARE(k.find(k.def().keyIndex(u"KAG:K2"), u"Альфа"), Status::Ok);
        auto* a = new UpdateAgent(*f->data, Request::View, &f->help);
        std::optional<Response> response;
        // The callback captures the response, so after OK the test can see that View mode reports
        // Cancelled and writes nothing.
        a->open(f->frame->env(), w, [&](const FormResult& r) { response = r.response; });
        settle();
        QCOMPARE(a->windowTitle(), u"Просмотреть"_s);
        QVERIFY(a->idEntry()->isReadOnly());
        QVERIFY(a->nameEntry()->isReadOnly());
        ok(a);
        QCOMPARE(response, Response::Cancelled);
    }

    // Ctrl+H in the name entry brings back the last saved name; before any save in this fixture it
    // leaves the entry empty.
    void historyKeyRestoresTheLastSavedName()
    {
        QVERIFY(f->counterparty(u"Альфа"_s));
        QVERIFY(f->counterparty(u"Бета"_s));
        Browselicenziy* w = f->openRegister();
        UpdateAgent* a = press(w, u"CHANGE:2"_s);
        a->nameEntry()->setFocus();
        settle();
        QTest::keyClick(a->nameEntry(), Qt::Key_H, Qt::ControlModifier);
        QVERIFY(a->nameEntry()->text().isEmpty()); // nothing saved yet
        a->nameEntry()->setText(u"Альфа-1"_s);
        ok(a);
        w->counterparties().last();
        a = press(w, u"CHANGE:2"_s);
        // The second form opens on the other counterparty, and Ctrl+H replaces its name with the
        // one saved just before.
        QCOMPARE(a->nameEntry()->text(), u"Бета"_s);
        a->nameEntry()->setFocus();
        settle();
        QTest::keyClick(a->nameEntry(), Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(a->nameEntry()->text(), u"Альфа-1"_s);
    }

    // save(ToolButton::Down) saves the current counterparty and opens the form on the next one in
    // KAG:K2 order.
    void savingWithAMoveOpensTheNextCounterparty()
    {
        QVERIFY(f->counterparty(u"Альфа"_s));
        QVERIFY(f->counterparty(u"Бета"_s));
        Browselicenziy* w = f->openRegister();
        UpdateAgent* a = press(w, u"CHANGE:2"_s);
        a->nameEntry()->setText(u"Альфа-1"_s);
        a->save(ToolButton::Down);
        settle();
        UpdateAgent* next = form();
        QVERIFY(next);
        QCOMPARE(next->nameEntry()->text(), u"Бета"_s);
        QCOMPARE(readAll(*f->data, FileId::Kagent, u"KAG:K2"_s, u"KAG:NAME"_s), (QStringList{u"Альфа-1"_s, u"Бета"_s}));
        // Save, then a new one: the insert form on the next number.
        next->save(ToolButton::Insert);
        settle();
        QCOMPARE(form()->windowTitle(), u"Добавить  (New)"_s);
        QCOMPARE(form()->idEntry()->text().trimmed(), u"3"_s);
    }

    // Typed characters that the stored code page cannot hold are dropped one by one, so the smiley
    // disappears and the two Cyrillic letters remain.
    void nameTakesOnlyWhatTheCodePageHolds()
    {
        Browselicenziy* w = f->openRegister();
        UpdateAgent* a = press(w, u"INSERT:2"_s);
        a->nameEntry()->setFocus();
        typeText(a->nameEntry(), u"Ф☺ё"_s);
        QCOMPARE(a->nameEntry()->text(), u"Фё"_s);
        // A name of 91 characters is kept whole.
        a->nameEntry()->setText(QString(91, u'Ж'));
        ok(a);
        QCOMPARE(readAll(*f->data, FileId::Kagent, QString(), u"KAG:NAME"_s), QStringList{QString(91, u'Ж')});
    }
};

QTEST_MAIN(TestUpdateAgent)
#include "tst_updateagent.moc"
