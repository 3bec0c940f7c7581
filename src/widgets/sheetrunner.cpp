// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/sheetrunner.h"

#include "data/reporter.h"
#include "report/recordsource.h"
#include "spreadsheet/sheetwriter.h"
#include "widgets/reportprogresswindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

using namespace Qt::StringLiterals;

namespace vetcert {

// Creates the runner and begins at once; the caller gets the runner but never deletes it, since
// workerDone calls deleteLater when the run ends.
SheetRunner* SheetRunner::start(SheetExport what, const QString& path, Reporter& reporter, SettingsFile& settings,
                                QWidget* owner)
{
    // The runner is a QObject child of `owner`, so closing the owner destroys it, and its
    // destructor cancels the worker and waits for it.
    auto* runner = new SheetRunner(std::move(what), path, reporter, settings, owner);
    runner->run();
    return runner;
}

void SheetRunner::askAndStart(SheetExport what, Reporter& reporter, SettingsFile& settings, QWidget* owner)
{
    // When workbooks cannot be written, the operator is told why and no save dialog opens.
    if (!XlsxBook::available()) {
        Message m;
        m.level = Level::Notice;
        m.icon = Icon::Information;
        m.title = u"Сохранить в Excel"_s;
        m.text = XlsxBook::unavailableText();
        reporter.report(m);
        return;
    }
    // The folder saved to last in this run, or the documents'.
    static QString lastFolder;
    // The remembered folder falls back to the documents folder, then to the home folder, when it
    // was never set or has been removed since.
    if (lastFolder.isEmpty() || !QDir(lastFolder).exists()) {
        lastFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!QDir(lastFolder).exists())
            lastFolder = QDir::homePath();
    }
    QString name = what.fileName.isEmpty() ? u"Отчёт.xlsx"_s : what.fileName;
    // A file name never holds a path separator or a character the desktop's file systems refuse.
    static const QRegularExpression refused(u"[/\\\\:*?\"<>|]"_s);
    // Each refused character becomes an underscore, so "a/b:c.xlsx" is suggested as "a_b_c.xlsx".
    name.replace(refused, u"_"_s);
    auto* dialog =
        new QFileDialog(owner, u"Сохранить в Excel"_s, QDir(lastFolder).filePath(name), u"Книга Excel (*.xlsx)"_s);
    dialog->setObjectName(u"saveXlsxDialog"_s);
    // The dialog deletes itself when closed, whether a file was chosen or not; open() returns at
    // once and the choice arrives through fileSelected.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(u"xlsx"_s);
    // With `owner` as the connection's context, the lambda is dropped if the owner goes first;
    // `reporter` and `settings` are held by reference and must outlive the dialog.
    QObject::connect(dialog, &QFileDialog::fileSelected, owner,
                     [what = std::move(what), &reporter, &settings, owner](const QString& path) {
                         // Stored before starting, so the next dialog opens in the folder just
                         // chosen.
                         lastFolder = QFileInfo(path).absolutePath();
                         // The captured `what` is const inside the lambda, so start receives a
                         // copy of it.
                         start(what, path, reporter, settings, owner);
                     });
    dialog->open();
}

SheetRunner::SheetRunner(SheetExport what, QString path, Reporter& reporter, SettingsFile& settings, QWidget* owner)
    : QObject(owner), m_what(std::move(what)), m_path(std::move(path)), m_reporter(reporter), m_settings(settings),
      m_owner(owner)
{
}

SheetRunner::~SheetRunner()
{
    // Deleted while still writing (its window closed): stopped before the next record and waited for;
    // the worker leaves no file behind.
    if (m_thread) {
        // Only sets the flag; the worker sees it between records and returns.
        m_state.cancel = true;
        // Blocks the GUI thread until the worker has returned, so the lambda never touches a
        // deleted runner.
        m_thread->wait();
        delete m_thread;
    }
    // The QPointer is null when the operator already closed the progress window, which deletes
    // itself.
    if (m_progress) {
        m_progress->finish();
        delete m_progress;
    }
}

void SheetRunner::run()
{
    // The window is parented to the owner, not to the runner; m_progress tracks it because it may
    // be closed and deleted at any time.
    m_progress = new ReportProgressWindow(m_what.windowName, m_settings, m_owner);
    m_progress->setAttribute(Qt::WA_DeleteOnClose);
    m_progress->setStatus(u"Сохранение в Excel..."_s);
    // "Отмена" only raises the cancel flag; the run ends when the worker notices it.
    connect(m_progress, &ReportProgressWindow::cancelRequested, this, &SheetRunner::cancel);
    m_progress->show();

    // The worker never signals progress itself: every 100 ms the GUI thread reads the shared
    // counter.
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &SheetRunner::poll);
    m_timer.start();

    // The source is made here on the GUI thread but read and destroyed on the worker.
    m_source = m_what.source();
    m_thread = QThread::create([this] {
        // m_outcome is written only on the worker and read only in workerDone, after the thread
        // has finished.
        m_outcome = writeSheet(m_what.layout, *m_source, m_state, m_reporter, m_path);
        // The source's context belongs to this thread and ends with it.
        m_source.reset();
    });
    // finished comes from the worker thread; since the runner lives on the GUI thread, workerDone
    // runs there as a queued call.
    connect(m_thread, &QThread::finished, this, &SheetRunner::workerDone);
    m_thread->start();
}

void SheetRunner::cancel()
{
    m_state.cancel = true;
}

void SheetRunner::poll()
{
    if (m_progress)
        m_progress->setProgress(m_state.progress.load(std::memory_order_relaxed));
}

void SheetRunner::workerDone()
{
    // finished is emitted as the thread ends; waiting makes sure it has really ended before it is
    // deleted.
    m_thread->wait();
    delete m_thread;
    // Cleared so the destructor, run after deleteLater, does not wait on it again.
    m_thread = nullptr;
    m_timer.stop();
    if (m_progress) {
        // One last poll shows the final count before the window is finished.
        poll();
        m_progress->finish();
    }
    switch (m_outcome) {
    case RunOutcome::Done: {
        Message m;
        m.level = Level::Notice;
        m.icon = Icon::Information;
        m.title = u"Сохранить в Excel"_s;
        m.text = u"Сохранено в файл «%1»."_s.arg(QDir::toNativeSeparators(m_path));
        m_reporter.report(m);
        break;
    }
    case RunOutcome::NoRecords:
        reportNoRecords(m_reporter);
        break;
    case RunOutcome::Failed: // told by the writer or the store
    case RunOutcome::Cancelled:
        break;
    }
    // Listeners get the outcome before the runner goes; the progress window, if still open, is
    // deleted with the runner.
    emit finished(m_outcome, m_path);
    deleteLater();
}

} // namespace vetcert
