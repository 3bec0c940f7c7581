// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/reportrunner.h"

#include "data/reporter.h"
#include "report/pagestore.h"
#include "report/recordsource.h"
#include "widgets/reportpreview.h"
#include "widgets/reportprogresswindow.h"

#include <QDir>
#include <QThread>

using namespace Qt::StringLiterals;

namespace vetcert {

ReportRunner* ReportRunner::start(ReportLayout layout, std::unique_ptr<RecordSource> source, ReportRunOptions options,
                                  Reporter& reporter, SettingsFile& settings)
{
    auto* runner = new ReportRunner(std::move(layout), std::move(source), std::move(options), reporter, settings);
    runner->run();
    return runner;
}

ReportRunner::ReportRunner(ReportLayout layout, std::unique_ptr<RecordSource> source, ReportRunOptions options,
                           Reporter& reporter, SettingsFile& settings)
    : m_layout(std::move(layout)), m_source(std::move(source)), m_options(std::move(options)), m_reporter(reporter),
      m_settings(settings)
{
}

ReportRunner::~ReportRunner()
{
    // Deleted while still reading (the frame ends its runs so): stopped before the next record and
    // waited for, so that nothing reads the store after.
    if (m_thread) {
        m_state.cancel = true;
        m_thread->wait();
        delete m_thread;
    }
    if (m_progress) {
        m_progress->finish(); // keeps its placement
        delete m_progress;
    }
}

void ReportRunner::run()
{
    m_progress = new ReportProgressWindow(m_options.windowName, m_settings, m_options.owner);
    m_progress->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_progress, &ReportProgressWindow::cancelRequested, this, &ReportRunner::cancel);
    m_progress->show();

    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &ReportRunner::poll);
    m_timer.start();

    m_pages = std::make_shared<PageStore>();
    m_thread = QThread::create([this] {
        m_result = produceReport(std::move(m_layout), *m_source, m_state, m_reporter, m_pages->sink());
        // The source's context belongs to this thread and ends with it.
        m_source.reset();
    });
    connect(m_thread, &QThread::finished, this, &ReportRunner::workerDone);
    m_thread->start();
}

void ReportRunner::cancel()
{
    m_state.cancel = true;
}

void ReportRunner::poll()
{
    if (m_progress)
        m_progress->setProgress(m_state.progress.load(std::memory_order_relaxed));
}

void ReportRunner::workerDone()
{
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_timer.stop();
    if (m_progress) {
        poll();
        // A notice, or nothing at all, follows: the progress window goes first.
        if (m_result.outcome != RunOutcome::Done || !m_options.openPreview)
            m_progress->finish();
    }

    ReportPreview* preview = nullptr;
    std::shared_ptr<const PageStore> pages;
    if (m_result.outcome == RunOutcome::Done)
        pages = std::move(m_pages);
    switch (m_result.outcome) {
    case RunOutcome::Done:
        if (m_options.openPreview) {
            // The progress window stays until the preview is on the screen: never a moment with neither.
            if (m_progress) {
                m_progress->setStatus(u"Открывается просмотр..."_s);
                m_progress->repaint();
            }
            preview = new ReportPreview(pages, ReportPreview::sectionFor(m_options.windowName), m_settings, m_reporter,
                                        m_options.previewMaximized, m_options.owner);
            if (!m_options.previewTitle.isEmpty())
                preview->setTitle(m_options.previewTitle);
            if (!m_options.pdfName.isEmpty())
                preview->setPdfName(m_options.pdfName);
            if (m_options.offerUnderlay)
                preview->setUnderlay(m_options.underlay, m_options.underlayMissing);
            if (m_options.printerProfiles)
                preview->usePrinterProfiles();
            if (m_options.sheet)
                preview->addSaveAction(
                    u"saveXlsx"_s, u"Сохранить в Excel…"_s,
                    [preview, sheet = *m_options.sheet, &reporter = m_reporter, &settings = m_settings] {
                        SheetRunner::askAndStart(sheet, reporter, settings, preview);
                    });
            preview->show();
        }
        break;
    case RunOutcome::NoRecords:
        reportNoRecords(m_reporter);
        break;
    case RunOutcome::Failed:
        // A record that could not be read has been told by the store; pages that could not be kept for
        // the preview are told here.
        if (m_pages && m_pages->failed()) {
            Message m;
            m.level = Level::Notice;
            m.icon = Icon::Error;
            m.title = u"Ошибка записи"_s;
            m.text = u"Не удалось сохранить страницы отчёта во временном файле (%1)."_s.arg(QDir::tempPath());
            m_reporter.report(m);
        }
        break;
    case RunOutcome::Cancelled:
        break;
    }
    if (m_progress)
        m_progress->finish();
    m_pages.reset();
    emit finished(m_result.outcome, pages, preview);
    deleteLater();
}

} // namespace vetcert
