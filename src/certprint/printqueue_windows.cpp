// SPDX-License-Identifier: GPL-3.0-or-later
#include "certprint/printqueue.h"

#include "report/reportdocument.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

using namespace Qt::StringLiterals;

namespace vetcert {

bool printToQueue(const ReportDocument& doc, const QString& queue, QString* error)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(queue);
    if (info.isNull()) {
        *error = u"Принтер «%1» не найден среди принтеров Windows"_s.arg(queue);
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(doc.title);
    // The sheet as laid out, its corner the origin: Windows would otherwise start at the printable area.
    printer.setFullPage(true);
    if (!printer.setPageLayout(sheetLayout(doc))) {
        *error =
            u"Принтер «%1» не берёт лист %2 × %3 мм"_s.arg(queue).arg(doc.paperMm.width()).arg(doc.paperMm.height());
        return false;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        *error = u"Не удалось начать печать на принтере «%1»"_s.arg(queue);
        return false;
    }
    paintPages(painter, printer, doc, 1, static_cast<int>(doc.pages.size()));
    if (!painter.end()) {
        *error = u"Печать на принтере «%1» не закончена"_s.arg(queue);
        return false;
    }
    return true;
}

} // namespace vetcert
