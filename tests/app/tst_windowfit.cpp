// SPDX-License-Identifier: GPL-3.0-or-later
// The windows as the operator sees them on a small screen: every text whole, the lines of the blank
// whole in their fields (at 96 and at 120 dpi), every window inside the frame and the screen, and
// the focused field of a form taller than the workspace always in view.
//
// Run offscreen on a screen of 1024 × 768 at 96 dpi, offscreen at 120 dpi (QT_ENABLE_HIGHDPI_SCALING=0
// with a screen of that dpi) and under Xvfb with openbox at 1024 × 768. With VETCERT_SCREENSHOTS=DIR set, the run under
// the window manager writes register-1024x768.png, certificate-form-1024x768.png, restore-1024x768.png and
// period-preview-1024x768.png there.
#include "app/registerwindows.h"
#include "data/backup.h"
#include "data/recordlayouts.h"
#include "printing/browsenastr.h"
#include "printing/fontchooser.h"
#include "printing/updatenastr.h"
#include "register/browselicenziy.h"
#include "register/updateagent.h"
#include "register/updateforma3.h"
#include "report/fonts.h"
#include "shell/restorebackup.h"
#include "shell/zast.h"
#include "support/framefixture.h"
#include "widgets/dateentry.h"
#include "widgets/dialogunits.h"
#include "widgets/fittedtext.h"
#include "widgets/fixedlayout.h"
#include "widgets/icons.h"
#include "widgets/reportpreview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace vetcert;
using namespace vetcert::test;
using namespace Qt::StringLiterals;

namespace {

void settle(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
    }
}

bool underWindowManager()
{
    return QGuiApplication::platformName() == u"xcb"_s;
}

// Where a widget lies in the frame's area, as the operator sees it.
QRect inArea(const QWidget* w, const QMdiArea* area)
{
    return QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
}

// The part of the form's page that its window shows.
QRect shownPart(const QScrollArea* scroll, const QMdiArea* area)
{
    return QRect(scroll->viewport()->mapTo(area->viewport(), QPoint(0, 0)), scroll->viewport()->size());
}

QString describe(const QStringList& findings)
{
    return findings.join(u"\n"_s);
}

} // namespace

