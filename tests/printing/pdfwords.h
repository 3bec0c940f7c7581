// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words of a PDF as pdftotext -bbox (poppler-utils) reads them: a reader that owes nothing to our code.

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

} // namespace vetcert::test
