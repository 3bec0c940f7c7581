// SPDX-License-Identifier: GPL-3.0-or-later
// The issuer-line sets window from the frame's menu: adding, changing, deleting and ordering sets,
// the order the program then takes its current lines in, and the certificate form's hint with no set.
#include "data/issuers.h"
#include "register/browseissuers.h"
#include "register/updateforma3.h"
#include "register/updateissuers.h"
#include "registerfixture.h"
#include "widgets/fixedlayout.h"
#include "widgets/pagedrecordmodel.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QToolButton>

using namespace vetcert;
using namespace vetcert::test;
using namespace Qt::StringLiterals;

class TestBrowseIssuers : public QObject
{
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;

    UpdateIssuers* form() { return f->frame->mdiArea()->findChild<UpdateIssuers*>(); }

    void store(const QStringList& secondLines)
    {
        DataFile& sets = f->data->file(FileId::Issuers);
        for (const QString& z2 : secondLines) {
            QCOMPARE(sets.prime(), Status::Ok);
            Issuers& r = sets.record<Issuers>();
            r.Z1.setCut(u"Область "_s + z2);
            r.Z2.setCut(z2);
            r.Z3.setCut(u"СББЖ "_s + z2);
            r.Z6.setCut(u"шестая "_s + z2);
            QCOMPARE(sets.insert(), Status::Ok);
        }
    }

    QStringList storedSecondLines() { return readAll(*f->data, FileId::Issuers, QString(), u"ISS:Z2"_s); }

    /// The window as the operator opens it: from the menu item.
    Browseissuers* openWindow()
    {
        if (!f->frame)
            f->open();
        QAction* item = f->frame->findChild<QAction*>(u"ItemIssuers"_s);
        if (!item)
            qFatal("no menu item");
        item->trigger();
        settle();
        return f->frame->mdiArea()->findChild<Browseissuers*>();
    }

    void press(QWidget* w, const QString& button)
    {
        child<QPushButton>(w, button)->click();
        settle();
    }

    void replaceLine(UpdateIssuers* form, int line, const QString& text)
    {
        QLineEdit* e = form->lineEntry(line);
        e->setFocus();
        e->clear();
        typeText(e, text);
    }

private slots:
    void init()
    {
        f = std::make_unique<RegisterFixture>();
        f->windows.add(Browseissuers::kProcedure, &Browseissuers::start);
        QVERIFY(f->data->openGroup(FileId::Issuers));
    }
    void cleanup()
    {
        f.reset();
        settle();
    }

    // The form is its table: every control of it there, inside the window, its caption whole, and Tab going
    // through the entries and buttons in the table's order.
    void formIsLaidOutFromItsTable()
    {
        Browseissuers* w = openWindow();
        QVERIFY(w);
        // The window of the sets: the list, then its buttons (while it is the window in use: a form it opens
        // comes next in the frame's focus chain).
        QWidgetList tabbed;
        verifyLaidOutFromTable(w, Browseissuers::layoutTable(), &tabbed);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(tabbed.size(), 7);
        QCOMPARE(tabbed.first(), child<PagedListView>(w, u"LIST"_s));
        // The form of one set.
        press(w, u"INSERT"_s);
        UpdateIssuers* a = form();
        QVERIFY(a);
        tabbed.clear();
        verifyLaidOutFromTable(a, UpdateIssuers::layoutTable(), &tabbed);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(tabbed.size(), 8);
        QCOMPARE(a->lineEntry(5), tabbed[5]);
    }

