// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/backup.h"

#include "data/dictionary.h"
#include "data/sqlite.h"
#include "data/storeschema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// The file every store holds a shared lock on while it lives; restore takes it exclusively.
const QString kLockName = u"VETCERT.LCK"_s;

const std::vector<std::vector<FileId>> kGroups = {
    {FileId::Forma3, FileId::Kagent, FileId::Licenziy}, {FileId::Last}, {FileId::Issuers}};

// Files beside the data that belong to it: the pictures of the blank and their placements, one set per
// print-layout record.
QStringList companionFiles(const QString& dir)
{
    return QDir(dir).entryList({u"BLANK*.INI"_s, u"BLANK*.PNG"_s, u"BLANK*.JPG"_s}, QDir::Files, QDir::Name);
}

QString moment()
{
    return QDateTime::currentDateTime().toString(u"yyyy-MM-dd_HHmmss"_s);
}

struct Db
{
    sqlite3* db = nullptr;
    ~Db() { sqlite3_close_v2(db); }
};

// Opens a copy read-only and checks it is a sound data file of the program; its record count in `records`.
bool verifyCopy(const QString& path, const FileDef& def, qint64* records, QString* error)
{
    Db d;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &d.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *error = u"%1: не открывается: %2"_s.arg(path, sql::errorText(d.db));
        return false;
    }
    if (sql::queryInt(d.db, u"PRAGMA application_id"_s) != schema::kApplicationId) {
        *error = u"%1: не файл данных программы"_s.arg(path);
        return false;
    }
    sql::Statement check(d.db, u"PRAGMA quick_check"_s);
    int n = 0;
    const char* text = check.isValid() && check.step() == SQLITE_ROW ? check.rawText(0, &n) : nullptr;
    if (!text || QByteArray(text, n) != "ok") {
        *error = u"%1: копия повреждена: %2"_s.arg(path, text ? QString::fromUtf8(text, n) : sql::errorText(d.db));
        return false;
    }
    const qint64 counted = sql::queryInt(d.db, u"SELECT count(*) FROM "_s + schema::qualified(def));
    const qint64 kept = sql::queryInt(d.db, u"SELECT n FROM "_s + sql::ident(schema::countTable(def)));
    if (counted < 0 || counted != kept) {
        *error = u"%1: записей %2, а по счётчику %3"_s.arg(path).arg(counted).arg(kept);
        return false;
    }
    *records = counted;
    return true;
}

#ifdef Q_OS_UNIX
int openLockFile(const QString& dataDir)
{
    const QByteArray p = QFile::encodeName(QDir(dataDir).filePath(kLockName));
    int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    return fd;
}
#endif

// Copies a group's existing files as one snapshot: a read transaction over all of them lasts the whole copy.
bool copyGroup(const QString& dataDir, const std::vector<FileId>& group, const QString& into,
               std::vector<std::pair<FileId, qint64>>* copied, QString* error, const BackupProgress& progress)
{
    std::vector<FileId> present;
    for (FileId id : group)
        if (QFileInfo::exists(QDir(dataDir).filePath(fileDef(id).fileName())))
            present.push_back(id);
    if (present.empty())
        return true;
    Db src;
    if (sqlite3_open_v2(":memory:", &src.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        *error = sql::errorText(src.db);
        return false;
    }
    sqlite3_busy_timeout(src.db, StoreWaits::kStaleLockMs);
    for (FileId id : present) {
        const QString path = QDir(dataDir).filePath(fileDef(id).fileName());
        sql::Statement attach(src.db, u"ATTACH DATABASE ?1 AS "_s + sql::ident(fileDef(id).schema()));
        attach.bindText(
            1, (QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) + u"?mode=ro"_s)
                   .toUtf8());
        if (attach.step() != SQLITE_DONE) {
            *error = u"%1: %2"_s.arg(path, sql::errorText(src.db));
            return false;
        }
    }
    if (sql::exec(src.db, u"BEGIN"_s) != SQLITE_OK) {
        *error = sql::errorText(src.db);
        return false;
    }
    for (FileId id : present) {
        int rc = SQLITE_OK;
        sql::queryInt(src.db, u"SELECT count(*) FROM "_s + sql::ident(fileDef(id).schema()) + u".sqlite_master"_s, -1,
                      &rc);
        if (rc != SQLITE_OK) {
            *error = u"%1: %2"_s.arg(fileDef(id).fileName(), sql::errorText(src.db));
            return false;
        }
    }
    for (FileId id : present) {
        const FileDef& def = fileDef(id);
        const QString target = QDir(into).filePath(def.fileName());
        Db dest;
        if (sqlite3_open_v2(QFile::encodeName(target).constData(), &dest.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            *error = u"%1: %2"_s.arg(target, sql::errorText(dest.db));
            return false;
        }
        sqlite3_backup* b = sqlite3_backup_init(dest.db, "main", src.db, def.schema().toUtf8().constData());
        if (!b) {
            *error = u"%1: %2"_s.arg(target, sql::errorText(dest.db));
            return false;
        }
        int rc;
        int lastShown = -1;
        while ((rc = sqlite3_backup_step(b, 4096)) == SQLITE_OK) {
            const int total = sqlite3_backup_pagecount(b);
            const int percent = total > 0 ? 100 * (total - sqlite3_backup_remaining(b)) / total : 100;
            if (progress && percent / 10 != lastShown) {
                lastShown = percent / 10;
                progress(u"%1: %2 %"_s.arg(def.fileName()).arg(percent));
            }
        }
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE) {
            *error = u"%1: %2"_s.arg(target, QString::fromUtf8(sqlite3_errstr(rc)));
            return false;
        }
        copied->emplace_back(id, sql::queryInt(src.db, u"SELECT n FROM "_s + sql::ident(def.schema()) + u'.' +
                                                           sql::ident(schema::countTable(def))));
    }
    sql::exec(src.db, u"COMMIT"_s);
    return true;
}

} // namespace

