// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/reportcommand.h"

#include "cli/commands.h"

#include "core/platform.h"
#include "report/recordsource.h"
#include "report/reportproduction.h"
#include "spreadsheet/sheetwriter.h"

#include <QElapsedTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace vetcert::cli {

namespace {

// Passes the records through and redraws "NN% Complete" on stderr at the first record, a few times a
// second, and once more when the reading ends.
class ProgressLineSource : public RecordSource
{
public:
    // The clock starts at construction, and the first record is always shown because `m_shown`
    // starts false.
    explicit ProgressLineSource(RecordSource& inner) : m_inner(inner) { m_clock.start(); }
    QStringList columns() const override { return m_inner.columns(); }
    bool open() override { return m_inner.open(); }
    Read next(ReportRow& row) override
    {
        const Read r = m_inner.next(row);
        // Only records redraw, at most once per 200 ms from the last redraw: records at 0, 50 and
        // 250 ms show at 0 and 250, not at 50.
        if (r == Read::Record && (!m_shown || m_clock.elapsed() >= 200)) {
            m_clock.restart();
            show();
        }
        return r;
    }
    double progress() const override { return m_inner.progress(); }
    void close() override
    {
        m_inner.close();
        // The final redraw and newline come only if a line was shown, so a run with no record
        // leaves stderr untouched.
        if (m_shown) {
            show();
            platform::writeText(stderr, u"\n");
        }
    }

private:
    void show()
    {
        // The fraction is truncated: 0.437 shows "43% Complete"; "\r" returns to the line start so
        // each redraw overwrites the last.
        const int percent = static_cast<int>(m_inner.progress() * 100);
        platform::writeText(stderr, u"\r%1% Complete"_s.arg(percent));
        // The line has no newline, so it is flushed to appear at once.
        std::fflush(stderr);
        m_shown = true;
    }

    RecordSource& m_inner;
    QElapsedTimer m_clock;
    bool m_shown = false;
};

} // namespace

int runReportCommand(ReportLayout layout, RecordSource& source, const QString& pdf, Reporter& reporter)
{
    RunResult result;
    // The wrapper is used only on a terminal, so redirected stderr gets no carriage-return lines.
    if (platform::stderrIsTerminal()) {
        ProgressLineSource shown(source);
        result = runReportToPdf(std::move(layout), shown, pdf, reporter);
    } else {
        result = runReportToPdf(std::move(layout), source, pdf, reporter);
    }
    switch (result.outcome) {
    case RunOutcome::Done:
        return 0;
    case RunOutcome::NoRecords:
        // 3 keeps "no record passed" apart from a failure.
        return 3;
    case RunOutcome::Cancelled:
    // A cancelled run and a failed one both end as 1.
    case RunOutcome::Failed:
        break;
    }
    return 1;
}

int runSheetCommand(const SheetLayout& layout, RecordSource& source, const QString& xlsx, Reporter& reporter)
{
    RunState state;
    RunOutcome outcome;
    if (platform::stderrIsTerminal()) {
        ProgressLineSource shown(source);
        outcome = writeSheet(layout, shown, state, reporter, xlsx);
    } else {
        outcome = writeSheet(layout, source, state, reporter, xlsx);
    }
    switch (outcome) {
    case RunOutcome::Done:
        return 0;
    case RunOutcome::NoRecords:
        reportNoRecords(reporter);
        return 3;
    case RunOutcome::Cancelled:
    case RunOutcome::Failed:
        break;
    }
    return 1;
}

int takeReportOutputs(Options& opt, const QString& command, ReportOutputs* out)
{
    int status = 0;
    // Either or both may be given; each value goes straight into `out`.
    out->hasPdf = opt.take(u"--pdf"_s, &out->pdf, &status);
    if (status)
        return status;
    out->hasXlsx = opt.take(u"--xlsx"_s, &out->xlsx, &status);
    if (status)
        return status;
    if (!out->hasPdf && !out->hasXlsx)
        return Options::usageError(command + u": нужен --pdf ФАЙЛ.pdf или --xlsx ФАЙЛ.xlsx"_s);
    return 0;
}

int runReportOutputs(const ReportOutputs& out, const ReportLayout& layout, const SheetLayout& sheet,
                     RecordSource& source, Reporter& reporter)
{
    int rc = 0;
    // The PDF runs first; the workbook reads the same source only after a 0, so a 3 for no records
    // or a 1 stops it and that code is returned.
    if (out.hasPdf)
        rc = runReportCommand(layout, source, out.pdf, reporter);
    if (out.hasXlsx && rc == 0)
        rc = runSheetCommand(sheet, source, out.xlsx, reporter);
    return rc;
}

} // namespace vetcert::cli
