// SPDX-License-Identifier: GPL-3.0-or-later
// Verifying the data files and rebuilding their keys.

#include "data/storecheck.h"

#include "core/cp1251.h"
#include "core/platform.h"
#include "data/backup.h"
#include "data/pagechecksum.h"
#include "data/pgcheck.h"
#include "data/recordlayouts.h"
#include "data/sqliteengine.h"
#include "data/store.h"
#include "data/storeschema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

QStringList integrityProblems(sqlite3* db, const QString& schemaName)
{
    QStringList out;
    sql::Statement s(db, u"PRAGMA "_s + sql::ident(schemaName) + u".integrity_check(20)"_s);
    if (!s.isValid())
        return {sql::errorText(db)};
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        int n = 0;
        const char* t = s.rawText(0, &n);
        const QString line = QString::fromUtf8(t, n);
        if (line != u"ok"_s)
            out << line;
    }
    if (rc != SQLITE_DONE)
        out << sql::errorText(db);
    return out;
}

// A key value as the operator reads it: a number, or the folded text in quotes.
QString shownKeyValue(const sql::Statement& s, int col, bool text)
{
    if (s.isNull(col))
        return u"пусто"_s;
    if (!text)
        return QString::number(s.int64(col));
    return u'«' + cp1251::decode(s.blob(col)) + u'»';
}

// Key columns whose value does not follow from their field. A key column that holds no value is filled in from
// its field (a file of an earlier version, or written by another program); one that holds another value than
// its field gives is told with both values and left as it is: which of the two is the damaged one is not known,
// and rewriting either would destroy the evidence. Gives how many were filled in, -1 on failure; the
// disagreements in `conflicts`.
qint64 mendKeyColumns(sqlite3* db, const QString& schemaName, const FileDef& def, QStringList* conflicts,
                      QString* error)
{
    qint64 mended = 0;
    // The error is read before the rollback, which would replace it with "not an error".
    auto failed = [&] {
        *error = sql::errorText(db);
        sql::exec(db, u"ROLLBACK"_s);
        return qint64(-1);
    };
    if (sql::exec(db, u"BEGIN IMMEDIATE"_s) != SQLITE_OK) {
        *error = sql::errorText(db);
        return -1;
    }
    // Keys, counters and triggers that have gone missing are made again.
    for (const QString& stmt : schema::createStatements(schemaName, def))
        if (sql::exec(db, stmt) != SQLITE_OK) {
            return failed();
        }
    for (const KeyDef& k : def.keys) {
        const FieldDef& f = def.field(k.field);
        const bool text = f.type == FieldType::Text;
        sql::Statement read(db, u"SELECT rowid, "_s + sql::ident(f.column()) + u", "_s + sql::ident(k.column()) +
                                    u" FROM "_s + schema::qualified(def) + u" NOT INDEXED"_s);
        sql::Statement write(db, u"UPDATE "_s + schema::qualified(def) + u" SET "_s + sql::ident(k.column()) +
                                     u" = ?1 WHERE rowid = ?2"_s);
        if (!read.isValid() || !write.isValid()) {
            return failed();
        }
        std::vector<std::pair<qint64, QVariant>> fixes;
        int rc;
        while ((rc = read.step()) == SQLITE_ROW) {
            QVariant expected;
            bool ok;
            QString field;
            if (text) {
                int n = 0;
                const char* t = read.rawText(1, &n);
                field = QString::fromUtf8(t, n);
                const QByteArray folded = foldKey(field);
                if (!folded.isEmpty())
                    expected = folded;
                ok = expected.isNull() ? read.isNull(2) : (!read.isNull(2) && read.blob(2) == folded);
                field = u'«' + field + u'»';
            } else {
                const qint64 v = read.int64(1);
                if (v != 0)
                    expected = v;
                ok = v == 0 ? read.isNull(2) : (!read.isNull(2) && read.int64(2) == v);
                field = QString::number(v);
            }
            if (ok)
                continue;
            if (read.isNull(2)) {
                fixes.emplace_back(read.int64(0), expected);
            } else {
                conflicts->append(u"%1: запись %2: %3 = %4, а ключ %5 хранит %6; не исправлено: сверьте запись "
                                  u"и сохраните её заново"_s.arg(def.fileName())
                                      .arg(read.int64(0))
                                      .arg(f.fullName, field, k.name, shownKeyValue(read, 2, text)));
            }
        }
        if (rc != SQLITE_DONE) {
            return failed();
        }
        for (const auto& [rowid, value] : fixes) {
            if (text)
                write.bindBlob(1, value.toByteArray());
            else
                write.bind(1, value.toLongLong());
            write.bind(2, rowid);
            rc = write.step();
            write.reset();
            if (rc != SQLITE_DONE) {
                return failed();
            }
        }
        mended += static_cast<qint64>(fixes.size());
    }
    // The record count kept beside the table, in one row.
    const QString countTable = sql::ident(schema::countTable(def));
    const qint64 actual = sql::queryInt(db, u"SELECT count(*) FROM "_s + schema::qualified(def));
    const qint64 kept = sql::queryInt(db, u"SELECT n FROM "_s + countTable);
    const qint64 countRows = sql::queryInt(db, u"SELECT count(*) FROM "_s + countTable);
    if (actual != kept || countRows != 1) {
        if (sql::exec(db, u"DELETE FROM "_s + countTable + u"; INSERT INTO "_s + countTable + u" VALUES ("_s +
                              QString::number(actual) + u')') != SQLITE_OK) {
            return failed();
        }
        ++mended;
    }
    return sql::exec(db, u"COMMIT"_s) == SQLITE_OK ? mended : failed();
}

