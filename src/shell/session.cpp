// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/session.h"

#include "core/holidays.h"
#include "data/backup.h"
#include "data/reporter.h"
#include "data/store.h"
#include "data/storekeeping.h"
#include "shell/mainframe.h"

#include <QApplication>
#include <QDir>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace vetcert {

Session::Session(Parts parts, std::function<void(Main*)> frameChanged)
    : m_parts(std::move(parts)), m_frameChanged(std::move(frameChanged))
{
}

// Closes the frame before dropping the store, because the frame was built over a reference to the
// store. It then waits for a running backup worker, whose finished handler still refers to this
// session.
Session::~Session()
{
    closeFrame();
    if (m_backup)
        m_backup->wait();
    m_store.reset();
}

void Session::loadHolidays()
{
    // Filled with the lines the holidays' file skipped; empty when every line was read. A bad line
    // only raises a notice and never stops the start.
    QString badHolidays;
    Holidays::program().load(m_parts.dataDir, &badHolidays);
    if (!badHolidays.isEmpty())
        m_parts.reporter.report({Level::Notice, Icon::Warning, u"Праздничные дни"_s,
                                 u"В файле праздничных дней пропущены строки: %1."_s.arg(badHolidays)});
}

void Session::open()
{
    loadHolidays();
    // The store comes first because the frame is given a reference to it; an empty database
    // selects the files of the data folder.
    m_store = std::make_unique<Store>(m_parts.dataDir, m_parts.reporter, makeEngine(m_parts.database));
    openFrame();
}

void Session::openFrame()
{
    m_frame = std::make_unique<Main>(m_parts.globals, *m_store, m_parts.settings, m_parts.help, m_parts.windows);
    m_frame->setRestoreHandler([this](const QString& folder) {
        // Out of the frame's own code: the frame goes in restore().
        QTimer::singleShot(0, this, [this, folder] { restore(folder); });
    });
    // Told before show() so what the callback installs on the frame, such as an event filter
    // waiting for the first paint, is in place before the frame is shown.
    if (m_frameChanged)
        m_frameChanged(m_frame.get());
    m_frame->show();
    m_frame->activateWindow();
}

void Session::closeFrame()
{
    // Does nothing when no frame is open, so the destructor may call it after restore() or an
    // earlier close.
    if (!m_frame)
        return;
    if (m_frame->isVisible())
        m_frame->close();
    // Listeners hear of nullptr before reset() so none keeps a pointer to a destroyed frame.
    if (m_frameChanged)
        m_frameChanged(nullptr);
    m_frame.reset();
}

void Session::startDailyBackup(const QString& settingsPath)
{
    // On a database server the backups are the administrator's business (pg_dump).
    if (!storeKeeping(*m_store, settingsPath)->windowsLeaveItTo().isEmpty() || m_backup)
        return;
    struct Outcome
    {
        bool ok = true;
        bool made = false;
        QString error;
        QStringList notes;
    };
    // Shared by the worker, which writes it, and the finished handler, which reads it only after
    // the thread has ended.
    auto outcome = std::make_shared<Outcome>();
    const QString dataDir = m_parts.dataDir;
    // Progress goes to the status bar of whatever frame is open when it arrives.
    auto show = [this](const QString& text) {
        // Called on the worker thread; the queued call moves the status-bar update to this
        // object's thread and checks the frame when it arrives, since a restore may have replaced
        // it meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                if (m_frame)
                    m_frame->statusBar()->showMessage(text);
            },
            Qt::QueuedConnection);
    };
    m_backup.reset(QThread::create([outcome, dataDir, settingsPath, show] {
        outcome->ok = dailyBackup(
            dataDir, settingsPath, QDir(dataDir).filePath(u"BACKUP"_s), 10, &outcome->error,
            [show](const QString& line) { show(u"Ежедневная резервная копия: "_s + line); }, &outcome->made,
            &outcome->notes);
    }));
    connect(m_backup.get(), &QThread::finished, this, [this, outcome] {
        // With no frame open the outcome is dropped, report included.
        if (!m_frame)
            return;
        if (!outcome->ok) {
            m_frame->statusBar()->showMessage(u"Ежедневная резервная копия не сделана: "_s + outcome->error);
            m_parts.reporter.report({Level::Notice, Icon::Warning, u"Резервная копия"_s,
                                     u"Ежедневная резервная копия файлов данных не сделана: %1"_s.arg(outcome->error)});
        } else if (outcome->made) {
            // Success stays in the status bar for 10000 ms, that is 10 seconds.
            m_frame->statusBar()->showMessage(u"Ежедневная резервная копия сделана и проверена"_s, 10000);
        }
        // Notes are reported even after a successful backup, joined one per line.
        if (!outcome->notes.isEmpty())
            m_parts.reporter.report({Level::Notice, Icon::Warning, u"Резервная копия"_s,
                                     u"Ежедневная резервная копия: %1"_s.arg(outcome->notes.join(u";\n"_s))});
    });
    m_backup->start();
}

bool Session::isBackingUp() const
{
    return m_backup && m_backup->isRunning();
}

void Session::restore(const QString& folder)
{
    // The frame and the store go: restore puts files in place only while no store of the folder lives.
    // The program must not end while no window is shown.
    const bool quitOnClose = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    closeFrame();
    // A running backup worker is waited for so it no longer reads the data folder while its files
    // are replaced.
    if (m_backup)
        m_backup->wait();
    m_store.reset();
    const BackupSummary summary = describeBackup(folder);
    QString kept, error;
    // No settings path is passed here; `kept` receives the folder the previous files went to, and
    // `error` the reason for a failure.
    const bool ok = storeKeeping(m_parts.database, m_parts.dataDir, QString())->restore(folder, &kept, &error);
    // The folder's files as they are now, the holidays' file too.
    loadHolidays();
    // The store and frame reopen whether or not the restore worked; on failure they open on the
    // previous files.
    m_store = std::make_unique<Store>(m_parts.dataDir, m_parts.reporter, makeEngine(m_parts.database));
    openFrame();
    QApplication::setQuitOnLastWindowClosed(quitOnClose);
    Message m;
    m.title = u"Восстановление из резервной копии"_s;
    if (ok) {
        // A negative count is shown as 0, for example -1 gives "удостоверений: 0".
        m.text = u"Файлы данных восстановлены из резервной копии от %1 (удостоверений: %2, контрагентов: %3). "
                 u"Прежние файлы сохранены в каталоге «%4»."_s.arg(summary.made.toString(u"dd.MM.yyyy HH:mm:ss"_s))
                     .arg(std::max<qint64>(0, summary.certificates))
                     .arg(std::max<qint64>(0, summary.counterparties))
                     .arg(kept);
    } else {
        m.icon = Icon::Warning;
        m.text = u"Файлы данных не восстановлены: %1. Программа работает с прежними файлами."_s.arg(error);
    }
    m_parts.reporter.report(m);
    emit reopened();
}

} // namespace vetcert
