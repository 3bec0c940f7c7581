// SPDX-License-Identifier: GPL-3.0-or-later
// The blank under the layout editor's values: dragging, the arrow keys, undo, the picture kept beside
// the data, the alignment by two marks, and the preview's switch that never reaches paper.
#include "printing/blanksheetview.h"
#include "printing/browsenastr.h"
#include "printing/printingfixture.h"
#include "printing/printingwindows.h"
#include "printing/syntheticblank.h"
#include "printing/updatenastr.h"
#include "widgets/pageview.h"
#include "widgets/reportpreview.h"
#include "widgets/tenthspinbox.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void drag(QWidget* w, QPointF from, QPointF to)
{
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Through a point half way, as a hand moves: the result must not depend on the path.
    mouse(w, QEvent::MouseMove, (from + to) / 2 + QPointF(0.4, -0.3), Qt::LeftButton);
    mouse(w, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The number of images `pdfimages -list` lists in a PDF.
int imagesIn(const QString& pdf)
{
    QProcess p;
    p.start(u"pdfimages"_s, {u"-list"_s, pdf});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return -1;
    // Two header lines, then one line per image.
    return int(QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).size()) - 2;
}

// The synthetic blank as a scanner that shifts, scales and turns gives it, at 300 dpi: a point of the
// blank at `paper` mm lies at scanned(paper) mm on the scan.
const QTransform scanned = [] {
    QTransform t;
    t.translate(3, 2);
    t.rotate(0.8);
    t.scale(0.985, 0.985);
    return t;
}();

QImage crookedScan()
{
    const QImage blank = syntheticBlank(300);
    QImage scan(blank.size(), QImage::Format_RGB32);
    scan.fill(Qt::white);
    scan.setDotsPerMeterX(blank.dotsPerMeterX());
    scan.setDotsPerMeterY(blank.dotsPerMeterY());
    QPainter p(&scan);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double perMm = 300 / 25.4;
    p.setTransform(QTransform::fromScale(1 / perMm, 1 / perMm) * scanned * QTransform::fromScale(perMm, perMm));
    p.drawImage(0, 0, blank);
    return scan;
}

// Whether the sheet shows ink (a dark pixel) within 2 pixels of a point.
bool inkNear(const QImage& shot, QPointF at)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint p = at.toPoint() + QPoint(dx, dy);
            if (shot.rect().contains(p) && qGray(shot.pixel(p)) < 140)
                return true;
        }
    return false;
}

} // namespace

class TestBlankEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrintingFixture> f;

    // The editor on its page of the blank.
    UpdateNastr* openEditor()
    {
        BrowseNastr* list = f->openList();
        UpdateNastr* form = list ? f->openEditor(list) : nullptr;
        if (form) {
            form->findChild<QTabWidget*>()->setCurrentIndex(1);
            QCoreApplication::processEvents();
        }
        return form;
    }
    SheetPoint boxes(UpdateNastr* form, const QString& pair)
    {
        return {Tenths(form->positionBox(u"LAS:AX"_s + pair)->value().scaled()),
                Tenths(form->positionBox(u"LAS:AY"_s + pair)->value().scaled())};
    }
    QString blankPng()
    {
        const QString path = f->dir.filePath(u"scan.png"_s);
        return writeSyntheticBlankPng(path, 300) ? path : QString();
    }