// What a file's own bookkeeping says it holds, read past the table: the kept count and the positions its
// indexes name. A position counts as a record when two indexes name it (or the only one): one index alone
// may name a position that a damaged entry made up.
struct Accounted
{
    qint64 counted = -1;
    std::vector<qint64> records; // sorted
    std::vector<qint64> named;   // sorted, every position some index names
};

Accounted accountedRows(sqlite3* db, const QString& schemaName, const FileDef& def)
{
    Accounted a;
    const QString s = sql::ident(schemaName) + u'.';
    a.counted = sql::queryInt(db, u"SELECT n FROM "_s + s + sql::ident(schema::countTable(def)), -1);
    QStringList reads;
    {
        sql::Statement q(db, u"SELECT name, sql FROM "_s + s +
                                 u"sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL"_s);
        q.bindText(1, def.table().toUtf8());
        while (q.isValid() && q.step() == SQLITE_ROW) {
            int n = 0;
            const char* t = q.rawText(0, &n);
            const QString name = QString::fromUtf8(t, n);
            t = q.rawText(1, &n);
            const QString text = QString::fromUtf8(t, n);
            const qsizetype where = text.indexOf(u" WHERE "_s, 0, Qt::CaseInsensitive);
            reads << u"SELECT rowid FROM "_s + s + schema::qualified(def) + u" INDEXED BY "_s + sql::ident(name) +
                         (where < 0 ? QString() : text.mid(where));
        }
    }
    std::map<qint64, int> seen;
    for (const QString& read : reads) {
        // A damaged index gives what it can up to the damage.
        sql::Statement q(db, read);
        while (q.isValid() && q.step() == SQLITE_ROW)
            ++seen[q.int64(0)];
    }
    const int enough = reads.size() < 2 ? 1 : 2;
    for (const auto& [position, times] : seen) {
        a.named.push_back(position);
        if (times >= enough)
            a.records.push_back(position);
    }
    return a;
}

// How many records the bookkeeping accounts for that `saved` (sorted) lacks.
qint64 unsavedRecords(const Accounted& a, const std::vector<qint64>& saved)
{
    std::vector<qint64> missing;
    std::set_difference(a.records.begin(), a.records.end(), saved.begin(), saved.end(), std::back_inserter(missing));
    return std::max({qint64(0), static_cast<qint64>(missing.size()), a.counted - static_cast<qint64>(saved.size())});
}

// Whether the table reads whole and holds every record its bookkeeping accounts for: then only the indexes are
// damaged and rebuilding them in place loses nothing.
bool tableIsWhole(sqlite3* db, const QString& schemaName, const FileDef& def)
{
    const Accounted a = accountedRows(db, schemaName, def);
    std::vector<qint64> rows;
    sql::Statement q(db, u"SELECT rowid FROM "_s + sql::ident(schemaName) + u'.' + schema::qualified(def) +
                             u" NOT INDEXED ORDER BY rowid"_s);
    int rc = q.isValid() ? SQLITE_ROW : SQLITE_ERROR;
    while (q.isValid() && (rc = q.step()) == SQLITE_ROW)
        rows.push_back(q.int64(0));
    return rc == SQLITE_DONE && unsavedRecords(a, rows) == 0;
}

// The first name free for the damaged copy: NAME.DAT.damaged, then .damaged.2, .damaged.3, …; an earlier copy
// may be the only one that still holds records lost since.
QString freeDamagedName(const QString& path)
{
    QString name = path + u".damaged"_s;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = path + u".damaged."_s + QString::number(n);
    return name;
}

enum class Salvaged { Whole, Partly, Failed };

