// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/framefixture.h"
#include "widgets/entryform.h"
#include "widgets/formhistory.h"
#include "widgets/recordmerge.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

// Tests the entry form base through a sample counterparty form that a list window opens inside the
// frame's MDI area. Each slot gets a fresh fixture and frame from init. The slot opens a Caller,
// whose context holds the counterparty file open, and has it call an AgentForm for insert, change,
// view or delete. The form's completion callback stores each result and counts refreshes. The test
// then types, clicks form or toolbar buttons and pumps events with settle, and checks the rows
// read back through a separate context, the caller's enabled state and the messages the reporter
// collected or was scripted to answer. The last two slots check record equality directly, and
// these metatype declarations let Request and Level serve as data-driven test columns.
Q_DECLARE_METATYPE(vetcert::Request)
Q_DECLARE_METATYPE(vetcert::Level)

namespace {

// The form's name has several uses: it goes to the EntryForm base, it is compared with the
// sub-window's object name, and it is used as the settings section and as the history key.
const QString kForm = u"UpdateAgent"_s;

// A counterparty form as a window author writes one: controls bound to fields, OK and cancel,
// the status texts; a few unbound controls of every kind for view mode.
class AgentForm : public EntryForm
{
public:
    // Only the id and name controls are bound to record fields. The check box, combo box, note and
    // other button stay unbound, so the view-mode test can see how unbound controls of each kind
    // are locked, while shift is exempted from that locking through setEditableInView.
    AgentForm(Context& ctx, Request request) : EntryForm(ctx, FileId::Kagent, request, kForm)
    {
        setWindowTitle(u"Контрагент"_s);
        auto* layout = new QVBoxLayout(this);
        // The lambda sets the object name and appends the widget to the layout. It returns a
        // QWidget*, which is why each call below casts back to the concrete type.
        auto add = [&](QWidget* w, const QString& name) {
            w->setObjectName(name);
            layout->addWidget(w);
            return w;
        };
        id = static_cast<QSpinBox*>(add(new QSpinBox(this), u"KAG:ID"_s));
        // A QSpinBox defaults to a maximum of 99. Widening the range keeps larger reserved numbers
        // from being clamped when the form shows them.
        id->setRange(0, 99999);
        name = static_cast<QLineEdit*>(add(new QLineEdit(this), u"KAG:NAME"_s));
        check = static_cast<QCheckBox*>(add(new QCheckBox(u"флаг"_s, this), u"CHECK"_s));
        combo = static_cast<QComboBox*>(add(new QComboBox(this), u"COMBO"_s));
        combo->addItems({u"один"_s, u"два"_s});
        note = static_cast<QPlainTextEdit*>(add(new QPlainTextEdit(this), u"NOTE"_s));
        other = static_cast<QPushButton*>(add(new QPushButton(u"Другое"_s, this), u"OTHER"_s));
        shift = static_cast<QDoubleSpinBox*>(add(new QDoubleSpinBox(this), u"SHIFT"_s));
        ok = static_cast<QPushButton*>(add(new QPushButton(u"Сохранить"_s, this), u"OK"_s));
        cancelButton = static_cast<QPushButton*>(add(new QPushButton(u"Отменить"_s, this), u"CANCEL"_s));

        bindField(id, u"KAG:ID");
        bindField(name, u"KAG:NAME");
        // The tests save and cancel through clicks on these two buttons, so they must be
        // registered with the base before the form opens.
        setOkButton(ok);
        setCancelButton(cancelButton);
        setEditableInView({shift});
        // Delete gets no status text, so statusTextPerRequest expects an empty text for a delete
        // request.
        setStatusText(Request::Insert, u"Добавить запись"_s);
        setStatusText(Request::Change, u"Изменить запись"_s);
        setStatusText(Request::View, u"Просмотреть запись"_s);
    }

    QSpinBox* id;
    QLineEdit* name;
    QCheckBox* check;
    QComboBox* combo;
    QPlainTextEdit* note;
    QPushButton* other;
    QDoubleSpinBox* shift;
    QPushButton* ok;
    QPushButton* cancelButton;
};

// A list window that calls the form: its own context, refreshed when the form completes.
class Caller : public QWidget, public ToolbarTarget
{
public:
    // The context carries the same name that openCaller gives the sub-window. The counterparty
    // group is opened here and closed in the destructor, so the open and close stay paired over
    // the caller's lifetime.
    explicit Caller(Store& store) : context(std::make_unique<Context>(store, u"Browselicenziy"_s))
    {
        context->openGroup(FileId::Kagent);
    }
    ~Caller() override { context->closeGroup(FileId::Kagent); }

    // Only Insert is enabled and presses are ignored. Whatever the toolbar does while a form is
    // active therefore comes from the form, not from this window.
    void toolbarActivated(Toolbar& toolbar) override { toolbar.setButtonEnabled(ToolButton::Insert, true); }
    void toolbarPressed(ToolButton) override {}