class WindowFit : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> f;

    Main& openFrame()
    {
        f = std::make_unique<Fixture>();
        registerWindows(f->windows);
        Context ctx(*f->store, u"test"_s);
        ctx.openGroup(FileId::Forma3);
        addCounterparty(ctx, u"СПК «Мясной двор»"_s);
        DataFile& fr3 = ctx.file(FileId::Forma3);
        fr3.prime();
        Forma3& r = fr3.record<Forma3>();
        r.NFORM.setInteger(5214);
        r.DATAV = Date(77436);
        r.DATADST = Date(77446);
        r.S2.setCut(u"СПК «Мясной двор»"_s);
        r.S7.setCut(u"мёд натуральный, партия №5214, ул. Садовая, д. 3"_s);
        r.S8.setCut(u"в количестве 1447 кг, упаковано в 193 места"_s);
        r.S10.setCut(u"выработанная КФХ «Нива», Калининский район"_s);
        r.S19.setCut(u"транспортом: автомобиль, госномер А 123 ВС 69"_s);
        r.P1.setCut(u"Петров А. И."_s);
        r.P3.setCut(u"Иванова О. В."_s);
        fr3.insert();
        Main& frame = f->open();
        settle();
        return frame;
    }

    Browselicenziy* openRegister(Main& frame)
    {
        auto* w = qobject_cast<Browselicenziy*>(frame.startWindow(Browselicenziy::kProcedure));
        settle();
        return w;
    }

    // The certificate of the fixture in the form, opened from the register's list of all certificates.
    Updateforma3* openForm(Browselicenziy* reg)
    {
        reg->findChild<QTabWidget*>(u"CURRENTTAB1"_s)->setCurrentIndex(1);
        settle();
        reg->findChild<QToolButton*>(u"CHANGE"_s)->click();
        settle();
        return f->frame->findChild<Updateforma3*>();
    }

    UpdateNastr* openEditor(Main& frame)
    {
        frame.findChild<QAction*>(u"ItemLayout"_s)->trigger();
        settle();
        auto* list = frame.findChild<BrowseNastr*>();
        if (!list)
            return nullptr;
        list->findChild<QPushButton*>(u"Change"_s)->click();
        settle();
        return frame.findChild<UpdateNastr*>();
    }

    void verifyTextsWhole(const QWidget* w)
    {
        const QStringList cut = fittedtext::cutTexts(w);
        QVERIFY2(cut.isEmpty(), qPrintable(describe(cut)));
        const QStringList covered = fittedtext::coveredTexts(w);
        QVERIFY2(covered.isEmpty(), qPrintable(describe(covered)));
        const QStringList shortOnes = fittedtext::shortEntries(w);
        QVERIFY2(shortOnes.isEmpty(), qPrintable(describe(shortOnes)));
    }

    // The whole window, frame and title included, inside the area's viewport.
    void verifyInsideArea(const QMdiSubWindow* sub)
    {
        const QMdiArea* area = sub->mdiArea();
        const QRect room(QPoint(0, 0), area->viewport()->size());
        QVERIFY2(room.contains(sub->geometry()), qPrintable(u"%1 at %2,%3 %4×%5 in %6×%7"_s.arg(sub->objectName())
                                                                .arg(sub->x())
                                                                .arg(sub->y())
                                                                .arg(sub->width())
                                                                .arg(sub->height())
                                                                .arg(room.width())
                                                                .arg(room.height())));
    }