// Copies every row that can be read into a fresh file with new keys, page by page: past a page that cannot
// be read the copy goes on at the next position that can. The fresh file then takes the data file's place and
// the damaged one is kept beside it. Whole only when the copy holds every record the file's count and its
// indexes account for.
Salvaged salvageIntoFreshFile(const QString& path, const FileDef& def, QStringList* log)
{
    const QString fresh = path + u".rebuild"_s;
    QFile::remove(fresh);

    // Two connections: an error reading the damaged file must not touch the transaction that writes the fresh one.
    sqlite3* db = nullptr;
    sqlite3* out = nullptr;
    if (sql::open(path, SQLITE_OPEN_READONLY, &db) != SQLITE_OK ||
        sql::open(fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &out) != SQLITE_OK) {
        *log << u"  открыть файл не удалось: "_s + sql::errorText(db);
        sqlite3_close_v2(db);
        sqlite3_close_v2(out);
        QFile::remove(fresh);
        return Salvaged::Failed;
    }
    // A file cut short reads up to its end, not refused whole for the pages it lacks.
    sql::exec(db, u"PRAGMA writable_schema = ON"_s);
    // The fresh file with room for a checksum on every page.
    pagecheck::reserveRoom(out, u"main"_s);
    const Accounted accounted = accountedRows(db, u"main"_s, def);
    bool ok = true;
    for (const QString& stmt : schema::createStatements(u"main"_s, def))
        ok = ok && sql::exec(out, stmt) == SQLITE_OK;
    QString keys;
    for (const KeyDef& k : def.keys)
        keys += u", "_s + sql::ident(k.column());
    const QString cols = u"rowid, rev, "_s + schema::columnList(def) + keys;
    ok = ok && sql::exec(out, u"PRAGMA user_version = "_s + QString::number(schema::kVersion)) == SQLITE_OK;
    ok = ok && sql::exec(out, u"PRAGMA application_id = "_s + QString::number(schema::kApplicationId)) == SQLITE_OK;
    ok = ok && sql::exec(out, u"BEGIN"_s) == SQLITE_OK;
    const QString table = schema::qualified(def);
    sql::Statement read(db,
                        u"SELECT "_s + cols + u" FROM "_s + table + u" NOT INDEXED WHERE rowid >= ?1 ORDER BY rowid"_s);
    sql::Statement probe(db,
                         u"SELECT rowid FROM "_s + table + u" NOT INDEXED WHERE rowid >= ?1 ORDER BY rowid LIMIT 1"_s);
    const int columns = read.isValid() ? sqlite3_column_count(read.handle()) : 0;
    QStringList params;
    for (int i = 1; i <= columns; ++i)
        params << u'?' + QString::number(i);
    sql::Statement write(out, u"INSERT INTO "_s + table + u" ("_s + cols + u") VALUES ("_s + params.join(u',') + u')');
    ok = ok && read.isValid() && probe.isValid() && write.isValid();

    // Where reading can go on after `after`: the first position the indexes name past it whose page reads,
    // else a search in growing steps. Empty when nothing past it can be read.
    auto readableAfter = [&](qint64 after) -> std::optional<qint64> {
        auto tryAt = [&](qint64 at) {
            probe.bind(1, at);
            const int rc = probe.step();
            probe.reset();
            return rc;
        };
        for (auto it = std::upper_bound(accounted.named.begin(), accounted.named.end(), after);
             it != accounted.named.end(); ++it) {
            const int rc = tryAt(*it);
            if (rc == SQLITE_ROW)
                return *it;
            if (rc == SQLITE_DONE)
                return std::nullopt;
        }
        const qint64 from = std::max({qint64(0), after, accounted.named.empty() ? 0 : accounted.named.back()});
        for (qint64 step = 1; step > 0 && from <= std::numeric_limits<qint64>::max() - step; step *= 2) {
            const int rc = tryAt(from + step);
            if (rc == SQLITE_ROW)
                return from + step;
            if (rc == SQLITE_DONE)
                return std::nullopt;
        }
        return std::nullopt;
    };

    std::vector<qint64> saved;
    int unreadable = 0;
    QString readError;
    qint64 from = std::numeric_limits<qint64>::min();
    while (ok) {
        read.bind(1, from);
        int rc;
        while ((rc = read.step()) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i)
                sqlite3_bind_value(write.handle(), i + 1, sqlite3_column_value(read.handle(), i));
            const int wrc = write.step();
            write.reset();
            if (wrc != SQLITE_DONE) {
                ok = false;
                break;
            }
            saved.push_back(read.int64(0));
        }
        if (ok && rc != SQLITE_DONE && readError.isEmpty())
            readError = sql::errorText(db);
        read.reset();
        if (!ok || rc == SQLITE_DONE)
            break;
        ++unreadable;
        const std::optional<qint64> next = readableAfter(saved.empty() ? from : saved.back());
        if (!next)
            break;
        from = *next;
    }
    if (ok)
        ok = sql::exec(out, u"COMMIT"_s) == SQLITE_OK;
    if (!ok)
        *log << u"  копирование записей не удалось: "_s + (read.isValid() ? sql::errorText(out) : sql::errorText(db));
    read = {};
    probe = {};
    write = {};
    sqlite3_close_v2(db);
    sqlite3_close_v2(out);
    if (!ok) {
        QFile::remove(fresh);
        return Salvaged::Failed;
    }
    // The damaged file goes aside with its journal (or another program's WAL, which the next opening would
    // play over the new file), by an intent that a start after a crash carries through: the data file's name
    // is never left empty.
    const QString damaged = freeDamagedName(path);
    QString swapError;
    if (!replaceCheckedFile(path, fresh, damaged, &swapError)) {
        *log << u"  "_s + swapError;
        return Salvaged::Failed;
    }
    const QString damagedName = QFileInfo(damaged).fileName();
    std::sort(saved.begin(), saved.end());
    const qint64 unsaved = unsavedRecords(accounted, saved);
    if (unreadable > 0)
        *log << u"  не прочитано участков файла: %1 (%2)"_s.arg(unreadable).arg(readError);
    *log << u"  записи (%1) перенесены в новый файл, ключи созданы заново; прежний файл сохранён как %2"_s
                .arg(saved.size())
                .arg(damagedName);
    if (unsaved == 0)
        return Salvaged::Whole;
    *log << u"  не удалось сохранить записей: %1 (по счётчику записей и ключам файла их %2); они могут оставаться "
            u"только в повреждённом файле %3"_s.arg(unsaved)
                .arg(static_cast<qint64>(saved.size()) + unsaved)
                .arg(damaged);
    return Salvaged::Partly;
}

