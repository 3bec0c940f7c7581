// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the register report tests share: certificates with any fields, and the words of a PDF with
// where pdftotext found them.

#include "data/store.h"

#include <QString>
#include <utility>
#include <vector>

namespace vetcert::test {

/// Adds a record whose fields are given as the command line gives them ("FR3:DATAV", "15.03.2013").
bool addRecord(Context& ctx, FileId file, const std::vector<std::pair<QString, QString>>& fields);

/// One word of a PDF page, in millimetres from the sheet's top-left corner; pages count from 1.
struct PdfWord
{
    int page = 0;
    double x = 0, y = 0, xMax = 0, yMax = 0;
    QString text;
};

/// The words pdftotext -bbox finds, page by page in reading order; empty when it fails.
std::vector<PdfWord> pdfWords(const QString& pdf);
/// The first word with this text at or after `from` (on any page); nullptr when none.
const PdfWord* findWord(const std::vector<PdfWord>& words, const QString& text, const PdfWord* from = nullptr);
/// The words of one page on the line of `w` (tops within `tolerance` mm) to its right, left to right.
std::vector<PdfWord> wordsRightOf(const std::vector<PdfWord>& words, const PdfWord& w, double tolerance = 1.0);

} // namespace vetcert::test