    void addsASetThatBecomesTheCurrentLines()
    {
        Browseissuers* w = openWindow();
        QVERIFY(w);
        QCOMPARE(w->model()->rowCount(), 0);
        QVERIFY(!child<QPushButton>(w, u"CHANGE"_s)->isEnabled());
        QCOMPARE(f->globals.helpTopic, Browseissuers::kProcedure);
        press(w, u"INSERT"_s);
        UpdateIssuers* a = form();
        QVERIFY(a);
        QCOMPARE(f->frame->statusText(), u"Добавить набор реквизитов"_s);
        const QStringList lines{u"Курская область"_s, u"Курский район"_s, u"Курская СББЖ"_s,
                                u"ул. Ленина, 1"_s,   u"пятая"_s,         QString(70, u'ш')};
        for (int i = 0; i < 6; ++i)
            replaceLine(a, i, lines[i]);
        // The lines keep the store's width and its character set.
        QCOMPARE(a->lineEntry(5)->text(), QString(64, u'ш'));
        typeText(a->lineEntry(4), u"😀"_s);
        QCOMPARE(a->lineEntry(4)->text(), u"пятая"_s);
        press(a, u"OK"_s);
        QVERIFY(!form());
        QCOMPARE(storedSecondLines(), QStringList{u"Курский район"_s});
        QCOMPARE(readAll(*f->data, FileId::Issuers, QString(), u"ISS:Z6"_s), QStringList{QString(64, u'ш')});
        QCOMPARE(w->model()->rowCount(), 1);
        QCOMPARE(w->model()->currentRow(), 0);
        QVERIFY(w->model()->index(0, 0).data().toString().startsWith(u"Курский район"_s));
        QCOMPARE(f->globals.Z2.toString().trimmed(), u"Курский район"_s);
        QCOMPARE(f->globals.Z6.toString().trimmed(), QString(48, u'ш'));
    }

    void changesTheSelectedSetInPlace()
    {
        store({u"Первый"_s, u"Второй"_s, u"Третий"_s});
        Browseissuers* w = openWindow();
        w->model()->setCurrentRow(1);
        press(w, u"CHANGE"_s);
        UpdateIssuers* a = form();
        QVERIFY(a);
        QCOMPARE(a->lineEntry(1)->text().trimmed(), u"Второй"_s);
        QCOMPARE(a->lineEntry(2)->text().trimmed(), u"СББЖ Второй"_s);
        replaceLine(a, 1, u"Исправленный"_s);
        press(a, u"OK"_s);
        QVERIFY(!form());
        QCOMPARE(storedSecondLines(), (QStringList{u"Первый"_s, u"Исправленный"_s, u"Третий"_s}));
        QCOMPARE(w->model()->currentRow(), 1);
        QVERIFY(w->model()->index(1, 0).data().toString().startsWith(u"Исправленный"_s));
        // The other lines of the set stay as they were.
        QCOMPARE(readAll(*f->data, FileId::Issuers, QString(), u"ISS:Z3"_s)[1], u"СББЖ Второй"_s);

        // Cancelling writes nothing.
        press(w, u"CHANGE"_s);
        replaceLine(form(), 1, u"Не сохранять"_s);
        f->reporter.answerNext(Button::Yes);
        press(form(), u"CANCEL"_s);
        QVERIFY(!form());
        QCOMPARE(storedSecondLines(), (QStringList{u"Первый"_s, u"Исправленный"_s, u"Третий"_s}));
    }

    void deletesTheSelectedSetAndTheLastLeftBecomesCurrent()
    {
        store({u"Первый"_s, u"Второй"_s, u"Третий"_s});
        Browseissuers* w = openWindow();
        w->model()->setCurrentRow(2);
        press(w, u"DELETE"_s);
        QVERIFY(!form()); // no window for a delete
        QCOMPARE(storedSecondLines(), (QStringList{u"Первый"_s, u"Второй"_s}));
        QCOMPARE(w->model()->rowCount(), 2);
        QCOMPARE(w->model()->currentRow(), 1);
        QCOMPARE(f->globals.Z2.toString().trimmed(), u"Второй"_s);
        w->model()->setCurrentRow(0);
        press(w, u"DELETE"_s);
        press(w, u"DELETE"_s);
        QVERIFY(storedSecondLines().isEmpty());
        QVERIFY(!child<QPushButton>(w, u"DELETE"_s)->isEnabled());
        // With no set left, the current lines go back to the placeholders.
        QCOMPARE(f->globals.Z2.toString(), IssuerLines::defaults().z[1]);
    }

