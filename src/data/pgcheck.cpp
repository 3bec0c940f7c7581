// SPDX-License-Identifier: GPL-3.0-or-later
// The check of a store's tables on a database server.
#include "data/pgcheck.h"

#include "data/pgengine.h"
#include "data/recordlayouts.h"
#include "data/store.h"

#include <QMap>
#include <QSet>
#include <libpq-fe.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

QString quoted(const QString& name)
{
    QString n = name;
    n.replace(u'"', u"\"\""_s);
    return u'"' + n + u'"';
}

// A connection of the check's own, with statements in text.
class CheckConnection
{
public:
    explicit CheckConnection(const QString& conninfo) : m_conn(openServerConnection(conninfo))
    {
        // The server's notices (no transaction to end, an index rebuilt) are not the operator's business.
        PQsetNoticeProcessor(
            m_conn, [](void*, const char*) {}, nullptr);
    }
    ~CheckConnection() { PQfinish(m_conn); }
    Q_DISABLE_COPY_MOVE(CheckConnection)

    bool isOpen() const { return PQstatus(m_conn) == CONNECTION_OK; }
    /// libpq's or the server's reason of the last failure, its first line.
    const QString& error() const { return m_error; }

    /// Runs a statement; its rows as texts (a NULL as an empty text). False with error() on a failure.
    bool run(const QString& sql, const QStringList& params = {}, std::vector<QStringList>* rows = nullptr)
    {
        std::vector<QByteArray> held;
        std::vector<const char*> values;
        held.reserve(static_cast<size_t>(params.size()));
        for (const QString& p : params) {
            held.push_back(p.toUtf8());
            values.push_back(held.back().constData());
        }
        PGresult* r = PQexecParams(m_conn, sql.toUtf8().constData(), static_cast<int>(values.size()), nullptr,
                                   values.data(), nullptr, nullptr, 0);
        const ExecStatusType st = PQresultStatus(r);
        const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
        if (!ok)
            m_error =
                QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn)).trimmed().section(u'\n', 0, 0);
        if (ok && rows) {
            rows->clear();
            for (int i = 0; i < PQntuples(r); ++i) {
                QStringList row;
                for (int j = 0; j < PQnfields(r); ++j)
                    row << QString::fromUtf8(PQgetvalue(r, i, j), PQgetlength(r, i, j));
                rows->push_back(row);
            }
        }
        PQclear(r);
        return ok;
    }
    /// One value of a statement that gives one row; empty on a failure.
    QString value(const QString& sql, const QStringList& params = {})
    {
        std::vector<QStringList> rows;
        return run(sql, params, &rows) && !rows.empty() && !rows[0].isEmpty() ? rows[0][0] : QString();
    }

private:
    PGconn* m_conn;
    QString m_error;
};

// Why an index is wrong, empty when it is sound: an index whose build did not end, one the server's amcheck
// finds fault with, or (without amcheck) one that names another number of records than the table holds.
QString indexFault(CheckConnection& c, const FileDef& def, const QString& index, bool valid, bool amcheck)
{
    if (!valid)
        return u"построение ключа не было завершено"_s;
    if (amcheck) {
        // Reads the index and the table beside it under the lock every reader takes: nobody waits for it.
        if (!c.run(u"SELECT bt_index_check(to_regclass($1), true)"_s, {quoted(index)}))
            return c.error();
        return {};
    }
    for (const KeyDef& k : def.keys) {
        if (index != def.table() + u'_' + k.column())
            continue;
        const QString count =
            u"SELECT count(*) FROM "_s + quoted(def.table()) + u" WHERE "_s + quoted(k.column()) + u" IS NOT NULL"_s;
        // The entries through the index, then the records through the table, in one snapshot.
        QString byIndex, byTable;
        if (c.run(u"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"_s) && c.run(u"SET LOCAL enable_seqscan = off"_s) &&
            c.run(u"SET LOCAL enable_bitmapscan = off"_s)) {
            byIndex = c.value(count);
            if (c.run(u"SET LOCAL enable_seqscan = on"_s) && c.run(u"SET LOCAL enable_indexscan = off"_s) &&
                c.run(u"SET LOCAL enable_indexonlyscan = off"_s))
                byTable = c.value(count);
        }
        c.run(u"ROLLBACK"_s);
        if (byIndex.isEmpty() || byTable.isEmpty())
            return c.error();
        if (byIndex != byTable)
            return u"в ключе записей %1, в файле %2"_s.arg(byIndex, byTable);
    }
    return {};
}

} // namespace