// The first items of a list of numbers, for a line of the log.
QString someNumbers(const QList<qint64>& numbers)
{
    QStringList shown;
    for (qint64 n : numbers.mid(0, 20))
        shown << QString::number(n);
    return shown.join(u", "_s) + (numbers.size() > 20 ? u", …"_s : QString());
}

// Names the pages whose checksum fails: what they hold cannot be trusted.
QList<qint64> tellFailingPages(const QString& path, QStringList* log)
{
    QString error;
    const QList<qint64> failing = pagecheck::failingPages(path, &error);
    if (!failing.isEmpty())
        *log << u"  страниц с неверной контрольной суммой: %1 (%2)"_s.arg(failing.size()).arg(someNumbers(failing));
    return failing;
}

// SQLite's own recovery, a program beside this one; empty when the set-up did not build it.
QString recoveryTool()
{
    // Beside the program, or among its private files when installed (/usr/bin and /usr/lib/vetcert).
    const QString dir = QCoreApplication::applicationDirPath();
    const QString beside =
        QStandardPaths::findExecutable(u"vetcert-recover"_s, {dir, QDir(dir).filePath(u"../lib/vetcert"_s)});
    if (!beside.isEmpty())
        return beside;
#ifdef VETCERT_RECOVER_TOOL
    // Tests run from the build tree, away from the program.
    if (QFileInfo(QStringLiteral(VETCERT_RECOVER_TOOL)).isExecutable())
        return QStringLiteral(VETCERT_RECOVER_TOOL);
#endif
    return {};
}

// Runs SQLite's recovery over a copy of a damaged file (with the pages `blank` written over with zeros, so that
// nothing on them is read) into `out`. The damaged file itself is never written.
bool runRecovery(const QString& tool, const QString& path, const QList<qint64>& blank, const QString& out,
                 QString* error)
{
    const QString copy = out + u".in"_s;
    QFile::remove(copy);
    QFile::remove(out);
    if (!QFile::copy(path, copy)) {
        *error = u"не удалось скопировать файл"_s;
        return false;
    }
    if (!blank.isEmpty()) {
        QFile f(copy);
        if (!f.open(QIODevice::ReadWrite)) {
            *error = f.errorString();
            QFile::remove(copy);
            return false;
        }
        const QByteArray head = f.read(100);
        const int v = head.size() == 100 ? (quint8(head[16]) << 8) | quint8(head[17]) : 0;
        const qint64 pageSize = v == 1 ? 65536 : v;
        for (qint64 page : blank)
            if (page > 1 && pageSize > 0 && f.seek((page - 1) * pageSize))
                f.write(QByteArray(pageSize, '\0'));
    }
    QProcess p;
    p.start(tool, {copy, out});
    const bool ran = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ran)
        *error = QString::fromUtf8(p.readAllStandardError()).trimmed() + u' ' + p.errorString();
    QFile::remove(copy);
    QFile::remove(copy + u"-journal"_s);
    return ran;
}

// Reads the rows a recovery (attached as "rec") found for the file's table: those it placed in the table, then
// those it could place only in lost_and_found that have as many fields as the table has columns (an index's
// entries have no position). `each` gets the position and the statement, whose columns from 1 on are `names`.
bool readRecovered(sqlite3* db, const FileDef& def, const QStringList& ownColumns, QStringList* names,
                   const std::function<bool(qint64, sql::Statement&)>& each, QString* error)
{
    QStringList columns;
    {
        sql::Statement info(db, u"PRAGMA rec.table_info("_s + schema::qualified(def) + u')');
        while (info.isValid() && info.step() == SQLITE_ROW) {
            int n = 0;
            const char* t = info.rawText(1, &n);
            columns << QString::fromUtf8(t, n);
        }
    }
    // The schema lost with the first page: the columns as the program makes them.
    const QStringList order = columns.isEmpty() ? ownColumns : columns;
    QStringList fromTable, fromLost;
    names->clear();
    for (int i = 0; i < order.size(); ++i)
        if (ownColumns.contains(order[i])) {
            *names << order[i];
            fromTable << u"rec."_s + schema::qualified(def) + u'.' + sql::ident(order[i]);
            fromLost << u'c' + QString::number(i);
        }
    // The lost rows' table is as wide as the widest row it took: rows as wide as the table need its columns.
    qsizetype lostColumns = 0;
    {
        sql::Statement info(db, u"PRAGMA rec.table_info(lost_and_found)"_s);
        while (info.isValid() && info.step() == SQLITE_ROW)
            ++lostColumns;
    }
    QStringList reads;
    if (!columns.isEmpty())
        reads << u"SELECT rowid, "_s + fromTable.join(u", "_s) + u" FROM rec."_s + schema::qualified(def) +
                     u" ORDER BY rowid"_s;
    // Its columns: rootpgno, pgno, nfield, id, then c0, c1, …
    if (lostColumns >= 4 + order.size())
        reads << u"SELECT id, "_s + fromLost.join(u", "_s) + u" FROM rec.lost_and_found WHERE id IS NOT NULL AND "_s +
                     u"nfield = "_s + QString::number(order.size()) + u" ORDER BY id"_s;
    for (const QString& read : reads) {
        sql::Statement q(db, read);
        int rc = q.isValid() ? SQLITE_ROW : q.prepareResult();
        while (q.isValid() && (rc = q.step()) == SQLITE_ROW)
            if (!each(q.int64(0), q))
                return false;
        if (rc != SQLITE_DONE) {
            *error = sql::errorText(db);
            return false;
        }
    }
    return true;
}

