// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/reportlayout.h"

#include <memory>

namespace vetcert {
class RecordSource;
class Reporter;
} // namespace vetcert

namespace vetcert::cli {

/// Runs a report into a PDF file with a progress line on stderr when stderr is a terminal.
/// Returns the exit code: 0 written, 3 no record passed ("No Records" on stderr, no file), 1 failed.
int runReportCommand(ReportLayout layout, RecordSource& source, const QString& pdf, Reporter& reporter);

} // namespace vetcert::cli
