// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/reportdocument.h"

#include "report/reportlayout.h"
#include "report/reportproduction.h"
#include "widgets/reportpreview.h"
#include "widgets/reportprogresswindow.h"
#include "widgets/sheetrunner.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class QThread;

namespace vetcert {

class PageStore;
class RecordSource;
class Reporter;
class ReportPreview;
class SettingsFile;

/// How a run shows itself.
struct ReportRunOptions
{
    QString windowName;            // "Rep_input1": the progress window's section in the settings file
    bool previewMaximized = false; // the preview opens maximised
    bool openPreview = true;       // false: the finished document is only handed over by finished()
    QString previewTitle{};        // what the preview's title names (the document's title when empty)
    QString pdfName{};             // the file name "Сохранить в PDF" suggests
    /// The window the progress window and the preview belong to: they stay above it and go with it.
    /// startRun gives the frame.
    QPointer<QWidget> owner = nullptr;
    /// The preview offers "Бланк под текстом": the underlay drawn under the pages at the operator's wish,
    /// for the eye only (never printed nor saved), read by `underlay` on a worker when the switch is
    /// first turned on. No loader shows the switch disabled with `underlayMissing` as its tip.
    bool offerUnderlay = false;
    UnderlayLoader underlay{};
    QString underlayMissing{};
    /// The pages are for blank forms: the preview prints them through the printer's profile.
    bool printerProfiles = false;
    /// The preview offers "Сохранить в Excel…": the report's records read again into this sheet.
    std::optional<SheetExport> sheet{};
};

/// One report run from the windows: the progress window on the GUI thread, the records read and
/// laid out on a worker thread, each page put in a store on disk as soon as it is laid out, then the
/// preview, the "No Records" notice, or nothing when the
/// operator cancelled. The runner deletes itself when the run is over; deleted before, it cancels
/// the run and waits for the worker to end, and no preview opens. A window hands its runs to the
/// frame (startRun in windowregistry.h), which ends them so when it closes.
class ReportRunner : public QObject
{
    Q_OBJECT

public:
    /// Starts the run at once. The source is handed to the worker thread; `reporter` and `settings`
    /// must outlive the run and the preview.
    static ReportRunner* start(ReportLayout layout, std::unique_ptr<RecordSource> source, ReportRunOptions options,
                               Reporter& reporter, SettingsFile& settings);
    ~ReportRunner() override;

    ReportProgressWindow* progressWindow() const { return m_progress; }
    /// Asks the worker to stop before its next record, as "Отмена" does.
    void cancel();

signals:
    /// The run is over; the pages are set only when it is Done. The preview, when one opens, is
    /// open already.
    void finished(vetcert::RunOutcome outcome, std::shared_ptr<const vetcert::PageStore> pages,
                  vetcert::ReportPreview* preview);

private:
    ReportRunner(ReportLayout layout, std::unique_ptr<RecordSource> source, ReportRunOptions options,
                 Reporter& reporter, SettingsFile& settings);
    void run();
    void poll();
    void workerDone();

    ReportLayout m_layout;
    std::unique_ptr<RecordSource> m_source;
    ReportRunOptions m_options;
    Reporter& m_reporter;
    SettingsFile& m_settings;
    RunState m_state;
    RunResult m_result;                 // written by the worker, read after it has ended
    std::shared_ptr<PageStore> m_pages; // filled by the worker page by page
    QThread* m_thread = nullptr;
    QPointer<ReportProgressWindow> m_progress;
    QTimer m_timer;
};

} // namespace vetcert
