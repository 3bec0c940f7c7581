// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/backup.h"

#include "data/compressedfile.h"

#include "core/platform.h"
#include "data/dictionary.h"
#include "data/pgengine.h"
#include "data/sqlite.h"
#include "data/store.h"
#include "data/storeschema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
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
// Held exclusively by a backup while it reads its snapshot: a save that waits for the snapshot sees it, and
// waits on with the reason told, where another program's lock would make it give up.
const QString kSnapshotMarkName = u"VETCERT.BKP"_s;

const std::vector<std::vector<FileId>> kGroups = {
    {FileId::Forma3, FileId::Kagent, FileId::Licenziy}, {FileId::Last}, {FileId::Issuers}};

// What SQLite keeps beside a data file: its journal, and the log and index of a program that holds it in WAL.
const QStringList kSideSuffixes = {u"-journal"_s, u"-wal"_s, u"-shm"_s};

// Whether a path may be opened and read to its end: a plain file, or a link to one. A pipe or a device would be
// read for ever.
bool readableFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

// The first entry of a folder that is not a plain file or a folder: a pipe, a device, a socket, or a link that
// leads out of the folder or nowhere. Empty when there is none.
QString specialEntry(const QString& folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    for (const QFileInfo& f :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (f.isSymLink()) {
            const QString target = f.canonicalFilePath();
            if (target.isEmpty() || !target.startsWith(root + u'/') || !QFileInfo(target).isFile())
                return f.fileName();
        } else if (!f.isFile() && !f.isDir()) {
            return f.fileName();
        }
    }
    return {};
}

QString specialEntryText(const QString& folder, const QString& entry)
{
    return u"в каталоге «%1» файл «%2» - не обычный файл (канал, устройство, сокет или ссылка за пределы "
           u"каталога); он не открывался"_s.arg(folder, entry);
}

// Files beside the data that belong to it: the pictures of the blank and their placements, one set per
// print-layout record.
QStringList companionFiles(const QString& dir)
{
    QStringList out;
    for (const QString& name :
         QDir(dir).entryList({u"BLANK*.INI"_s, u"BLANK*.PNG"_s, u"BLANK*.JPG"_s}, QDir::Files, QDir::Name))
        if (readableFile(QDir(dir).filePath(name)))
            out << name;
    return out;
}

QString moment()
{
    return QDateTime::currentDateTime().toString(u"yyyy-MM-dd_HHmmss"_s);
}

