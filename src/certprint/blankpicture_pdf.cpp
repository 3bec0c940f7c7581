// SPDX-License-Identifier: GPL-3.0-or-later
// The blank's picture from a PDF file, drawn through Qt PDF.
#include "certprint/blankpdf.h"
#include "certprint/blankpicture.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// The resolution a PDF page is drawn at: 300 dots to the inch.
constexpr int kPdfDpi = 300;
// The same resolution in dots per metre (300 / 0.0254 ≈ 11811), the unit QImage records it in.
constexpr int kPdfDotsPerMeter = 11811; // 300 dpi

} // namespace

bool BlankPicture::readsPdf()
{
    return true;
}

// Returns PNG bytes of the PDF's first page only, or an empty array with `why` set.
QByteArray blankpdf::pageAsPng(const QString& source, qint64 maxPixels, QString* why)
{
    QPdfDocument pdf;
    if (pdf.load(source) != QPdfDocument::Error::None || pdf.pageCount() < 1) {
        *why = u"не удалось открыть PDF"_s;
        return {};
    }
    const QSizeF points = pdf.pagePointSize(0);
    // PDF sizes are in points of 1/72 inch, so an A4 page of 595 × 842 pt becomes 2479 × 3508
    // pixels.
    const QSize pixels = (points * kPdfDpi / 72.0).toSize();
    if (pixels.isEmpty()) {
        *why = u"у первой страницы PDF нет разумного размера"_s;
        return {};
    }
    // Counted in 64 bits so width times height cannot overflow an int, and checked before
    // rendering so an oversized page is never drawn.
    const qint64 count = qint64(pixels.width()) * pixels.height();
    if (count > maxPixels) {
        const QSizeF mm = points * 25.4 / 72.0;
        *why = u"первая страница PDF размером %1 × %2 мм слишком велика: при %3 dpi это %4 млн точек, допускается "
               u"не больше %5 млн"_s.arg(QString::number(mm.width(), 'f', 0), QString::number(mm.height(), 'f', 0))
                   .arg(kPdfDpi)
                   .arg(millions(count), millions(maxPixels));
        return {};
    }
    const QImage rendered = pdf.render(0, pixels);
    if (rendered.isNull()) {
        *why = u"не удалось нарисовать первую страницу PDF"_s;
        return {};
    }
    // A page without a background of its own is white paper, not transparency.
    QImage page(pixels, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.drawImage(0, 0, rendered);
    }
    // Stored in the PNG so that defaultPlacement reads the page back at its true paper size.
    page.setDotsPerMeterX(kPdfDotsPerMeter);
    page.setDotsPerMeterY(kPdfDotsPerMeter);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(page)) {
        *why = writer.errorString();
        return {};
    }
    return bytes;
}

} // namespace vetcert
