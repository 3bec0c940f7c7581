// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/backup.h"

#include "data/compressedfile.h"

#include "core/platform.h"
#include "data/dictionary.h"
#include "data/pgengine.h"
#include "data/sqlite.h"
#include "data/store.h"
#include "data/storeschema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#if VETCERT_POSTGRES
#include <libpq-fe.h>
#endif
#include <vector>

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

// Written inside every backup when it is begun: the time it was made, whatever its folder is called later.
const QString kMadeName = u"vetcert-backup.txt"_s;
// A backup dated later than this past the clock is taken for a clock error, never for the newest backup.
constexpr qint64 kFutureSlackSecs = 600;

QDateTime madeFromName(const QString& folder)
{
    return QDateTime::fromString(QFileInfo(folder).fileName().left(17), u"yyyy-MM-dd_HHmmss"_s);
}

// When a backup (or one being written) was made: as written inside it, else as its name says.
QDateTime madeAt(const QString& folder)
{
    QFile f(QDir(folder).filePath(kMadeName));
    if (f.open(QIODevice::ReadOnly)) {
        const QDateTime t = QDateTime::fromString(QString::fromUtf8(f.readLine(64)).trimmed(), Qt::ISODate);
        if (t.isValid())
            return t;
    }
    return madeFromName(folder);
}

// A data file in a backup: compressed (NAME.DAT.zst) since backups are compressed, plain in older ones; empty
// when the backup has neither.
QString backupFile(const QDir& folder, FileId id)
{
    const QString name = fileDef(id).fileName();
    if (QFileInfo(folder.filePath(compressedName(name))).isFile())
        return folder.filePath(compressedName(name));
    if (QFileInfo::exists(folder.filePath(name)) || QFileInfo(folder.filePath(name)).isSymLink())
        return folder.filePath(name);
    return {};
}

bool isCompressed(const QString& path)
{
    return path.endsWith(u".zst"_s);
}

// The records of each data file as the backup counted them when it checked its copies ("FORMA3.DAT 20000"
// lines after the time in kMadeName); -1 for a file not told.
qint64 recordsWritten(const QString& folder, FileId id)
{
    QFile f(QDir(folder).filePath(kMadeName));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString prefix = fileDef(id).fileName() + u' ';
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine(200)).trimmed();
        if (line.startsWith(prefix)) {
            bool ok = false;
            const qint64 n = line.mid(prefix.size()).toLongLong(&ok);
            return ok && n >= 0 ? n : -1;
        }
    }
    return -1;
}

