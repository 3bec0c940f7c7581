// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QThread;

namespace vetcert {

class Help;
class Main;
class Reporter;
class SettingsFile;
class Store;
class WindowRegistry;
struct Globals;

/// The store of the data folder and the frame over it, as the program runs them. A restore from a
/// backup closes both, puts the backup's files in place and opens them again.
class Session : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        Globals& globals;
        SettingsFile& settings;
        Help& help;
        const WindowRegistry& windows;
        Reporter& reporter;
        QString dataDir;
        QString database; // the PostgreSQL database; empty: the files of dataDir
    };
    /// `frameChanged` is told of every frame the session opens (nullptr when it goes).
    Session(Parts parts, std::function<void(Main*)> frameChanged = {});
    ~Session() override;
    Q_DISABLE_COPY_MOVE(Session)

    /// Opens the store and the frame and shows the frame.
    void open();
    Main* frame() const { return m_frame.get(); }
    Store& store() const { return *m_store; }

    /// The daily backup into BACKUP beside the data files (the last 10 kept), on a worker; the frame's
    /// status bar shows how far it is and says when it is done or why it failed.
    void startDailyBackup(const QString& settingsPath);
    bool isBackingUp() const;

    /// Closes the frame (its windows were closed already) and the store, restores the data files from
    /// the backup folder by the restore command's path, opens both again and says what was done.
    void restore(const QString& folder);

signals:
    /// The frame was opened again after a restore.
    void reopened();

private:
    void openFrame();
    /// Reads the holidays of the data folder (the calendars mark them).
    void loadHolidays();
    void closeFrame();

    Parts m_parts;
    std::function<void(Main*)> m_frameChanged;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<Main> m_frame;
    std::unique_ptr<QThread> m_backup;
};

} // namespace vetcert
