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

struct Options;

/// Where a register report goes: a PDF, a workbook, or both.
struct ReportOutputs
{
    QString pdf, xlsx;
    bool hasPdf = false, hasXlsx = false;
};

/// Takes --pdf and --xlsx for `command`; returns 0, or the exit code of a usage error (neither given
/// or a value missing), its message on stderr.
int takeReportOutputs(Options& opt, const QString& command, ReportOutputs* out);

/// Runs the report into the PDF, then into the workbook, stopping at the first that does not give 0.
int runReportOutputs(const ReportOutputs& out, const ReportLayout& layout, const SheetLayout& sheet,
                     RecordSource& source, Reporter& reporter);

/// Runs a report into a PDF file with a progress line on stderr when stderr is a terminal.
/// Returns the exit code: 0 written, 3 no record passed ("No Records" on stderr, no file), 1 failed.
int runReportCommand(ReportLayout layout, RecordSource& source, const QString& pdf, Reporter& reporter);

/// Writes the source's records into an .xlsx workbook the same way, with the same exit codes; a layout
/// that writes empty sheets gives 0 for no record.
int runSheetCommand(const SheetLayout& layout, RecordSource& source, const QString& xlsx, Reporter& reporter);

} // namespace vetcert::cli
