// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/reportproduction.h"
#include "spreadsheet/sheetlayout.h"
#include "spreadsheet/xlsxbook.h"

namespace vetcert {

class RecordSource;
class Reporter;

/// Reads every record of the source into an .xlsx file at `path`, on the calling thread, publishing
/// progress in `state` and stopping before the next record once its cancel flag is set. The workbook
/// is written under a temporary name in the same folder and takes the file's name only when it is
/// whole: a run that fails, is cancelled or finds no record (unless the layout writes empty sheets)
/// leaves no file and leaves a file already there as it was. Failures are told to the reporter; "No
/// Records" is left to the caller. A sheet holds at most `maxRows` rows; the rows go on in a sheet
/// of the same name with "(2)", "(3)" … under the same title and header.
RunOutcome writeSheet(const SheetLayout& layout, RecordSource& source, RunState& state, Reporter& reporter,
                      const QString& path, int maxRows = XlsxBook::kMaxRows);

} // namespace vetcert
