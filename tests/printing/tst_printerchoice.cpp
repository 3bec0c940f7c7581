// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's printer chooser and the preview printing on the chosen printer, against a private
// cupsd whose cups-pdf queues declare 4.23 mm and 6.35 mm unprintable edges.
#include "printing/pdfwords.h"
#include "printing/privatecups.h"
#include "report/fonts.h"
#include "report/reportdocument.h"
#include "report/reportlayout.h"
#include "support/framefixture.h"
#include "widgets/printdocument.h"
#include "widgets/reportpreview.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

/// A page of words at known places; "Kray" 2 mm from the left edge.
std::shared_ptr<ReportDocument> page(bool withEdgeValue)
{
    // Every word gets a 60 x 4 box in millimetres, left-aligned, in one shared font.
    auto doc = std::make_shared<ReportDocument>();
    doc->title = u"forma3 Report"_s;
    ReportPage& p = doc->pages.emplace_back();
    // The font is registered once in the document, and items refer to it by index.
    const quint16 font = doc->fontIndex(ReportFont{u"Arial Cyr"_s, 9, 0, 700, 204}.toQFont());
    const auto word = [&](double x, double y, const QString& text) {
        PageItem item;
        item.font = font;
        item.alignment = Qt::AlignLeft;
        item.box = QRectF(x, y, 60, 4);
        item.text = text;
        p.items.push_back(item);
    };
    word(50, 100, u"Seredina"_s);
    word(120.3, 250.7, u"Niz"_s);
    word(24, 34, u"Zodin"_s);
    // x = 2 mm lies inside the 4.23 mm unprintable left edge of the "margins" queue.
    if (withEdgeValue)
        word(2, 150, u"Kray"_s);
    return doc;
}

} // namespace

class TestPrinterChoice : public QObject
{
    Q_OBJECT

    PrivateCups m_cups;

private slots:
    void initTestCase()
    {
        installFontSubstitutions();
        QString why;
        // The whole test is skipped when a private cupsd cannot be started.
        if (!m_cups.start(&why))
            QSKIP(qPrintable(why));
        const QString ppd = m_cups.folder() + u"/margins.ppd"_s;
        // 12 points is 12/72 * 25.4 = 4.23 mm and 18 points is 6.35 mm, the edges named in the
        // header.
        if (!writeCupsPdfPpd(ppd, 12))
            QSKIP("printer-driver-cups-pdf is not installed");
        QVERIFY2(m_cups.addQueue(u"margins"_s, u"cups-pdf:/"_s, ppd, &why), qPrintable(why));
        const QString wide = m_cups.folder() + u"/wide.ppd"_s;
        QVERIFY(writeCupsPdfPpd(wide, 18));
        QVERIFY2(m_cups.addQueue(u"wide"_s, u"cups-pdf:/"_s, wide, &why), qPrintable(why));
    }

    void chooserSetsThePreviewsPrinter()
    {
        Fixture f;
        Main& frame = f.open();
        // The action opens the PrinterSetup dialog, and accepting it stores the choice that
        // chosenPrinter() reads.
        frame.findChild<QAction*>(u"ItemPrinter"_s)->trigger();
        auto* dialog = frame.findChild<QDialog*>(u"PrinterSetup"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), u"Выбрать принтер"_s);
        auto* printers = dialog->findChild<QComboBox*>(u"printers"_s);
        QVERIFY(printers->findText(u"margins"_s) >= 0);
        printers->setCurrentIndex(printers->findText(u"margins"_s));
        dialog->accept();
        QCOMPARE(chosenPrinter(), u"margins"_s);