    void ordersTheSets_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("last up") << 2 << QList<int>{-1} << QStringList{u"А"_s, u"В"_s, u"Б"_s};
        QTest::newRow("first down twice: to the end") << 0 << QList<int>{1, 1} << QStringList{u"Б"_s, u"В"_s, u"А"_s};
        QTest::newRow("first up: nothing moves") << 0 << QList<int>{-1} << QStringList{u"А"_s, u"Б"_s, u"В"_s};
        QTest::newRow("last down: nothing moves") << 2 << QList<int>{1} << QStringList{u"А"_s, u"Б"_s, u"В"_s};
        QTest::newRow("down and back") << 1 << QList<int>{1, -1} << QStringList{u"А"_s, u"Б"_s, u"В"_s};
    }
    void ordersTheSets()
    {
        QFETCH(int, row);
        QFETCH(QList<int>, steps);
        QFETCH(QStringList, order);
        store({u"А"_s, u"Б"_s, u"В"_s});
        Browseissuers* w = openWindow();
        w->model()->setCurrentRow(row);
        const QString moved = w->model()->index(w->model()->currentRow(), 0).data().toString();
        for (int step : steps) {
            QPushButton* b = child<QPushButton>(w, step < 0 ? u"UP"_s : u"DOWN"_s);
            if (b->isEnabled())
                press(w, step < 0 ? u"UP"_s : u"DOWN"_s);
            else
                w->moveSelected(step); // a move past either end does nothing even when asked
            settle();
        }
        QCOMPARE(storedSecondLines(), order);
        // The selection goes with the set, and every set keeps all six of its lines.
        QCOMPARE(w->model()->index(w->model()->currentRow(), 0).data().toString(), moved);
        QStringList sixth;
        for (const QString& z2 : order)
            sixth << u"шестая "_s + z2;
        QCOMPARE(readAll(*f->data, FileId::Issuers, QString(), u"ISS:Z6"_s), sixth);

        // The next start takes the last set of this order, and the certificate form lists them so.
        Context fresh(*f->store, u"check"_s);
        QCOMPARE(loadIssuerLines(fresh).z[1].trimmed(), order.last());
        QCOMPARE(f->globals.Z2.toString().trimmed(), order.last());
        Updateforma3 certificate(*f->data, Request::View, f->globals);
        QStringList combo;
        for (int i = 0; i < certificate.issuerCombo()->count(); ++i)
            combo << certificate.issuerCombo()->itemText(i);
        QCOMPARE(combo, order);
    }

    void certificateFormSaysWhereToAddASet_data()
    {
        QTest::addColumn<QStringList>("sets");
        QTest::addColumn<QString>("status");
        QTest::newRow("no set") << QStringList() << u"Добавить запись"_s + Updateforma3::kNoIssuerSetsHint;
        QTest::newRow("one set") << QStringList{u"Курский район"_s} << u"Добавить запись"_s;
    }
    void certificateFormSaysWhereToAddASet()
    {
        QFETCH(QStringList, sets);
        QFETCH(QString, status);
        store(sets);
        QVERIFY(f->counterparty(u"ООО Ромашка"_s));
        Browselicenziy* w = f->openRegister();
        child<QToolButton>(w, u"INSERT"_s)->click();
        settle();
        QVERIFY(f->frame->mdiArea()->findChild<Updateforma3*>());
        QCOMPARE(f->frame->statusText(), status);
        // The hint names the menu item that opens the window.
        if (sets.isEmpty()) {
            QVERIFY(status.contains(f->frame->findChild<QAction*>(u"ItemIssuers"_s)->text()));
            QVERIFY(status.contains(u"...База данных..."_s));
        }
    }
};

QTEST_MAIN(TestBrowseIssuers)
#include "tst_browseissuers.moc"
