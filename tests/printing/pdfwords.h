// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words of a PDF as pdftotext -bbox (poppler-utils) reads them: a reader that owes nothing to our code.

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <vector>

namespace vetcert::test {

struct PdfWord
{
    int page; // 1-based
    QString text;
    double xMin, yMin, xMax, yMax; // mm from the sheet's top-left corner
};

/// Every word of the file; empty (and `error` set) when pdftotext fails.
std::vector<PdfWord> pdfWords(const QString& path, QString* error = nullptr);

/// The words of a page that read `text`.
std::vector<PdfWord> wordsNamed(const std::vector<PdfWord>& words, const QString& text, int page = 1);

/// An 8-bit grey raster of a PDF's first page at 600 dpi (pdftoppm -gray).
struct GrayImage
{
    static constexpr double kDpi = 600;
    int width = 0, height = 0;
    QByteArray pixels;

    /// The box of the dark pixels within an area, in mm; empty when there are none.
    QRectF ink(const QRectF& mm) const;
};

/// Renders the first page; an empty image when pdftoppm fails. `prefix` names the file written.
GrayImage renderFirstPage(const QString& pdf, const QString& prefix);

} // namespace vetcert::test
