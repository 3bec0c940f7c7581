// SPDX-License-Identifier: GPL-3.0-or-later
#include "certprint/printqueue.h"

#include "report/reportdocument.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

using namespace Qt::StringLiterals;

namespace vetcert {

bool printToQueue(const ReportDocument& doc, const QString& queue, QString* error, const PrinterProfile& profile)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(queue);
    if (info.isNull()) {
        *error = u"Принтер «%1» не найден среди принтеров Windows"_s.arg(queue);
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(doc.title);
    // The sheet's size and orientation alone: a whole layout with the sheet's zero margins is refused by
    // every printer with unprintable edges.
    const QPageLayout sheet = sheetLayout(doc);
    printer.setPageOrientation(sheet.orientation());
    if (!printer.setPageSize(sheet.pageSize())) {
        *error =
            u"Принтер «%1» не берёт лист %2 × %3 мм"_s.arg(queue).arg(doc.paperMm.width()).arg(doc.paperMm.height());
        return false;
    }
    // Margins as narrow as the printer's edges, and the sheet's corner made the origin by moving back from
    // the printable area's, where Windows puts it. Qt's full-page mode is not relied on: under Wine it
    // left every value moved by the edges.
    printer.setFullPage(false);
    const QPageLayout layout = printer.pageLayout();
    printer.setPageMargins(layout.minimumMargins(), layout.units());
    QPainter painter;
    if (!painter.begin(&printer)) {
        *error = u"Не удалось начать печать на принтере «%1»"_s.arg(queue);
        return false;
    }
    painter.translate(QPointF(printer.paperRect(QPrinter::DevicePixel).topLeft() -
                              printer.pageRect(QPrinter::DevicePixel).topLeft()));
    painter.setWorldTransform(profile.deviceTransform(printer.logicalDpiX(), printer.logicalDpiY()), true);
    paintPages(painter, printer, doc, 1, static_cast<int>(doc.pages.size()));
    if (!painter.end()) {
        *error = u"Печать на принтере «%1» не закончена"_s.arg(queue);
        return false;
    }
    return true;
}

} // namespace vetcert