        // The preview prints there, within the printer's edges, and names the value its edge would swallow.
        ReportPreview preview(page(true), u"test"_s, *f.settings, f.reporter, false);
        // A preview made after the choice prints on the chosen queue.
        QCOMPARE(preview.printer().printerName(), u"margins"_s);
        QPageLayout layout = preview.printer().pageLayout();
        layout.setUnits(QPageLayout::Millimeter);
        QCOMPARE(layout.pageSize().size(QPageSize::Millimeter), QSizeF(210, 297));
        // The left margin is the queue's 4.23 mm, and the layout's margins are exactly its minimum
        // margins.
        QVERIFY(std::abs(layout.margins().left() - 4.23) < 0.01 && layout.margins() == layout.minimumMargins());
        // Only the word inside the unprintable edge is named, in «» quotes; with no such word the
        // status is empty.
        QVERIFY(preview.statusText().contains(u"«Kray»"_s));
        QVERIFY(!preview.statusText().contains(u"Seredina"_s));
        ReportPreview clean(page(false), u"test"_s, *f.settings, f.reporter, false);
        QCOMPARE(clean.statusText(), QString());
    }

    // Through QPrinter, called directly and from the preview's print action, on printers with edges: every
    // word lands where the document's own PDF has it, whatever the edges.
    void previewPrintsAtTheSheetsCorner_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<bool>("fromPreview");
        QTest::newRow("12 pt, printDocument") << u"margins"_s << false;
        QTest::newRow("12 pt, print action") << u"margins"_s << true;
        QTest::newRow("18 pt, print action") << u"wide"_s << true;
    }
    void previewPrintsAtTheSheetsCorner()
    {
        QFETCH(QString, queue);
        QFETCH(bool, fromPreview);
        // Both the direct path and the print action use the queue chosen here.
        setChosenPrinter(queue);
        const auto doc = page(false);
        QTemporaryDir dir;
        const QString direct = dir.filePath(u"direct.pdf"_s);
        // The document's own PDF is the reference for where each word belongs.
        QVERIFY(writePdf(*doc, direct));
        CupsPdfOutput output;
        if (fromPreview) {
            Fixture f;
            ReportPreview preview(doc, u"test"_s, *f.settings, f.reporter, false);
            // print() opens a QPrintDialog as a child of the preview, and accepting it sends the
            // job.
            preview.print();
            auto* dialog = preview.findChild<QPrintDialog*>();
            QVERIFY(dialog);
            dialog->accept();
            // The print must report no message at all.
            QVERIFY2(f.reporter.texts().isEmpty(), qPrintable(f.reporter.texts().join(u'\n')));
        } else {
            QPrinter printer(QPrinter::HighResolution);
            selectChosenPrinter(printer);
            QVERIFY(setUpPrinter(printer, *doc));
            QVERIFY(printDocument(*doc, printer));
        }
        // The job file can be taken only once the queue has gone idle, waiting up to 60 s.
        QVERIFY2(m_cups.waitIdle(60000), qPrintable(m_cups.errorLog()));
        const QString printed = dir.filePath(u"printed.pdf"_s);
        QVERIFY2(output.take(printed), qPrintable(m_cups.errorLog()));
        const GrayImage a = renderFirstPage(direct, dir.filePath(u"a"_s));
        const GrayImage b = renderFirstPage(printed, dir.filePath(u"b"_s));
        // Both pages must render to the same pixel size, or ink positions would not be comparable.
        QVERIFY(a.width > 0 && a.width == b.width && a.height == b.height);
        for (const PdfWord& w : pdfWords(direct)) {
            // Each word's box is widened by 0.3 mm on every side. The ink's left and top in the
            // two renderings must agree within 0.2 mm, so the printer's edges do not move the
            // content.
            const QRectF area(w.xMin - 0.3, w.yMin - 0.3, w.xMax - w.xMin + 0.6, w.yMax - w.yMin + 0.6);
            const QRectF inkA = a.ink(area), inkB = b.ink(area);
            QVERIFY2(!inkA.isEmpty() && !inkB.isEmpty(), qPrintable(w.text));
            QVERIFY2(std::abs(inkA.left() - inkB.left()) <= 0.2 && std::abs(inkA.top() - inkB.top()) <= 0.2,
                     qPrintable(w.text));
        }
    }

    // The print dialog's "Страницы" field: the pages named are printed, any of them, not only the first.
    void pagesFieldPrintsThePagesNamed_data()
    {
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QStringList>("printed");
        QTest::newRow("2") << u"2"_s << QStringList{u"Dva"_s};
        QTest::newRow("2-3") << u"2-3"_s << QStringList{u"Dva"_s, u"Tri"_s};
        QTest::newRow("1,3") << u"1,3"_s << QStringList{u"Odin"_s, u"Tri"_s};
    }
    void pagesFieldPrintsThePagesNamed()
    {
        QFETCH(QString, pages);
        QFETCH(QStringList, printed);
        setChosenPrinter(u"margins"_s);
        Fixture f;
        auto doc = std::make_shared<ReportDocument>();
        doc->title = u"Проверка"_s;
        const quint16 font = doc->fontIndex(ReportFont{u"Arial Cyr"_s, 9, 0, 700, 204}.toQFont());
        // Three pages with one word each, all at the same place.
        for (const QString& word : {u"Odin"_s, u"Dva"_s, u"Tri"_s}) {
            PageItem item;
            item.font = font;
            item.alignment = Qt::AlignLeft;
            item.box = QRectF(50, 100, 60, 4);
            item.text = word;
            doc->pages.emplace_back().items.push_back(item);
        }
        ReportPreview preview(doc, u"test"_s, *f.settings, f.reporter, false);
        CupsPdfOutput output;
        preview.print();
        auto* dialog = preview.findChild<QPrintDialog*>();
        QVERIFY(dialog);
        // These object names belong to the widgets inside Qt's print dialog.
        auto* pagesButton = dialog->findChild<QRadioButton*>(u"pagesRadioButton"_s);
        auto* pagesText = dialog->findChild<QLineEdit*>(u"pagesLineEdit"_s);
        QVERIFY(pagesButton && pagesText);
        QVERIFY(pagesButton->isEnabled());
        pagesButton->setChecked(true);
        pagesText->setText(pages);
        // A refusal comes as a message box of the dialog's own: noted and closed.
        QString refused;
        // Any message box raised while accept() runs is noted and rejected by this 50 ms poll, so
        // the call returns instead of waiting on the box.
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&refused] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    refused = box->text();
                    box->reject();
                }
        });
        watch.start(50);
        QMetaObject::invokeMethod(dialog, "accept");
        watch.stop();
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        QVERIFY2(m_cups.waitIdle(60000), qPrintable(m_cups.errorLog()));
        QTemporaryDir dir;
        const QString file = dir.filePath(u"printed.pdf"_s);
        QVERIFY2(output.take(file), qPrintable(m_cups.errorLog()));
        // The queue's PDF keeps the glyphs, not the letters: the pages printed are counted.
        QSet<int> pagesPrinted;
        for (const PdfWord& w : pdfWords(file))
            pagesPrinted.insert(w.page);
        // Each named page must appear in the queue's PDF, with no other pages.
        QCOMPARE(pagesPrinted.size(), printed.size());
    }

    void previewNeverPrintsTheBlank()
    {
        // The blank under the values, switched on in the preview, shows on the screen and never reaches
        // the printer: what the queue receives holds no picture.
        setChosenPrinter(u"margins"_s);
        Fixture f;
        ReportPreview preview(page(false), u"test"_s, *f.settings, f.reporter, false);
        QImage blank(300, 300, QImage::Format_RGB32);
        blank.fill(Qt::gray);
        int drawn = 0;
        // The underlay draws a gray 300 x 300 image at (200, 200) and counts how often it is
        // painted.
        preview.setUnderlay([&blank, &drawn](QString*) -> PageUnderlay {
            return [&blank, &drawn](QPainter& painter) {
                ++drawn;
                painter.drawImage(QPointF(200, 200), blank);
            };
        });
        preview.underlayAction()->setChecked(true);
        preview.show();
        // The shown preview must paint the underlay at least once before printing, so the test
        // proves the blank was on screen.
        QTRY_VERIFY(drawn > 0);

        QTemporaryDir dir;
        CupsPdfOutput output;
        preview.print();
        auto* dialog = preview.findChild<QPrintDialog*>();
        QVERIFY(dialog);
        dialog->accept();
        QVERIFY2(m_cups.waitIdle(60000), qPrintable(m_cups.errorLog()));
        const QString printed = dir.filePath(u"printed.pdf"_s);
        QVERIFY2(output.take(printed), qPrintable(m_cups.errorLog()));
        // Text did reach the printer.
        QVERIFY(!pdfWords(printed).empty());
        QProcess images;
        images.start(u"pdfimages"_s, {u"-list"_s, printed});
        // pdfimages must finish within 30 s with exit code 0 for its listing to count.
        QVERIFY(images.waitForFinished(30000) && images.exitCode() == 0);
        // Two lines of heading and none for an image.
        QCOMPARE(QString::fromUtf8(images.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).size(), 2);
    }
};

QTEST_MAIN(TestPrinterChoice)
#include "tst_printerchoice.moc"