QString backupStore(const QString& dataDir, const QString& settingsPath, const QString& toDir, QString* error,
                    const BackupProgress& progress)
{
    const QDir to(QFileInfo(toDir).absoluteFilePath());
    if (!QDir().mkpath(to.path())) {
        *error = u"не удалось создать каталог «%1»"_s.arg(toDir);
        return {};
    }
    QString name = moment();
    for (int i = 2; to.exists(name) || to.exists(name + u".partial"_s); ++i)
        name = moment() + u'_' + QString::number(i);
    // Written under a name of its own: a copy cut short is never taken for a backup.
    const QString partial = to.filePath(name + u".partial"_s);
    auto failed = [&] {
        QDir(partial).removeRecursively();
        return QString();
    };
    if (!QDir().mkpath(partial)) {
        *error = u"не удалось создать каталог «%1»"_s.arg(partial);
        return {};
    }
    std::vector<std::pair<FileId, qint64>> copied;
    for (const auto& group : kGroups)
        if (!copyGroup(dataDir, group, partial, &copied, error, progress))
            return failed();
    if (copied.empty()) {
        *error = u"в каталоге «%1» нет файлов данных"_s.arg(dataDir);
        return failed();
    }
    for (const auto& [id, records] : copied) {
        qint64 found = 0;
        if (!verifyCopy(QDir(partial).filePath(fileDef(id).fileName()), fileDef(id), &found, error))
            return failed();
        if (found != records) {
            *error = u"%1: в копии записей %2, в файле %3"_s.arg(fileDef(id).fileName()).arg(found).arg(records);
            return failed();
        }
        if (progress)
            progress(u"%1: скопирован и проверен, записей: %2"_s.arg(fileDef(id).fileName()).arg(records));
    }
    if (!settingsPath.isEmpty() && QFileInfo::exists(settingsPath) &&
        !QFile::copy(settingsPath, QDir(partial).filePath(QFileInfo(settingsPath).fileName()))) {
        *error = u"не удалось скопировать файл настроек «%1»"_s.arg(settingsPath);
        return failed();
    }
    for (const QString& file : companionFiles(dataDir)) {
        if (!QFile::copy(QDir(dataDir).filePath(file), QDir(partial).filePath(file))) {
            *error = u"не удалось скопировать файл «%1»"_s.arg(QDir(dataDir).filePath(file));
            return failed();
        }
        if (progress)
            progress(u"%1: скопирован"_s.arg(file));
    }
    const QString folder = to.filePath(name);
    if (!QDir().rename(partial, folder)) {
        *error = u"не удалось переименовать «%1»"_s.arg(partial);
        return failed();
    }
    return folder;
}

bool restoreStore(const QString& fromDir, const QString& dataDir, const QString& settingsPath, QString* keptIn,
                  QString* error, const BackupProgress& progress)
{
    const QDir from(fromDir);
    std::vector<FileId> files;
    for (FileId id : kAllFiles) {
        const QString path = from.filePath(fileDef(id).fileName());
        if (!QFileInfo::exists(path))
            continue;
        qint64 records = 0;
        if (!verifyCopy(path, fileDef(id), &records, error))
            return false;
        files.push_back(id);
    }
    if (files.empty()) {
        *error = u"в каталоге «%1» нет резервной копии файлов данных"_s.arg(fromDir);
        return false;
    }
#ifdef Q_OS_UNIX
    const int fd = openLockFile(dataDir);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        *error = u"файлы данных открыты другой программой (vetcert): закройте её и повторите восстановление; ничего "
                 u"не изменено"_s;
        return false;
    }
    struct Unlock
    {
        int fd;
        ~Unlock()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } unlock{fd};