    // The form is built on this same context, so this is the file the form reads and writes.
    DataFile& kagent() { return context->file(FileId::Kagent); }

    // Insert primes here, as the caller's part; change, view and delete find the record by name.
    AgentForm* call(const WindowEnv& env, Request request, const QString& name = QString(),
                    bool deleteWithoutWindow = false)
    {
        // Insert reserves a record in the caller's file before the form exists, and a failed prime
        // returns null. Other requests must first find the named record. Every test follows the
        // call with QVERIFY(form), so either failure stops the test there.
        if (request == Request::Insert) {
            if (kagent().prime() != Status::Ok)
                return nullptr;
        } else if (!position(name)) {
            return nullptr;
        }
        // The form shares the caller's context. That is how the number reserved by priming shows
        // up in the form's id field (1 in the first insert test).
        auto* form = new AgentForm(*context, request);
        // The flag only matters for Delete. With it set, deleteRemovesTheRecord expects no
        // sub-window and a caller that never becomes disabled.
        form->setDeletesWithoutWindow(deleteWithoutWindow);
        // Each result is appended, but a refresh is counted only for Completed. Tests compare
        // results.size() with 1 to check that the callback fires exactly once per form.
        form->open(env, this, [this](const FormResult& r) {
            results << r;
            if (r.response == Response::Completed)
                ++refreshes;
        });
        return form;
    }

    bool position(const QString& name)
    {
        DataFile& k = kagent();
        // Clearing first ensures no value from an earlier record remains in the buffer when the
        // key search starts.
        k.buffer().clear();
        k.record<Kagent>().NAME.setCut(name);
        // A failed order change or read returns false. next can still land on a record whose name
        // differs from the one sought, so success also requires an exact name match below.
        if (k.setOrder(k.def().keyIndex(u"KAG:K2")) != Status::Ok || k.next() != Status::Ok)
            return false;
        return k.record<Kagent>().NAME.toString() == name;
    }

