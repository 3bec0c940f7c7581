// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/printdocument.h"

#include "report/pagestore.h"
#include "report/reportdocument.h"

#include <QPageLayout>
#include <QPageRanges>
#include <QPainter>
#include <QPrinter>
#include <QStringList>
#include <algorithm>

namespace vetcert {

namespace {
QString& chosen()
{
    static QString name;
    return name;
}
} // namespace

void setChosenPrinter(const QString& name)
{
    chosen() = name;
}

QString chosenPrinter()
{
    return chosen();
}

void selectChosenPrinter(QPrinter& printer)
{
    if (!chosen().isEmpty())
        printer.setPrinterName(chosen());
}

QStringList unprintableTexts(const ReportDocument& doc, const QMarginsF& edges)
{
    const QRectF printable = QRectF(QPointF(0, 0), doc.paperMm).marginsRemoved(edges);
    QStringList texts;
    for (const ReportPage& page : doc.pages)
        for (const PageItem& item : page.items)
            if (item.kind == PageItem::Kind::Text && !item.text.isEmpty() && !printable.contains(item.box) &&
                !texts.contains(item.text))
                texts << item.text;
    return texts;
}

namespace {
// The driver's edges, whatever margins the page itself was given.
QMarginsF printerEdges(const QPrinter& printer)
{
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    return layout.minimumMargins();
}
} // namespace

QStringList unprintableTexts(const ReportDocument& doc, const QPrinter& printer)
{
    return unprintableTexts(doc, printerEdges(printer));
}

QStringList unprintableTexts(const PageStore& store, const QMarginsF& edges)
{
    if (!store.document().pages.empty())
        return unprintableTexts(store.document(), edges);
    const QRectF printable = QRectF(QPointF(0, 0), store.document().paperMm).marginsRemoved(edges);
    QStringList texts;
    for (const auto& [text, box] : store.nearEdge())
        if (!printable.contains(box))
            texts << text;
    return texts;
}

QStringList unprintableTexts(const PageStore& store, const QPrinter& printer)
{
    return unprintableTexts(store, printerEdges(printer));
}

bool setUpPrinter(QPrinter& printer, const ReportDocument& doc)
{
    printer.setDocName(doc.title);
    // The sheet's size and orientation alone: a whole layout with the sheet's zero margins is refused by
    // every printer with unprintable edges, and the printer's last page set-up stays in force.
    const QPageLayout sheet = sheetLayout(doc);
    printer.setPageOrientation(sheet.orientation());
    if (!printer.setPageSize(sheet.pageSize()))
        return false;
    // Margins as narrow as the printer's edges; the painter is moved back to the sheet's corner when
    // printing. Full-page mode is not relied on: on Windows it leaves every value moved by the edges.
    printer.setFullPage(false);
    const QPageLayout layout = printer.pageLayout();
    return printer.setPageMargins(layout.minimumMargins(), layout.units());
}

QPointF sheetCorner(const QPrinter& printer)
{
    return printer.paperRect(QPrinter::DevicePixel).topLeft() - printer.pageRect(QPrinter::DevicePixel).topLeft();
}

namespace {

// The pages of `count` the printer's range asks for (1-based); none when `from` > `to`.
std::pair<int, int> printedRange(const QPrinter& printer, int count)
{
    int from = 1, to = count;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(count, printer.toPage() > 0 ? printer.toPage() : count);
    }
    return {from, to};
}

} // namespace

bool printDocument(const ReportDocument& doc, QPrinter& printer, const PageUnderlay& underlay)
{
    const auto [from, to] = printedRange(printer, static_cast<int>(doc.pages.size()));
    if (from > to)
        return true;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.translate(sheetCorner(printer));
    paintPages(painter, printer, doc, from, to, underlay);
    return painter.end();
}

bool printStore(const PageStore& store, QPrinter& printer, const PageUnderlay& underlay, const QTransform& device)
{
    // The pages named ("1,3-5"), or one run from the first page asked to the last.
    std::vector<std::pair<int, int>> runs;
    const QPageRanges named = printer.pageRanges();
    if (printer.printRange() == QPrinter::PageRange && named.toRangeList().size() > 1) {
        for (const QPageRanges::Range& r : named.toRangeList())
            runs.emplace_back(std::max(1, r.from), std::min(store.pageCount(), r.to));
    } else {
        runs.push_back(printedRange(printer, store.pageCount()));
    }
    std::erase_if(runs, [](const std::pair<int, int>& r) { return r.first > r.second; });
    if (runs.empty())
        return true;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // The sheet's corner first, then the printer's own correction in the sheet's coordinates.
    painter.translate(sheetCorner(printer));
    painter.setWorldTransform(device, true);
    bool painted = true;
    for (size_t i = 0; i < runs.size() && painted; ++i) {
        if (i > 0)
            printer.newPage();
        painted = paintStoredPages(painter, printer, store, runs[i].first, runs[i].second, underlay);
    }
    return painter.end() && painted;
}

} // namespace vetcert
