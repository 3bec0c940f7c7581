// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A blank's picture read from a PDF file: drawn through Qt PDF (blankpicture_pdf.cpp), or refused in a build
// without it (blankpicture_nopdf.cpp), where the blank is taken as PNG or JPEG only.

#include <QByteArray>
#include <QString>

namespace vetcert::blankpdf {

/// The first page of the PDF file `source` drawn on white at 300 dpi, as PNG bytes that record that
/// resolution. Empty, with `why` for the operator, when the file cannot be read as PDF, when the page would
/// take more than `maxPixels` pixels, or when this build reads no PDF.
QByteArray pageAsPng(const QString& source, qint64 maxPixels, QString* why);

/// A count of pixels in millions as the messages give it: "50", "12.5".
QString millions(qint64 count);

} // namespace vetcert::blankpdf
