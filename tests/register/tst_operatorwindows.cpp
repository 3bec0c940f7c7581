// SPDX-License-Identifier: GPL-3.0-or-later
// The register's windows as an operator works them with the mouse and the keyboard: Save clicked after
// scrolling the certificate form, Esc and the close box asking before typed text is lost, no
// certificate without a recipient, the required fields in pink, a search that a click does not drop,
// and a permit that another operator deleted. Run offscreen and under Xvfb with openbox, where the
// pointer is moved and clicked as a real one (xdotool).
#include "register/permiteditor.h"
#include "register/updateforma3.h"
#include "registerfixture.h"
#include "widgets/entryhighlight.h"
#include "widgets/recordmerge.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

using namespace vetcert;
using namespace vetcert::test;
using namespace Qt::StringLiterals;

namespace {

Date dmy(int d, int m, int y)
{
    return *Date::fromDmy(d, m, y);
}

bool onDisplay()
{
    return QGuiApplication::platformName() == u"xcb"_s;
}

// Moves the real pointer (on a display) or sends the move (offscreen), then lets the window react.
void pointTo(QWidget* w, QPoint at)
{
    const QPoint global = w->mapToGlobal(at);
    if (onDisplay())
        QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(global.x()), QString::number(global.y())});
    else
        QTest::mouseMove(w, at);
    QTest::qWait(50);
}

void clickAt(QWidget* w, QPoint at)
{
    if (onDisplay()) {
        pointTo(w, at);
        QProcess::execute(u"xdotool"_s, {u"click"_s, u"1"_s});
        QTest::qWait(200);
    } else {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
    }
    settle();
}

// The mouse wheel turned up over a widget by `notches`.
void wheelUp(QWidget* w, int notches)
{
    if (onDisplay()) {
        pointTo(w, w->rect().center());
        for (int i = 0; i < notches; ++i)
            QProcess::execute(u"xdotool"_s, {u"click"_s, u"4"_s});
        QTest::qWait(200);
    } else {
        for (int i = 0; i < notches; ++i) {
            const QPointF at = QPointF(w->rect().center());
            QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &e);
        }
    }
    settle();
}

} // namespace

class TestOperatorWindows : public QObject
{
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;

    Updateforma3* form() { return f->frame ? f->frame->mdiArea()->findChild<Updateforma3*>() : nullptr; }

    Browselicenziy* openRegister()
    {
        Browselicenziy* w = f->openRegister();
        if (w && onDisplay())
            static_cast<void>(QTest::qWaitForWindowActive(f->frame.get()));
        return w;
    }

    // The form over the selected certificate, opened from the tab of all certificates.
    Updateforma3* openChange(Browselicenziy* w)
    {
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(1);
        settle();
        child<QToolButton>(w, u"CHANGE"_s)->click();
        settle();
        QTest::qWait(50);
        settle();
        return form();
    }

    QLineEdit* entry(Updateforma3* a, QStringView field) { return qobject_cast<QLineEdit*>(a->control(field)); }

    Forma3 stored(qint64 position)
    {
        DataFile& file = f->data->file(FileId::Forma3);
        if (file.read(position) != Status::Ok)
            qFatal("no certificate");
        return file.record<Forma3>();
    }

