// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/reportproduction.h"
#include "spreadsheet/sheetlayout.h"
#include "widgets/reportprogresswindow.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QThread;
class QWidget;

namespace vetcert {

class RecordSource;
class Reporter;
class SettingsFile;

/// What a window offers to save as an .xlsx workbook: the sheet, and how to read its records again
/// (on a worker, as a report reads them).
struct SheetExport
{
    SheetLayout layout;
    std::function<std::unique_ptr<RecordSource>()> source;
    QString fileName;   // what the save dialog suggests: "Отчёт 01.03.2013–31.03.2013.xlsx"
    QString windowName; // the progress window's section in the settings file
};

/// One workbook written from the windows: the progress window with "Отмена" on the GUI thread, the
/// records read and written on a worker. A run that fails or is cancelled leaves no file (and a file
/// of that name as it was); a finished one is told to the operator. The runner deletes itself when the
/// run is over; deleted before (its owner closed), it cancels the run and waits for the worker.
class SheetRunner : public QObject
{
    Q_OBJECT

public:
    /// Starts writing `path` at once; `reporter` and `settings` must outlive the run. The runner is a
    /// child of `owner`, and its progress window stays above it.
    static SheetRunner* start(SheetExport what, const QString& path, Reporter& reporter, SettingsFile& settings,
                              QWidget* owner);
    /// Asks for the file in the save dialog ("Сохранить в Excel"), then starts.
    static void askAndStart(SheetExport what, Reporter& reporter, SettingsFile& settings, QWidget* owner);
    ~SheetRunner() override;

    ReportProgressWindow* progressWindow() const { return m_progress; }
    void cancel();

signals:
    void finished(vetcert::RunOutcome outcome, const QString& path);

private:
    SheetRunner(SheetExport what, QString path, Reporter& reporter, SettingsFile& settings, QWidget* owner);
    void run();
    void poll();
    void workerDone();

    SheetExport m_what;
    QString m_path;
    Reporter& m_reporter;
    SettingsFile& m_settings;
    QPointer<QWidget> m_owner;
    std::unique_ptr<RecordSource> m_source;
    RunState m_state;
    RunOutcome m_outcome = RunOutcome::Failed;
    QThread* m_thread = nullptr;
    QPointer<ReportProgressWindow> m_progress;
    QTimer m_timer;
};

} // namespace vetcert
