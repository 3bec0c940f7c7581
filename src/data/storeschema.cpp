// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/storeschema.h"

#include "data/pagechecksum.h"

#include "data/installedrecords.h"
#include "data/sqliteengine.h"
#include "data/store.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

using namespace Qt::StringLiterals;

namespace vetcert::schema {

QString indexName(const FileDef& def, const KeyDef& k)
{
    return def.table() + u'_' + k.column();
}

QString qualified(const FileDef& def)
{
    return sql::ident(def.table());
}

QString countTable(const FileDef& def)
{
    return def.table() + u"_count"_s;
}

QStringList extraIndexStatements(const QString& schemaName, const FileDef& def)
{
    // The fuzzy search of the register scores every certificate on these four columns: reading them
    // from a covering index instead of the 2.5 KB rows makes that pass several times faster.
    if (def.id != FileId::Forma3)
        return {};
    return {u"CREATE INDEX IF NOT EXISTS "_s + sql::ident(schemaName) + u'.' + sql::ident(def.table() + u"_fuzzy"_s) +
            u" ON "_s + qualified(def) + u"(nform, datav, datadst, s2)"_s};
}

QStringList createStatements(const QString& schemaName, const FileDef& def)
{
    const QString s = sql::ident(schemaName) + u'.';
    QStringList cols{u"rev INTEGER NOT NULL DEFAULT 1"_s};
    for (const FieldDef& f : def.fields)
        cols << sql::ident(f.column()) +
                    (f.type == FieldType::Text ? u" TEXT NOT NULL DEFAULT ''"_s : u" INTEGER NOT NULL DEFAULT 0"_s);
    for (const KeyDef& k : def.keys)
        cols << sql::ident(k.column()) + (isTextKey(def, k) ? u" BLOB"_s : u" INTEGER"_s);
    QStringList out{u"CREATE TABLE IF NOT EXISTS "_s + s + qualified(def) + u" (\n  "_s + cols.join(u",\n  "_s) +
                    u"\n)"_s};
    for (const KeyDef& k : def.keys)
        out << u"CREATE INDEX IF NOT EXISTS "_s + s + sql::ident(indexName(def, k)) + u" ON "_s + qualified(def) +
                   u'(' + sql::ident(k.column()) + u") WHERE "_s + sql::ident(k.column()) + u" IS NOT NULL"_s;
    // The number of records, kept by triggers in the same transaction as every insert and delete:
    // counting a register of a million certificates must not read the whole file.
    const QString count = sql::ident(countTable(def));
    out << u"CREATE TABLE IF NOT EXISTS "_s + s + count + u" (n INTEGER NOT NULL)"_s;
    // A row only when there is none: an aggregate alone would give one every time.
    out << u"INSERT INTO "_s + s + count + u" SELECT (SELECT count(*) FROM "_s + s + qualified(def) +
               u") WHERE NOT EXISTS (SELECT 1 FROM "_s + s + count + u')';
    out << u"CREATE TRIGGER IF NOT EXISTS "_s + s + sql::ident(def.table() + u"_counted_insert"_s) +
               u" AFTER INSERT ON "_s + qualified(def) + u" BEGIN UPDATE "_s + count + u" SET n = n + 1; END"_s;
    out << u"CREATE TRIGGER IF NOT EXISTS "_s + s + sql::ident(def.table() + u"_counted_delete"_s) +
               u" AFTER DELETE ON "_s + qualified(def) + u" BEGIN UPDATE "_s + count + u" SET n = n - 1; END"_s;
    return out + extraIndexStatements(schemaName, def);
}

namespace {

// Whether an existing file is a data file of this program, judged by reading only.
bool isOurs(sqlite3* db, const QString& s, const FileDef& def, qint64 applicationId, qint64 version)
{
    auto has = [&](const QString& type, const QString& name) {
        sql::Statement q(db, u"SELECT count(*) FROM "_s + s + u".sqlite_master WHERE type = ?1 AND name = ?2"_s);
        q.bindText(1, type.toUtf8());
        q.bindText(2, name.toUtf8());
        return q.isValid() && q.step() == SQLITE_ROW && q.int64(0) == 1;
    };
    if (!has(u"table"_s, def.table()) || !has(u"table"_s, countTable(def)))
        return false;
    if (applicationId == kApplicationId)
        return true;
    // Files made before they carried the program's mark: the version and the count table and its trigger tell.
    return applicationId == 0 && version == 1 && has(u"trigger"_s, def.table() + u"_counted_insert"_s);
}

// Sets the rollback journal; false when the file stays in another mode (another program holds it in WAL).
// Whether the file's header asks for WAL (bytes 18 and 19 are 2): read without SQLite's locks, but through its own
// handle of the file; opening and closing another one would drop every lock this process holds on the file.
bool headerSaysWal(sqlite3* db, const QString& schemaName)
{
    sqlite3_file* file = nullptr;
    unsigned char version[2] = {};
    return sqlite3_file_control(db, schemaName.toUtf8().constData(), SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK &&
           file && file->pMethods && file->pMethods->xRead(file, version, 2, 18) == SQLITE_OK &&
           (version[0] == 2 || version[1] == 2);
}

bool deleteJournalConfirmed(sqlite3* db, const QString& schemaName, int staleLockMs)
{
    const QString pragma = u"PRAGMA "_s + sql::ident(schemaName) + u".journal_mode = DELETE"_s;
    // Leaving WAL needs the file to itself: a holder is not waited for long. A file in the rollback journal
    // that a long commit of another process holds is waited for as long as any write waits.
    for (const int wait : {200, staleLockMs}) {
        sqlite3_busy_timeout(db, wait);
        sql::Statement mode(db, pragma);
        int n = 0;
        const int rc = mode.isValid() ? mode.step() : mode.prepareResult();
        bool confirmed = false;
        if (rc == SQLITE_ROW) {
            const char* text = mode.rawText(0, &n);
            confirmed = QByteArray(text, n).toLower() == "delete";
        }
        sqlite3_busy_timeout(db, staleLockMs);
        if (confirmed)
            return true;
        if (rc == SQLITE_ROW || headerSaysWal(db, schemaName))
            return false;
    }
    return false;
}

int insertInstalled(sqlite3* db, const RecordRef& rec);

} // namespace

bool prepare(sqlite3* db, const QString& schemaName, const FileDef& def, Store* store, bool* readOnly, bool creating)
{
    const QString title = u"Файл "_s + def.messageName;
    const QString s = sql::ident(schemaName);
    int rc = SQLITE_OK;
    const qint64 version = sql::queryInt(db, u"PRAGMA "_s + s + u".user_version"_s, -1, &rc);
    if (rc == SQLITE_NOTADB) {
        store->fatal(title, vetcert::notDataFileText(*store, def));
        return false;
    }
    if (rc == SQLITE_CORRUPT || sqlite3_extended_errcode(db) == SQLITE_IOERR_DATA) {
        // SQLite reads the schemas of every file of the connection at once: the damaged one is named, which
        // may be another member of the group than the file being opened.
        const FileId damaged = damagedMember(*store, def.id);
        store->fatal(u"Файл "_s + fileDef(damaged).messageName,
                     u"Файл %1 (%2) повреждён. Файл не изменён. Проверьте файлы данных (команда check)."_s.arg(
                         fileDef(damaged).messageName, store->path(damaged)));
        return false;
    }
    if (rc != SQLITE_OK) {
        store->fatal(title, u"Не удалось открыть файл %1: %2"_s.arg(def.messageName, sql::errorText(db)));
        return false;
    }
    const qint64 applicationId = sql::queryInt(db, u"PRAGMA "_s + s + u".application_id"_s, -1);
    // Everything up to here only reads: a file that is not ours (another program's database, an empty or
    // cut file) is refused as it is.
    if (!creating) {
        if (!isOurs(db, s, def, applicationId, version)) {
            store->fatal(title, vetcert::notDataFileText(*store, def));
            return false;
        }
        if (version > kVersion) {
            store->fatal(title, u"Файл %1 создан более новой версией программы."_s.arg(def.messageName));
            return false;
        }
    }
    *readOnly = sqlite3_db_readonly(db, schemaName.toUtf8().constData()) == 1;
    if (*readOnly) {
        Message m;
        m.level = Level::Notice;
        m.icon = Icon::Warning;
        m.title = title;
        m.text = u"Нет доступа на запись к файлу %1. Файл открыт только для чтения."_s.arg(def.messageName);
        store->reporter().report(m);
    } else if (!deleteJournalConfirmed(db, schemaName, store->waits().staleLockMs)) {
        // A commit across the attached files is atomic as a whole only with the rollback journal: a file that
        // another program holds in WAL mode is read, never written.
        *readOnly = true;
        Message m;
        m.level = Level::Notice;
        m.icon = Icon::Warning;
        m.title = title;
        m.text = u"Файл %1 открыт другой программой в режиме журнала WAL, при котором запись в несколько файлов "
                 u"не сохраняется целиком. Файл открыт только для чтения; закройте ту программу, чтобы записывать "
                 u"в него."_s.arg(def.messageName);
        store->reporter().report(m);
    }
    sql::exec(db, u"PRAGMA "_s + s + u".synchronous = FULL"_s);
    if (!creating) {
        if (*readOnly)
            return true;
        if (applicationId != kApplicationId)
            sql::exec(db, u"PRAGMA "_s + s + u".application_id = "_s + QString::number(kApplicationId));
        // Indexes added since the file was made, built once; when the file is busy the next opening adds them.
        const qint64 indexes =
            sql::queryInt(db, u"SELECT count(*) FROM "_s + s + u".sqlite_master WHERE type = 'index'"_s);
        if (indexes < static_cast<qint64>(def.keys.size() + extraIndexStatements(schemaName, def).size()))
            for (const QString& stmt : extraIndexStatements(schemaName, def))
                sql::exec(db, stmt);
        return true;
    }
    // Room at the end of every page for its checksum, set before the file's first page is written.
    pagecheck::reserveRoom(db, schemaName);
    rc = sql::exec(db, u"BEGIN IMMEDIATE"_s);
    for (const QString& stmt : createStatements(schemaName, def))
        if (rc == SQLITE_OK)
            rc = sql::exec(db, stmt);
    // A new file gets the records installed with the program in the same transaction.
    QString installError;
    for (const AnyRecord& rec : installedRecords(def.id, &installError))
        if (rc == SQLITE_OK)
            rc = insertInstalled(db, rec.ref());
    if (!installError.isEmpty())
        store->reporter().report(Message{Level::ProgramError, Icon::Error, title, installError});
    if (rc == SQLITE_OK)
        rc = sql::exec(db, u"PRAGMA "_s + s + u".user_version = "_s + QString::number(kVersion));
    if (rc == SQLITE_OK)
        rc = sql::exec(db, u"PRAGMA "_s + s + u".application_id = "_s + QString::number(kApplicationId));
    if (rc == SQLITE_OK)
        rc = sql::exec(db, u"COMMIT"_s);
    if (rc != SQLITE_OK) {
        const QString err = sql::errorText(db);
        sql::exec(db, u"ROLLBACK"_s);
        store->fatal(title, u"Не удалось создать файл %1: %2"_s.arg(def.messageName, err));
        return false;
    }
    return true;
}

QString columnList(const FileDef& def)
{
    return fieldColumns(def, sqliteDialect());
}

void readRow(const sql::Statement& s, int first, const RecordRef& rec)
{
    const int n = static_cast<int>(rec.def().fields.size());
    for (int i = 0; i < n; ++i) {
        const int col = first + i;
        if (rec.def().field(i).type == FieldType::Text) {
            int size = 0;
            const char* t = s.rawText(col, &size);
            setStoredText(rec, i, t, size);
        } else {
            setStoredNumber(rec, i, s.int64(col));
        }
    }
}

int bindRecord(sql::Statement& s, int first, const RecordRef& rec)
{
    const FileDef& def = rec.def();
    int p = first;
    for (int i = 0; i < static_cast<int>(def.fields.size()); ++i)
        bindValue(s, p++, storedValue(rec, i));
    for (const KeyDef& k : def.keys)
        bindValue(s, p++, storedKey(rec, k));
    return p;
}

QString insertSql(const FileDef& def)
{
    static const auto texts = [] {
        std::array<QString, std::size(kAllFiles)> t;
        for (FileId id : kAllFiles)
            t[static_cast<size_t>(id)] = insertStatement(fileDef(id), sqliteDialect());
        return t;
    }();
    return texts[static_cast<size_t>(def.id)];
}

namespace {
int insertInstalled(sqlite3* db, const RecordRef& rec)
{
    sql::Statement s(db, insertSql(rec.def()));
    if (!s.isValid())
        return s.prepareResult();
    bindRecord(s, 1, rec);
    const int rc = s.step();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}
} // namespace

QString updateSql(const FileDef& def)
{
    static const auto texts = [] {
        std::array<QString, std::size(kAllFiles)> t;
        for (FileId id : kAllFiles)
            t[static_cast<size_t>(id)] = updateStatement(fileDef(id), sqliteDialect());
        return t;
    }();
    return texts[static_cast<size_t>(def.id)];
}

bool inWalMode(sqlite3* db, const QString& schemaName)
{
    if (headerSaysWal(db, schemaName))
        return true;
    sql::Statement mode(db, u"PRAGMA "_s + sql::ident(schemaName) + u".journal_mode"_s);
    int n = 0;
    return mode.isValid() && mode.step() == SQLITE_ROW && QByteArray(mode.rawText(0, &n), n).toLower() == "wal";
}

bool rebuildKeys(sqlite3* db, const QString& schemaName, const FileDef& def)
{
    // Every index of the table, the covering index of the fuzzy pass with the keys.
    return sql::exec(db, u"REINDEX "_s + sql::ident(schemaName) + u'.' + qualified(def)) == SQLITE_OK;
}

bool isDataFile(sqlite3* db, const QString& schemaName, const FileDef& def)
{
    const QString s = sql::ident(schemaName);
    int rc = SQLITE_OK;
    const qint64 version = sql::queryInt(db, u"PRAGMA "_s + s + u".user_version"_s, -1, &rc);
    const qint64 applicationId = sql::queryInt(db, u"PRAGMA "_s + s + u".application_id"_s, -1);
    return rc == SQLITE_OK && version >= 1 && version <= kVersion && isOurs(db, s, def, applicationId, version);
}

// The member of a file's group whose schema does not read on a connection of its own; the file itself when each
// reads (the damage then lies where only the connection that failed reached).
FileId damagedMember(Store& store, FileId id)
{
    for (FileId member : groupMembers(groupOf(id))) {
        sqlite3* db = nullptr;
        int rc = sql::open(store.path(member), SQLITE_OPEN_READONLY, &db);
        if (rc == SQLITE_OK)
            sql::queryInt(db, u"SELECT count(*) FROM sqlite_master"_s, -1, &rc);
        sqlite3_close_v2(db);
        if (rc != SQLITE_OK && QFileInfo::exists(store.path(member)))
            return member;
    }
    return id;
}

} // namespace vetcert::schema