    std::unique_ptr<Context> context;
    QList<FormResult> results;
    int refreshes = 0;
};

// Types at the end of an entry, as an operator who clicked behind the text.
void typeText(QWidget* w, const QString& text)
{
    // For a line edit, the cursor moves to the end without selecting, so typed text is appended
    // rather than replacing. The "changed" row relies on this: "Альфа" plus " и сыновья" gives
    // "Альфа и сыновья".
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->end(false);
    // Each character is sent as its own key click carrying the character as text. The widget's own
    // key handling therefore decides the outcome, so a read-only field in view mode refuses the
    // input, which setText would not show.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void settle()
{
    // Three rounds of posted events and deferred deletes let closes chained across rounds finish
    // before the assertions, such as a form closing and then its sub-window being deleted. After
    // settle, QPointers to closed sub-windows read null.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

// Every slot starts from the fixture built in init, and cleanup releases it, so no store, frame or
// window outlives a test.
class TestEntryForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> f;

    // The caller is sized and opened in the frame under the same name as its context. settle lets
    // its sub-window appear and activate before a form is called from it.
    Caller* openCaller()
    {
        auto* caller = new Caller(*f->store);
        caller->resize(300, 200);
        openInFrame(f->frame->env(), caller, u"Browselicenziy"_s, true);
        settle();
        return caller;
    }
    // This returns null unless the widget sits directly inside an MDI sub-window.
    QMdiSubWindow* subOf(QWidget* w) { return qobject_cast<QMdiSubWindow*>(w->parentWidget()); }
    QAbstractButton* tool(ToolButton b) { return f->frame->button(b); }

    // Every counterparty name as stored, read through a context of its own.
    QStringList storedNames()
    {
        // A context of its own keeps the read from disturbing the caller's file. The cancel test
        // checks the caller's buffer after calling this and still finds "Альфа". Names come back
        // in KAG:K1 order.
        Context ctx(*f->store, u"test"_s);
        ctx.openGroup(FileId::Kagent);
        const QStringList names = readAll(ctx, FileId::Kagent, u"KAG:K1"_s, u"KAG:NAME"_s);
        ctx.closeGroup(FileId::Kagent);
        return names;
    }
    void addAgents(const QStringList& names)
    {
        // QVERIFY inside a void helper returns only from the helper on failure. The failure is
        // still recorded, and the calling test goes on.
        Context ctx(*f->store, u"test"_s);
        ctx.openGroup(FileId::Kagent);
        for (const QString& n : names)
            QVERIFY(addCounterparty(ctx, n));
        ctx.closeGroup(FileId::Kagent);
    }
    // Another window renames a counterparty behind the form's back.
    void renameElsewhere(const QString& from, const QString& to)
    {
        // This Caller is never put in the frame and only lives within this function. Its context
        // does the rename as a separate window would, and its destructor closes its group again.
        Caller other(*f->store);
        QVERIFY(other.position(from));
        other.kagent().record<Kagent>().NAME.setCut(to);
        QCOMPARE(other.kagent().update(), Status::Ok);
    }
    // A closed form is deleted during settle, so finding no AgentForm among the frame's children
    // means the form has closed.
    bool formOpen() { return f->frame->findChild<AgentForm*>() != nullptr; }

private slots:
    void init()
    {
        f = std::make_unique<Fixture>();
        f->open();
        // The frame must be the active window before any test clicks or types, or focus checks
        // such as hasFocus would fail.
        QVERIFY(QTest::qWaitForWindowActive(f->frame.get()));
    }
    void cleanup() { f.reset(); }

    void insertIsSavedAndTheCallerRefreshed()
    {
        Caller* caller = openCaller();
        AgentForm* form = caller->call(f->frame->env(), Request::Insert);
        QVERIFY(form);
        // The form runs in the frame's area; the caller waits disabled, without a nested loop.
        QCOMPARE(f->frame->mdiArea()->activeSubWindow(), form->subWindow());
        // The sub-window carries the form's name, which is also the section the placement is saved
        // under below.
        QCOMPARE(form->subWindow()->objectName(), kForm);
        QVERIFY(!caller->isEnabled());
        QVERIFY(caller->results.isEmpty());
        settle();
        QCOMPARE(form->id->value(), 1); // the number reserved by priming
        QVERIFY(form->name->hasFocus() || form->id->hasFocus());

        form->name->setFocus();
        typeText(form->name, u"Колхоз Рассвет"_s);
        form->ok->click();
        settle();

        QVERIFY(!formOpen());
        QCOMPARE(caller->results.size(), 1);
        QCOMPARE(caller->results[0].response, Response::Completed);
        // then stays empty because OK closed the form. Only the toolbar buttons tested in
        // toolbarOfAForm set it.
        QVERIFY(!caller->results[0].then);
        QCOMPARE(caller->refreshes, 1);
        QVERIFY(caller->isEnabled());
        QCOMPARE(f->frame->mdiArea()->activeSubWindow(), subOf(caller));
        QCOMPARE(storedNames(), QStringList{u"Колхоз Рассвет"_s});
        QVERIFY(f->reporter.messages().empty());
        // The placement went to the form's own section.
        QCOMPARE(f->settings->value(kForm, inikey::Maximize).toString(), u"No"_s);
        // The form closed the files it opened: the caller's close is the last.
        caller->context->closeGroup(FileId::Kagent);
        QCOMPARE(caller->kagent().state(), DataFile::State::NotOpen);
        caller->context->openGroup(FileId::Kagent);
    }

    void changeWritesOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("stored");
        // storedNames lists in KAG:K1 order, and in both rows the first record added comes before
        // "Бета" even after renaming, so the order is not alphabetical.
        QTest::newRow("changed") << u" и сыновья"_s << QStringList{u"Альфа и сыновья"_s, u"Бета"_s};
        // Nothing typed: nothing is written, so the rename made elsewhere meanwhile stays and no
        // conflict is reported; the answer is still "completed".
        QTest::newRow("unchanged") << QString() << QStringList{u"Гамма"_s, u"Бета"_s};
    }
    void changeWritesOnlyWhatChanged()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, stored);
        addAgents({u"Альфа"_s, u"Бета"_s});
        Caller* caller = openCaller();
        AgentForm* form = caller->call(f->frame->env(), Request::Change, u"Альфа"_s);
        QVERIFY(form);
        settle();
        QCOMPARE(form->name->text(), u"Альфа"_s);
        // An empty typed value stands for "no edit by the operator": instead, the record is
        // renamed from elsewhere while the form is open.
        if (typed.isEmpty()) {
            renameElsewhere(u"Альфа"_s, u"Гамма"_s);
        } else {
            form->name->setFocus();
            typeText(form->name, typed);
        }
        form->ok->click();
        settle();

