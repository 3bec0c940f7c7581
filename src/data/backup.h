// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Copies of the data files that can be trusted: taken while other programs work, checked after
// writing, and put back only while no program has the files open.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace vetcert {

/// Told what is being done ("FORMA3.DAT: 40 %").
using BackupProgress = std::function<void(const QString&)>;

/// Copies every data file of `dataDir` (each group of files as one snapshot, through SQLite's online
/// backup), the settings file, when there is one, and the pictures of the blank kept beside the data
/// (BLANK*.INI, .PNG, .JPG) into a new folder of `toDir` named after the
/// moment (yyyy-MM-dd_HHmmss), verifies the copies and returns that folder; empty with `error` set on
/// failure (nothing half written is left under the folder's name).
QString backupStore(const QString& dataDir, const QString& settingsPath, const QString& toDir, QString* error,
                    const BackupProgress& progress = {});

/// Puts the data files (and the settings file and the blank's pictures, when the backup holds them) of a
/// backup folder in place of those of `dataDir`; the
/// replaced files are kept in a folder "replaced-<moment>" of `dataDir`, whose name `keptIn` receives.
/// Refused, nothing changed, while another process has the data files open or when a copy is damaged.
bool restoreStore(const QString& fromDir, const QString& dataDir, const QString& settingsPath, QString* keptIn,
                  QString* error, const BackupProgress& progress = {});

/// A backup of a register on a PostgreSQL server, made with the server's own tools: a new folder of `toDir`
/// (named as backupStore names it) holding vetcert.dump, pg_dump's archive in its custom format (which
/// pg_restore also reads), the count of every table read in the archive's own snapshot (vetcert-counts.txt),
/// the settings file and the blank's pictures beside `dataDir`. The archive is read through once to verify
/// it. Returns the folder; empty with `error` set on failure (nothing left under the folder's name).
QString backupServerStore(const QString& conninfo, const QString& dataDir, const QString& settingsPath,
                          const QString& toDir, QString* error, const BackupProgress& progress = {});

/// Puts such a backup into an empty database: in one transaction that also compares every table's count
/// with the backup's, so a restore that fails leaves the database as empty as it was. The settings file
/// and the blank's pictures, when the backup holds them, replace those of `dataDir` as restoreStore does
/// (`keptIn` names the folder of the replaced ones, empty when none were). Refused, nothing changed, when
/// the database holds anything.
bool restoreServerStore(const QString& fromDir, const QString& conninfo, const QString& dataDir,
                        const QString& settingsPath, QString* keptIn, QString* error,
                        const BackupProgress& progress = {});

/// Backups in `toDir` made by backupStore, oldest first.
QStringList backupFolders(const QString& toDir);

/// The daily backup: when `toDir` has no backup of today, makes one and removes the oldest beyond `keep`.
/// Returns false with `error` set when a backup was due and failed; `made` tells whether one was made.
bool dailyBackup(const QString& dataDir, const QString& settingsPath, const QString& toDir, int keep, QString* error,
                 const BackupProgress& progress = {}, bool* made = nullptr);

/// What a backup folder holds, for the operator to choose one: when it was made, its size on disk and
/// the records of certificates and counterparties, each file checked as restore checks it.
struct BackupSummary
{
    QString folder;
    QDateTime made; // from the folder's name
    qint64 bytes = 0;
    qint64 certificates = -1; // -1: the file is not in the backup
    qint64 counterparties = -1;
    QString error; // why the backup cannot be restored; empty when it can
};
BackupSummary describeBackup(const QString& folder);

/// Held by every store for its life: tells restore that the data files are in use.
class StoreInUse
{
public:
    explicit StoreInUse(const QString& dataDir);
    ~StoreInUse();
    Q_DISABLE_COPY_MOVE(StoreInUse)

private:
    int m_fd = -1;
};

} // namespace vetcert