// Makes an empty data file of the program under `fresh`, with room for the page checksums; the connection
// stays open in `out`.
bool makeFreshFile(const QString& fresh, const FileDef& def, sqlite3** out)
{
    QFile::remove(fresh);
    if (sql::open(fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, out) != SQLITE_OK)
        return false;
    pagecheck::reserveRoom(*out, u"main"_s);
    bool ok = true;
    for (const QString& stmt : schema::createStatements(u"main"_s, def))
        ok = ok && sql::exec(*out, stmt) == SQLITE_OK;
    ok = ok && sql::exec(*out, u"PRAGMA user_version = "_s + QString::number(schema::kVersion)) == SQLITE_OK;
    ok = ok && sql::exec(*out, u"PRAGMA application_id = "_s + QString::number(schema::kApplicationId)) == SQLITE_OK;
    return ok;
}

// Counterparties that share a number or a name: told, both kept; which one is right is the operator's to say.
QStringList counterpartyConflicts(sqlite3* db)
{
    QStringList out;
    for (const auto& [column, what] : {std::pair{u"id"_s, u"номер"_s}, std::pair{u"name"_s, u"наименование"_s}}) {
        sql::Statement q(db, u"SELECT "_s + column + u", group_concat(rowid, ', ') FROM kagent GROUP BY "_s + column +
                                 u" HAVING count(*) > 1"_s);
        while (q.isValid() && q.step() == SQLITE_ROW) {
            int n = 0;
            const char* t = q.rawText(0, &n);
            const QString value = QString::fromUtf8(t, n);
            t = q.rawText(1, &n);
            out << u"KAGENT.DAT: записи %1 имеют одинаковое %2 «%3»; сохранены все, выберите верную"_s.arg(
                QString::fromUtf8(t, n), what, value);
        }
    }
    return out;
}