// A new folder `prefix`<moment> in `parent`, made by a call that fails when it is there already: two programs
// (or two runs in one second) each get a folder of their own, never one both write into. Empty on failure.
QString freshFolder(const QDir& parent, const QString& prefix, const QString& suffix = {})
{
    const QString base = prefix + moment();
    for (int i = 1; i <= 1000; ++i) {
        const QString name = i == 1 ? base : base + u'_' + QString::number(i);
        if (parent.exists(name) || parent.exists(name + suffix))
            continue;
        if (QDir().mkdir(parent.filePath(name + suffix)))
            return parent.filePath(name + suffix);
        if (!parent.exists(name + suffix))
            return {};
    }
    return {};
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
    const QString path = QDir(folder).filePath(kMadeName);
    QFile f(path);
    if (readableFile(path) && f.open(QIODevice::ReadOnly)) {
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
    const QString path = QDir(folder).filePath(kMadeName);
    QFile f(path);
    if (!readableFile(path) || !f.open(QIODevice::ReadOnly))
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

// One object of a data file's schema as SQLite keeps it, its text with the blanks made single.
struct SchemaObject
{
    QString type;
    QString name;
    QString sql;
    bool operator==(const SchemaObject&) const = default;
};

std::vector<SchemaObject> schemaObjects(sqlite3* db, const QString& schemaName)
{
    std::vector<SchemaObject> out;
    sql::Statement q(db, u"SELECT type, name, sql FROM "_s + sql::ident(schemaName) +
                             u".sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY type, name"_s);
    while (q.isValid() && q.step() == SQLITE_ROW) {
        SchemaObject o;
        for (int i = 0; i < 3; ++i) {
            int n = 0;
            const char* t = q.rawText(i, &n);
            (i == 0 ? o.type : i == 1 ? o.name : o.sql) = QString::fromUtf8(t, n).simplified();
        }
        out.push_back(o);
    }
    return out;
}

// Whether a file's schema is exactly the one the program makes: its tables, keys, counters and triggers and
// nothing else (a trigger of another program would run inside the program's own writes). The index that only
// speeds up the text search may be missing: it is made when the file is opened. Why not, in `why`.
bool schemaIsOurs(sqlite3* db, const FileDef& def, QString* why)
{
    // The schema as the program makes it, once without the indexes that opening adds when missing.
    const QStringList statements = schema::createStatements(u"main"_s, def);
    const qsizetype extras = schema::extraIndexStatements(u"main"_s, def).size();
    auto made = [&](qsizetype count) {
        Db ref;
        sqlite3_open_v2(":memory:", &ref.db, SQLITE_OPEN_READWRITE, nullptr);
        for (qsizetype i = 0; i < count; ++i)
            sql::exec(ref.db, statements[i]);
        return schemaObjects(ref.db, u"main"_s);
    };
    const std::vector<SchemaObject> expected = made(statements.size());
    const std::vector<SchemaObject> required = made(statements.size() - extras);
    const std::vector<SchemaObject> found = schemaObjects(db, u"main"_s);
    for (const SchemaObject& o : found) {
        const auto it = std::find_if(expected.begin(), expected.end(),
                                     [&](const SchemaObject& e) { return e.type == o.type && e.name == o.name; });
        if (it == expected.end()) {
            *why = u"в файле чужой объект: %1 %2"_s.arg(o.type, o.name);
            return false;
        }
        // A table's columns are compared by name above (a file may carry them in an older wording); keys and
        // triggers must be the program's own, word for word.
        if (o.type != u"table"_s && it->sql != o.sql) {
            *why = u"%1 %2 определён не так, как его создаёт программа"_s.arg(o.type, o.name);
            return false;
        }
    }
    for (const SchemaObject& e : expected) {
        const bool present = std::any_of(found.begin(), found.end(),
                                         [&](const SchemaObject& o) { return e.type == o.type && e.name == o.name; });
        if (!present && std::find(required.begin(), required.end(), e) != required.end()) {
            *why = u"в файле нет объекта %1 %2"_s.arg(e.type, e.name);
            return false;
        }
    }
    return true;
}

// Opens a copy read-only and checks it is a sound data file of the program; its record count in `records`.
bool verifyCopy(const QString& path, const FileDef& def, qint64* records, QString* error)
{
    if (!readableFile(path)) {
        *error = u"%1: не обычный файл"_s.arg(path);
        return false;
    }
    Db d;
    if (sql::open(path, SQLITE_OPEN_READONLY, &d.db) != SQLITE_OK) {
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
    QString why;
    if (!schemaIsOurs(d.db, def, &why)) {
        *error = u"%1: не файл данных программы: %2"_s.arg(path, why);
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

// The page SQLite keeps for its locks (the one holding byte 2^30): it never holds data, and Windows refuses to
// read it while another program waits for a lock on it.
constexpr qint64 kLockBytePage = qint64(1) << 30;

// Writes the bytes of an attached file, read through SQLite's own handle of it (opening the file a second time
// and closing it would drop the locks that hold the snapshot), compressed into `to`.
bool streamFile(sqlite3* db, const QString& schemaName, qint64 bytes, qint64 pageSize, const QString& to,
                QString* error, const std::function<void(int)>& progress)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, schemaName.toUtf8().constData(), SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods) {
        *error = u"%1: файл не открыт"_s.arg(schemaName);
        return false;
    }
    CompressedWriter out(to, bytes);
    if (!out.open(error))
        return false;
    constexpr qint64 kChunk = qint64(1) << 20;
    std::vector<char> buf(kChunk);
    int shown = -1;
    for (qint64 at = 0; at < bytes;) {
        const qint64 n = std::min(kChunk, bytes - at);
        const qint64 lockEnd = kLockBytePage + pageSize;
        if (at < lockEnd && at + n > kLockBytePage) {
            // Read around the lock page, which goes into the copy as zeros.
            const qint64 before = std::max<qint64>(0, kLockBytePage - at);
            const qint64 after = std::max<qint64>(0, at + n - lockEnd);
            std::fill(buf.begin(), buf.begin() + n, 0);
            if ((before > 0 && file->pMethods->xRead(file, buf.data(), int(before), at) != SQLITE_OK) ||
                (after > 0 &&
                 file->pMethods->xRead(file, buf.data() + (n - after), int(after), lockEnd) != SQLITE_OK)) {
                *error = u"%1: ошибка чтения"_s.arg(schemaName);
                return false;
            }
        } else if (const int rc = file->pMethods->xRead(file, buf.data(), int(n), at); rc != SQLITE_OK) {
            *error = rc == SQLITE_IOERR_DATA ? u"%1: страница файла повреждена (не сходится контрольная сумма); "
                                               u"проверьте файлы данных (vetcert check)"_s.arg(schemaName)
                                             : u"%1: ошибка чтения"_s.arg(schemaName);
            return false;
        }
        if (!out.write(buf.data(), n, error))
            return false;
        at += n;
        if (progress && int(100 * at / bytes) / 10 != shown) {
            shown = int(100 * at / bytes) / 10;
            progress(int(100 * at / bytes));
        }
    }
    return out.finish(error);
}

// What a backup copied of a data file: its record count (-1 for a file the backup made empty).
struct Copied
{
    FileId id;
    qint64 records;
};

// Copies a group's existing files compressed into the backup as one snapshot: a read transaction over all of
// them lasts while their bytes are read, and no longer. Writes of other programs wait for it meanwhile (they
// see the mark and wait on); the copies are checked against their checksum after it ends.
bool copyGroup(const QString& dataDir, const std::vector<FileId>& group, const QString& into,
               std::vector<Copied>* copied, QString* error, const BackupProgress& progress)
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
    std::vector<Copied> done;
    {
        platform::FileLock mark(QDir(dataDir).filePath(kSnapshotMarkName));
        mark.tryLockExclusive();
        if (sql::exec(src.db, u"BEGIN"_s) != SQLITE_OK) {
            *error = sql::errorText(src.db);
            return false;
        }
        // The snapshot: a shared lock on every file of the group, taken by reading each.
        for (FileId id : present) {
            int rc = SQLITE_OK;
            sql::queryInt(src.db, u"SELECT count(*) FROM "_s + sql::ident(fileDef(id).schema()) + u".sqlite_master"_s,
                          -1, &rc);
            if (rc != SQLITE_OK) {
                *error = u"%1: %2"_s.arg(fileDef(id).fileName(), sql::errorText(src.db));
                sql::exec(src.db, u"ROLLBACK"_s);
                return false;
            }
        }
        for (FileId id : present) {
            const FileDef& def = fileDef(id);
            const QString s = sql::ident(def.schema());
            const qint64 pageSize = sql::queryInt(src.db, u"PRAGMA "_s + s + u".page_size"_s);
            const qint64 pages = sql::queryInt(src.db, u"PRAGMA "_s + s + u".page_count"_s);
            const qint64 counted =
                sql::queryInt(src.db, u"SELECT count(*) FROM "_s + s + u'.' + schema::qualified(def));
            const qint64 kept =
                sql::queryInt(src.db, u"SELECT n FROM "_s + s + u'.' + sql::ident(schema::countTable(def)));
            if (pageSize <= 0 || pages < 0 || counted < 0 || counted != kept) {
                *error = counted != kept && counted >= 0
                             ? u"%1: записей %2, а по счётчику %3: проверьте файлы данных (vetcert check)"_s
                                   .arg(def.fileName())
                                   .arg(counted)
                                   .arg(kept)
                             : u"%1: %2"_s.arg(def.fileName(), sql::errorText(src.db));
                sql::exec(src.db, u"ROLLBACK"_s);
                return false;
            }
            const QString target = QDir(into).filePath(compressedName(def.fileName()));
            if (!streamFile(src.db, def.schema(), pageSize * pages, pageSize, target, error, [&](int percent) {
                    if (progress)
                        progress(u"%1: %2 %"_s.arg(def.fileName()).arg(percent));
                })) {
                sql::exec(src.db, u"ROLLBACK"_s);
                return false;
            }
            done.push_back({id, counted});
        }
        sql::exec(src.db, u"COMMIT"_s);
    }
    for (const Copied& c : done) {
        const QString target = QDir(into).filePath(compressedName(fileDef(c.id).fileName()));
        QString why;
        if (!decompressFile(target, QString(), &why)) {
            *error = u"%1: сжатая копия не читается: %2"_s.arg(target, why);
            return false;
        }
        copied->push_back(c);
    }
    return true;
}

// Writes a small text file through to the disk.
bool writeSynced(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile f(path);
    return f.open(mode) && f.write(bytes) == bytes.size() && f.flush() && platform::syncToDisk(f.handle());
}

// Copies a plain file and writes the copy through to the disk.
bool copySynced(const QString& from, const QString& to)
{
    if (!readableFile(from) || !QFile::copy(from, to))
        return false;
    QFile f(to);
    return f.open(QIODevice::ReadWrite) && platform::syncToDisk(f.handle());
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
    const QString partial = freshFolder(to, QString(), u".partial"_s);
    if (partial.isEmpty()) {
        *error = u"не удалось создать каталог резервной копии в «%1»"_s.arg(to.path());
        return {};
    }
    if (!writeSynced(QDir(partial).filePath(kMadeName),
                     QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + '\n')) {
        *error = u"не удалось записать «%1»"_s.arg(QDir(partial).filePath(kMadeName));
        QDir(partial).removeRecursively();
        return {};
    }
    return partial;
}

// Copies the settings file and the blank's pictures into a backup folder, writes it through to the disk, then
// gives the folder its name.
QString finishFolder(const QString& partial, const QString& dataDir, const QString& settingsPath, QString* error,
                     const BackupProgress& progress)
{
    if (!settingsPath.isEmpty() && QFileInfo::exists(settingsPath) &&
        !copySynced(settingsPath, QDir(partial).filePath(QFileInfo(settingsPath).fileName()))) {
        *error = u"не удалось скопировать файл настроек «%1»"_s.arg(settingsPath);
        return {};
    }
    for (const QString& file : companionFiles(dataDir)) {
        if (!copySynced(QDir(dataDir).filePath(file), QDir(partial).filePath(file))) {
            *error = u"не удалось скопировать файл «%1»"_s.arg(QDir(dataDir).filePath(file));
            return {};
        }
        if (progress)
            progress(u"%1: скопирован"_s.arg(file));
    }
    QString folder = partial;
    folder.chop(int(u".partial"_s.size()));
    if (!platform::syncFolder(partial) || !QDir().rename(partial, folder)) {
        *error = u"не удалось переименовать «%1»"_s.arg(partial);
        return {};
    }
    platform::syncFolder(QFileInfo(folder).absolutePath());
    return folder;
}

// Files put in place together by an intent file written beside the data before the first of them moves: the
// next start (or the command that wrote it) carries it through after a crash, so that the data folder holds
// either every old file or every new one, and a data file's name is never left empty. Each line is one step,
// its fields parted by tabs, paths relative to the data folder (or absolute):
//   put NAME INCOMING ASIDE   when INCOMING is there: NAME (with what SQLite keeps beside it) goes to ASIDE,
//                             then INCOMING takes its name; done once INCOMING is gone
//   aside NAME ASIDE          NAME goes to ASIDE when it is there
// and "kind restore|check", "kept FOLDER" tell what it was for.
const QString kRestoreIntentName = u"VETCERT.RESTORE"_s;
const QString kCheckIntentName = u"VETCERT.CHECK"_s;

struct Intent
{
    QString kind;
    QString kept;
    QStringList lines;
};

bool writeIntent(const QDir& data, const QString& name, const Intent& intent)
{
    QStringList lines{u"kind\t"_s + intent.kind};
    if (!intent.kept.isEmpty())
        lines << u"kept\t"_s + intent.kept;
    lines += intent.lines;
    const QString path = data.filePath(name);
    if (!writeSynced(path + u".new"_s, (lines.join(u'\n') + u'\n').toUtf8()) ||
        !(QFile::remove(path), QFile::rename(path + u".new"_s, path))) {
        QFile::remove(path + u".new"_s);
        return false;
    }
    platform::syncFolder(data.path());
    return true;
}

Intent readIntent(const QDir& data, const QString& name)
{
    Intent intent;
    QFile f(data.filePath(name));
    if (!readableFile(f.fileName()) || !f.open(QIODevice::ReadOnly))
        return intent;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    f.close();
    // Intents of earlier versions: "kept FOLDER" and "file NAME" (NAME.restoring put in its place).
    QStringList oldFiles;
    for (const QString& line : lines) {
        if (line.startsWith(u"kind\t"_s))
            intent.kind = line.mid(5);
        else if (line.startsWith(u"kept\t"_s) || line.startsWith(u"kept "_s))
            intent.kept = line.mid(5);
        else if (line.startsWith(u"file "_s) && fileDefByName(line.mid(5).section(u'.', 0, 0)))
            oldFiles << line.mid(5);
        else if (line.startsWith(u"put\t"_s) || line.startsWith(u"aside\t"_s))
            intent.lines << line;
    }
    for (const QString& file : oldFiles)
        intent.lines << u"put\t%1\t%1.restoring\t%2/%1"_s.arg(file, intent.kept);
    if (intent.kind.isEmpty())
        intent.kind = u"restore"_s;
    return intent;
}

// Carries an intent through; the intent file goes last. Said in `error` when a file could not be moved (the
// intent then stays, so that the next start tries again).
void carryOut(const QDir& data, const QString& name, QString* error, const BackupProgress& progress)
{
    const Intent intent = readIntent(data, name);
    if (!intent.kept.isEmpty())
        QDir().mkpath(data.filePath(intent.kept));
    auto moveAside = [&](const QString& from, const QString& to) {
        if (!QFileInfo::exists(from) && !QFileInfo(from).isSymLink())
            return true;
        if (QFile::rename(from, to))
            return true;
        *error = u"не удалось отложить файл «%1» в «%2»"_s.arg(from, to);
        return false;
    };
    for (const QString& line : intent.lines) {
        const QStringList f = line.split(u'\t');
        if (f.value(0) == u"aside"_s && f.size() == 3) {
            if (!moveAside(data.filePath(f[1]), data.filePath(f[2])))
                return;
            continue;
        }
        if (f.value(0) != u"put"_s || f.size() != 4)
            continue;
        const QString target = data.filePath(f[1]);
        const QString incoming = data.filePath(f[2]);
        const QString aside = data.filePath(f[3]);
        if (!QFileInfo::exists(incoming))
            continue; // in place already
        // The journal, or another program's WAL, beside the file it goes with: left beside the new file, the
        // next opening would play it over it.
        for (const QString& suffix : QStringList{QString()} + kSideSuffixes)
            if (!moveAside(target + suffix, aside + suffix))
                return;
        if (!QFile::rename(incoming, target)) {
            *error = u"не удалось поставить на место файл «%1»"_s.arg(target);
            return;
        }
        if (progress)
            progress(u"%1: %2"_s.arg(QFileInfo(target).fileName(),
                                     intent.kind == u"check"_s ? u"поставлен на место"_s : u"восстановлен"_s));
    }
    platform::syncFolder(data.path());
    QFile::remove(data.filePath(name));
    platform::syncFolder(data.path());
}

// Puts the files of a backup folder beside the data under names of their own (NAME.restoring), each checked,
// and returns the intent's steps that put them in place; false with `error` set (nothing of the present files
// changed then, and the copies are removed).
bool stageIncoming(const QDir& from, const std::vector<std::pair<FileId, QString>>& files, const QDir& data,
                   const QString& settingsPath, const QString& keptName, QStringList* steps, QStringList* staged,
                   QString* error, const BackupProgress& progress)
{
    auto stage = [&](const QString& path) {
        staged->append(path);
        QFile::remove(path);
        return path;
    };
    for (const auto& [id, path] : files) {
        const QString name = fileDef(id).fileName();
        const QString incoming = stage(data.filePath(name + u".restoring"_s));
        qint64 records = 0;
        QString why;
        bool written = false;
        if (isCompressed(path))
            written = decompressFile(path, incoming, &why);
        else if (!(written = copySynced(path, incoming)))
            why = u"не удалось записать файл «%1»"_s.arg(incoming);
        bool sound = written && verifyCopy(incoming, fileDef(id), &records, &why);
        const qint64 counted = recordsWritten(from.path(), id);
        if (sound && counted >= 0 && counted != records) {
            why = u"%1: записей %2, а при резервном копировании было %3"_s.arg(name).arg(records).arg(counted);
            sound = false;
        }
        if (!sound) {
            *error = why;
            return false;
        }
        *steps << u"put\t%1\t%1.restoring\t%2/%1"_s.arg(name, keptName);
        if (progress)
            progress(u"%1: скопирован и проверен"_s.arg(name));
    }
    // The settings file and the blank's pictures, when the backup holds them, come with the data.
    const QString settingsCopy = settingsPath.isEmpty() ? QString() : from.filePath(QFileInfo(settingsPath).fileName());
    if (!settingsCopy.isEmpty() && QFileInfo::exists(settingsCopy)) {
        const QString incoming = stage(settingsPath + u".restoring"_s);
        if (!copySynced(settingsCopy, incoming)) {
            *error = u"не удалось скопировать файл настроек «%1»"_s.arg(settingsCopy);
            return false;
        }
        *steps << u"put\t%1\t%2\t%3/%4"_s.arg(QFileInfo(settingsPath).absoluteFilePath(),
                                              QFileInfo(incoming).absoluteFilePath(), keptName,
                                              QFileInfo(settingsPath).fileName());
    }
    const QStringList incomingCompanions = companionFiles(from.path());
    if (!incomingCompanions.isEmpty()) {
        for (const QString& file : companionFiles(data.path()))
            if (!incomingCompanions.contains(file))
                *steps << u"aside\t%1\t%2/%1"_s.arg(file, keptName);
        for (const QString& file : incomingCompanions) {
            const QString incoming = stage(data.filePath(file + u".restoring"_s));
            if (!copySynced(from.filePath(file), incoming)) {
                *error = u"не удалось скопировать файл «%1»"_s.arg(from.filePath(file));
                return false;
            }
            *steps << u"put\t%1\t%1.restoring\t%2/%1"_s.arg(file, keptName);
        }
    }
    platform::syncFolder(data.path());
    return true;
}

} // namespace

QString finishInterruptedRestore(const QString& dataDir)
{
    const QDir data(QFileInfo(dataDir).absoluteFilePath());
    QStringList told;
    for (const QString& name : {kRestoreIntentName, kCheckIntentName}) {
        if (!QFileInfo::exists(data.filePath(name)))
            continue;
        const Intent intent = readIntent(data, name);
        QString error;
        carryOut(data, name, &error, {});
        const bool check = intent.kind == u"check"_s;
        if (!error.isEmpty()) {
            told << (check ? u"Проверка файлов данных была прервана и не завершена: %1. Закройте все копии программы "
                             u"и запустите её снова."_s
                           : u"Восстановление файлов данных из резервной копии было прервано и не завершено: %1. "
                             u"Закройте все копии программы и запустите её снова."_s)
                        .arg(error);
        } else if (check) {
            QStringList asides;
            for (const QString& line : intent.lines)
                if (line.startsWith(u"put\t"_s))
                    asides << line.section(u'\t', 3, 3);
            told << u"Проверка файлов данных была прервана сбоем и завершена при этом запуске: восстановленный файл "
                    u"поставлен на место, повреждённый сохранён как %1."_s.arg(asides.join(u", "_s));
        } else {
            told << u"Восстановление файлов данных из резервной копии было прервано сбоем и завершено при этом "
                    u"запуске: файлы данных взяты из резервной копии, прежние сохранены в каталоге «%1»."_s.arg(
                        data.filePath(intent.kept));
        }
    }
    return told.join(u'\n');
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
    std::vector<Copied> copied;
    for (const auto& group : kGroups)
        if (!copyGroup(dataDir, group, partial, &copied, error, progress))
            return failed();
    if (copied.empty()) {
        *error = u"в каталоге «%1» нет файлов данных"_s.arg(dataDir);
        return failed();
    }
    // A file the register has not made yet is made for the backup as the program would make it (in a folder of
    // the system's, never on the backup's disk): a restore then finds every data file, and one that lacks any is
    // refused as incomplete.
    std::vector<FileId> missing;
    for (FileId id : kAllFiles)
        if (std::none_of(copied.begin(), copied.end(), [id](const Copied& c) { return c.id == id; }))
            missing.push_back(id);
    if (!missing.empty()) {
        QTemporaryDir made;
        RecordingReporter told;
        std::vector<Copied> fresh;
        {
            Store store(made.path(), told);
            Context ctx(store, u"backup"_s);
            for (FileId id : missing) {
                // As many records as the program puts into a new file (the installed print layout).
                const qint64 records = ctx.openGroup(id) ? ctx.file(id).count() : -1;
                if (records < 0) {
                    *error = u"%1: не удалось создать пустой файл в копии: %2"_s.arg(fileDef(id).fileName(),
                                                                                     told.texts().join(u' '));
                    return failed();
                }
                fresh.push_back({id, records});
            }
        }
        for (const Copied& c : fresh) {
            const QString name = fileDef(c.id).fileName();
            if (!compressFile(QDir(made.path()).filePath(name), QDir(partial).filePath(compressedName(name)), error))
                return failed();
            copied.push_back({c.id, c.records});
        }
    }
    QStringList counts;
    for (const Copied& c : copied) {
        const QString name = fileDef(c.id).fileName();
        const qint64 packed = QFileInfo(QDir(partial).filePath(compressedName(name))).size();
        if (progress)
            progress(u"%1: скопирован и проверен, записей: %2, сжат до %3 КБ"_s.arg(name).arg(c.records).arg(
                (packed + 1023) / 1024));
        counts << u"%1 %2"_s.arg(name).arg(c.records);
    }
    if (!writeSynced(QDir(partial).filePath(kMadeName), (counts.join(u'\n') + u'\n').toUtf8(), QIODevice::Append)) {
        *error = u"не удалось записать «%1»"_s.arg(QDir(partial).filePath(kMadeName));
        return failed();
    }
    const QString folder = finishFolder(partial, dataDir, settingsPath, error, progress);
    return folder.isEmpty() ? failed() : folder;
}

bool restoreStore(const QString& fromDir, const QString& dataDir, const QString& settingsPath, QString* keptIn,
                  QString* error, const BackupProgress& progress)
{
    const QDir from(fromDir);
    // Nothing in the backup is opened before every entry is known to be a plain file: a pipe would be read for
    // ever while the files are held.
    if (const QString odd = specialEntry(fromDir); !odd.isEmpty()) {
        *error = specialEntryText(fromDir, odd) + u"; ничего не изменено"_s;
        return false;
    }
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
    // An unfinished restore or check is carried through first: its files are the present ones.
    if (const QString before = finishInterruptedRestore(data.path()); !before.isEmpty() && progress)
        progress(before);
    const QString kept = freshFolder(data, u"replaced-"_s);
    if (kept.isEmpty()) {
        *error = u"не удалось создать каталог для прежних файлов в «%1»"_s.arg(data.path());
        return false;
    }
    // The copies come in beside the data under names of their own and are checked there; nothing of the present
    // files has changed yet, and a failure leaves them as they were.
    QStringList steps, staged;
    if (!stageIncoming(from, files, data, settingsPath, QFileInfo(kept).fileName(), &steps, &staged, error, progress)) {
        for (const QString& path : staged)
            QFile::remove(path);
        QDir().rmdir(kept);
        *error += u"; ничего не изменено"_s;
        return false;
    }
    // From the intent on, the restore is carried through: here, or by the next start after a crash.
    if (!writeIntent(data, kRestoreIntentName, {u"restore"_s, QFileInfo(kept).fileName(), steps})) {
        for (const QString& path : staged)
            QFile::remove(path);
        QDir().rmdir(kept);
        *error = u"не удалось записать «%1»; ничего не изменено"_s.arg(data.filePath(kRestoreIntentName));
        return false;
    }
    QString unfinished;
    carryOut(data, kRestoreIntentName, &unfinished, progress);
    if (!unfinished.isEmpty()) {
        *error = unfinished;
        return false;
    }
    *keptIn = kept;
    return true;
}

bool replaceCheckedFile(const QString& path, const QString& fresh, const QString& aside, QString* error)
{
    const QFileInfo file(path);
    const QDir data(file.absolutePath());
    const Intent intent{
        u"check"_s,
        QString(),
        {u"put\t%1\t%2\t%3"_s.arg(file.fileName(), QFileInfo(fresh).fileName(), QFileInfo(aside).fileName())}};
    if (!writeIntent(data, kCheckIntentName, intent)) {
        *error = u"не удалось записать «%1»"_s.arg(data.filePath(kCheckIntentName));
        return false;
    }
    carryOut(data, kCheckIntentName, error, {});
    return error->isEmpty();
}

bool unfinishedSwap(const QString& dataDir)
{
    return QFileInfo::exists(QDir(dataDir).filePath(kRestoreIntentName)) ||
           QFileInfo::exists(QDir(dataDir).filePath(kCheckIntentName));
}

bool backupHoldsSnapshot(const QString& dataDir)
{
    const QString path = QDir(dataDir).filePath(kSnapshotMarkName);
    if (!QFileInfo::exists(path))
        return false;
    platform::FileLock probe(path);
    return probe.isOpen() && !probe.tryLockShared();
}

QStringList backupFolders(const QString& toDir)
{
    static const QRegularExpression name(u"^\\d{4}-\\d\\d-\\d\\d_\\d{6}(_\\d+)?$"_s);
    const QDir dir(QFileInfo(toDir).absoluteFilePath());
    QStringList out;
    for (const QString& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (name.match(entry).hasMatch())
            out << dir.filePath(entry);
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
    folders.removeAll(QFileInfo(fresh).absoluteFilePath());
    while (!folders.isEmpty() && folders.size() + 1 > keep)
        QDir(folders.takeFirst()).removeRecursively();
    return true;
}

BackupSummary describeBackup(const QString& folder)
{
    BackupSummary b;
    b.folder = folder;
    b.made = madeAt(folder).toLocalTime();
    if (const QString odd = specialEntry(folder); !odd.isEmpty()) {
        b.error = specialEntryText(folder, odd);
        return b;
    }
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
    // A restore or a check's swap of files that a crash cut short is carried through before any file is read, by
    // whoever holds the files alone; a store already working on them finished it when it started.
    if (m_lock->isOpen() && unfinishedSwap(dataDir) && m_lock->tryLockExclusive()) {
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
    // Beside the program first, where the Windows program is delivered with them.
    const QString beside = QStandardPaths::findExecutable(name, {QCoreApplication::applicationDirPath()});
    if (!beside.isEmpty())
        return beside;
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
    return u"не найдена программа %1: нужны клиентские программы PostgreSQL pg_dump, pg_restore и psql рядом с "
           u"программой или в PATH (Debian: пакет postgresql-client; Windows: клиентские программы PostgreSQL "
           u"из программы установки PostgreSQL)"_s.arg(name);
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
        !runPg(u"pg_restore"_s, {u"--file="_s + QProcess::nullDevice(), dump}, error))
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
    if (tables == 0 || !runPg(u"pg_restore"_s, {u"--file="_s + QProcess::nullDevice(), dump}, error)) {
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
    const QString kept = freshFolder(data, u"replaced-"_s);
    QStringList steps, staged;
    if (kept.isEmpty() ||
        !stageIncoming(from, {}, data, settingsPath, QFileInfo(kept).fileName(), &steps, &staged, error, progress) ||
        !writeIntent(data, kRestoreIntentName, {u"restore"_s, QFileInfo(kept).fileName(), steps})) {
        for (const QString& path : staged)
            QFile::remove(path);
        if (!kept.isEmpty())
            QDir().rmdir(kept);
        *error = u"база данных восстановлена, но файл настроек и картинки бланка не восстановлены: %1"_s.arg(*error);
        return false;
    }
    QString unfinished;
    carryOut(data, kRestoreIntentName, &unfinished, progress);
    if (!unfinished.isEmpty()) {
        *error = unfinished;
        return false;
    }
    *keptIn = kept;
    return true;
}

#endif

} // namespace vetcert