        QVERIFY(!formOpen());
        QCOMPARE(caller->results.size(), 1);
        QCOMPARE(caller->results[0].response, Response::Completed);
        QCOMPARE(caller->refreshes, 1);
        QCOMPARE(storedNames(), stored);
        QVERIFY(f->reporter.messages().empty());
    }

    void deleteRemovesTheRecord_data()
    {
        QTest::addColumn<bool>("withoutWindow");
        QTest::addColumn<bool>("named"); // a certificate names the counterparty
        QTest::newRow("window, free") << false << false;
        QTest::newRow("window, named") << false << true;
        QTest::newRow("at once, free") << true << false;
        QTest::newRow("at once, named") << true << true;
    }
    // Each row combines a delete with or without a window and a counterparty that is either free
    // or named by a certificate.
    void deleteRemovesTheRecord()
    {
        QFETCH(bool, withoutWindow);
        QFETCH(bool, named);
        addAgents({u"Альфа"_s, u"Бета"_s});
        // The certificate, numbered 7 and naming "Альфа", is added through a separate context. Its
        // group is closed before the caller opens, so the form sees it only in the stored data.
        if (named) {
            Context ctx(*f->store, u"test"_s);
            ctx.openGroup(FileId::Forma3);
            QVERIFY(addCertificate(ctx, 7, u"Альфа"_s));
            ctx.closeGroup(FileId::Forma3);
        }
        Caller* caller = openCaller();
        AgentForm* form = caller->call(f->frame->env(), Request::Delete, u"Альфа"_s, withoutWindow);
        QVERIFY(form);
        // Without a window, the delete happens during call. There is no sub-window, and the caller
        // is never disabled.
        if (withoutWindow) {
            QVERIFY(!form->subWindow());
            QVERIFY(caller->isEnabled());
        } else {
            settle();
            // The record to delete is shown, not edited.
            QVERIFY(form->name->isReadOnly());
            QVERIFY(!caller->isEnabled());
            form->ok->click();
        }
        settle();

        QVERIFY(!formOpen());
        QVERIFY(caller->isEnabled());
        QCOMPARE(caller->results.size(), 1);
        // A record named by a certificate is refused. Both rows stay, the answer is Cancelled, and
        // the reporter shows one text about subordinate documents.
        QCOMPARE(caller->results[0].response, named ? Response::Cancelled : Response::Completed);
        QCOMPARE(storedNames(), named ? (QStringList{u"Альфа"_s, u"Бета"_s}) : QStringList{u"Бета"_s});
        QCOMPARE(f->reporter.texts(),
                 named ? QStringList{u"Удаляемая запись имеет подчинённые документы"_s} : QStringList());
    }

    void viewShowsWithoutChanging()
    {
        addAgents({u"Альфа"_s});
        Caller* caller = openCaller();
        // A history record exists: view mode still offers no history.
        FormHistory::of(caller).keep(kForm, AnyRecord(FileId::Kagent));
        AgentForm* form = caller->call(f->frame->env(), Request::View, u"Альфа"_s);
        QVERIFY(form);
        settle();

        // Text controls become read-only but stay enabled, while check boxes, combo boxes and
        // plain buttons are disabled.
        QVERIFY(form->name->isReadOnly());
        QVERIFY(form->name->isEnabled());
        QVERIFY(form->id->isReadOnly());
        QVERIFY(form->note->isReadOnly());
        QVERIFY(!form->check->isEnabled());
        QVERIFY(!form->combo->isEnabled());
        QVERIFY(!form->other->isEnabled());
        // Named by the form, and its own buttons, stay as they were.
        QVERIFY(form->shift->isEnabled() && !form->shift->isReadOnly());
        QVERIFY(form->ok->isEnabled());
        QVERIFY(form->cancelButton->isEnabled());
        // Every navigation button on the toolbar is off in view mode. The failure message carries
        // the button's number so a failing button can be identified.
        for (ToolButton b : kNavigationButtons)
            QVERIFY2(!tool(b)->isEnabled(), qPrintable(QString::number(int(b))));

        form->name->setFocus();
        typeText(form->name, u"Бета"_s);
        QCOMPARE(form->name->text(), u"Альфа"_s);
        QTest::keyClick(form->name, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(form->name->text(), u"Альфа"_s);
        // OK in view mode saves nothing. The caller gets Cancelled and no refresh.
        form->ok->click();
        settle();

        QVERIFY(!formOpen());
        QCOMPARE(caller->results.size(), 1);
        QCOMPARE(caller->results[0].response, Response::Cancelled);
        QCOMPARE(caller->refreshes, 0);
        QCOMPARE(storedNames(), QStringList{u"Альфа"_s});
        QVERIFY(f->reporter.messages().empty());
    }

    void cancelAsksWhenChanged_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("typed");
        // Each way of closing (button, Escape, close box) is tried for an edited insert and an
        // edited change. Two untouched rows check that no question is asked when nothing changed.
        for (const QString& way : {u"button"_s, u"escape"_s, u"close box"_s}) {
            QTest::addRow("insert, %s", qPrintable(way)) << Request::Insert << way << true;
            QTest::addRow("change, %s", qPrintable(way)) << Request::Change << way << true;
        }
        QTest::newRow("insert untouched") << Request::Insert << u"button"_s << false;
        QTest::newRow("change untouched") << Request::Change << u"escape"_s << false;
    }
    void cancelAsksWhenChanged()
    {
        QFETCH(Request, request);
        QFETCH(QString, way);
        QFETCH(bool, typed);
        addAgents({u"Альфа"_s});
        Caller* caller = openCaller();
        // The name is ignored for Insert, since call primes instead of positioning.
        AgentForm* form = caller->call(f->frame->env(), request, u"Альфа"_s);
        QVERIFY(form);
        settle();
        QPointer<QMdiSubWindow> sub = form->subWindow();
        const QString before = form->name->text();
        if (typed) {
            form->name->setFocus();
            typeText(form->name, u"Зет"_s);
        }
        auto closeForm = [&] {
            if (way == u"button"_s)
                form->cancelButton->click();
            else if (way == u"escape"_s)
                QTest::keyClick(form->name, Qt::Key_Escape);
            else
                sub->close();
            settle();
        };

        if (typed) {
            // The reporter is scripted to answer No to the next question, which keeps the form
            // open.
            f->reporter.answerNext(Button::No);
            closeForm();
            // No: the form stays, at its first field, and the caller keeps waiting.
            QVERIFY(sub && sub->isVisible());
            QCOMPARE(f->reporter.messages().size(), size_t(1));
            const Message q = f->reporter.messages()[0];
            QCOMPARE(q.level, Level::Question);
            QCOMPARE(q.title, u"Изменения не сохранены!"_s);
            QCOMPARE(q.text, u"Не сохранять изменения?"_s);
            QCOMPARE(q.buttons, Button::Yes | Button::No);
            QCOMPARE(form->name->text(), before + u"Зет"_s);
            // After a refused cancel, focus returns to the first field, the id spin box.
            QVERIFY(form->id->hasFocus());
            QVERIFY(!caller->isEnabled());
            QVERIFY(caller->results.isEmpty());
            // Yes is queued before the second close, so the same question now lets the form go.
            f->reporter.answerNext(Button::Yes);
        }
        closeForm();

        QVERIFY(!sub);
        // An edited form was asked twice (No, then Yes). An untouched form was never asked.
        QCOMPARE(f->reporter.messages().size(), size_t(typed ? 2 : 0));
        QVERIFY(caller->isEnabled());
        QCOMPARE(caller->results.size(), 1);
        QCOMPARE(caller->results[0].response, Response::Cancelled);
        QCOMPARE(caller->refreshes, 0);
        // Nothing written; a cancelled insert gave its reserved number back.
        QCOMPARE(storedNames(), QStringList{u"Альфа"_s});
        if (request == Request::Insert) {
            // Priming again gives 2. "Альфа" holds 1, and the cancelled insert gave back the 2 it
            // had reserved. cancelNew then releases this new reservation too.
            QCOMPARE(caller->kagent().prime(), Status::Ok);
            QCOMPARE(caller->kagent().record<Kagent>().ID.integerPart(), 2);
            QCOMPARE(caller->kagent().cancelNew(), Status::Ok);
        } else {
            // The caller's buffer holds the record as it was.
            QCOMPARE(caller->kagent().record<Kagent>().NAME.toString(), u"Альфа"_s);
        }
    }

    void frameClosingAsksOnceAndFreesTheCaller()
    {
        addAgents({u"Альфа"_s});
        Caller* caller = openCaller();
        QPointer<QMdiSubWindow> callerSub = subOf(caller);
        AgentForm* form = caller->call(f->frame->env(), Request::Change, u"Альфа"_s);
        QVERIFY(form);
        settle();
        QPointer<QMdiSubWindow> sub = form->subWindow();
        form->name->setFocus();
        typeText(form->name, u"Зет"_s);

        f->reporter.answerNext(Button::No);
        // Closing the frame is refused when the operator answers No to the form's question. The
        // frame, the form and the still-disabled caller all remain.
        QVERIFY(!f->frame->close());
        settle();
        // The caller asked the form to close first; the operator was asked once, and all stays.
        QCOMPARE(f->reporter.messages().size(), size_t(1));
        QVERIFY(f->frame->isVisible());
        QVERIFY(sub && sub->isVisible());
        QVERIFY(callerSub && callerSub->isVisible() && !callerSub->isEnabled());

        f->reporter.answerNext(Button::Yes);
        QVERIFY(f->frame->close());
        // The caller is enabled again as soon as close returns, before settle. Both sub-windows
        // are gone only after events are processed.
        QVERIFY(callerSub && callerSub->isEnabled());
        settle();
        QVERIFY(!sub);
        QVERIFY(!callerSub);
        QCOMPARE(f->reporter.messages().size(), size_t(2));
        QCOMPARE(storedNames(), QStringList{u"Альфа"_s});
    }

    void failedWriteKeepsTheFormOpen_data()
    {
        QTest::addColumn<Request>("request");
        // Button has no declared metatype here, so the answer travels as an int and is cast back
        // before it is queued.
        QTest::addColumn<int>("answer"); // to "save again?"
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<Level>("level");
        // A failed insert tells (the notice needs no answer); a failed change asks whether to try again.
        QTest::newRow("insert") << Request::Insert << int(Button::No) << true << Level::Notice;
        QTest::newRow("change, cancel") << Request::Change << int(Button::Cancel) << true << Level::Question;
        // A No answer to "save again?" abandons the edit. The form closes as Cancelled, and the
        // caller's buffer still holds the stored name.
        QTest::newRow("change, no") << Request::Change << int(Button::No) << false << Level::Question;
    }
    void failedWriteKeepsTheFormOpen()
    {
        QFETCH(Request, request);
        QFETCH(int, answer);
        QFETCH(bool, staysOpen);
        QFETCH(Level, level);
        addAgents({u"Альфа"_s});
        Caller* caller = openCaller();
        AgentForm* form = caller->call(f->frame->env(), request, u"Альфа"_s);
        QVERIFY(form);
        settle();
        form->name->setFocus();
        typeText(form->name, u"Зет"_s);
        // Another program refuses every change of the counterparties.
        RawFile raw(f->store->path(FileId::Kagent));
        QCOMPARE(sqlite3_exec(raw.db,
                              "CREATE TRIGGER refuse BEFORE UPDATE ON kagent BEGIN SELECT RAISE(ABORT, 'занято'); END",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        f->reporter.answerNext(Button(answer));
        form->ok->click();
        settle();

        QCOMPARE(f->reporter.messages().size(), size_t(1));
        QCOMPARE(f->reporter.messages()[0].level, level);
        // Nothing written: a new counterparty is still the blank record its number reserved.
        QCOMPARE(storedNames(),
                 request == Request::Insert ? (QStringList{u"Альфа"_s, QString()}) : QStringList{u"Альфа"_s});
        if (!staysOpen) {
            QVERIFY(!formOpen());
            QCOMPARE(caller->results.size(), 1);
            QCOMPARE(caller->results[0].response, Response::Cancelled);
            QCOMPARE(caller->kagent().record<Kagent>().NAME.toString(), u"Альфа"_s);
            return;
        }
        QVERIFY(formOpen());
        QVERIFY(!caller->isEnabled());
        QVERIFY(caller->results.isEmpty());
        // After a failed write that is not abandoned, focus goes back to the first field, and the
        // caller keeps waiting with no result.
        QVERIFY(form->id->hasFocus());
        // Once the write goes through, the same form saves.
        QCOMPARE(sqlite3_exec(raw.db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
        form->ok->click();
        settle();
        QVERIFY(!formOpen());
        QCOMPARE(caller->results.size(), 1);
        QCOMPARE(caller->results[0].response, Response::Completed);
        // An insert saves "Зет" alone, because typing appended to a blank name. A change saves
        // "АльфаЗет".
        const QString saved = (request == Request::Insert ? QString() : u"Альфа"_s) + u"Зет"_s;
        QVERIFY(storedNames().contains(saved));
    }

    void nameChangedElsewhereIsChosenBetween()
    {
        addAgents({u"Альфа"_s});
        Caller* caller = openCaller();
        AgentForm* form = caller->call(f->frame->env(), Request::Change, u"Альфа"_s);
        QVERIFY(form);
        settle();
        // The rename happens after the form has loaded "Альфа", so both sides have changed the
        // same field by the time OK is pressed.
        renameElsewhere(u"Альфа"_s, u"Гамма"_s);
        form->name->setFocus();
        typeText(form->name, u"Зет"_s);
        form->ok->click();
        settle();

        // Refused: both changed the name, so the form stays and shows both values to choose from.
        QVERIFY(formOpen());
        auto* dialog = form->findChild<MergeDialog*>();
        QVERIFY(dialog);
        QVERIFY(f->reporter.messages().empty());
        // The dialog's buttons are looked up by field index, which comes from the file definition.
        const int name = fileDef(FileId::Kagent).fieldIndex(u"NAME");
        QCOMPARE(dialog->mineButton(name)->text(), u"ваше: «%1»"_s.arg(form->name->text()));
        QVERIFY(form->name->text().contains(u"Зет"_s));
        QCOMPARE(dialog->theirsButton(name)->text(), u"записано другим: «Гамма»"_s);
        // Choosing the value written by the other window and accepting writes "Гамма" at once.
        // storedNames shows it before OK is pressed again, and the reporter notes the field taken
        // from the other side.
        dialog->theirsButton(name)->setChecked(true);
        dialog->accept();
        settle();
        QCOMPARE(f->reporter.messages().size(), size_t(1));
        QVERIFY(f->reporter.texts().first().contains(u"выбрано записанное другим: KAG:NAME"_s));
        QCOMPARE(form->name->text(), u"Гамма"_s);
        QCOMPARE(storedNames(), QStringList{u"Гамма"_s});
        // The form now matches what is stored, so appending "2" and saving causes no second
        // conflict and stores "Гамма2".
        typeText(form->name, u"2"_s);
        form->ok->click();
        settle();
        QVERIFY(!formOpen());
        QCOMPARE(caller->results.size(), 1);
        QCOMPARE(caller->results[0].response, Response::Completed);
        QCOMPARE(storedNames(), QStringList{u"Гамма2"_s});
    }

    void historyRestoresTheFocusedField()
    {
        addAgents({u"Альфа"_s, u"Бета"_s});
        Caller* caller = openCaller();

        // Before the first save: Ctrl+H blanks the field, and the toolbar button is off.
        AgentForm* form = caller->call(f->frame->env(), Request::Change, u"Бета"_s);
        QVERIFY(form);
        settle();
        // No save has happened yet from this caller, so there is no history and the toolbar
        // History button is off.
        QVERIFY(!tool(ToolButton::History)->isEnabled());
        form->name->setFocus();
        QTest::keyClick(form->name, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(form->name->text(), QString());
        form->cancelButton->click(); // the blanked name counts as a change: discard it
        settle();
        QVERIFY(!formOpen());

        form = caller->call(f->frame->env(), Request::Insert);
        QVERIFY(form);
        settle();
        form->name->setFocus();
        typeText(form->name, u"Гамма"_s);
        form->ok->click();
        settle();
        // One completed insert ("Гамма") gives this caller a history, so the next form offers it.
        QCOMPARE(caller->refreshes, 1);

        form = caller->call(f->frame->env(), Request::Change, u"Альфа"_s);
        QVERIFY(form);
        settle();
        QVERIFY(tool(ToolButton::History)->isEnabled());
        form->name->setFocus();
        QTest::keyClick(form->name, Qt::Key_H, Qt::ControlModifier);
        // Ctrl+H fills the focused bound field with that field's value from the last saved record.
        QCOMPARE(form->name->text(), u"Гамма"_s);
        // The toolbar button does the same; the focus stays in the field.
        form->name->setText(u"Дельта"_s);
        tool(ToolButton::History)->click();
        QCOMPARE(form->name->text(), u"Гамма"_s);
        QVERIFY(form->name->hasFocus());
        // In the number's spin box the number comes back (Гамма got 3).
        form->id->setFocus();
        QCOMPARE(form->id->value(), 1);
        QTest::keyClick(form->id, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(form->id->value(), 3);
        // In a control not bound to a field the key does nothing.
        form->note->setFocus();
        form->name->setText(u"Дельта"_s);
        QTest::keyClick(form->note, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(form->name->text(), u"Дельта"_s);
        QCOMPARE(form->id->value(), 3);
        // The name was changed, so the cancel asks a question. Yes lets the form close without
        // saving.
        f->reporter.answerNext(Button::Yes);
        form->cancelButton->click();
        settle();

        // Another list window has a history of its own.
        Caller* second = openCaller();
        form = second->call(f->frame->env(), Request::Change, u"Альфа"_s);
        QVERIFY(form);
        settle();
        QVERIFY(!tool(ToolButton::History)->isEnabled());
        form->name->setFocus();
        QTest::keyClick(form->name, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(form->name->text(), QString());
    }

    void statusTextPerRequest_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QString>("text");
        QTest::newRow("insert") << Request::Insert << u"Добавить запись"_s;
        QTest::newRow("change") << Request::Change << u"Изменить запись"_s;
        QTest::newRow("view") << Request::View << u"Просмотреть запись"_s;
        QTest::newRow("delete") << Request::Delete << QString();
    }
    void statusTextPerRequest()
    {
        QFETCH(Request, request);
        QFETCH(QString, text);
        addAgents({u"Альфа"_s});
        // A text already in the frame checks that opening the form replaces it, including with an
        // empty text for delete.
        f->frame->setStatusText(u"прежний текст"_s);
        Caller* caller = openCaller();
        AgentForm* form = caller->call(f->frame->env(), request, u"Альфа"_s);
        QVERIFY(form);
        settle();
        auto* label = f->frame->findChild<QLabel*>(u"StatusText"_s);
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->text(), text);
        QCOMPARE(f->frame->statusText(), text);

        // Another window active and back: the form shows its text again.
        Caller* other = openCaller();
        f->frame->setStatusText(u"другое окно"_s);
        f->frame->mdiArea()->setActiveSubWindow(form->subWindow());
        settle();
        QCOMPARE(f->frame->statusText(), text);
        Q_UNUSED(other)

        form->cancelButton->click();
        settle();
        QVERIFY(!formOpen());
        // Closing a form that set a text clears the frame's status text. Delete set none, so
        // nothing is checked after it closes.
        if (!text.isEmpty())
            QCOMPARE(f->frame->statusText(), QString());
    }

    void toolbarOfAForm_data()
    {
        QTest::addColumn<Request>("request");
        // The enabled column lists raw ToolButton values, and tips pairs with it by position.
        // press is the button clicked, and then is the value the caller's result must carry.
        QTest::addColumn<QList<int>>("enabled");
        QTest::addColumn<QStringList>("tips"); // of the enabled ones, in the same order
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("then");
        const QString another = u"Сохранить и добавить другую"_s;
        QTest::newRow("insert") << Request::Insert << QList<int>{3001, 3009} << QStringList{another, another} << 3009
                                << 3001;
        QTest::newRow("change") << Request::Change << QList<int>{3001, 3005, 3006, 3007, 3008, 3009, 3010}
                                << QStringList{u"Сохранить и добавить новую"_s,
                                               u"Сохранить и перейти к последней записи"_s,
                                               u"Сохранить и перейти к первой записи"_s,
                                               u"Сохранить и на страницу ниже"_s,
                                               u"Сохранить и на страницу выше"_s,
                                               u"Сохранить и следующая запись"_s,
                                               u"Сохранить и предыдущая запись"_s}
                                << 3010 << 3010;
    }
    void toolbarOfAForm()
    {
        QFETCH(Request, request);
        QFETCH(QList<int>, enabled);
        QFETCH(QStringList, tips);
        QFETCH(int, press);
        QFETCH(int, then);
        addAgents({u"Альфа"_s});
        Caller* caller = openCaller();
        AgentForm* form = caller->call(f->frame->env(), request, u"Альфа"_s);
        QVERIFY(form);
        settle();
        // Every navigation button must be enabled exactly when it is listed. A listed button's
        // tooltip is compared with the tip at the same index.
        for (ToolButton b : kNavigationButtons) {
            const qsizetype i = enabled.indexOf(int(b));
            QVERIFY2(tool(b)->isEnabled() == (i >= 0), qPrintable(QString::number(int(b))));
            if (i >= 0)
                QCOMPARE(tool(b)->toolTip(), tips[i]);
        }
        form->name->setFocus();
        typeText(form->name, u"Зет"_s);
        // Clicking a toolbar button saves like OK and also closes the form, and the result carries
        // the button's follow-up.
        tool(ToolButton(press))->click();
        settle();

        // Saved as by OK; the caller learns where to go next.
        QVERIFY(!formOpen());
        QCOMPARE(caller->results.size(), 1);
        QCOMPARE(caller->results[0].response, Response::Completed);
        QVERIFY(caller->results[0].then);
        QCOMPARE(int(*caller->results[0].then), then);
        // Insert stores "Зет" because the primed name is blank. Change appends to "Альфа".
        QVERIFY(storedNames().contains(request == Request::Insert ? u"Зет"_s : u"АльфаЗет"_s));
    }

    void recordEquality_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("equal");
        // Each row sets one field of a copy from text. equal says whether the copy still matches
        // the original. A trailing blank matches because both values are padded alike, while a
        // leading blank or a change of case does not.
        QTest::newRow("same") << u"FR3:S2"_s << u"Альфа"_s << true;
        QTest::newRow("text") << u"FR3:S2"_s << u"Альфа "_s << true; // padded alike
        QTest::newRow("text case") << u"FR3:S2"_s << u"альфа"_s << false;
        QTest::newRow("text leading blank") << u"FR3:S2"_s << u" Альфа"_s << false;
        QTest::newRow("decimal") << u"FR3:NFORM"_s << u"8"_s << false;
        QTest::newRow("date") << u"FR3:DATAV"_s << u"02.01.2013"_s << false;
        QTest::newRow("last field") << u"FR3:CENA"_s << u"1"_s << false;
    }
    void recordEquality()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, equal);
        AnyRecord a(FileId::Forma3);
        Forma3& fa = a.as<Forma3>();
        fa.NFORM.setInteger(7);
        fa.S2.setCut(u"Альфа");
        fa.DATAV = Date(77436);
        AnyRecord b = a;
        // A copy made by assignment compares equal before any field is changed.
        QVERIFY(a == b);
        // setFromText returns an empty string when the text was accepted. Any message would fail
        // this check before equality is tested.
        QCOMPARE(b.ref().setFromText(b.ref().def().fieldIndex(field), value), QString());
        QCOMPARE(a == b, equal);
        // The per-field comparison must agree with whole-record equality for the changed field.
        QCOMPARE(a.ref().sameValue(a.ref().def().fieldIndex(field), b.ref()), equal);
        // A record of another file never equals.
        QVERIFY(!(AnyRecord(FileId::Kagent) == AnyRecord(FileId::Licenziy)));
    }

    void longFieldsCompare()
    {
        // Two default records compare equal. Changing one long value through the reference
        // longValue returns must break equality, so == covers long fields as well.
        AnyRecord a(FileId::Last);
        AnyRecord b = a;
        QVERIFY(a == b);
        const int size = a.ref().def().fieldIndex(u"LAS:FONTSIZE");
        b.ref().longValue(size) = 9;
        QVERIFY(!(a == b));
    }
};

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestEntryForm)
#include "tst_entryform.moc"