private slots:
    void init() { f = std::make_unique<PrintingFixture>(); }
    void cleanup() { f.reset(); }

    // At 100 % a pixel is 25.4/96 mm on a 96 dpi screen: a drag moves by the nearest whole tenths,
    // counted from where the drag began, and the spin boxes follow.
    void dragMovesByTenths_data()
    {
        QTest::addColumn<QPointF>("pixels");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::newRow("50 mm right") << QPointF(189, 0) << 500 << 0;
        QTest::newRow("10 mm down") << QPointF(0, 38) << 0 << 101;
        QTest::newRow("a few pixels up-left") << QPointF(-3, 7) << -8 << 19;
        QTest::newRow("less than half a tenth") << QPointF(0.15, 0) << 0 << 0;
    }
    void dragMovesByTenths()
    {
        QFETCH(QPointF, pixels);
        QFETCH(int, dx);
        QFETCH(int, dy);
        UpdateNastr* form = openEditor();
        QVERIFY(form);
        BlankSheetView* sheet = form->sheet();
        QCOMPARE(sheet->logicalDpiX(), 96);
        QCOMPARE(sheet->zoom(), 1.0);
        const int pair = settingsPairIndex(u"F7");
        const SheetPoint before = boxes(form, u"F7"_s);
        QCOMPARE(sheet->position(pair), before);
        const QPointF grab = sheet->pairRect(pair).topLeft() + QPointF(6, 6);
        drag(sheet, grab, grab + pixels);
        const SheetPoint expected{before.x + dx, before.y + dy};
        QCOMPARE(sheet->position(pair), expected);
        QCOMPARE(boxes(form, u"F7"_s), expected);
        QCOMPARE(sheet->selectedPair(), pair);
    }

    // The same drag at 200 % moves half as far on paper.
    void dragAtTwiceTheScale()
    {
        UpdateNastr* form = openEditor();
        BlankSheetView* sheet = form->sheet();
        sheet->setZoom(2.0);
        const int pair = settingsPairIndex(u"F2");
        const SheetPoint before = sheet->position(pair);
        const QPointF grab = sheet->pairRect(pair).center();
        drag(sheet, grab, grab + QPointF(189, -378));
        QCOMPARE(sheet->position(pair), (SheetPoint{before.x + 250, before.y - 500}));
    }

    // Arrows by 0.1 mm, Shift+arrows by 1 mm; Ctrl+Z takes the moves back one by one, the drag as a
    // whole; a move in a spin box moves the sample and is taken back the same way.
    void arrowsAndUndo()
    {
        UpdateNastr* form = openEditor();
        BlankSheetView* sheet = form->sheet();
        const int pair = settingsPairIndex(u"P1");
        const SheetPoint start = sheet->position(pair);
        const QPointF grab = sheet->pairRect(pair).center();
        drag(sheet, grab, grab + QPointF(38, 0)); // 10.1 mm right (first move)
        const SheetPoint dragged = sheet->position(pair);
        QCOMPARE(dragged, (SheetPoint{start.x + 101, start.y}));
        sheet->setFocus();
        QTest::keyClick(sheet, Qt::Key_Right);                   // +0.1
        QTest::keyClick(sheet, Qt::Key_Down, Qt::ShiftModifier); // +1.0 down
        QTest::keyClick(sheet, Qt::Key_Left, Qt::ShiftModifier); // -1.0
        QTest::keyClick(sheet, Qt::Key_Up);                      // -0.1 up
        const SheetPoint moved{dragged.x + 1 - 10, dragged.y + 10 - 1};
        QCOMPARE(sheet->position(pair), moved);
        QCOMPARE(boxes(form, u"P1"_s), moved);

        // A step in the spin box moves the sample.
        form->positionBox(u"LAS:AYP1"_s)->stepBy(3);
        QCOMPARE(sheet->position(pair), (SheetPoint{moved.x, moved.y + 3}));

        // Taken back in the opposite order, the spin-box step first, the drag last.
        QTest::keyClick(sheet, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(boxes(form, u"P1"_s), moved);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(sheet, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(sheet->position(pair), dragged);
        QCOMPARE(boxes(form, u"P1"_s), dragged);
        QTest::keyClick(sheet, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(sheet->position(pair), start);
        QCOMPARE(boxes(form, u"P1"_s), start);
        QVERIFY(!sheet->canUndo());
        QTest::keyClick(sheet, Qt::Key_Z, Qt::ControlModifier); // nothing left: nothing moves
        QCOMPARE(sheet->position(pair), start);

        // The moves are the record's once saved.
        QTest::keyClick(sheet, Qt::Key_Right, Qt::ShiftModifier);
        form->findChild<QPushButton*>(u"Save"_s)->click();
        QCoreApplication::processEvents();
        QCOMPARE(f->storedInForce().AXP1.scaled(), qint64(start.x + 10));
    }

    // A drag stays within the box's limits and the sheet: the issuer lines keep 5.0 … 100.0 mm.
    void dragIsLimited()
    {
        UpdateNastr* form = openEditor();
        BlankSheetView* sheet = form->sheet();
        const int pair = settingsPairIndex(u"Z1");
        const QPointF grab = sheet->pairRect(pair).topLeft() + QPointF(4, 4);
        drag(sheet, grab, grab - QPointF(2000, 2000));
        QCOMPARE(sheet->position(pair), (SheetPoint{50, 50}));
        QCOMPARE(boxes(form, u"Z1"_s), (SheetPoint{50, 50}));
    }

    // The picture is copied beside the data and opens with the editor again; deleted, the editor
    // says so and still edits and saves.
    void pictureKeptAndMissingPictureIsANotice()
    {
        UpdateNastr* form = openEditor();
        QVERIFY(!form->sheet()->hasPicture());
        QVERIFY(form->loadBlank(blankPng()));
        QVERIFY(form->sheet()->hasPicture());
        const QString picture = form->blank().picturePath();
        QVERIFY(QFile::exists(picture));
        QVERIFY(picture.startsWith(f->dir.path()));
        form->findChild<QPushButton*>(u"Cancel"_s)->click();
        QTRY_VERIFY(!f->frame->findChild<UpdateNastr*>());

        form = openEditor();
        QVERIFY(form->sheet()->hasPicture());
        form->findChild<QPushButton*>(u"Cancel"_s)->click();
        QTRY_VERIFY(!f->frame->findChild<UpdateNastr*>());

        QVERIFY(QFile::remove(picture));
        form = openEditor();
        QVERIFY(form);
        QVERIFY(!form->sheet()->hasPicture());
        QVERIFY2(form->blankStatus().contains(QFileInfo(picture).fileName()), qPrintable(form->blankStatus()));
        const SheetPoint before = boxes(form, u"F8"_s);
        const int pair = settingsPairIndex(u"F8");
        form->sheet()->selectPair(pair);
        form->sheet()->setFocus();
        QTest::keyClick(form->sheet(), Qt::Key_Down, Qt::ShiftModifier);
        form->findChild<QPushButton*>(u"Save"_s)->click();
        QCoreApplication::processEvents();
        QCOMPARE(f->storedInForce().AYF8.scaled(), qint64(before.y + 10));
    }

    // Two marks clicked on a crooked scan put it where the ruler says: the sheet then shows the blank's
    // marks at their places on paper. Esc gives a pick up and leaves the editor open.
    void alignByTwoMarks()
    {
        UpdateNastr* form = openEditor();
        const QString path = f->dir.filePath(u"crooked.png"_s);
        QVERIFY(crookedScan().save(path, "PNG"));
        QVERIFY(form->loadBlank(path));
        BlankSheetView* sheet = form->sheet();
        const QTransform onPaper = form->blank().toSheet(); // the default placement: 300 dpi from the corner
        const QTransform toPicture = onPaper.inverted();
        const auto pictureOf = [&](QPointF paper) { return toPicture.map(scanned.map(paper)); };
        // Unaligned, the scan's marks lie millimetres from their places.
        QVERIFY(QLineF(onPaper.map(pictureOf(kSyntheticMarkB)), kSyntheticMarkB).length() > 3);

        // The first click goes through the sheet itself, at the mark as the picture shows it.
        form->beginAlignment();
        QVERIFY(sheet->pickingMark());
        QSignalSpy picked(sheet, &BlankSheetView::markPicked);
        mouse(sheet, QEvent::MouseButtonPress, sheet->toWidget(onPaper.map(pictureOf(kSyntheticMarkA))),
              Qt::LeftButton);
        QCOMPARE(picked.size(), 1);
        QVERIFY(QLineF(picked[0][0].toPointF(), pictureOf(kSyntheticMarkA)).length() < 4); // a screen pixel
        auto* ask = form->findChild<QDialog*>(u"MarkPaperDialog"_s);
        QVERIFY(ask);
        ask->reject();
        QVERIFY(form->blankStatus().contains(u"отменено"_s));

        // Esc during a pick: the pick is given up, the editor stays.
        // The frame active again once the question has gone, as the desktop makes it.
        f->frame->activateWindow();
        form->beginAlignment();
        QTRY_COMPARE(QApplication::focusWidget(), sheet);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!sheet->pickingMark());
        QVERIFY(f->frame->findChild<UpdateNastr*>());
        QVERIFY(form->blankStatus().contains(u"отменено"_s));

        form->beginAlignment();
        form->takeMark(pictureOf(kSyntheticMarkA), kSyntheticMarkA);
        form->takeMark(pictureOf(kSyntheticMarkB), kSyntheticMarkB);
        QVERIFY2(form->blankStatus().startsWith(u"Совмещено"_s), qPrintable(form->blankStatus()));
        QVERIFY(!sheet->pickingMark());
        const QImage shot = sheet->grab().toImage();
        for (const QPointF mark : {kSyntheticMarkA, kSyntheticMarkB, QPointF(200, 10), QPointF(10, 287)})
            QVERIFY(QLineF(form->blank().toSheet().map(pictureOf(mark)), mark).length() < 0.05);
        for (const QPointF mark : {kSyntheticMarkA, kSyntheticMarkB})
            QVERIFY2(inkNear(shot, sheet->toWidget(mark)), qPrintable(u"%1 %2"_s.arg(mark.x()).arg(mark.y())));

        // Marks too close together are refused and the placement stays.
        const QTransform kept = form->blank().toSheet();
        form->beginAlignment();
        form->takeMark(pictureOf({50, 50}), {50, 50});
        form->takeMark(pictureOf({55, 52}), {55, 52});
        QVERIFY(!form->blankStatus().startsWith(u"Совмещено"_s));
        QCOMPARE(form->blank().toSheet(), kept);

        // The picture removed half way through an alignment: the pick ends, values move again.
        form->beginAlignment();
        form->findChild<QPushButton*>(u"RemoveBlank"_s)->click();
        QVERIFY(!sheet->pickingMark());
        QVERIFY(!sheet->hasPicture());
        const int pair = settingsPairIndex(u"F9");
        const SheetPoint before = sheet->position(pair);
        const QPointF grab = sheet->pairRect(pair).center();
        drag(sheet, grab, grab + QPointF(0, 38));
        QCOMPARE(sheet->position(pair), (SheetPoint{before.x, before.y + 101}));
    }

    // The samples are drawn in the print font as typed and with the issuer lines as edited.
    void samplesFollowFontAndIssuerLines()
    {
        UpdateNastr* form = openEditor();
        QLineEdit* face = form->typefaceEntry();
        face->setFocus();
        face->selectAll();
        QTest::keyClicks(face, u"Liberation Serif"_s);
        QCOMPARE(form->sheet()->settings().font.face, u"Liberation Serif"_s);
        const QRect line = form->sheet()->pairRect(settingsPairIndex(u"Z1")).toAlignedRect();
        const QImage before = form->sheet()->grab(line).toImage();
        QLineEdit* z1 = form->issuerEntry(0);
        z1->setFocus();
        z1->selectAll();
        QTest::keyClicks(z1, u"Tverskaya oblast"_s);
        QVERIFY(form->sheet()->grab(line).toImage() != before);
    }

    // "Бланк под текстом" in the preview: offered when a blank is loaded, drawn only on the screen;
    // the preview's PDF has no picture in it.
    void previewSwitchNeverPrints()
    {
        UpdateNastr* form = openEditor();
        QVERIFY(form->loadBlank(blankPng()));
        form->findChild<QPushButton*>(u"Cancel"_s)->click();
        QTRY_VERIFY(!f->frame->findChild<UpdateNastr*>());
        Context ctx(*f->store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCertificate(ctx, 321, u"ООО Заря"_s));
        ctx.closeGroup(FileId::Forma3);
        f->globals.NFORM.setInteger(321);
        f->frame->startWindow(u"Print_F3"_s);
        ReportPreview* preview = nullptr;
        QTRY_VERIFY((preview = PrintingFixture::shownPreview()));
        QAction* under = preview->underlayAction();
        QVERIFY(under);
        QCOMPARE(under->text(), u"Бланк под текстом"_s);
        QVERIFY(under->isEnabled());
        QVERIFY(!under->isChecked());
        preview->view()->fitInView();
        QCoreApplication::processEvents();
        const QImage bare = preview->view()->grab().toImage();
        under->setChecked(true);
        // The blank's captions and lines now show under the values, once the picture is read.
        QTRY_VERIFY(preview->view()->grab().toImage() != bare);
        under->setChecked(false);
        QCoreApplication::processEvents();
        QCOMPARE(preview->view()->grab().toImage(), bare);
        under->setChecked(true);
        const QString pdf = f->dir.filePath(u"preview.pdf"_s);
        QVERIFY(preview->savePdf(pdf));
        QCOMPARE(imagesIn(pdf), 0);
        preview->close();

        // Without a blank the switch is there, disabled, and says why.
        QVERIFY(QFile::remove(BlankPicture(f->dir.path(), f->storedInForce().NFORM.integerPart()).infoPath()));
        f->frame->startWindow(u"Print_F3"_s);
        QTRY_VERIFY((preview = PrintingFixture::shownPreview()));
        QVERIFY(!preview->underlayAction()->isEnabled());
        QVERIFY(!preview->underlayAction()->toolTip().isEmpty());
    }

    // Printing starts without reading the picture: a picture damaged since it was loaded shows nothing
    // wrong until the switch is turned on, which reads it, tells why it cannot be shown and turns off.
    // Mended, the picture shows once the switch has read it.
    void previewReadsTheBlankWhenSwitchedOn()
    {
        BlankPicture blank(f->dir.path(), f->storedInForce().NFORM.integerPart());
        QString error;
        QVERIFY2(blank.import(blankPng(), &error), qPrintable(error));
        const QString picture = blank.picturePath();
        const QByteArray sound = [&] {
            QFile file(picture);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(!sound.isEmpty());
        const auto writePicture = [&](const QByteArray& bytes) {
            QFile file(picture);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(writePicture(QByteArray(5000, '\x89')));
        Context ctx(*f->store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCertificate(ctx, 321, u"ООО Заря"_s));
        ctx.closeGroup(FileId::Forma3);
        f->globals.NFORM.setInteger(321);
        f->open();
        f->reporter.clear();

        f->frame->startWindow(u"Print_F3"_s);
        ReportPreview* preview = nullptr;
        QTRY_VERIFY((preview = PrintingFixture::shownPreview()));
        QAction* under = preview->underlayAction();
        QVERIFY(under);
        QVERIFY2(under->isEnabled(), qPrintable(under->toolTip()));
        QVERIFY(f->reporter.messages().empty());
        under->setChecked(true);
        QTRY_VERIFY(!under->isEnabled());
        QVERIFY(!under->isChecked());
        const QString name = QFileInfo(picture).fileName();
        QVERIFY2(under->toolTip().contains(name), qPrintable(under->toolTip()));
        QCOMPARE(f->reporter.messages().size(), size_t(1));
        QVERIFY(f->reporter.messages().front().text.contains(name));
        preview->close();
        QTRY_VERIFY(!PrintingFixture::shownPreview());

        QVERIFY(writePicture(sound));
        f->frame->startWindow(u"Print_F3"_s);
        QTRY_VERIFY((preview = PrintingFixture::shownPreview()));
        under = preview->underlayAction();
        preview->view()->fitInView();
        QCoreApplication::processEvents();
        const QImage bare = preview->view()->grab().toImage();
        under->setChecked(true);
        QTRY_VERIFY(preview->view()->grab().toImage() != bare);
        QVERIFY(under->isEnabled() && under->isChecked());
    }
};

QTEST_MAIN(TestBlankEditor)
#include "tst_blankeditor.moc"