// Recovers a damaged file with SQLite's own recovery into a fresh file, which then takes the data file's place;
// the damaged one is kept beside it. Rows read from pages whose checksum fails are kept and named, and the
// rows are checked against the program's rules: a disagreement is told with both versions kept.
Salvaged recoverIntoFreshFile(const QString& tool, const QString& path, const FileDef& def,
                              const QList<qint64>& failing, QStringList* log)
{
    const QString fresh = path + u".rebuild"_s;
    const QString recovered = path + u".recovered"_s;
    Accounted accounted;
    {
        sqlite3* db = nullptr;
        if (sql::open(path, SQLITE_OPEN_READONLY, &db) == SQLITE_OK) {
            // A file cut short reads up to its end, not refused whole for the pages it lacks.
            sql::exec(db, u"PRAGMA writable_schema = ON"_s);
            accounted = accountedRows(db, u"main"_s, def);
        }
        sqlite3_close_v2(db);
    }
    // Without the file's own count of its records nor its keys, nothing tells whether every record came back.
    const bool accountable = accounted.counted >= 0 || !accounted.named.empty();
    QStringList ownColumns{u"rev"_s};
    for (const FieldDef& f : def.fields)
        ownColumns << f.column();
    for (const KeyDef& k : def.keys)
        ownColumns << k.column();
    sqlite3* out = nullptr;
    QString error;
    auto failed = [&](const QString& why) {
        *log << u"  восстановление средствами SQLite не удалось: "_s + why;
        sqlite3_close_v2(out);
        QFile::remove(fresh);
        QFile::remove(recovered);
        return Salvaged::Failed;
    };
    auto attach = [&] {
        sql::Statement a(out, u"ATTACH DATABASE ?1 AS rec"_s);
        a.bindText(1, recovered.toUtf8());
        return a.step() == SQLITE_DONE;
    };
    if (!makeFreshFile(fresh, def, &out))
        return failed(sql::errorText(out));
    QStringList names;
    // What the pages with a sound checksum alone give: the rest came from damaged pages.
    std::set<qint64> fromSoundPages;
    if (!failing.isEmpty()) {
        if (!runRecovery(tool, path, failing, recovered, &error))
            return failed(error);
        if (!attach() || !readRecovered(
                             out, def, ownColumns, &names,
                             [&](qint64 position, sql::Statement&) {
                                 fromSoundPages.insert(position);
                                 return true;
                             },
                             &error))
            return failed(error.isEmpty() ? sql::errorText(out) : error);
        sql::exec(out, u"DETACH DATABASE rec"_s);
    }
    if (!runRecovery(tool, path, {}, recovered, &error))
        return failed(error);
    if (!attach() || sql::exec(out, u"BEGIN"_s) != SQLITE_OK)
        return failed(sql::errorText(out));
    std::vector<qint64> saved;
    QList<qint64> suspect;
    QStringList twice;
    std::optional<sql::Statement> insert, same, taken;
    const QString table = schema::qualified(def);
    const bool read = readRecovered(
        out, def, ownColumns, &names,
        [&](qint64 position, sql::Statement& q) {
            const int n = static_cast<int>(names.size());
            if (!insert) {
                QStringList columns{u"rowid"_s}, params{u"?1"_s}, equal{u"rowid = ?1"_s};
                for (int i = 0; i < n; ++i) {
                    columns << sql::ident(names[i]);
                    params << u'?' + QString::number(i + 2);
                    equal << sql::ident(names[i]) + u" IS ?"_s + QString::number(i + 2);
                }
                insert.emplace(out, u"INSERT INTO "_s + table + u" ("_s + columns.join(u", "_s) + u") VALUES ("_s +
                                        params.join(u", "_s) + u')');
                same.emplace(out, u"SELECT count(*) FROM "_s + table + u" WHERE "_s + equal.join(u" AND "_s));
                taken.emplace(out, u"SELECT count(*) FROM "_s + table + u" WHERE rowid = ?1"_s);
            }
            if (!insert->isValid() || !same->isValid() || !taken->isValid())
                return false;
            // The same record found twice (a cell reached twice) is saved once; a position found with two
            // different records keeps both, the second under a new position.
            same->bind(1, position);
            for (int i = 0; i < n; ++i)
                sqlite3_bind_value(same->handle(), i + 2, sqlite3_column_value(q.handle(), i + 1));
            const bool seen = same->step() == SQLITE_ROW && same->int64(0) > 0;
            same->reset();
            if (seen)
                return true;
            taken->bind(1, position);
            const bool clash = taken->step() == SQLITE_ROW && taken->int64(0) > 0;
            taken->reset();
            if (clash)
                insert->bindNull(1);
            else
                insert->bind(1, position);
            for (int i = 0; i < n; ++i)
                sqlite3_bind_value(insert->handle(), i + 2, sqlite3_column_value(q.handle(), i + 1));
            const int rc = insert->step();
            insert->reset();
            if (rc != SQLITE_DONE)
                return false;
            const qint64 at = sqlite3_last_insert_rowid(out);
            if (clash)
                twice << u"%1 → %2"_s.arg(position).arg(at);
            saved.push_back(position);
            if (!failing.isEmpty() && !fromSoundPages.count(position))
                suspect << at;
            return true;
        },
        &error);
    insert.reset();
    same.reset();
    taken.reset();
    if (!read) {
        const QString why = error.isEmpty() ? sql::errorText(out) : error;
        sql::exec(out, u"ROLLBACK"_s);
        return failed(why);
    }
    if (sql::exec(out, u"COMMIT"_s) != SQLITE_OK || sql::exec(out, u"DETACH DATABASE rec"_s) != SQLITE_OK)
        return failed(sql::errorText(out));
    QFile::remove(recovered);
    QStringList conflicts;
    if (mendKeyColumns(out, u"main"_s, def, &conflicts, &error) < 0)
        return failed(error);
    if (def.id == FileId::Kagent)
        conflicts << counterpartyConflicts(out);
    sqlite3_close_v2(out);
    out = nullptr;

    const QString damaged = freeDamagedName(path);
    QString swapError;
    if (!replaceCheckedFile(path, fresh, damaged, &swapError)) {
        *log << u"  "_s + swapError;
        return Salvaged::Failed;
    }
    const qint64 recoveredRows = static_cast<qint64>(saved.size());
    std::sort(saved.begin(), saved.end());
    saved.erase(std::unique(saved.begin(), saved.end()), saved.end());
    const qint64 unsaved = unsavedRecords(accounted, saved);
    *log << u"  записи (%1) восстановлены средствами SQLite в новый файл, ключи созданы заново; прежний файл "
            u"сохранён как %2"_s.arg(recoveredRows)
                .arg(QFileInfo(damaged).fileName());
    if (!twice.isEmpty())
        *log << u"  записи, найденные в двух разных видах (сохранены оба, второй под новым номером): %1"_s.arg(
            twice.join(u", "_s));
    if (!suspect.isEmpty())
        *log << u"  записи, прочитанные со страниц с неверной контрольной суммой (их значения могут быть искажены, "
                u"сверьте их): %1 (номера записей в файле: %2)"_s.arg(suspect.size())
                    .arg(someNumbers(suspect));
    for (const QString& c : conflicts)
        *log << u"  "_s + c;
    if (unsaved > 0)
        *log << u"  не удалось сохранить записей: %1 (по счётчику записей и ключам файла их %2); они могут оставаться "
                u"только в повреждённом файле %3"_s.arg(unsaved)
                    .arg(static_cast<qint64>(saved.size()) + unsaved)
                    .arg(damaged);
    if (!accountable)
        *log << u"  счётчик записей и ключи повреждённого файла не читаются: все ли записи восстановлены, неизвестно; "
                u"сверьте файл с резервной копией"_s;
    return accountable && unsaved == 0 && suspect.isEmpty() && conflicts.isEmpty() && twice.isEmpty()
               ? Salvaged::Whole
               : Salvaged::Partly;
}