bool datedInFuture(const QDateTime& made)
{
    return made.isValid() && made > QDateTime::currentDateTimeUtc().addSecs(kFutureSlackSecs);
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
    if (sqlite3_open_v2(platform::cLibraryPath(path).constData(), &d.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *error = u"%1: не открывается: %2"_s.arg(path, sql::errorText(d.db));
        return false;
    }
    if (sql::queryInt(d.db, u"PRAGMA application_id"_s) != schema::kApplicationId) {
        *error = u"%1: не файл данных программы"_s.arg(path);
        return false;
    }
    const qint64 version = sql::queryInt(d.db, u"PRAGMA user_version"_s);
    if (version < 1 || version > schema::kVersion) {
        *error = u"%1: не файл данных этой версии программы (версия %2)"_s.arg(path).arg(version);
        return false;
    }
    // The layout, not only the mark: every column the program reads and writes.
    QSet<QString> columns;
    {
        sql::Statement info(d.db, u"PRAGMA table_info("_s + schema::qualified(def) + u')');
        while (info.isValid() && info.step() == SQLITE_ROW) {
            int n = 0;
            const char* t = info.rawText(1, &n);
            columns.insert(QString::fromUtf8(t, n));
        }
    }
    QStringList expected{u"rev"_s};
    for (const FieldDef& f : def.fields)
        expected << f.column();
    for (const KeyDef& k : def.keys)
        expected << k.column();
    for (const QString& column : expected)
        if (!columns.contains(column)) {
            *error = u"%1: не файл данных программы: в таблице %2 нет столбца %3"_s.arg(path, def.table(), column);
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

// Copies a group's existing files as one snapshot: a read transaction over all of them lasts the whole copy.
bool copyGroup(const QString& dataDir, const std::vector<FileId>& group, const QString& into,
               std::vector<std::pair<FileId, qint64>>* copied, QString* error, const BackupProgress& progress)
{
    std::vector<FileId> present;
    for (FileId id : group) {
        const QFileInfo file(QDir(dataDir).filePath(fileDef(id).fileName()));
        if (!file.exists() && !file.isSymLink())
            continue;
        // A pipe or a device under a data file's name would be read for ever.
        if (!file.isFile()) {
            *error = u"%1: не обычный файл"_s.arg(file.filePath());
            return false;
        }
        present.push_back(id);
    }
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
        if (sqlite3_open_v2(platform::cLibraryPath(target).constData(), &dest.db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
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

// A new backup folder of `toDir`, named after the moment: written under a name of its own (returned), so
// that a copy cut short is never taken for a backup, and renamed by finishFolder(). Empty on failure.
QString startFolder(const QString& toDir, QString* error, const BackupProgress& progress)
{
    const QDir to(QFileInfo(toDir).absoluteFilePath());
    if (!QDir().mkpath(to.path())) {
        *error = u"не удалось создать каталог «%1»"_s.arg(toDir);
        return {};
    }
    // Folders of backups cut short (a crash, a kill) that a complete backup has overtaken since: nobody writes
    // them any longer.
    QDateTime newest;
    for (const QString& folder : backupFolders(to.path())) {
        const QDateTime made = madeAt(folder);
        if (made.isValid() && !datedInFuture(made) && (!newest.isValid() || made > newest))
            newest = made;
    }
    static const QRegularExpression partialName(u"^\\d{4}-\\d\\d-\\d\\d_\\d{6}(_\\d+)?\\.partial$"_s);
    for (const QString& entry : to.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!partialName.match(entry).hasMatch())
            continue;
        const QDateTime made = madeAt(to.filePath(entry));
        if (newest.isValid() && made.isValid() && made < newest && QDir(to.filePath(entry)).removeRecursively() &&
            progress)
            progress(u"удалена недоделанная резервная копия «%1»"_s.arg(entry));
    }
    // The folder is made by a call that fails when it is there already: two programs backing up in the same
    // second (the daily backup of two workstations on one folder) each get a folder of their own, never one
    // both write into.
    QString name = moment();
    QString partial = to.filePath(name + u".partial"_s);
    for (int i = 2; to.exists(name) || !QDir().mkdir(partial); ++i) {
        if (i > 1000 || (!to.exists(name) && !to.exists(partial))) {
            *error = u"не удалось создать каталог «%1»"_s.arg(partial);
            return {};
        }
        name = moment() + u'_' + QString::number(i);
        partial = to.filePath(name + u".partial"_s);
    }
    QFile made(QDir(partial).filePath(kMadeName));
    if (!made.open(QIODevice::WriteOnly) ||
        made.write(QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + '\n') < 0 || !made.flush()) {
        *error = u"не удалось записать «%1»"_s.arg(made.fileName());
        QDir(partial).removeRecursively();
        return {};
    }
    return partial;
}

// Copies the settings file and the blank's pictures into a backup folder, then gives the folder its name.
QString finishFolder(const QString& partial, const QString& dataDir, const QString& settingsPath, QString* error,
                     const BackupProgress& progress)
{
    if (!settingsPath.isEmpty() && QFileInfo::exists(settingsPath) &&
        !QFile::copy(settingsPath, QDir(partial).filePath(QFileInfo(settingsPath).fileName()))) {
        *error = u"не удалось скопировать файл настроек «%1»"_s.arg(settingsPath);
        return {};
    }
    for (const QString& file : companionFiles(dataDir)) {
        if (!QFile::copy(QDir(dataDir).filePath(file), QDir(partial).filePath(file))) {
            *error = u"не удалось скопировать файл «%1»"_s.arg(QDir(dataDir).filePath(file));
            return {};
        }
        if (progress)
            progress(u"%1: скопирован"_s.arg(file));
    }
    QString folder = partial;
    folder.chop(int(u".partial"_s.size()));
    if (!QDir().rename(partial, folder)) {
        *error = u"не удалось переименовать «%1»"_s.arg(partial);
        return {};
    }
    return folder;
}

// Puts a backup folder's settings file and blank's pictures in place of the present ones, which go into `kept`.
void restoreBeside(const QDir& from, const QDir& data, const QString& settingsPath, const QString& kept,
                   const BackupProgress& progress)
{
    const QString settingsCopy = settingsPath.isEmpty() ? QString() : from.filePath(QFileInfo(settingsPath).fileName());
    if (!settingsCopy.isEmpty() && QFileInfo::exists(settingsCopy)) {
        if (QFileInfo::exists(settingsPath))
            QFile::copy(settingsPath, QDir(kept).filePath(QFileInfo(settingsPath).fileName()));
        QFile::remove(settingsPath);
        if (QFile::copy(settingsCopy, settingsPath) && progress)
            progress(u"%1: восстановлен"_s.arg(QFileInfo(settingsPath).fileName()));
    }
    // The blank's pictures of the backup replace the present ones, which go aside with the data files.
    const QStringList incomingCompanions = companionFiles(from.path());
    if (!incomingCompanions.isEmpty()) {
        for (const QString& file : companionFiles(data.path()))
            QFile::rename(data.filePath(file), QDir(kept).filePath(file));
        for (const QString& file : incomingCompanions) {
            const bool copied = QFile::copy(from.filePath(file), data.filePath(file));
            if (progress)
                progress(copied ? u"%1: восстановлен"_s.arg(file) : u"%1: не удалось восстановить"_s.arg(file));
        }
    }
}

const QString kIntentName = u"VETCERT.RESTORE"_s;

bool syncFile(QFile& f)
{
#ifdef Q_OS_UNIX
    return ::fsync(f.handle()) == 0;
#else
    return f.flush();
#endif
}

// Writes a file's contents through to the disk.
bool synced(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && syncFile(f);
}

// Carries a restore through by its intent file: each present file goes into the kept folder and its checked copy
// takes its name; the intent goes last. Said in `error` when a file could not be moved (the intent then stays,
// so that the next start tries again).
void putIncomingInPlace(const QDir& data, QString* error, const BackupProgress& progress)
{
    QFile f(data.filePath(kIntentName));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    f.close();
    QString kept;
    QStringList names;
    for (const QString& line : lines) {
        if (line.startsWith(u"kept "_s))
            kept = data.filePath(line.mid(5));
        else if (line.startsWith(u"file "_s) && fileDefByName(line.mid(5).section(u'.', 0, 0)))
            names << line.mid(5);
    }
    QDir().mkpath(kept);
    for (const QString& name : names) {
        const QString incoming = data.filePath(name + u".restoring"_s);
        if (!QFileInfo::exists(incoming))
            continue; // in place already
        for (const QString& present : {name, name + u"-journal"_s}) {
            if (!QFileInfo::exists(data.filePath(present)))
                continue;
            QFile::remove(QDir(kept).filePath(present));
            if (!QFile::rename(data.filePath(present), QDir(kept).filePath(present))) {
                *error = u"не удалось отложить файл «%1»"_s.arg(data.filePath(present));
                return;
            }
        }
        if (!QFile::rename(incoming, data.filePath(name))) {
            *error = u"не удалось поставить на место файл «%1»"_s.arg(data.filePath(name));
            return;
        }
        if (progress)
            progress(u"%1: восстановлен"_s.arg(name));
    }
    QFile::remove(data.filePath(kIntentName));
}

} // namespace

QString finishInterruptedRestore(const QString& dataDir)
{
    const QDir data(QFileInfo(dataDir).absoluteFilePath());
    if (!QFileInfo::exists(data.filePath(kIntentName)))
        return {};
    QString kept;
    {
        // Closed before the files are put in place, which ends by removing it: Windows removes no open file.
        QFile f(data.filePath(kIntentName));
        if (f.open(QIODevice::ReadOnly))
            kept = QString::fromUtf8(f.readLine(1000)).trimmed().mid(5);
    }
    QString error;
    putIncomingInPlace(data, &error, {});
    if (!error.isEmpty())
        return u"Восстановление файлов данных из резервной копии было прервано и не завершено: %1. Закройте все копии "
               u"программы и запустите её снова."_s.arg(error);
    return u"Восстановление файлов данных из резервной копии было прервано сбоем и завершено при этом запуске: файлы "
           u"данных взяты из резервной копии, прежние сохранены в каталоге «%1». Файл настроек и картинки бланка "
           u"проверьте."_s.arg(data.filePath(kept));
}

QString backupStore(const QString& dataDir, const QString& settingsPath, const QString& toDir, QString* error,
                    const BackupProgress& progress)
{
    const QString partial = startFolder(toDir, error, progress);
    if (partial.isEmpty())
        return {};
    auto failed = [&] {
        QDir(partial).removeRecursively();
        return QString();
    };
    std::vector<std::pair<FileId, qint64>> copied;
    for (const auto& group : kGroups)
        if (!copyGroup(dataDir, group, partial, &copied, error, progress))
            return failed();
    if (copied.empty()) {
        *error = u"в каталоге «%1» нет файлов данных"_s.arg(dataDir);
        return failed();
    }
    // A file the register has not made yet is made in the backup as the program would make it: a restore then
    // finds every data file, and one that lacks any is refused as incomplete.
    std::vector<FileId> missing;
    for (FileId id : kAllFiles)
        if (std::none_of(copied.begin(), copied.end(), [id](const auto& c) { return c.first == id; }))
            missing.push_back(id);
    if (!missing.empty()) {
        RecordingReporter told;
        {
            Store made(partial, told);
            Context ctx(made, u"backup"_s);
            for (FileId id : missing)
                if (!ctx.openGroup(id) || ctx.file(id).count() < 0) {
                    *error = u"%1: не удалось создать пустой файл в копии: %2"_s.arg(fileDef(id).fileName(),
                                                                                     told.texts().join(u' '));
                    return failed();
                }
        }
        QFile::remove(QDir(partial).filePath(kLockName));
        for (FileId id : missing)
            copied.emplace_back(id, -1); // as many as the program puts into a new file
    }
    QStringList counts;
    for (const auto& [id, records] : copied) {
        qint64 found = 0;
        if (!verifyCopy(QDir(partial).filePath(fileDef(id).fileName()), fileDef(id), &found, error))
            return failed();
        if (records >= 0 && found != records) {
            *error = u"%1: в копии записей %2, в файле %3"_s.arg(fileDef(id).fileName()).arg(found).arg(records);
            return failed();
        }
        if (progress)
            progress(u"%1: скопирован и проверен, записей: %2"_s.arg(fileDef(id).fileName()).arg(found));
        // Kept compressed: the copy is read back whole before the checked file goes.
        const QString plain = QDir(partial).filePath(fileDef(id).fileName());
        const QString packed = QDir(partial).filePath(compressedName(fileDef(id).fileName()));
        if (!compressFile(plain, packed, error, [&](int percent) {
                if (progress)
                    progress(u"%1: сжатие %2 %"_s.arg(fileDef(id).fileName()).arg(percent));
            }))
            return failed();
        const qint64 before = QFileInfo(plain).size();
        if (!QFile::remove(plain)) {
            *error = u"не удалось удалить «%1»"_s.arg(plain);
            return failed();
        }
        if (progress)
            progress(u"%1: сжат, %2 КБ вместо %3 КБ"_s.arg(fileDef(id).fileName())
                         .arg((QFileInfo(packed).size() + 1023) / 1024)
                         .arg((before + 1023) / 1024));
        counts << u"%1 %2"_s.arg(fileDef(id).fileName()).arg(found);
    }
    {
        QFile f(QDir(partial).filePath(kMadeName));
        if (!f.open(QIODevice::Append) || f.write((counts.join(u'\n') + u'\n').toUtf8()) < 0 || !f.flush()) {
            *error = u"не удалось записать «%1»"_s.arg(f.fileName());
            return failed();
        }
    }
    const QString folder = finishFolder(partial, dataDir, settingsPath, error, progress);
    return folder.isEmpty() ? failed() : folder;
}

bool restoreStore(const QString& fromDir, const QString& dataDir, const QString& settingsPath, QString* keptIn,
                  QString* error, const BackupProgress& progress)
{
    const QDir from(fromDir);
    // Every data file, each one of ours: a file missing from the backup would be made empty at the next start.
    // A plain copy is checked here; a compressed one once it is written out beside the data.
    const bool anyFile = std::any_of(std::begin(kAllFiles), std::end(kAllFiles),
                                     [&](FileId id) { return !backupFile(from, id).isEmpty(); });
    if (!anyFile) {
        *error = u"в каталоге «%1» нет резервной копии файлов данных"_s.arg(fromDir);
        return false;
    }
    std::vector<std::pair<FileId, QString>> files;
    for (FileId id : kAllFiles) {
        const QString path = backupFile(from, id);
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            *error = u"в резервной копии «%1» нет файла %2: копия неполная; ничего не изменено"_s.arg(
                fromDir, fileDef(id).fileName());
            return false;
        }
        qint64 records = 0;
        if (isCompressed(path) ? compressedContentSize(path, error) < 0
                               : !verifyCopy(path, fileDef(id), &records, error))
            return false;
        files.emplace_back(id, path);
    }
    platform::FileLock lock(QDir(dataDir).filePath(kLockName));
    if (lock.isOpen() && !lock.tryLockExclusive()) {
        *error = u"файлы данных открыты другой программой (vetcert): закройте её и повторите восстановление; ничего "
                 u"не изменено"_s;
        return false;
    }
    const QDir data(QFileInfo(dataDir).absoluteFilePath());
    const QString kept = data.filePath(u"replaced-"_s + moment());
    if (!QDir().mkpath(kept)) {
        *error = u"не удалось создать каталог «%1»"_s.arg(kept);
        return false;
    }
    // The copies come in beside the data under names of their own and are checked there; nothing of the present
    // files has changed yet, and a failure leaves them as they were.
    auto dropIncoming = [&] {
        for (FileId id : kAllFiles)
            QFile::remove(data.filePath(fileDef(id).fileName() + u".restoring"_s));
        QDir().rmdir(kept);
    };
    for (const auto& [id, path] : files) {
        const QString name = fileDef(id).fileName();
        const QString incoming = data.filePath(name + u".restoring"_s);
        QFile::remove(incoming);
        qint64 records = 0;
        QString why;
        bool written = false;
        if (isCompressed(path))
            written = decompressFile(path, incoming, &why);
        else if (!(written = QFile::copy(path, incoming) && synced(incoming)))
            why = u"не удалось записать файл «%1»"_s.arg(incoming);
        bool sound = written && verifyCopy(incoming, fileDef(id), &records, &why);
        const qint64 counted = recordsWritten(fromDir, id);
        if (sound && counted >= 0 && counted != records) {
            why = u"%1: записей %2, а при резервном копировании было %3"_s.arg(name).arg(records).arg(counted);
            sound = false;
        }
        if (!sound) {
            dropIncoming();
            *error = why + u"; ничего не изменено"_s;
            return false;
        }
        if (progress)
            progress(u"%1: скопирован и проверен"_s.arg(name));
    }
    // From the intent on, the restore is carried through: here, or by the next start after a crash.
    QStringList intent{u"kept "_s + QFileInfo(kept).fileName()};
    for (const auto& file : files)
        intent << u"file "_s + fileDef(file.first).fileName();
    const QString intentPath = data.filePath(kIntentName);
    {
        QFile f(intentPath + u".new"_s);
        if (!f.open(QIODevice::WriteOnly) || f.write((intent.join(u'\n') + u'\n').toUtf8()) < 0 || !f.flush() ||
            !syncFile(f) || (f.close(), !QFile::rename(intentPath + u".new"_s, intentPath))) {
            QFile::remove(intentPath + u".new"_s);
            dropIncoming();
            *error = u"не удалось записать «%1»; ничего не изменено"_s.arg(intentPath);
            return false;
        }
    }
    QString unfinished;
    putIncomingInPlace(data, &unfinished, progress);
    if (!unfinished.isEmpty()) {
        *error = unfinished;
        return false;
    }
    restoreBeside(from, data, settingsPath, kept, progress);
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
    // By the time written inside: a folder renamed or copied in keeps its place.
    std::vector<std::pair<QDateTime, QString>> dated;
    for (const QString& folder : out)
        dated.emplace_back(madeAt(folder), folder);
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out.clear();
    for (const auto& d : dated)
        out << d.second;
    return out;
}

bool dailyBackup(const QString& dataDir, const QString& settingsPath, const QString& toDir, int keep, QString* error,
                 const BackupProgress& progress, bool* made, QStringList* notes)
{
    if (made)
        *made = false;
    // Backups dated in the future (the clock was wrong when they were made, or is now) are told and left
    // alone: neither today's backup nor a reason to remove one.
    auto current = [&] {
        QStringList out;
        for (const QString& f : backupFolders(toDir)) {
            if (!datedInFuture(madeAt(f)))
                out << f;
            else if (notes)
                *notes << u"резервная копия «%1» датирована будущим (%2): проверьте часы компьютера; она не "
                          u"удаляется и не считается среди последних"_s.arg(
                              QFileInfo(f).fileName(), madeAt(f).toLocalTime().toString(u"dd.MM.yyyy HH:mm"_s));
        }
        return out;
    };
    QStringList folders = current();
    const QDate today = QDate::currentDate();
    for (const QString& f : folders)
        if (madeAt(f).toLocalTime().date() == today)
            return true;
    const QString fresh = backupStore(dataDir, settingsPath, toDir, error, progress);
    if (fresh.isEmpty())
        return false;
    if (made)
        *made = true;
    if (notes)
        notes->clear();
    folders = current();
    folders.removeAll(fresh);
    while (!folders.isEmpty() && folders.size() + 1 > keep)
        QDir(folders.takeFirst()).removeRecursively();
    return true;
}

BackupSummary describeBackup(const QString& folder)
{
    BackupSummary b;
    b.folder = folder;
    b.made = madeAt(folder).toLocalTime();
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        b.bytes += file.size();
    const QDir dir(folder);
    // A plain copy is checked as restore checks it; a compressed one by its header, its counts as the backup
    // wrote them (restore checks it whole).
    auto look = [&](FileId id, qint64* records) {
        const QString path = backupFile(dir, id);
        if (!isCompressed(path))
            return verifyCopy(path, fileDef(id), records, &b.error);
        if (compressedContentSize(path, &b.error) < 0)
            return false;
        *records = recordsWritten(folder, id);
        return true;
    };
    for (FileId id : {FileId::Forma3, FileId::Kagent}) {
        if (backupFile(dir, id).isEmpty())
            continue;
        qint64 records = 0;
        if (!look(id, &records))
            return b;
        (id == FileId::Forma3 ? b.certificates : b.counterparties) = records;
    }
    const bool anyFile = std::any_of(std::begin(kAllFiles), std::end(kAllFiles),
                                     [&](FileId id) { return !backupFile(dir, id).isEmpty(); });
    if (!anyFile) {
        b.error = u"в каталоге «%1» нет резервной копии файлов данных"_s.arg(folder);
        return b;
    }
    for (FileId id : kAllFiles) {
        const QString path = backupFile(dir, id);
        qint64 records = 0;
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            b.error = u"в резервной копии нет файла %1: копия неполная"_s.arg(fileDef(id).fileName());
            return b;
        }
        if (id != FileId::Forma3 && id != FileId::Kagent && !look(id, &records))
            return b;
    }
    return b;
}

StoreInUse::StoreInUse(const QString& dataDir)
    : m_lock(std::make_unique<platform::FileLock>(QDir(dataDir).filePath(kLockName)))
{
    // Waits while a restore puts files in place; then holds the files in use until the store ends.
    m_lock->lockShared();
    // A restore that a crash cut short is carried through before any file is read, by whoever holds the
    // files alone; a store already working on them finished it when it started.
    if (m_lock->isOpen() && QFileInfo::exists(QDir(dataDir).filePath(kIntentName)) && m_lock->tryLockExclusive()) {
        m_finishedRestore = finishInterruptedRestore(dataDir);
        m_lock->lockShared();
    }
}

bool StoreInUse::heldAlone()
{
    // Turning the shared lock into an exclusive one succeeds only when nobody else holds it; it is shared again
    // afterwards, whether the turn succeeded or not.
    const bool alone = m_lock->tryLockExclusive();
    m_lock->lockShared();
    return alone;
}

StoreInUse::~StoreInUse() = default;

// A server's backup and its restore, through the server's own tools: in a build with the PostgreSQL engine
// only (serverengine_none.cpp refuses them otherwise).
#if VETCERT_POSTGRES
namespace {

const QString kDumpName = u"vetcert.dump"_s;
const QString kCountsName = u"vetcert-counts.txt"_s;

// A program of PostgreSQL's client: on the PATH, or in Debian's folders of each version, newest first.
QString pgProgram(const QString& name)
{
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    QStringList versions = QDir(u"/usr/lib/postgresql"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions) {
        const QString path = u"/usr/lib/postgresql/%1/bin/%2"_s.arg(v, name);
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return {};
}

QString missingProgram(const QString& name)
{
    return u"не найдена программа %1 (Debian: пакет postgresql-client)"_s.arg(name);
}

// The first lines of what a program said on stderr.
QString complaint(QProcess& p)
{
    QStringList lines = QString::fromUtf8(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() > 5)
        lines.resize(5);
    return lines.isEmpty() ? p.errorString() : lines.join(u"; "_s);
}

// Runs a program of PostgreSQL's to its end without a terminal to ask a password on; false with its
// complaint in `error`.
bool runPg(const QString& name, const QStringList& args, QString* error, QByteArray* out = nullptr)
{
    const QString program = pgProgram(name);
    if (program.isEmpty()) {
        *error = missingProgram(name);
        return false;
    }
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = u"%1: %2"_s.arg(name, complaint(p));
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

struct PgLink
{
    PGconn* conn = nullptr;
    ~PgLink() { PQfinish(conn); }

    bool open(const QString& conninfo, QString* error)
    {
        conn = openServerConnection(conninfo);
        if (PQstatus(conn) == CONNECTION_OK)
            return true;
        *error = u"не удалось подключиться к базе данных: "_s + QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        return false;
    }

    // Runs one statement; its first value (empty when it gives none), or false with the server's reason.
    bool exec(const QString& sql, QString* error, QString* value = nullptr)
    {
        PGresult* r = PQexec(conn, sql.toUtf8().constData());
        const ExecStatusType st = PQresultStatus(r);
        const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
        if (!ok)
            *error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        else if (value)
            *value = st == PGRES_TUPLES_OK && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
        PQclear(r);
        return ok;
    }
};

} // namespace

QString backupServerStore(const QString& conninfo, const QString& dataDir, const QString& settingsPath,
                          const QString& toDir, QString* error, const BackupProgress& progress)
{
    PgLink link;
    if (!link.open(conninfo, error))
        return {};
    // One snapshot for the counts and the archive: the counts are those of the archive, whatever others write.
    QString snapshot, why;
    if (!link.exec(u"BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"_s, error) ||
        !link.exec(u"SELECT pg_export_snapshot()"_s, error, &snapshot))
        return {};
    if (!link.exec(u"SELECT version FROM vetcert_store"_s, &why)) {
        *error = u"в базе данных нет хранилища vetcert (%1)"_s.arg(why);
        return {};
    }
    QStringList counts;
    for (FileId id : kAllFiles) {
        QString n;
        if (!link.exec(u"SELECT count(*) FROM %1"_s.arg(fileDef(id).schema()), error, &n))
            return {};
        counts << u"%1 %2"_s.arg(fileDef(id).schema(), n);
    }
    const QString partial = startFolder(toDir, error, progress);
    if (partial.isEmpty())
        return {};
    auto failed = [&] {
        QDir(partial).removeRecursively();
        return QString();
    };
    const QString dump = QDir(partial).filePath(kDumpName);
    if (progress)
        progress(u"pg_dump: архив базы данных…"_s);
    if (!runPg(u"pg_dump"_s,
               {u"--no-password"_s, u"--format=custom"_s, u"--snapshot="_s + snapshot, u"--file="_s + dump,
                u"--dbname="_s + conninfo},
               error))
        return failed();
    link.exec(u"COMMIT"_s, &why);
    // Read through once: every table's data is in it and every block of the archive reads.
    QByteArray list;
    if (!runPg(u"pg_restore"_s, {u"--list"_s, dump}, error, &list) ||
        !runPg(u"pg_restore"_s, {u"--file=/dev/null"_s, dump}, error))
        return failed();
    for (FileId id : kAllFiles)
        if (!QRegularExpression(u"TABLE DATA \\S+ %1 "_s.arg(fileDef(id).schema()))
                 .match(QString::fromUtf8(list))
                 .hasMatch()) {
            *error = u"в архиве нет таблицы %1"_s.arg(fileDef(id).schema());
            return failed();
        }
    QFile countsFile(QDir(partial).filePath(kCountsName));
    if (!countsFile.open(QIODevice::WriteOnly) || countsFile.write((counts.join(u'\n') + u'\n').toUtf8()) < 0 ||
        !countsFile.flush()) {
        *error = u"не удалось записать «%1»"_s.arg(countsFile.fileName());
        return failed();
    }
    countsFile.close();
    if (progress)
        progress(u"%1: записан и проверен (%2)"_s.arg(kDumpName, counts.join(u", "_s)));
    const QString folder = finishFolder(partial, dataDir, settingsPath, error, progress);
    return folder.isEmpty() ? failed() : folder;
}

bool restoreServerStore(const QString& fromDir, const QString& conninfo, const QString& dataDir,
                        const QString& settingsPath, QString* keptIn, QString* error, const BackupProgress& progress)
{
    const QDir from(fromDir);
    const QString dump = from.filePath(kDumpName);
    QFile countsFile(from.filePath(kCountsName));
    if (!QFileInfo::exists(dump) || !countsFile.open(QIODevice::ReadOnly)) {
        *error = QFileInfo::exists(from.filePath(fileDef(FileId::Forma3).fileName()))
                     ? u"в каталоге «%1» - резервная копия файлов данных, не базы данных: её восстанавливает "
                       u"restore без --database"_s.arg(fromDir)
                     : u"в каталоге «%1» нет резервной копии базы данных (%2)"_s.arg(fromDir, kDumpName);
        return false;
    }
    // The check that runs last in the restore's transaction: every table holds what the backup counted.
    QString check = u"RESET search_path;\nDO $vetcert$ BEGIN\n"_s;
    int tables = 0;
    for (const QString& line : QString::fromUtf8(countsFile.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const QString table = line.section(u' ', 0, 0);
        bool number = false;
        const qint64 n = line.section(u' ', 1, 1).toLongLong(&number);
        if (!number || !fileDefByName(table)) {
            *error = u"«%1»: строка «%2» - не число записей таблицы"_s.arg(countsFile.fileName(), line.left(80));
            return false;
        }
        check += u"IF (SELECT count(*) FROM %1) <> %2 THEN RAISE EXCEPTION 'таблица %1: записей не %2'; END IF;\n"_s
                     .arg(fileDefByName(table)->schema())
                     .arg(n);
        ++tables;
    }
    check += u"END $vetcert$;"_s;
    // Read through whole before the database is touched: psql commits what it was given when its input
    // ends, so an archive that breaks off after its data (before the keys and triggers) must never get there.
    if (tables == 0 || !runPg(u"pg_restore"_s, {u"--file=/dev/null"_s, dump}, error)) {
        *error = u"архив «%1» не читается, ничего не изменено: %2"_s.arg(dump, *error);
        return false;
    }
    PgLink link;
    if (!link.open(conninfo, error))
        return false;
    QString objects;
    if (!link.exec(u"SELECT (SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
                   u"n.nspname = current_schema()) + (SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                   u"p.pronamespace WHERE n.nspname = current_schema())"_s,
                   error, &objects))
        return false;
    if (objects != u"0"_s) {
        *error = u"база данных не пуста (объектов: %1): резервная копия восстанавливается только в пустую базу "
                 u"данных; ничего не изменено"_s.arg(objects);
        return false;
    }
    PQfinish(link.conn);
    link.conn = nullptr;

    // pg_restore writes the script, psql runs it and then the check, all in one transaction.
    const QString pgRestore = pgProgram(u"pg_restore"_s), psql = pgProgram(u"psql"_s);
    if (pgRestore.isEmpty() || psql.isEmpty()) {
        *error = missingProgram(pgRestore.isEmpty() ? u"pg_restore"_s : u"psql"_s);
        return false;
    }
    if (progress)
        progress(u"pg_restore: восстановление базы данных…"_s);
    QProcess writer, runner;
    writer.setStandardOutputProcess(&runner);
    writer.setStandardInputFile(QProcess::nullDevice());
    runner.setStandardOutputFile(QProcess::nullDevice());
    writer.start(pgRestore, {u"--no-owner"_s, u"--no-privileges"_s, u"--file=-"_s, dump});
    runner.start(psql, {u"--no-psqlrc"_s, u"--quiet"_s, u"--no-password"_s, u"--set=ON_ERROR_STOP=1"_s,
                        u"--single-transaction"_s, u"--dbname="_s + conninfo, u"--file=-"_s, u"--command="_s + check});
    const bool wrote =
        writer.waitForFinished(-1) && writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
    const bool ran =
        runner.waitForFinished(-1) && runner.exitStatus() == QProcess::NormalExit && runner.exitCode() == 0;
    if (!wrote || !ran) {
        *error =
            u"база данных не восстановлена, ничего не изменено: %1"_s.arg(!ran ? complaint(runner) : complaint(writer));
        return false;
    }
    if (progress)
        progress(u"база данных восстановлена и проверена: таблиц %1"_s.arg(tables));
    keptIn->clear();
    const QStringList beside = companionFiles(fromDir);
    const bool settings = !settingsPath.isEmpty() && from.exists(QFileInfo(settingsPath).fileName());
    if (beside.isEmpty() && !settings)
        return true;
    const QDir data(QFileInfo(dataDir).absoluteFilePath());
    const QString kept = data.filePath(u"replaced-"_s + moment());
    if (!QDir().mkpath(kept)) {
        *error = u"база данных восстановлена, но не удалось создать каталог «%1» для прежних настроек"_s.arg(kept);
        return false;
    }
    restoreBeside(from, data, settingsPath, kept, progress);
    *keptIn = kept;
    return true;
}

#endif

} // namespace vetcert