bool checkServerStore(Store& store, QStringList* log)
{
    bool sound = true;
    Context ctx(store, u"check"_s);
    // Opened as every reader opens them: a database that is not the program's is refused untouched.
    bool writes = true;
    for (FileId id : kAllFiles) {
        if (!ctx.openGroup(id)) {
            *log << u"%1: не удалось открыть"_s.arg(fileDef(id).fileName());
            return false;
        }
        writes = writes && !ctx.file(id).isReadOnly();
    }
    const auto* engine = dynamic_cast<const PgEngine*>(&store.engine());
    if (!engine)
        return false;
    CheckConnection c(engine->conninfo());
    if (!c.isOpen()) {
        *log << u"не удалось подключиться к %1"_s.arg(engine->location());
        return false;
    }
    const bool amcheck = c.value(u"SELECT p IS NOT NULL AND has_function_privilege(p, 'EXECUTE') FROM "
                                 u"to_regprocedure('bt_index_check(regclass, boolean)') AS p"_s) == u"t"_s;
    if (!amcheck)
        *log << u"расширение amcheck на сервере недоступно для этой роли: ключи проверены подсчётом записей"_s;
    if (!writes)
        *log << u"у роли нет права записи: найденное будет только показано, ничего не исправляется"_s;

    for (FileId id : kAllFiles) {
        const FileDef& def = fileDef(id);
        bool fileSound = true;
        // The kept count against the records, both in one snapshot; a wrong count is put right by the difference,
        // which holds whatever others write meanwhile (each of their writes adds its own).
        std::vector<QStringList> counts;
        if (!c.run(u"BEGIN ISOLATION LEVEL REPEATABLE READ"_s) ||
            !c.run(u"SELECT (SELECT coalesce(sum(n), 0) FROM "_s + quoted(def.table() + u"_count"_s) +
                       u"), (SELECT count(*) FROM "_s + quoted(def.table()) + u')',
                   {}, &counts)) {
            *log << u"%1: не удалось прочитать: %2"_s.arg(def.fileName(), c.error());
            c.run(u"ROLLBACK"_s);
            sound = false;
            continue;
        }
        const qint64 kept = counts[0][0].toLongLong();
        const qint64 records = counts[0][1].toLongLong();
        if (kept != records) {
            const QString told = u"%1: счётчик записей (%2) не совпадает с числом записей (%3)"_s.arg(def.fileName())
                                     .arg(kept)
                                     .arg(records);
            if (!writes) {
                *log << told + u"; не исправлено"_s;
                fileSound = false;
            } else if (c.run(u"INSERT INTO "_s + quoted(def.table() + u"_count"_s) + u" VALUES ($1)"_s,
                             {QString::number(records - kept)}) &&
                       c.run(u"COMMIT"_s)) {
                *log << told + u"; исправлено"_s;
            } else {
                *log << told + u"; не исправлено: "_s + c.error();
                fileSound = false;
            }
        }
        c.run(u"ROLLBACK"_s); // the snapshot's end when nothing was written (a warning only otherwise)

        std::vector<QStringList> indexes;
        if (!c.run(u"SELECT c.relname, i.indisvalid FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
                   u"WHERE i.indrelid = to_regclass($1) ORDER BY c.relname"_s,
                   {quoted(def.table())}, &indexes)) {
            *log << u"%1: не удалось прочитать ключи: %2"_s.arg(def.fileName(), c.error());
            sound = false;
            continue;
        }
        for (const QStringList& index : indexes) {
            const QString fault = indexFault(c, def, index[0], index[1] == u"t"_s, amcheck);
            if (fault.isEmpty())
                continue;
            const QString told = u"%1: ключ %2 неисправен (%3)"_s.arg(def.fileName(), index[0], fault);
            // Built anew beside the old one, which serves the readers and the writers until the new one takes
            // its place.
            if (!writes) {
                *log << told + u"; не исправлено"_s;
                fileSound = false;
            } else if (c.run(u"REINDEX INDEX CONCURRENTLY "_s + quoted(index[0]))) {
                *log << told + u"; перестроен"_s;
            } else {
                *log << told + u"; не удалось перестроить: "_s + c.error();
                fileSound = false;
            }
        }
        if (fileSound)
            *log << u"%1: исправен, записей: %2"_s.arg(def.fileName()).arg(records);
        sound = sound && fileSound;
    }

    // Certificates that name no counterparty, read through the store as any reader reads them.
    QSet<QString> names;
    DataFile& kag = ctx.file(FileId::Kagent);
    kag.setReadAhead(4096);
    if (kag.setOrderStart(kStoredOrder) != Status::Ok)
        return false;
    while (kag.next() == Status::Ok)
        names.insert(kag.record<Kagent>().NAME.toString().left(80));
    QMap<QString, qint64> missing;
    DataFile& fr3 = ctx.file(FileId::Forma3);
    fr3.setReadAhead(4096);
    if (fr3.setOrderStart(kStoredOrder) != Status::Ok)
        return false;
    while (fr3.next() == Status::Ok) {
        const QString s2 = fr3.record<Forma3>().S2.toString();
        if (!s2.isEmpty() && !names.contains(s2))
            ++missing[s2];
    }
    if (!missing.isEmpty()) {
        qint64 certificates = 0;
        QStringList shown;
        for (auto it = missing.cbegin(); it != missing.cend(); ++it) {
            certificates += it.value();
            if (shown.size() < 5)
                shown << u'«' + it.key() + u'»';
        }
        *log << u"FORMA3.DAT: удостоверений, в которых указан контрагент, которого нет в файле KAGENT.DAT: %1 "
                u"(наименований: %2: %3%4); не исправлено, проверьте эти удостоверения и контрагентов"_s
                    .arg(certificates)
                    .arg(missing.size())
                    .arg(shown.join(u", "_s), missing.size() > 5 ? u", …"_s : QString());
    }
    return sound;
}

} // namespace vetcert