// Certificates that name a counterparty no record of KAGENT has (the first 80 characters of its name): a rename
// half done, or a counterparty removed past the program. Told, never mended: which name is right is not known.
void reportUnlinkedNames(Store& store, QStringList* log)
{
    if (!QFileInfo::exists(store.path(FileId::Forma3)) || !QFileInfo::exists(store.path(FileId::Kagent)))
        return;
    Context ctx(store, u"check"_s);
    if (!ctx.openGroup(FileId::Forma3) || ctx.file(FileId::Kagent).count() < 0)
        return;
    sqlite3* db = sqliteHandle(ctx, FileId::Forma3);
    QSet<QString> names;
    {
        sql::Statement s(db, u"SELECT substr(name, 1, 80) FROM kagent"_s);
        while (s.isValid() && s.step() == SQLITE_ROW) {
            int n = 0;
            const char* t = s.rawText(0, &n);
            names.insert(QString::fromUtf8(t, n));
        }
    }
    // Through the covering index of the fuzzy pass: the names without reading the whole rows.
    sql::Statement s(db, u"SELECT s2, count(*) FROM forma3 INDEXED BY forma3_fuzzy WHERE s2 <> '' GROUP BY s2"_s);
    qint64 certificates = 0;
    QStringList missing;
    while (s.isValid() && s.step() == SQLITE_ROW) {
        int n = 0;
        const char* t = s.rawText(0, &n);
        const QString name = QString::fromUtf8(t, n);
        if (!names.contains(name)) {
            certificates += s.int64(1);
            missing << name;
        }
    }
    if (missing.isEmpty())
        return;
    QStringList shown;
    for (const QString& name : missing.mid(0, 5))
        shown << u'«' + name + u'»';
    *log << u"FORMA3.DAT: удостоверений, в которых указан контрагент, которого нет в файле KAGENT.DAT: %1 "
            u"(наименований: %2: %3%4); не исправлено, проверьте эти удостоверения и контрагентов"_s.arg(certificates)
                .arg(missing.size())
                .arg(shown.join(u", "_s), missing.size() > 5 ? u", …"_s : QString());
}

struct FileState
{
    bool notData = false;
    QString error; // empty when the file reads
};

// Whether a file's schema and first pages read, through a connection of its own that changes nothing.
FileState readableState(const QString& path)
{
    FileState state;
    sqlite3* db = nullptr;
    // Read-write, never creating: a journal a crash left is played back as any opening does.
    int rc = sql::open(path, SQLITE_OPEN_READWRITE, &db);
    if (rc == SQLITE_OK)
        sql::queryInt(db, u"SELECT count(*) FROM sqlite_master"_s, -1, &rc);
    if (rc != SQLITE_OK) {
        state.notData = rc == SQLITE_NOTADB;
        state.error = sqlite3_extended_errcode(db) == SQLITE_IOERR_DATA
                          ? u"страница файла повреждена (не сходится её контрольная сумма)"_s
                          : sql::errorText(db);
    }
    sqlite3_close_v2(db);
    return state;
}

// Leftovers of a crash. Super-journals that a crash in the middle of a commit across files left behind. The rollback of
// the files' own journals happened when they were opened; a super-journal without any journal beside it and older than
// any commit takes is of no use to anyone.
void removeStaleSuperJournals(Store& store, QStringList* log)
{
    const QDir dir(store.directory());
    if (!dir.entryList({u"*.DAT-journal"_s}, QDir::Files | QDir::Hidden).isEmpty())
        return;
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-600);
    for (const QFileInfo& f : dir.entryInfoList({u"*.DAT-mj*"_s}, QDir::Files | QDir::Hidden)) {
        if (f.lastModified().toUTC() > stale)
            continue;
        if (QFile::remove(f.filePath()))
            *log << u"%1: удалён оставшийся после сбоя общий журнал"_s.arg(f.fileName());
    }
    // Files this program writes under names of their own before putting them in place (a new data file,
    // a rebuilt one, one being restored), left half made by a crash; never those a swap still waits to put in
    // place.
    if (unfinishedSwap(store.directory()))
        return;
    for (const QFileInfo& f :
         dir.entryInfoList({u"*.DAT.new*"_s, u"*.DAT.rebuild"_s, u"*.DAT.restoring"_s}, QDir::Files | QDir::Hidden)) {
        if (f.lastModified().toUTC() > stale)
            continue;
        if (QFile::remove(f.filePath()))
            *log << u"%1: удалён недоделанный файл, оставшийся после сбоя"_s.arg(f.fileName());
    }
}

} // namespace