#endif
    const QDir data(QFileInfo(dataDir).absoluteFilePath());
    const QString kept = data.filePath(u"replaced-"_s + moment());
    if (!QDir().mkpath(kept)) {
        *error = u"не удалось создать каталог «%1»"_s.arg(kept);
        return false;
    }
    // The present files go aside whole (with a journal a crash left), then the copies come in under names of
    // their own and are renamed into place.
    std::vector<QString> moved;
    auto putBack = [&] {
        for (const QString& name : moved) {
            QFile::remove(data.filePath(name));
            QFile::rename(QDir(kept).filePath(name), data.filePath(name));
        }
    };
    for (FileId id : kAllFiles)
        for (const QString& name : {fileDef(id).fileName(), fileDef(id).fileName() + u"-journal"_s}) {
            if (!QFileInfo::exists(data.filePath(name)))
                continue;
            if (!QFile::rename(data.filePath(name), QDir(kept).filePath(name))) {
                putBack();
                *error = u"не удалось отложить файл «%1»"_s.arg(data.filePath(name));
                return false;
            }
            moved.push_back(name);
        }
    for (FileId id : files) {
        const QString name = fileDef(id).fileName();
        const QString incoming = data.filePath(name + u".restoring"_s);
        QFile::remove(incoming);
        if (!QFile::copy(from.filePath(name), incoming) || !QFile::rename(incoming, data.filePath(name))) {
            QFile::remove(incoming);
            for (FileId done : files)
                QFile::remove(data.filePath(fileDef(done).fileName()));
            putBack();
            *error = u"не удалось записать файл «%1»; прежние файлы возвращены на место"_s.arg(data.filePath(name));
            return false;
        }
        if (progress)
            progress(u"%1: восстановлен"_s.arg(name));
    }
    const QString settingsCopy = settingsPath.isEmpty() ? QString() : from.filePath(QFileInfo(settingsPath).fileName());
    if (!settingsCopy.isEmpty() && QFileInfo::exists(settingsCopy)) {
        if (QFileInfo::exists(settingsPath))
            QFile::copy(settingsPath, QDir(kept).filePath(QFileInfo(settingsPath).fileName()));
        QFile::remove(settingsPath);
        if (QFile::copy(settingsCopy, settingsPath) && progress)
            progress(u"%1: восстановлен"_s.arg(QFileInfo(settingsPath).fileName()));
    }
    // The blank's pictures of the backup replace the present ones, which go aside with the data files.
    const QStringList incomingCompanions = companionFiles(fromDir);
    if (!incomingCompanions.isEmpty()) {
        for (const QString& file : companionFiles(data.path()))
            QFile::rename(data.filePath(file), QDir(kept).filePath(file));
        for (const QString& file : incomingCompanions) {
            const bool copied = QFile::copy(from.filePath(file), data.filePath(file));
            if (progress)
                progress(copied ? u"%1: восстановлен"_s.arg(file) : u"%1: не удалось восстановить"_s.arg(file));
        }
    }
    *keptIn = kept;
    return true;
}

QStringList backupFolders(const QString& toDir)
{
    static const QRegularExpression name(u"^\\d{4}-\\d\\d-\\d\\d_\\d{6}(_\\d+)?$"_s);
    QStringList out;
    for (const QString& entry : QDir(toDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (name.match(entry).hasMatch())
            out << QDir(toDir).filePath(entry);
    return out;
}

bool dailyBackup(const QString& dataDir, const QString& settingsPath, const QString& toDir, int keep, QString* error,
                 const BackupProgress& progress, bool* made)
{
    if (made)
        *made = false;
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    QStringList folders = backupFolders(toDir);
    for (const QString& f : folders)
        if (QFileInfo(f).fileName().startsWith(today))
            return true;
    if (backupStore(dataDir, settingsPath, toDir, error, progress).isEmpty())
        return false;
    if (made)
        *made = true;
    folders = backupFolders(toDir);
    while (folders.size() > keep)
        QDir(folders.takeFirst()).removeRecursively();
    return true;
}

BackupSummary describeBackup(const QString& folder)
{
    BackupSummary b;
    b.folder = folder;
    b.made = QDateTime::fromString(QFileInfo(folder).fileName().left(17), u"yyyy-MM-dd_HHmmss"_s);
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        b.bytes += file.size();
    for (FileId id : {FileId::Forma3, FileId::Kagent}) {
        const QString path = QDir(folder).filePath(fileDef(id).fileName());
        if (!QFileInfo::exists(path))
            continue;
        qint64 records = 0;
        if (!verifyCopy(path, fileDef(id), &records, &b.error))
            return b;
        (id == FileId::Forma3 ? b.certificates : b.counterparties) = records;
    }
    if (b.certificates < 0 && b.counterparties < 0)
        b.error = u"в каталоге «%1» нет резервной копии файлов данных"_s.arg(folder);
    return b;
}

StoreInUse::StoreInUse(const QString& dataDir)
{
#ifdef Q_OS_UNIX
    m_fd = openLockFile(dataDir);
    // Waits while a restore puts files in place; then holds the files in use until the store ends.
    if (m_fd >= 0)
        while (::flock(m_fd, LOCK_SH) != 0 && errno == EINTR) {
        }
#else
    Q_UNUSED(dataDir);
#endif
}

StoreInUse::~StoreInUse()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

} // namespace vetcert
