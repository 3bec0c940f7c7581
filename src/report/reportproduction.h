// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/reportdocument.h"
#include "report/reportlayout.h"

#include <atomic>
#include <memory>

namespace vetcert {

class RecordSource;
class Reporter;

/// What the reading thread and the progress window share while a run is under way.
struct RunState
{
    std::atomic<bool> cancel{false}; // set by "Отмена"; the reader stops before the next record
    std::atomic<int> progress{0};    // 0 … 10000, ten-thousandths of the way
    std::atomic<qint64> records{0};  // records printed so far
};

enum class RunOutcome { Done, NoRecords, Cancelled, Failed };

struct RunResult
{
    RunOutcome outcome = RunOutcome::Failed;
    std::shared_ptr<ReportDocument> document; // only when Done; without its pages when they went to a sink
    qint64 pages = 0;                         // pages laid out
};

/// Reads every record of the source and lays the pages out, on the calling thread. Progress is
/// published after each slice of records; the cancel flag is checked between records. A layout
/// that shows a name the source does not have is a program error, reported. With a sink each page
/// goes to it as soon as it is laid out and the document keeps none; a sink that fails ends the run
/// as Failed.
RunResult produceReport(ReportLayout layout, RecordSource& source, RunState& state, Reporter& reporter,
                        const PageSink& sink = {});

/// The notice of a run that found no record.
void reportNoRecords(Reporter& reporter);

/// A run without windows for the command line and tests: each page goes to a PDF file as soon as it
/// is laid out. The "No Records" notice goes to the reporter; nothing is written then, nor is a file
/// left behind by a run that failed.
RunResult runReportToPdf(ReportLayout layout, RecordSource& source, const QString& path, Reporter& reporter);

} // namespace vetcert
