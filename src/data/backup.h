// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Copies of the data files that can be trusted: taken while other programs work, checked after
// writing, and put back only while no program has the files open.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace vetcert {

namespace platform {
class FileLock;
}

/// Told what is being done ("FORMA3.DAT: 40 %").
using BackupProgress = std::function<void(const QString&)>;

/// Copies every data file of `dataDir` compressed (each group of files as one snapshot, held only while its
/// bytes are read: saves of other programs wait for it meanwhile, told so), the settings file, when there is
/// one, and the pictures of the blank kept beside the data (BLANK*.INI, .PNG, .JPG) into a new folder of
/// `toDir` named after the moment (yyyy-MM-dd_HHmmss), verifies the copies, writes them through to the disk
/// and returns that folder; empty with `error` set on failure (nothing half written is left under the folder's
/// name). The target needs room for the compressed copies only. Folders of backups cut short that a complete
/// backup has overtaken since are removed.
QString backupStore(const QString& dataDir, const QString& settingsPath, const QString& toDir, QString* error,
                    const BackupProgress& progress = {});

/// Puts the data files (and the settings file and the blank's pictures, when the backup holds them) of a
/// backup folder in place of those of `dataDir`: copied and checked beside the data first, then renamed into
/// place by an intent file that the next start carries through after a crash; the
/// replaced files are kept in a folder "replaced-<moment>" of `dataDir`, whose name `keptIn` receives.
/// Refused, nothing changed, while another process has the data files open, when a copy is damaged or not a
/// data file of the program (its whole schema is compared with the program's), when the backup lacks any data
/// file, or when it holds anything but plain files (a pipe, a device, a link out of it).
bool restoreStore(const QString& fromDir, const QString& dataDir, const QString& settingsPath, QString* keptIn,
                  QString* error, const BackupProgress& progress = {});

/// A backup of a register on a PostgreSQL server, made with the server's own tools: a new folder of `toDir`
/// (named as backupStore names it) holding vetcert.dump, pg_dump's archive in its custom format (which
/// pg_restore also reads), the count of every table read in the archive's own snapshot (vetcert-counts.txt),
/// the settings file and the blank's pictures beside `dataDir`. The archive is read through once to verify
/// it. Returns the folder; empty with `error` set on failure (nothing left under the folder's name).
/// A build without the PostgreSQL engine refuses, with serverEngineMissing()'s text; so does restoreServerStore.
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

/// Backups in `toDir` made by backupStore, oldest first by the time written inside each (by the folder's name
/// for backups that carry none).
QStringList backupFolders(const QString& toDir);

/// The daily backup: when `toDir` has no backup of today, makes one and removes the oldest beyond `keep`.
/// Backups dated in the future are never removed nor counted, and are told in `notes`.
/// Returns false with `error` set when a backup was due and failed; `made` tells whether one was made.
bool dailyBackup(const QString& dataDir, const QString& settingsPath, const QString& toDir, int keep, QString* error,
                 const BackupProgress& progress = {}, bool* made = nullptr, QStringList* notes = nullptr);

/// What a backup folder holds, for the operator to choose one: when it was made, its size on disk and
/// the records of certificates and counterparties, each file checked as restore checks it.
struct BackupSummary
{
    QString folder;
    QDateTime made; // as written inside the backup, else from the folder's name
    qint64 bytes = 0;
    qint64 certificates = -1; // -1: the file is not in the backup
    qint64 counterparties = -1;
    QString error; // why the backup cannot be restored; empty when it can
};
BackupSummary describeBackup(const QString& folder);

/// Carries through a restore of `dataDir`, or a check's swap of a rebuilt file, that a crash cut short (the
/// incoming files were all written and checked before any file was replaced); what the operator should be told,
/// empty when there was none.
QString finishInterruptedRestore(const QString& dataDir);

/// Puts the rebuilt file `fresh` in place of the data file `path`, which goes (with its journal, or another
/// program's WAL) to `aside`, by an intent file that the next start carries through after a crash: the data
/// file's name is never left empty. False with `error` set when a file could not be moved.
bool replaceCheckedFile(const QString& path, const QString& fresh, const QString& aside, QString* error);

/// Whether a restore's or a check's swap of files in `dataDir` waits to be carried through.
bool unfinishedSwap(const QString& dataDir);

/// Whether a backup holds its snapshot of the files in `dataDir` now: a save that waits for it waits on.
bool backupHoldsSnapshot(const QString& dataDir);

/// Held by every store for its life: tells restore that the data files are in use. The first store of a
/// directory after a crash in the middle of a restore carries that restore through.
class StoreInUse
{
public:
    explicit StoreInUse(const QString& dataDir);
    ~StoreInUse();
    Q_DISABLE_COPY_MOVE(StoreInUse)

    /// Whether no other holder has the files in use now (the lock is held again either way).
    bool heldAlone();

    /// What finishing an interrupted restore did, for the operator; empty when there was none.
    const QString& finishedRestore() const { return m_finishedRestore; }

private:
    std::unique_ptr<platform::FileLock> m_lock;
    QString m_finishedRestore;
};

} // namespace vetcert
