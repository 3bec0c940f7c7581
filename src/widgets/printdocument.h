// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QPrinter;

namespace vetcert {

class ReportDocument;

/// Prints the document on a printer set up for the sheet without margins; honours a page range
/// chosen in the print dialog.
bool printDocument(const ReportDocument& doc, QPrinter& printer);

/// Sets a printer up for the document's sheet: A4 portrait, whole page, no margins, its job name.
void setUpPrinter(QPrinter& printer, const ReportDocument& doc);

} // namespace vetcert
