// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/printdocument.h"

#include "report/reportdocument.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

namespace vetcert {

void setUpPrinter(QPrinter& printer, const ReportDocument& doc)
{
    printer.setFullPage(true);
    printer.setPageLayout(sheetLayout(doc));
    printer.setDocName(doc.title);
}

bool printDocument(const ReportDocument& doc, QPrinter& printer)
{
    const int count = static_cast<int>(doc.pages.size());
    if (count == 0)
        return true;
    int from = 1, to = count;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(count, printer.toPage() > 0 ? printer.toPage() : count);
    }
    if (from > to)
        return true;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    paintPages(painter, printer, doc, from, to);
    return painter.end();
}

} // namespace vetcert