private slots:
    void initTestCase() { installFontSubstitutions(); }

    void cleanup()
    {
        if (f && f->frame)
            f->frame->close();
        settle();
        f.reset();
    }

    // Every text of the frame, the register, the certificate form, the layout editor and the font
    // chooser shows whole; the blank's lines fit their fields.
    void textsWhole()
    {
        Main& frame = openFrame();
        frame.resize(1024, 740);
        settle();
        verifyTextsWhole(frame.findChild<QWidget*>(u"Toolbar"_s));
        if (QTest::currentTestFailed())
            return;
        auto* about = qobject_cast<Zast*>(frame.startWindow(Zast::kProcedure));
        QVERIFY(about);
        settle();
        verifyTextsWhole(about);
        if (QTest::currentTestFailed())
            return;
        about->parentWidget()->close();
        settle();

        Browselicenziy* reg = openRegister(frame);
        QVERIFY(reg);
        verifyTextsWhole(reg);
        if (QTest::currentTestFailed())
            return;
        // Made as small as it may be, it still shows every text.
        reg->parentWidget()->resize(reg->minimumSize() + (reg->parentWidget()->size() - reg->size()));
        settle();
        verifyTextsWhole(reg);
        if (QTest::currentTestFailed())
            return;

        reg->findChild<QPushButton*>(u"CHANGE:2"_s)->click();
        settle();
        auto* agent = frame.findChild<UpdateAgent*>();
        QVERIFY(agent);
        verifyTextsWhole(agent);
        if (QTest::currentTestFailed())
            return;
        agent->subWindow()->close();
        settle();

        Updateforma3* form = openForm(reg);
        QVERIFY(form);
        verifyTextsWhole(form);
        if (QTest::currentTestFailed())
            return;
        // The lines of the blank in their own font: 10-point bold in a field of 8 units.
        const auto* s7 = form->findChild<QLineEdit*>(u"FR3:S7"_s);
        QCOMPARE(s7->font().pointSize(), 10);
        QVERIFY(s7->font().bold());
        QVERIFY(s7->height() >= DialogUnits::lineHeight(s7->font()));
        form->subWindow()->close();
        settle();

        UpdateNastr* editor = openEditor(frame);
        QVERIFY(editor);
        verifyTextsWhole(editor);
        if (QTest::currentTestFailed())
            return;
        // The settings list it was opened from: its headers, tab and buttons.
        verifyTextsWhole(frame.findChild<BrowseNastr*>());
        if (QTest::currentTestFailed())
            return;
        // Its three buttons stand apart.
        const QRect save = editor->findChild<QPushButton*>(u"Save"_s)->geometry();
        const QRect cancel = editor->findChild<QPushButton*>(u"Cancel"_s)->geometry();
        const QRect font = editor->findChild<QPushButton*>(u"Font"_s)->geometry();
        QVERIFY(cancel.left() - save.right() > 3 && font.left() - cancel.right() > 3);
        // The three issuer lines show their beginning, however long they are.
        for (const QString& name : {u"Z1"_s, u"Z2"_s, u"Z3"_s})
            QCOMPARE(editor->findChild<QLineEdit*>(name)->cursorPosition(), 0);

        FontChooser chooser(u"Выбрать шрифт для печати"_s, ReportFont{u"Arial Cyr"_s, 9, 0, 400, 204}, editor);
        chooser.show();
        settle();
        verifyTextsWhole(&chooser);
    }

    // The buttons that show only a picture have one, the program's own where the desktop has none.
    void buttonsShowPictures()
    {
        Main& frame = openFrame();
        Updateforma3* form = openForm(openRegister(frame));
        QVERIFY(form);
        for (const FixedItem& it : Updateforma3::layoutTable()) {
            if (it.kind != FixedItem::Kind::Tool)
                continue;
            auto* b = form->findChild<QToolButton*>(QString::fromUtf16(it.name));
            QVERIFY(b);
            QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
            QVERIFY(b->text().isEmpty());
        }
        // Save and leave look different.
        const QImage save = form->findChild<QToolButton*>(u"OK"_s)->icon().pixmap(16).toImage();
        const QImage leave = form->findChild<QToolButton*>(u"CANCEL"_s)->icon().pixmap(16).toImage();
        QVERIFY(save != leave);
    }

    // The frame fits the screen; the register opens inside the frame's workspace.
    void registerInsideFrame()
    {
        Main& frame = openFrame();
        const QRect screen = frame.screen()->availableGeometry();
        QVERIFY2(screen.contains(frame.frameGeometry()),
                 qPrintable(u"frame %1×%2"_s.arg(frame.frameGeometry().width()).arg(frame.frameGeometry().height())));
        Browselicenziy* reg = openRegister(frame);
        QVERIFY(reg);
        settle(10);
        auto* sub = qobject_cast<QMdiSubWindow*>(reg->parentWidget());
        QVERIFY(sub);
        verifyInsideArea(sub);
        QVERIFY(screen.contains(frame.frameGeometry()));
        QVERIFY(!frame.mdiArea()->horizontalScrollBar()->isVisible());

        // The counterparty list's one column is wider than the list: its centred title is drawn whole in
        // what shows of the header, clear of its right edge (the order's bar), not centred on the column.
        const auto* header = reg->findChild<QTableView*>(u"LIST:2"_s)->horizontalHeader();
        QVERIFY(header->sectionSize(0) > header->viewport()->width());
        const QImage drawn = header->viewport()->grab().toImage();
        int left = drawn.width(), right = -1;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (qGray(drawn.pixel(x, y)) < 80) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        QVERIFY2(right >= 0 && right < drawn.width() - 4 && left > 4,
                 qPrintable(u"title drawn from %1 to %2 in %3"_s.arg(left).arg(right).arg(drawn.width())));

        if (const QString dir = qEnvironmentVariable("VETCERT_SCREENSHOTS"); !dir.isEmpty() && underWindowManager())
            frame.screen()->grabWindow(0).save(dir + u"/register-1024x768.png"_s);
    }

    // Tab goes through every field of the certificate form; each field it lands on is in view.
    void formFollowsFocus()
    {
        Main& frame = openFrame();
        Browselicenziy* reg = openRegister(frame);
        Updateforma3* form = openForm(reg);
        QVERIFY(form);
        settle(10);
        QMdiSubWindow* sub = form->subWindow();
        verifyInsideArea(sub);
        QVERIFY(frame.screen()->availableGeometry().contains(frame.frameGeometry()));
        const QMdiArea* area = sub->mdiArea();
        const QScrollArea* scroll = form->scrollArea();
        QVERIFY(scroll);
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());

        const QStringList order = Updateforma3::tabOrder();
        QWidget* first = form->findChild<QWidget*>(order.front());
        first->setFocus();
        settle();
        QStringList visited;
        for (qsizetype i = 0; i < order.size(); ++i) {
            QWidget* now = QApplication::focusWidget();
            QVERIFY(now);
            // A combo's entry has the focus for its combo.
            while (now->objectName().isEmpty() || now->objectName() == u"qt_spinbox_lineedit"_s)
                now = now->parentWidget();
            visited << now->objectName();
            const QRect shown = shownPart(scroll, area).intersected(QRect(QPoint(0, 0), area->viewport()->size()));
            QVERIFY2(shown.contains(inArea(now, area)),
                     qPrintable(u"%1 out of view: %2,%3 %4×%5 in %6,%7 %8×%9"_s.arg(now->objectName())
                                    .arg(inArea(now, area).x())
                                    .arg(inArea(now, area).y())
                                    .arg(now->width())
                                    .arg(now->height())
                                    .arg(shown.x())
                                    .arg(shown.y())
                                    .arg(shown.width())
                                    .arg(shown.height())));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settle(2);
        }
        QCOMPARE(visited, order);

        if (const QString dir = qEnvironmentVariable("VETCERT_SCREENSHOTS"); !dir.isEmpty() && underWindowManager()) {
            form->findChild<QWidget*>(u"FR3:P4"_s)->setFocus();
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            settle(10);
            frame.screen()->grabWindow(0).save(dir + u"/certificate-form-1024x768.png"_s);
        }
    }

    // The period register's preview lies on the screen, its header's issuer lines and the persons' column
    // readable at 1024 × 768 (VETCERT_SCREENSHOTS keeps a picture of it).
    void periodPreviewOnScreen()
    {
        Main& frame = openFrame();
        {
            Context ctx(*f->store, u"test"_s);
            ctx.openGroup(FileId::Forma3);
            DataFile& fr3 = ctx.file(FileId::Forma3);
            for (int n = 0; n < 3; ++n) {
                fr3.prime();
                Forma3& r = fr3.record<Forma3>();
                r.NFORM.setInteger(6000 + n);
                r.DATAV = Date(77420 + n); // before the fixture's certificate: the header shows these lines
                r.DATADST = Date(77430 + n);
                r.S2.setCut(u"СПК «Мясной двор»"_s);
                r.S7.setCut(u"мёд натуральный, партия №5214"_s);
                r.Z2.setCut(u"Калининский район Тверской области"_s);
                r.Z3.setCut(u"ГБУ Тверской области «Калининская СББЖ»"_s);
                r.Z4.setCut(u"Государственная ветеринарная служба"_s);
                r.P3.setCut(u"Государственный инспектор"_s);
                r.P4.setCut(u"Константинопольский В. В."_s);
                r.P2.setCut(u"Ветеринарный врач"_s);
                fr3.insert();
            }
        }
        frame.findChild<QAction*>(u"ItemPeriod"_s)->trigger();
        settle();
        auto* period = frame.mdiArea()->findChild<QWidget*>(u"Rep_data"_s);
        QVERIFY(period);
        period->findChild<DateEntry*>(u"D1"_s)->setValue(Date(77400));
        period->findChild<DateEntry*>(u"D2"_s)->setValue(Date(77450));
        period->findChild<QPushButton*>(u"OKBUTTON"_s)->click();
        ReportPreview* preview = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* p = qobject_cast<ReportPreview*>(w); p && p->isVisible())
                        preview = p;
                return preview != nullptr;
            },
            20000));
        settle(20);
        const QRect screen = preview->screen()->availableGeometry();
        QVERIFY2(screen.contains(preview->frameGeometry()),
                 qPrintable(u"the preview %1,%2 %3×%4 on a screen of %5×%6"_s.arg(preview->frameGeometry().x())
                                .arg(preview->frameGeometry().y())
                                .arg(preview->frameGeometry().width())
                                .arg(preview->frameGeometry().height())
                                .arg(screen.width())
                                .arg(screen.height())));
        if (const QString dir = qEnvironmentVariable("VETCERT_SCREENSHOTS"); !dir.isEmpty() && underWindowManager())
            preview->screen()->grabWindow(0).save(dir + u"/period-preview-1024x768.png"_s);
        preview->close();
    }

    // The restore window opens as wide as its list: every column and the title whole, sizes in Russian units.
    void restoreWindowWhole()
    {
        Main& frame = openFrame();
        QString error;
        QVERIFY2(!backupStore(f->dir.path(), QString(), QDir(f->dir.path()).filePath(u"BACKUP"_s), &error).isEmpty(),
                 qPrintable(error));
        frame.findChild<QAction*>(u"ItemRestore"_s)->trigger();
        settle(10);
        auto* window = frame.mdiArea()->findChild<RestoreBackup*>();
        QVERIFY(window);
        if (const QString dir = qEnvironmentVariable("VETCERT_SCREENSHOTS"); !dir.isEmpty() && underWindowManager())
            frame.screen()->grabWindow(0).save(dir + u"/restore-1024x768.png"_s);
        verifyInsideArea(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
        verifyTextsWhole(window);
        const QTableWidget* list = window->list();
        QCOMPARE(list->rowCount(), 1);
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        for (int c = 0; c < list->columnCount(); ++c)
            QVERIFY2(list->columnWidth(c) >= list->horizontalHeader()->sectionSizeHint(c),
                     qPrintable(list->horizontalHeaderItem(c)->text()));
        const QString size = list->item(0, 1)->text();
        QVERIFY2(size.endsWith(u" КБ"_s) || size.endsWith(u" МБ"_s) || size.endsWith(u" байт"_s), qPrintable(size));
        QCOMPARE(list->item(0, 4)->text(), u"исправна"_s);
        // The title bar holds the whole title.
        const auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        QVERIFY2(sub->width() >= QFontMetrics(sub->font()).horizontalAdvance(window->windowTitle()) + 80,
                 qPrintable(QString::number(sub->width())));
    }

    // The layout editor opens inside the workspace; Tab through its boxes keeps each in view.
    void editorInsideFrame()
    {
        Main& frame = openFrame();
        UpdateNastr* editor = openEditor(frame);
        QVERIFY(editor);
        settle(10);
        QMdiSubWindow* sub = editor->subWindow();
        verifyInsideArea(sub);
        QVERIFY(frame.screen()->availableGeometry().contains(frame.frameGeometry()));
        const QMdiArea* area = sub->mdiArea();
        const QScrollArea* scroll = editor->scrollArea();
        QVERIFY(scroll);
        // As wide as its page: it scrolls only up and down.
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        for (const QString& name : {u"LAS:AXZ1"_s, u"LAS:AYP1"_s, u"LAS:AYP4"_s}) {
            QWidget* box = editor->findChild<QWidget*>(name);
            QVERIFY(box);
            box->setFocus();
            settle(2);
            QVERIFY2(shownPart(scroll, area).contains(inArea(box, area)), qPrintable(name + u" out of view"_s));
        }
    }
};

QTEST_MAIN(WindowFit)
#include "tst_windowfit.moc"