bool checkAndRepair(Store& store, QStringList* log)
{
    if (store.engine().isServer())
        return checkServerStore(store, log);
    bool sound = true;
    for (FileId id : kAllFiles) {
        const FileDef& def = fileDef(id);
        const QString path = store.path(id);
        if (!QFileInfo::exists(path)) {
            *log << u"%1: файла нет; он будет создан пустым при первом обращении"_s.arg(def.fileName());
            continue;
        }
        QStringList problems;
        // A file that cannot be read at all (its first page damaged, cut short) is not opened through the store,
        // whose failure would end the check at the first such file.
        const FileState state = readableState(path);
        if (state.notData) {
            // Told as the opening tells it, what to do included; the other files are checked all the same.
            Message m;
            m.level = Level::Notice;
            m.icon = Icon::Error;
            m.title = u"Файл "_s + def.messageName;
            m.text = notDataFileText(store, def);
            store.reporter().report(m);
            *log << u"%1: не является файлом данных (%2); файл не изменён"_s.arg(def.fileName(), state.error);
            sound = false;
            continue;
        }
        if (!state.error.isEmpty()) {
            *log << u"%1: найдены повреждения:"_s.arg(def.fileName());
            *log << u"  файл не открывается: "_s + state.error;
            problems << state.error;
        } else {
            Context ctx(store, u"check"_s);
            if (!ctx.openGroup(id) || ctx.file(id).count() < 0) {
                *log << u"%1: не удалось открыть"_s.arg(def.fileName());
                sound = false;
                continue;
            }
            sqlite3* db = sqliteHandle(ctx, id);
            const QString schemaName = groupOf(id) == 0 && id != FileId::Forma3 ? def.schema() : u"main"_s;
            problems = integrityProblems(db, schemaName);
            if (!problems.isEmpty()) {
                *log << u"%1: найдены повреждения:"_s.arg(def.fileName());
                for (const QString& p : problems)
                    *log << u"  "_s + p;
                // Rebuilding the indexes from a table that lost records would drop the entries that still name them.
                if (tableIsWhole(db, schemaName, def) && schema::rebuildKeys(db, schemaName, def) &&
                    integrityProblems(db, schemaName).isEmpty()) {
                    *log << u"  ключи перестроены, файл исправен"_s;
                    problems.clear();
                }
            }
            if (problems.isEmpty()) {
                QString error;
                QStringList conflicts;
                const qint64 mended =
                    ctx.file(id).isReadOnly() ? 0 : mendKeyColumns(db, schemaName, def, &conflicts, &error);
                if (mended < 0) {
                    *log << u"%1: не удалось проверить значения ключей: %2"_s.arg(def.fileName(), error);
                    sound = false;
                } else {
                    if (mended > 0)
                        *log << u"%1: исправлено значений ключей: %2"_s.arg(def.fileName()).arg(mended);
                    *log << conflicts;
                    if (!conflicts.isEmpty())
                        *log << u"%1: записей, значение которых расходится с их ключом: %2"_s.arg(def.fileName())
                                    .arg(conflicts.size());
                    else if (mended == 0)
                        *log << u"%1: исправен, записей: %2"_s.arg(def.fileName()).arg(ctx.file(id).count());
                    sound = sound && conflicts.isEmpty();
                }
            }
            ctx.closeGroup(id);
        }
        // Another program working on the file would go on writing to the damaged one after it was put aside.
        if (!problems.isEmpty() && !store.holdsFilesAlone()) {
            *log << u"%1: файл повреждён, но файлы данных открыты другой копией программы: закройте её и повторите "
                    u"проверку; файл не изменён"_s.arg(def.fileName());
            sound = false;
            continue;
        }
        if (!problems.isEmpty()) {
            const QList<qint64> failing = tellFailingPages(path, log);
            const QString tool = recoveryTool();
            const Salvaged salvaged = tool.isEmpty() ? salvageIntoFreshFile(path, def, log)
                                                     : recoverIntoFreshFile(tool, path, def, failing, log);
            if (salvaged == Salvaged::Whole) {
                *log << u"%1: восстановлен"_s.arg(def.fileName());
            } else if (salvaged == Salvaged::Partly) {
                *log << u"%1: восстановлен не полностью: часть записей потеряна или требует проверки (см. выше)"_s.arg(
                    def.fileName());
                sound = false;
            } else {
                *log << u"%1: восстановить не удалось"_s.arg(def.fileName());
                sound = false;
            }
        }
    }
    if (sound)
        reportUnlinkedNames(store, log);
    removeStaleSuperJournals(store, log);
    return sound;
}

} // namespace vetcert