    qsizetype questionsAsked() const
    {
        qsizetype n = 0;
        for (const Message& m : f->reporter.messages())
            n += m.level == Level::Question;
        return n;
    }

private slots:
    void init()
    {
        f = std::make_unique<RegisterFixture>();
        f->open();
        // A workspace smaller than the certificate form, as on a 1024 × 768 screen: the form scrolls.
        f->frame->resize(1000, 700);
        if (onDisplay())
            QVERIFY(QTest::qWaitForWindowActive(f->frame.get()));
    }
    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != f->frame.get() && w->isVisible() && w->isWindow() && !qobject_cast<QMenu*>(w))
                w->close();
        f.reset();
        settle();
    }

    // Typed far down, scrolled up with the wheel to "Сохранить форму", clicked: saved. The pointer moving to
    // the button (a tooltip showing) must not scroll the page back to the field being typed in.
    void saveClickedAfterScrollingSaves()
    {
        const qint64 pos = f->certificate(5214, u"ООО Ромашка"_s, dmy(5, 3, 2013));
        Browselicenziy* w = openRegister();
        Updateforma3* a = openChange(w);
        QVERIFY(a);
        QScrollArea* scroll = a->scrollArea();
        QVERIFY(scroll);
        QLineEdit* p3 = entry(a, u"FR3:P3");
        p3->setFocus();
        settle();
        typeText(p3, u"Иванова"_s);
        settle();
        QScrollBar* bar = scroll->verticalScrollBar();
        QVERIFY2(bar->value() > 0, "the inspector's line is not below the window's top: nothing to scroll");
        auto* ok = child<QToolButton>(a, u"OK"_s);
        for (int i = 0; i < 40 && bar->value() > 0; ++i)
            wheelUp(scroll->viewport(), 3);
        QCOMPARE(bar->value(), 0);
        QVERIFY(p3->hasFocus());
        // The pointer comes to the button and rests there long enough for its tooltip.
        pointTo(ok, QPoint(ok->width() / 2, ok->height() / 2 - 2));
        pointTo(ok, ok->rect().center());
        QTest::qWait(1200);
        settle();
        QCOMPARE(bar->value(), 0);
        clickAt(ok, ok->rect().center());
        QTest::qWait(50);
        settle();
        QVERIFY2(!form(), "the click on «Сохранить форму» was lost");
        QCOMPARE(stored(pos).P3.toString().trimmed(), u"Иванова"_s);
    }

    // Esc and the close box ask before a typed certificate is dropped; "Выйти без сохранения" does not.
    void discardAsksUnlessTheButtonSaysSo_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("asked");
        QTest::newRow("Esc after typing") << u"esc"_s << true << true;
        QTest::newRow("close box after typing") << u"close"_s << true << true;
        QTest::newRow("Выйти без сохранения after typing") << u"cancel"_s << true << false;
        QTest::newRow("Esc without typing") << u"esc"_s << false << false;
        QTest::newRow("close box without typing") << u"close"_s << false << false;
    }
    void discardAsksUnlessTheButtonSaysSo()
    {
        QFETCH(QString, way);
        QFETCH(bool, typed);
        QFETCH(bool, asked);
        const qint64 pos = f->certificate(71, u"ООО Ромашка"_s, dmy(5, 3, 2013));
        Browselicenziy* w = openRegister();
        Updateforma3* a = openChange(w);
        QVERIFY(a);
        QLineEdit* s7 = entry(a, u"FR3:S7");
        s7->setFocus();
        if (typed)
            typeText(s7, u"мёд"_s);
        settle();
        auto leave = [&] {
            if (way == u"esc"_s)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else if (way == u"close"_s)
                a->subWindow()->close();
            else
                child<QToolButton>(a, u"CANCEL"_s)->click();
            settle();
        };
        // No to "Не сохранять изменения?": the form stays with the text.
        f->reporter.clear();
        f->reporter.answerNext(Button::No);
        leave();
        QCOMPARE(questionsAsked(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(f->reporter.messages().front().text, u"Не сохранять изменения?"_s);
            QCOMPARE(form(), a);
            QCOMPARE(s7->text(), u"мёд"_s);
            // Yes: closed, nothing written.
            f->reporter.answerNext(Button::Yes);
            leave();
        } else {
            f->reporter.clear(); // the answer given in advance was not used
        }
        QVERIFY(!form());
        QCOMPARE(stored(pos).S7.toString().trimmed(), QString());
    }

    // A certificate is added for the selected counterparty only: on the tabs of all certificates neither
    // the Insert key nor the menu's "Добавить" opens the form.
    void noCertificateWithoutRecipient_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("adds");
        QTest::newRow("by counterparty") << 0 << true;
        QTest::newRow("all by number") << 1 << false;
        QTest::newRow("all by name") << 2 << false;
    }
    void noCertificateWithoutRecipient()
    {
        QFETCH(int, tab);
        QFETCH(bool, adds);
        QVERIFY(f->counterparty(u"ООО Ромашка"_s));
        f->certificate(5, u"ООО Ромашка"_s);
        Browselicenziy* w = openRegister();
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(tab);
        settle();
        auto* list = child<PagedListView>(w, u"LIST"_s);
        list->setFocus();
        settle();

        // The list's menu.
        bool menuOffersAdd = false;
        QTimer::singleShot(100, this, [&menuOffersAdd] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* act : menu->actions())
                    if (act->text() == u"Добавить"_s)
                        menuOffersAdd = act->isEnabled();
                menu->close();
            }
        });
        emit list->customContextMenuRequested(QPoint(10, 10));
        settle();
        QCOMPARE(menuOffersAdd, adds);

        QTest::keyClick(list, Qt::Key_Insert);
        settle();
        Updateforma3* a = form();
        QCOMPARE(a != nullptr, adds);
        if (a) {
            QCOMPARE(entry(a, u"FR3:S2")->text(), u"ООО Ромашка"_s);
            child<QToolButton>(a, u"CANCEL"_s)->click();
            settle();
        }
        QCOMPARE(readAll(*f->data, FileId::Forma3, u"FR3:K2"_s, u"FR3:NFORM"_s), QStringList{u"5"_s});
    }

    // The number and the issue date, required, turn light pink while focused; the other lines yellow.
    void requiredFieldsTurnPink_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QColor>("color");
        QTest::newRow("number") << u"FR3:NFORM"_s << EntryHighlight::kPink;
        QTest::newRow("issue date") << u"FR3:DATAV"_s << EntryHighlight::kPink;
        QTest::newRow("a line of the blank") << u"FR3:S7"_s << EntryHighlight::kYellow;
        QTest::newRow("valid until") << u"FR3:DATADST"_s << EntryHighlight::kYellow;
    }
    void requiredFieldsTurnPink()
    {
        QFETCH(QString, field);
        QFETCH(QColor, color);
        f->certificate(71, u"ООО Ромашка"_s, dmy(5, 3, 2013));
        Browselicenziy* w = openRegister();
        Updateforma3* a = openChange(w);
        QVERIFY(a);
        QWidget* c = a->control(field);
        QVERIFY(c);
        const QColor before = backgroundColor(c);
        c->setFocus();
        settle();
        QCOMPARE(backgroundColor(c), color);
        entry(a, u"FR3:S8")->setFocus();
        settle();
        QCOMPARE(backgroundColor(c), before);
        child<QToolButton>(a, u"CANCEL"_s)->click();
        settle();
    }

    // A click in the list while the text search is worked out leaves the search running: its order comes and
    // the list shows it from its best match; nothing is given up unsaid. "Найти" and the row are clicked in
    // one go, so that the row's click lands while the order is being worked out.
    void aClickDoesNotDropTheSearch()
    {
        {
            DataFile& file = f->data->file(FileId::Forma3);
            f->data->beginTransaction(FileId::Forma3);
            for (int n = 1; n <= 50000; ++n) {
                file.prime();
                file.record<Forma3>().NFORM.setInteger(100000 + n);
                file.record<Forma3>().S2.setCut(u"Получатель %1"_s.arg(n % 97));
                QCOMPARE(file.insert(), Status::Ok);
            }
            f->data->commit(FileId::Forma3);
        }
        Browselicenziy* w = openRegister();
        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(1);
        settle();
        auto* list = child<PagedListView>(w, u"LIST"_s);
        auto* find = child<QPushButton>(w, u"FUZZYGO"_s);
        child<QLineEdit>(w, u"FUZZYQUERY"_s)->setText(u"149999"_s);
        const QPoint row = list->visualRect(list->model()->index(2, 0)).center();
        bool clickedWhileSearching = false;
        connect(&w->certificates(), &PagedRecordModel::currentChanged, w,
                [&] { clickedWhileSearching = clickedWhileSearching || w->isSearching(); });
        if (onDisplay()) {
            const QPoint a = find->mapToGlobal(find->rect().center());
            const QPoint b = list->viewport()->mapToGlobal(row);
            QProcess::execute(u"xdotool"_s,
                              {u"mousemove"_s, QString::number(a.x()), QString::number(a.y()), u"click"_s, u"1"_s,
                               u"mousemove"_s, QString::number(b.x()), QString::number(b.y()), u"click"_s, u"1"_s});
        } else {
            QTest::mouseClick(find, Qt::LeftButton);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
        }
        QVERIFY(QTest::qWaitFor([&] { return clickedWhileSearching; }, 5000));
        QVERIFY(QTest::qWaitFor([w] { return !w->isSearching(); }, 30000));
        settle();
        QVERIFY2(f->globals.FUZZYMATCHED, qPrintable(f->frame->statusText()));
        QCOMPARE(w->sortOrder(), Browselicenziy::SortOrder::Fuzzy);
        QCOMPARE(numbers(w->certificates()).first(), 149999);
        QCOMPARE(f->frame->statusText(), QString());
        QCOMPARE(f->reporter.messages().size(), 0);
    }

    // Of the lists side by side, the one with the focus shows its selected row in the highlight colour,
    // the others in a paler one; Enter in the search text presses "Найти".
    void focusedListAndEnterInTheSearch()
    {
        QVERIFY(f->counterparty(u"ООО Ромашка"_s));
        f->certificate(5, u"ООО Ромашка"_s);
        f->certificate(77, u"ООО Ромашка"_s);
        Browselicenziy* w = openRegister();
        auto* agents = child<PagedListView>(w, u"LIST:2"_s);
        auto* certificates = child<PagedListView>(w, u"LIST"_s);
        auto selection = [](const PagedListView* v) {
            return v->palette().color(QPalette::Active, QPalette::Highlight);
        };
        agents->setFocus();
        settle();
        const QColor focused = selection(agents);
        QVERIFY(selection(certificates) != focused);
        certificates->setFocus();
        settle();
        QCOMPARE(selection(certificates), focused);
        QVERIFY(selection(agents) != focused);

        child<QTabWidget>(w, u"CURRENTTAB1"_s)->setCurrentIndex(1);
        settle();
        auto* query = child<QLineEdit>(w, u"FUZZYQUERY"_s);
        query->setFocus();
        query->setText(u"77"_s);
        QTest::keyClick(query, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([w] { return !w->isSearching(); }, 10000));
        settle();
        QVERIFY(f->globals.FUZZYMATCHED);
        QCOMPARE(w->sortOrder(), Browselicenziy::SortOrder::Fuzzy);
    }

    // The query by example is the query component's window: its value entry keeps its own look.
    void queryWindowKeepsItsLook()
    {
        Browselicenziy* w = openRegister();
        w->openQuery();
        settle();
        auto* dialog = w->findChild<QDialog*>(u"QueryDialog"_s);
        QVERIFY(dialog);
        child<QPushButton>(dialog, u"addCondition"_s)->click();
        settle();
        auto* value = dialog->findChild<QLineEdit*>(u"value0"_s);
        QVERIFY(value);
        const QColor before = backgroundColor(value);
        value->setFocus();
        settle();
        QCOMPARE(backgroundColor(value), before);
        QCOMPARE(fontStyle(value) & 0x7ff, 400);
        dialog->close();
    }

    // A permit another operator deleted while this one edited it: asked whether to add it anew, as the
    // certificate form asks; one stored meanwhile: both changes kept and told.
    void permitChangedElsewhere_data()
    {
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<bool>("again");
        QTest::newRow("deleted, added anew") << u"delete"_s << true;
        QTest::newRow("deleted, left out") << u"delete"_s << false;
        QTest::newRow("stored") << u"store"_s << false;
    }
    void permitChangedElsewhere()
    {
        QFETCH(QString, elsewhere);
        QFETCH(bool, again);
        {
            DataFile& file = f->data->file(FileId::Licenziy);
            file.buffer().clear();
            file.record<Licenziy>().NLIC.setCut(u"Р-1"_s);
            file.record<Licenziy>().KOL.setInteger(5);
            QCOMPARE(file.insert(), Status::Ok);
        }
        Browselicenziy* w = openRegister();
        w->permits().first();
        settle();
        child<QToolButton>(w, u"CHANGE:3"_s)->click();
        settle();
        auto* kol = child<QLineEdit>(w, u"LIC:KOL"_s);
        QVERIFY(kol->isVisible());
        kol->setFocus();
        kol->setText(u"15"_s);
        {
            Context other(*f->store, u"other"_s);
            other.openGroup(FileId::Licenziy);
            DataFile& file = other.file(FileId::Licenziy);
            QCOMPARE(file.read(w->permits().currentPosition()), Status::Ok);
            if (elsewhere == u"delete"_s) {
                QCOMPARE(file.remove(false), Status::Ok);
            } else {
                file.record<Licenziy>().NLIC.setCut(u"Р-1/2"_s);
                QCOMPARE(file.update(), Status::Ok);
            }
            other.closeGroup(FileId::Licenziy);
        }
        f->reporter.clear();
        if (elsewhere == u"delete"_s)
            f->reporter.answerNext(again ? Button::Yes : Button::No);
        QTest::keyClick(kol, Qt::Key_Return);
        settle();
        const QString told = f->reporter.texts().join(u'\n');
        if (elsewhere == u"delete"_s) {
            QCOMPARE(questionsAsked(), 1);
            QVERIFY2(told.contains(u"Записать её заново"_s), qPrintable(told));
            QCOMPARE(readAll(*f->data, FileId::Licenziy, u"LIC:K1"_s, u"LIC:KOL"_s),
                     again ? QStringList{u"15"_s} : QStringList{});
            // Left out, the row stays open with the operator's values.
            QCOMPARE(kol->isVisible(), !again);
            return;
        }
        // Nothing written yet: both changes shown and told; the next Enter writes them.
        QVERIFY2(told.contains(u"Взято из записи другого пользователя: LIC:NLIC."_s), qPrintable(told));
        QVERIFY(kol->isVisible());
        QCOMPARE(child<QLineEdit>(w, u"LIC:NLIC"_s)->text(), u"Р-1/2"_s);
        QCOMPARE(kol->text(), u"15"_s);
        QTest::keyClick(kol, Qt::Key_Return);
        settle();
        QVERIFY(!kol->isVisible());
        QCOMPARE(readAll(*f->data, FileId::Licenziy, u"LIC:K1"_s, u"LIC:NLIC"_s), QStringList{u"Р-1/2"_s});
        QCOMPARE(readAll(*f->data, FileId::Licenziy, u"LIC:K1"_s, u"LIC:KOL"_s), QStringList{u"15"_s});
    }
};

QTEST_MAIN(TestOperatorWindows)
#include "tst_operatorwindows.moc"
