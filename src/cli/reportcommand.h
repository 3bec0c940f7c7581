// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/reportlayout.h"
#include "spreadsheet/sheetlayout.h"

#include <memory>

namespace vetcert {
class RecordSource;
class Reporter;
} // namespace vetcert

namespace vetcert::cli {

/// Runs a report into a PDF file with a progress line on stderr when stderr is a terminal.
/// Returns the exit code: 0 written, 3 no record passed ("No Records" on stderr, no file), 1 failed.
int runReportCommand(ReportLayout layout, RecordSource& source, const QString& pdf, Reporter& reporter);

/// Writes the source's records into an .xlsx workbook the same way, with the same exit codes; a layout
/// that writes empty sheets gives 0 for no record.
int runSheetCommand(const SheetLayout& layout, RecordSource& source, const QString& xlsx, Reporter& reporter);

} // namespace vetcert::cli
