// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/reportproduction.h"

#include "data/reporter.h"
#include "report/recordsource.h"
#include "report/reportpaginator.h"

#include <QElapsedTimer>
#include <QFile>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
// A slice ends after this long, so progress is published about as often as the window looks.
constexpr qint64 kSliceMs = 50;

// Progress is kept in ten-thousandths: a source 0.25 of the way through stores 2500. Each value is
// read on its own by the window, so relaxed stores need no ordering between them.
void publish(RunState& state, const RecordSource& source, qint64 records)
{
    state.progress.store(static_cast<int>(std::lround(source.progress() * 10000)), std::memory_order_relaxed);
    state.records.store(records, std::memory_order_relaxed);
}
} // namespace

void reportNoRecords(Reporter& reporter)
{
    Message m;
    m.level = Level::Notice;
    m.icon = Icon::Information;
    m.title = u"No Records"_s;
    m.text = u"There are no records available to process."_s;
    reporter.report(m);
}

RunResult produceReport(ReportLayout layout, RecordSource& source, RunState& state, Reporter& reporter,
                        const PageSink& sink)
{
    // The result starts as Failed, so each early return below is a failure.
    RunResult result;
    const QStringList columns = source.columns();
    ReportPaginator paginator(std::move(layout), columns);
    // Checked before the source opens, so a program error reads no record.
    if (const QStringList unknown = paginator.unknownNames(); !unknown.isEmpty()) {
        Message m;
        m.level = Level::ProgramError;
        m.icon = Icon::Error;
        m.title = u"Ошибка программы"_s;
        m.text = u"Отчёт показывает неизвестные значения: %1"_s.arg(unknown.join(u", "_s));
        reporter.report(m);
        return result;
    }
    if (!source.open())
        return result;
    if (sink)
        paginator.setPageSink(sink);

    ReportRow row(columns);
    QElapsedTimer slice;
    slice.start();
    RecordSource::Read read = RecordSource::Read::Record;
    // The cancel flag is read before each record, so a cancelled run stops between records and
    // never inside one.
    while (true) {
        if (state.cancel.load(std::memory_order_relaxed)) {
            result.outcome = RunOutcome::Cancelled;
            break;
        }
        read = source.next(row);
        if (read != RecordSource::Read::Record)
            break;
        paginator.add(row);
        // A failed sink ends reading at once and is treated as a failed read.
        if (!paginator.sinkOk()) {
            read = RecordSource::Read::Failed;
            break;
        }
        // Progress is published at most once per 50 ms slice, not once per record.
        if (slice.elapsed() >= kSliceMs) {
            publish(state, source, paginator.records());
            slice.restart();
        }
    }
    // A last publish, so the window shows the final count even for a run shorter than one slice.
    publish(state, source, paginator.records());
    // Closed on every path after a successful open, before the outcome is decided.
    source.close();
    if (result.outcome == RunOutcome::Cancelled)
        return result;
    if (read == RecordSource::Read::Failed) {
        result.outcome = RunOutcome::Failed;
        return result;
    }
    // An empty run never reaches finish, so no page is laid out.
    if (paginator.records() == 0) {
        result.outcome = RunOutcome::NoRecords;
        return result;
    }
    // finish may print the last group footer and hand the last page to the sink, so sinkOk is
    // checked again afterwards.
    result.document = paginator.finish();
    result.pages = paginator.pages();
    if (!paginator.sinkOk()) {
        result.document.reset();
        result.outcome = RunOutcome::Failed;
        return result;
    }
    result.outcome = RunOutcome::Done;
    return result;
}

RunResult runReportToPdf(ReportLayout layout, RecordSource& source, const QString& path, Reporter& reporter)
{
    RunState state;
    PdfStream pdf(path);
    RunResult result =
        produceReport(std::move(layout), source, state, reporter,
                      [&pdf](const ReportDocument& doc, const ReportPage& page) { return pdf.add(doc, page); });
    // The PDF is finished whatever the outcome; written tells whether that succeeded.
    const bool written = pdf.finish();
    if (result.outcome == RunOutcome::NoRecords)
        reportNoRecords(reporter);
    if (result.outcome == RunOutcome::Done && written)
        return result;
    if (pdf.pages() > 0) // a file begun by a run that did not end is no report
        QFile::remove(path);
    // A write error is reported and turns a Done run into Failed.
    if (!written) {
        Message m;
        m.level = Level::Notice;
        m.icon = Icon::Error;
        m.title = u"Ошибка записи"_s;
        m.text = pdf.error();
        reporter.report(m);
        result.outcome = RunOutcome::Failed;
    }
    return result;
}

} // namespace vetcert
