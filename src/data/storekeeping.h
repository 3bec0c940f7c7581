// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a store is kept safe: copied into a backup and put back from one. The data files of a folder are copied
// by the program itself (backup.h); a database's tables by the server's own tools. The windows and the commands
// speak to this interface and never ask which engine holds the data.

#include "data/backup.h"

#include <QString>
#include <memory>

namespace vetcert {

class Store;

class StoreKeeping
{
public:
    virtual ~StoreKeeping() = default;

    /// A new backup folder of `toDir` (named after the moment) holding the store, the settings file and the blank's
    /// pictures, checked; empty with `error` set on failure.
    virtual QString backup(const QString& toDir, QString* error, const BackupProgress& progress = {}) const = 0;
    /// Puts a backup folder made by backup() back; `keptIn` names the folder of the replaced files (empty when
    /// none were). False with `error` set, nothing changed, on failure.
    virtual bool restore(const QString& fromDir, QString* keptIn, QString* error,
                         const BackupProgress& progress = {}) const = 0;
    /// Empty when the windows make backups of the store (the daily one at the first start of a day among them)
    /// and restore them; else what the operator is told to do instead.
    virtual QString windowsLeaveItTo() const = 0;
    /// What the operator is told after a restore from `fromDir` that kept the replaced files in `kept`.
    virtual QString restoredText(const QString& fromDir, const QString& kept) const = 0;
};

/// The keeping of the store `database` names (a PostgreSQL connection string), or of the data files of
/// `dataDir` when it is empty; `settingsPath` is the settings file that goes with it (empty: none).
std::unique_ptr<StoreKeeping> storeKeeping(const QString& database, const QString& dataDir,
                                           const QString& settingsPath);
/// The keeping of an open store.
std::unique_ptr<StoreKeeping> storeKeeping(const Store& store, const QString& settingsPath);

/// Where an open store's data are, for the operator: a caption ("Папка с данными", "База данных на сервере")
/// and the place (the folder's path, or the server and database).
struct StorePlace
{
    QString caption;
    QString place;
};
StorePlace storePlace(const Store& store);

} // namespace vetcert
