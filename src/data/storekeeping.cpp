// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/storekeeping.h"

#include "data/store.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// The data files of a folder, copied and put back by the program itself.
class FilesKeeping final : public StoreKeeping
{
public:
    FilesKeeping(QString dataDir, QString settingsPath)
        : m_dataDir(std::move(dataDir)), m_settingsPath(std::move(settingsPath))
    {
    }
    // Hands the backup over to backupStore with the data folder and settings file fixed at
    // construction; only the target folder varies per call.
    QString backup(const QString& toDir, QString* error, const BackupProgress& progress) const override
    {
        return backupStore(m_dataDir, m_settingsPath, toDir, error, progress);
    }
    // Delegates to restoreStore: the backup folder comes first, then the data folder and settings
    // file it replaces.
    bool restore(const QString& fromDir, QString* keptIn, QString* error, const BackupProgress& progress) const override
    {
        return restoreStore(fromDir, m_dataDir, m_settingsPath, keptIn, error, progress);
    }
    // Empty, so the windows themselves make and restore backups of a folder store.
    QString windowsLeaveItTo() const override { return {}; }
    QString restoredText(const QString& fromDir, const QString& kept) const override
    {
        // Fills the first placeholder with the source folder and the second with the folder that
        // holds the replaced files.
        return u"файлы восстановлены из «%1»; прежние файлы сохранены в «%2»"_s.arg(fromDir, kept);
    }

private:
    QString m_dataDir, m_settingsPath;
};

// A database's tables, copied with the server's own tools into an archive and put back into an empty database.
class ServerKeeping final : public StoreKeeping
{
public:
    // Keeps the connection string alongside the folder and settings path, since the server
    // functions take all three.
    ServerKeeping(QString conninfo, QString dataDir, QString settingsPath)
        : m_conninfo(std::move(conninfo)), m_dataDir(std::move(dataDir)), m_settingsPath(std::move(settingsPath))
    {
    }
    QString backup(const QString& toDir, QString* error, const BackupProgress& progress) const override
    {
        return backupServerStore(m_conninfo, m_dataDir, m_settingsPath, toDir, error, progress);
    }
    bool restore(const QString& fromDir, QString* keptIn, QString* error, const BackupProgress& progress) const override
    {
        return restoreServerStore(fromDir, m_conninfo, m_dataDir, m_settingsPath, keptIn, error, progress);
    }
    // A server store is not backed up from the windows; the operator is told to use the
    // command-line backup and restore, or the server's own tools.
    QString windowsLeaveItTo() const override
    {
        return u"Файлы данных на сервере базы данных; резервную копию делает команда vetcert --database … backup "
               u"--to КАТАЛОГ, а восстанавливает в пустую базу данных команда vetcert --database … restore --from "
               u"КАТАЛОГ (или администратор: pg_dump, pg_restore)."_s;
    }
    QString restoredText(const QString& fromDir, const QString& kept) const override
    {
        // An empty `kept` means no files were replaced, so the second clause naming their folder
        // is left out.
        return kept.isEmpty()
                   ? u"база данных восстановлена из «%1»"_s.arg(fromDir)
                   : u"база данных восстановлена из «%1»; прежние настройки сохранены в «%2»"_s.arg(fromDir, kept);
    }

private:
    QString m_conninfo, m_dataDir, m_settingsPath;
};

} // namespace

std::unique_ptr<StoreKeeping> storeKeeping(const QString& database, const QString& dataDir, const QString& settingsPath)
{
    // The choice rests only on emptiness: any non-empty string, valid or not, gives server
    // keeping.
    if (database.isEmpty())
        return std::make_unique<FilesKeeping>(dataDir, settingsPath);
    return std::make_unique<ServerKeeping>(database, dataDir, settingsPath);
}

// A folder store passes an empty string here, so the first overload picks FilesKeeping.
std::unique_ptr<StoreKeeping> storeKeeping(const Store& store, const QString& settingsPath)
{
    // The server's connection as the store was opened with it, without a password written into it: the
    // server's tools take theirs from the password file.
    return storeKeeping(store.engine().isServer() ? store.engine().location() : QString(), store.directory(),
                        settingsPath);
}

StorePlace storePlace(const Store& store)
{
    if (store.engine().isServer())
        return {u"База данных на сервере"_s, store.engine().description()};
    // Native separators show the path the way the platform writes it, for example with backslashes
    // on Windows.
    return {u"Папка с данными"_s, QDir::toNativeSeparators(store.directory())};
}

} // namespace vetcert
