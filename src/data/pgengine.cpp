// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/pgengine.h"

#include "core/cp1251.h"
#include "core/platform.h"
#include "data/installedrecords.h"
#include "data/messagevalue.h"
#include "data/store.h"
#include "data/storechanges.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <charconv>
#include <cstring>
#include <libpq-fe.h>
#include <thread>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// Type numbers of the server's built-in types that parameters are given as.
constexpr Oid kInt8 = 20;
constexpr Oid kText = 25;
constexpr Oid kBytea = 17;
constexpr Oid kFloat8 = 701;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kFloat4 = 700;

// Statements kept prepared per connection; a list whose filter keeps changing would grow it without end.
constexpr int kMaxStatements = 200;
// Records read by position in one statement.
constexpr size_t kRowsAtOnce = 4096;
// Rows of a count table after which its deltas are summed into one.
constexpr qint64 kCountRows = 64;
// How long a statement runs before the operator is told that it waits for the server.
constexpr int kWaitToldMs = 300;
// A statement unanswered this long makes the program look whether the server still answers at all: a new
// connection begun aside must get its answer within kProbeMs, and is tried again every kProbeEveryMs. A server
// that waits for a lock answers it; one stopped, or behind a cut cable, does not.
constexpr int kProbeAfterMs = 200;
constexpr int kProbeMs = 500;
constexpr int kProbeEveryMs = 3000;
// On the windows' thread a statement is given up this long after its lock wait could have ended.
constexpr int kWindowGraceMs = 3000;
// How long a connection may take to be made: on the windows' thread, elsewhere.
constexpr int kWindowConnectMs = 800;
constexpr int kConnectMs = 10000;
// After the server did not answer, how long nothing tries it again but the watcher.
constexpr int kRetryAfterMs = 3000;

bool onWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// A text that goes inside a message, as a message of its own.
QString sentence(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}
// The lock under which a transaction finds the next counterparty number and takes it: the program's mark in
// the high bits. Nothing else of a transaction waits for the others' but the rows both touch.
constexpr qint64 kNumberLock = pgschema::kApplicationId << 8;
// The lock under which a connection makes the tables of an empty database.
constexpr qint64 kLayoutLock = (pgschema::kApplicationId << 8) + 0xFF;

QString titleFor(const FileDef& def)
{
    return u"Файл "_s + def.messageName;
}

QString quoted(const QString& name)
{
    QString n = name;
    n.replace(u'"', u"\"\""_s);
    return u'"' + n + u'"';
}

QString table(const FileDef& def)
{
    return quoted(def.table());
}

QString countTable(const FileDef& def)
{
    return quoted(def.table() + u"_count"_s);
}

class PgDialect : public SqlDialect
{
public:
    QString placeholder(int n) const override { return u'$' + QString::number(n); }
    QString identifier(const QString& name) const override { return quoted(name); }
    QString positionColumn() const override { return u"pos"_s; }
    // Texts compare as SQLite's RTRIM collation does: trailing blanks ignored, then byte by byte.
    QString compareTexts(const QString& a, const QString& op, const QString& b) const override
    {
        return u"(rtrim("_s + a + u") COLLATE \"C\" "_s + op + u" rtrim("_s + b + u"))"_s;
    }
    QString orderText(const QString& term) const override { return u"rtrim("_s + term + u") COLLATE \"C\""_s; }
    // A division by zero gives no value, as in SQLite, instead of failing the statement.
    QString divide(const QString& a, const QString& b) const override
    {
        return u"(("_s + a + u")::float8 / NULLIF(("_s + b + u")::float8, 0))"_s;
    }
    QString call(const char* function, const QStringList& args) const override
    {
        const QString name = QString::fromLatin1(function);
        auto text = [&](qsizetype i) { return u"(("_s + args[i] + u")::text)"_s; };
        if (name == u"vetcert_cat"_s) {
            QStringList parts;
            for (qsizetype i = 0; i < args.size(); ++i)
                parts << text(i);
            return u'(' + parts.join(u" || "_s) + u')';
        }
        if (name == u"vetcert_contains"_s)
            return u"((strpos("_s + text(0) + u", rtrim("_s + text(1) + u")) > 0)::int)"_s;
        if (name == u"vetcert_beginswith"_s)
            return u"(starts_with("_s + text(0) + u", rtrim("_s + text(1) + u"))::int)"_s;
        return name + u'(' + args.join(u", "_s) + u')';
    }
    int maxArguments() const override { return 1000; }
    // The fuzzy matcher lives in the program, not on the server.
    bool runsFunction(const char* function) const override { return std::strcmp(function, "FuzzyMatch") != 0; }
    // bigint arithmetic would fail the statement on an overflow; numeric goes on.
    QString wholeArithmetic(const QString& a, const QString& op, const QString& b) const override
    {
        return u"(("_s + a + u")::numeric "_s + op + u' ' + b + u')';
    }
    QString scaled(const QString& column, qint64 divisor) const override
    {
        return u"(("_s + column + u")::float8 / "_s + QString::number(divisor) + u')';
    }
    QString truth(const QString& number) const override { return u"(("_s + number + u") <> 0)"_s; }
    QString fromTruth(const QString& condition) const override { return u"(("_s + condition + u")::int)"_s; }
    QString orderTerm(const QString& term, bool descending) const override
    {
        return term + (descending ? u" DESC NULLS LAST"_s : u" NULLS FIRST"_s);
    }
};

const PgDialect& pgDialect()
{
    static const PgDialect d;
    return d;
}

// The program's upper case for texts on the server: the letters of Windows-1251 that have one.
QString upperFunction()
{
    QString lower, upper;
    for (int b = 0; b < 256; ++b) {
        const auto u = cp1251::upper(static_cast<unsigned char>(b));
        if (u == b)
            continue;
        lower += QChar(cp1251::decodeChar(static_cast<unsigned char>(b)));
        upper += QChar(cp1251::decodeChar(u));
    }
    return u"CREATE FUNCTION vetcert_upper(text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE "
           u"AS $f$ SELECT translate($1, '"_s +
           lower + u"', '"_s + upper + u"') $f$"_s;
}

// Every statement that writes a data file tells the workstations that listen, once per transaction and
// file: the lists open elsewhere re-read what they show.
const QString kNotifyFunction = u"CREATE FUNCTION vetcert_notify() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                                u"PERFORM pg_notify('"_s +
                                QString::fromLatin1(pgschema::kChannel) + u"', TG_TABLE_NAME); RETURN NULL; END $f$"_s;

QString notifyTrigger(const FileDef& def)
{
    return u"CREATE TRIGGER "_s + quoted(def.table() + u"_notify"_s) +
           u" AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON "_s + table(def) +
           u" FOR EACH STATEMENT EXECUTE FUNCTION vetcert_notify()"_s;
}

QStringList tableStatements(const FileDef& def)
{
    QStringList cols{u"pos bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"_s, u"rev bigint NOT NULL DEFAULT 1"_s};
    for (const FieldDef& f : def.fields)
        cols << quoted(f.column()) +
                    (f.type == FieldType::Text ? u" text NOT NULL DEFAULT ''"_s : u" bigint NOT NULL DEFAULT 0"_s);
    for (const KeyDef& k : def.keys)
        cols << quoted(k.column()) + (isTextKey(def, k) ? u" bytea"_s : u" bigint"_s);
    const QString t = table(def);
    QStringList out{u"CREATE TABLE "_s + t + u" (\n  "_s + cols.join(u",\n  "_s) + u"\n)"_s};
    // Entries by key value, equal values by position; a blank value has no entry.
    for (const KeyDef& k : def.keys)
        out << u"CREATE INDEX "_s + quoted(def.table() + u'_' + k.column()) + u" ON "_s + t + u'(' +
                   quoted(k.column()) + u", pos) WHERE "_s + quoted(k.column()) + u" IS NOT NULL"_s;
    // The number of records as deltas that each statement adds, summed now and then: a single counter
    // row would make every writer wait for a long import.
    const QString count = countTable(def);
    out << u"CREATE TABLE "_s + count + u" (n bigint NOT NULL)"_s;
    out << u"INSERT INTO "_s + count + u" VALUES (0)"_s;
    for (const auto& [event, rows, sign] :
         {std::tuple{u"INSERT"_s, u"NEW"_s, u""_s}, std::tuple{u"DELETE"_s, u"OLD"_s, u"-"_s}}) {
        const QString fn = quoted(def.table() + u"_counted_"_s + event.toLower());
        out << u"CREATE FUNCTION "_s + fn + u"() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN INSERT INTO "_s + count +
                   u" SELECT "_s + sign + u"count(*) FROM changed_rows; RETURN NULL; END $f$"_s;
        out << u"CREATE TRIGGER "_s + fn + u" AFTER "_s + event + u" ON "_s + t + u" REFERENCING "_s + rows +
                   u" TABLE AS changed_rows FOR EACH STATEMENT EXECUTE FUNCTION "_s + fn + u"()"_s;
    }
    if (def.id == FileId::Forma3)
        out << u"CREATE INDEX forma3_fuzzy ON forma3 (pos, nform, datav, datadst, s2)"_s;
    out << notifyTrigger(def);
    return out;
}

// A record's fields and then its keys as parameters.
std::vector<SqlValue> recordParams(const RecordRef& rec)
{
    const FileDef& def = rec.def();
    std::vector<SqlValue> out;
    out.reserve(def.fields.size() + def.keys.size() + 2);
    for (int i = 0; i < static_cast<int>(def.fields.size()); ++i)
        out.push_back(storedValue(rec, i));
    for (const KeyDef& k : def.keys)
        out.push_back(storedKey(rec, k));
    return out;
}

QString columnList(const FileDef& def)
{
    return fieldColumns(def, pgDialect());
}

// The texts of the writes, made once per file; both give back the position written.
QString insertSql(const FileDef& def)
{
    static const auto texts = [] {
        std::array<QString, std::size(kAllFiles)> t;
        for (FileId id : kAllFiles)
            t[static_cast<size_t>(id)] = insertStatement(fileDef(id), pgDialect()) + u" RETURNING pos"_s;
        return t;
    }();
    return texts[static_cast<size_t>(def.id)];
}

QString updateSql(const FileDef& def)
{
    static const auto texts = [] {
        std::array<QString, std::size(kAllFiles)> t;
        for (FileId id : kAllFiles)
            t[static_cast<size_t>(id)] = updateStatement(fileDef(id), pgDialect()) + u" RETURNING pos"_s;
        return t;
    }();
    return texts[static_cast<size_t>(def.id)];
}

} // namespace

// ---------------------------------------------------------------------------------------------

class PgConnection::Result
{
public:
    Result() = default;
    ~Result() { PQclear(m_res); }
    Q_DISABLE_COPY_MOVE(Result)

    void reset(PGresult* res)
    {
        PQclear(m_res);
        m_res = res;
    }
    PGresult* handle() const { return m_res; }
    int rows() const { return m_res ? PQntuples(m_res) : 0; }
    bool isNull(int row, int col) const { return PQgetisnull(m_res, row, col) == 1; }
    const char* text(int row, int col, int* size) const
    {
        *size = PQgetlength(m_res, row, col);
        return PQgetvalue(m_res, row, col);
    }
    QString string(int row, int col) const
    {
        int n = 0;
        const char* t = text(row, col, &n);
        return QString::fromUtf8(t, n);
    }
    qint64 integer(int row, int col) const
    {
        int n = 0;
        const char* t = text(row, col, &n);
        qint64 v = 0;
        std::from_chars(t, t + n, v);
        return v;
    }
    double real(int row, int col) const
    {
        int n = 0;
        const char* t = text(row, col, &n);
        return QByteArray::fromRawData(t, n).toDouble();
    }
    // bytea as the server writes it in text: \x and hex digits.
    QByteArray bytes(int row, int col) const
    {
        int n = 0;
        const char* t = text(row, col, &n);
        if (n < 2 || t[0] != '\\' || t[1] != 'x')
            return {};
        return QByteArray::fromHex(QByteArray::fromRawData(t + 2, n - 2));
    }
    /// Reads the fields of a row, from column `first`, into the record.
    void readRecord(int row, int first, const RecordRef& rec) const
    {
        const int n = static_cast<int>(rec.def().fields.size());
        for (int i = 0; i < n; ++i) {
            const int col = first + i;
            if (rec.def().field(i).type == FieldType::Text) {
                int size = 0;
                const char* t = text(row, col, &size);
                setStoredText(rec, i, t, size);
            } else {
                setStoredNumber(rec, i, integer(row, col));
            }
        }
    }

private:
    PGresult* m_res = nullptr;
};

// ---------------------------------------------------------------------------------------------

PgEngine::PgEngine(QString conninfo) : m_conninfo(std::move(conninfo)) {}

QString PgEngine::location() const
{
    // The connection string as given, without a password written into it.
    QString out;
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(m_conninfo.toUtf8().constData(), &err);
    PQfreemem(err);
    if (!opts)
        return u"базе данных"_s;
    QStringList parts;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val || std::strcmp(o->keyword, "password") == 0)
            continue;
        if (std::strcmp(o->keyword, "dbname") == 0 || std::strcmp(o->keyword, "host") == 0 ||
            std::strcmp(o->keyword, "port") == 0 || std::strcmp(o->keyword, "user") == 0 ||
            std::strcmp(o->keyword, "service") == 0)
            parts << QString::fromUtf8(o->keyword) + u'=' + messageValue(QString::fromUtf8(o->val), 80);
    }
    PQconninfoFree(opts);
    return u"базе данных "_s + (parts.isEmpty() ? u"по умолчанию"_s : parts.join(u' '));
}

QString PgEngine::description() const
{
    QString host, port, dbname, user, service;
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(m_conninfo.toUtf8().constData(), &err);
    PQfreemem(err);
    if (opts) {
        for (PQconninfoOption* o = opts; o->keyword; ++o) {
            if (!o->val)
                continue;
            const QString v = messageValue(QString::fromUtf8(o->val), 80);
            if (std::strcmp(o->keyword, "host") == 0)
                host = v;
            else if (std::strcmp(o->keyword, "port") == 0)
                port = v;
            else if (std::strcmp(o->keyword, "dbname") == 0)
                dbname = v;
            else if (std::strcmp(o->keyword, "user") == 0)
                user = v;
            else if (std::strcmp(o->keyword, "service") == 0)
                service = v;
        }
        PQconninfoFree(opts);
    }
    QStringList parts;
    if (!service.isEmpty())
        parts << u"служба "_s + service;
    if (!host.isEmpty() || service.isEmpty())
        parts << u"сервер "_s + (host.isEmpty() ? u"localhost"_s : host) + (port.isEmpty() ? QString() : u':' + port);
    if (!dbname.isEmpty())
        parts << u"база "_s + dbname;
    if (!user.isEmpty())
        parts << u"пользователь "_s + user;
    return parts.join(u", "_s);
}

bool PgEngine::layoutChecked() const
{
    std::lock_guard lock(m_mutex);
    return m_layoutChecked;
}

void PgEngine::setLayoutChecked()
{
    std::lock_guard lock(m_mutex);
    m_layoutChecked = true;
}

PgEngine::~PgEngine()
{
    for (Idle& idle : m_idle)
        PQfinish(idle.conn);
}

void PgEngine::setUnanswered() const
{
    m_unansweredUntil.store(QDateTime::currentMSecsSinceEpoch() + kRetryAfterMs);
}

bool PgEngine::waitsBeforeRetry() const
{
    return QDateTime::currentMSecsSinceEpoch() < m_unansweredUntil.load();
}

bool PgEngine::keepIdle(Idle idle)
{
    constexpr size_t kKept = 4;
    std::lock_guard lock(m_mutex);
    if (m_idle.size() >= kKept)
        return false;
    m_idle.push_back(std::move(idle));
    return true;
}

std::unique_ptr<EngineConnection> PgEngine::connect(Store& store, int group)
{
    const int lockTimeout = store.waits().staleLockMs;
    {
        std::unique_lock lock(m_mutex);
        while (!m_idle.empty()) {
            Idle idle = std::move(m_idle.back());
            m_idle.pop_back();
            lock.unlock();
            // A kept connection the server ended meanwhile is made anew at its first statement.
            auto c = std::make_unique<PgConnection>(store, *this, group, std::move(idle));
            if (c->m_lockTimeoutMs == lockTimeout ||
                c->run(u"SELECT set_config('lock_timeout', $1, false)"_s,
                       {SqlValue::text(QString::number(lockTimeout))}) == EngineStatus::Ok) {
                c->m_lockTimeoutMs = lockTimeout;
                return c;
            }
            lock.lock();
            // A server that no longer answers: the other kept connections would each wait to learn it again.
            if (waitsBeforeRetry())
                break;
        }
    }
    QString why;
    PGconn* conn = nullptr;
    if (waitsBeforeRetry() && layoutChecked())
        why = u"сервер не отвечает"_s;
    else
        conn = connectWithin(m_conninfo, onWindowThread() && layoutChecked() ? kWindowConnectMs : kConnectMs, &why);
    if (!conn) {
        setUnanswered();
        // A server that went away while the program runs comes back: the window waits for it.
        if (layoutChecked())
            store.reporter().report(serverGoneMessage(lostText(*this, why)));
        else
            store.fatal(u"База данных"_s, u"Не удалось подключиться к %1: %2"_s.arg(location(), why));
        return nullptr;
    }
    setAnswered();
    auto c = std::make_unique<PgConnection>(store, *this, group, conn);
    // Statements outside a transaction wait for row locks as long as for a lock left behind.
    if (c->run(u"SELECT set_config('lock_timeout', $1, false)"_s, {SqlValue::text(QString::number(lockTimeout))}) !=
        EngineStatus::Ok) {
        store.fatal(u"База данных"_s, u"Не удалось подключиться к %1: %2"_s.arg(location(), c->errorText()));
        return nullptr;
    }
    c->m_lockTimeoutMs = lockTimeout;
    return c;
}

// ---------------------------------------------------------------------------------------------

PgConnection::PgConnection(Store& store, PgEngine& engine, int group, PGconn* conn)
    : m_store(store), m_engine(engine), m_group(group), m_conn(conn)
{
}

PgConnection::PgConnection(Store& store, PgEngine& engine, int group, PgEngine::Idle idle)
    : m_store(store), m_engine(engine), m_group(group), m_conn(idle.conn), m_statements(std::move(idle.statements)),
      m_nextStatement(idle.nextStatement), m_lockTimeoutMs(idle.lockTimeoutMs)
{
}

PgConnection::~PgConnection()
{
    // Kept for the next window unless it is gone or holds a transaction.
    if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_IDLE && !m_inTransaction &&
        m_engine.keepIdle({m_conn, std::move(m_statements), m_nextStatement, m_lockTimeoutMs}))
        return;
    PQfinish(m_conn);
}

const SqlDialect& PgConnection::dialect() const
{
    return pgDialect();
}

QString PgConnection::errorText() const
{
    return m_error;
}

void PgConnection::fatal(const QString& title, const QString& text)
{
    m_store.fatal(title, text);
}

EngineStatus PgConnection::lost()
{
    m_error = lostText(m_engine, QString::fromUtf8(PQerrorMessage(m_conn)));
    return EngineStatus::Failed;
}

// A connection lost between transactions is made again; within one, the transaction is lost with it
// and the failure goes to the caller, which rolls back. False with the reason in m_error.
bool PgConnection::ensureConnected()
{
    // Between statements the server says nothing unless it ended the connection (a restart, a shut-down,
    // an administrator): a connection with something to read is read first, so that a statement is never
    // sent down a connection already gone and the first action after the server's return succeeds.
    if (PQstatus(m_conn) == CONNECTION_OK && !m_inTransaction) {
        // The server's last words (a warning that it shuts down) may come before the end of the connection.
        for (int i = 0; i < 8 && PQstatus(m_conn) == CONNECTION_OK; ++i) {
            platform::SocketWait p{PQsocket(m_conn)};
            if (platform::waitForSockets(&p, 1, 0) <= 0 || !PQconsumeInput(m_conn))
                break;
        }
    }
    if (PQstatus(m_conn) == CONNECTION_OK)
        return true;
    if (m_inTransaction || m_engine.waitsBeforeRetry()) {
        m_error = lostText(m_engine, m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)) : u"сервер не отвечает"_s);
        return false;
    }
    QString why;
    PGconn* c = connectWithin(m_engine.conninfo(), onWindowThread() ? kWindowConnectMs : kConnectMs, &why);
    PQfinish(m_conn);
    m_conn = c;
    m_statements.clear();
    if (!c) {
        m_engine.setUnanswered();
        m_error = lostText(m_engine, why);
        return false;
    }
    m_engine.setAnswered();
    m_lockTimeoutMs = 0;
    if (run(u"SELECT set_config('lock_timeout', $1, false)"_s,
            {SqlValue::text(QString::number(m_store.waits().staleLockMs))}) != EngineStatus::Ok)
        return false;
    m_lockTimeoutMs = m_store.waits().staleLockMs;
    return true;
}

EngineStatus PgConnection::status(PGresult* res)
{
    const ExecStatusType st = PQresultStatus(res);
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_SINGLE_TUPLE)
        return EngineStatus::Ok;
    m_error = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(m_conn)).trimmed();
    const char* code = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray state = code ? QByteArray(code) : QByteArray();
    if (state == "55P03" || state == "40P01" || state == "40001")
        return EngineStatus::Busy; // a lock not granted in time, a deadlock, a conflict
    if (state == "42501" || state == "25006")
        return EngineStatus::ReadOnly; // no right to write, or a server that only reads
    if (state == "XX001" || state == "XX002")
        return EngineStatus::Corrupt;
    if (PQstatus(m_conn) != CONNECTION_OK)
        return lost();
    return EngineStatus::Failed;
}

QByteArray PgConnection::statementName(const QString& text, const std::vector<SqlValue>& params)
{
    QByteArray key = text.toUtf8();
    key += '\x01';
    for (const SqlValue& v : params)
        key += static_cast<char>('0' + static_cast<int>(v.kind));
    const auto it = m_statements.constFind(key);
    if (it != m_statements.cend())
        return *it;
    if (m_statements.size() >= kMaxStatements) {
        if (runPlain("DEALLOCATE ALL") != EngineStatus::Ok) {
            m_prepareStatus = EngineStatus::Failed;
            return {};
        }
        m_statements.clear();
    }
    std::vector<Oid> types;
    types.reserve(params.size());
    for (const SqlValue& v : params) {
        switch (v.kind) {
        case SqlValue::Kind::Null:
            types.push_back(0); // whatever the statement makes of it
            break;
        case SqlValue::Kind::Int:
            types.push_back(kInt8);
            break;
        case SqlValue::Kind::Real:
            types.push_back(kFloat8);
            break;
        case SqlValue::Kind::Text:
            types.push_back(kText);
            break;
        case SqlValue::Kind::Blob:
            types.push_back(kBytea);
            break;
        }
    }
    const QByteArray name = "vetcert_" + QByteArray::number(++m_nextStatement);
    if (!PQsendPrepare(m_conn, name.constData(), text.toUtf8().constData(), static_cast<int>(params.size()),
                       types.data())) {
        m_prepareStatus = lost();
        return {};
    }
    const EngineStatus st = awaitAnswer(nullptr, {});
    if (st != EngineStatus::Ok) {
        m_prepareStatus = st;
        return {};
    }
    m_statements.insert(key, name);
    return name;
}

EngineStatus PgConnection::run(const QString& text, const std::vector<SqlValue>& params, Result* result,
                               const std::function<void(const Result&)>& each)
{
    if (!ensureConnected())
        return EngineStatus::Failed;
    const QByteArray name = statementName(text, params);
    if (name.isEmpty()) // not prepared: the server's reason is in m_error
        return m_prepareStatus == EngineStatus::Ok ? EngineStatus::Failed : m_prepareStatus;
    std::vector<QByteArray> held(params.size());
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size());
    std::vector<int> formats(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        const SqlValue& v = params[i];
        switch (v.kind) {
        case SqlValue::Kind::Null:
            values[i] = nullptr;
            continue;
        case SqlValue::Kind::Int:
            held[i] = QByteArray::number(v.i);
            break;
        case SqlValue::Kind::Real:
            held[i] = QByteArray::number(v.r, 'g', 17);
            break;
        case SqlValue::Kind::Text:
            held[i] = v.bytes;
            break;
        case SqlValue::Kind::Blob:
            held[i] = v.bytes;
            formats[i] = 1;
            break;
        }
        values[i] = held[i].constData();
        lengths[i] = static_cast<int>(held[i].size());
    }
    if (!PQsendQueryPrepared(m_conn, name.constData(), static_cast<int>(params.size()), values.data(), lengths.data(),
                             formats.data(), 0))
        return lost();
    if (each)
        PQsetSingleRowMode(m_conn);
    return awaitAnswer(result, each);
}

EngineStatus PgConnection::runPlain(const char* text, Result* result)
{
    if (PQstatus(m_conn) != CONNECTION_OK)
        return lost();
    if (!PQsendQuery(m_conn, text))
        return lost();
    return awaitAnswer(result, {});
}

EngineStatus PgConnection::awaitAnswer(Result* result, const std::function<void(const Result&)>& each)
{
    // Tells the operator once the answer has taken a noticeable while (a lock held by another workstation, a
    // busy server); looks aside whether the server answers at all, and gives the statement up when it does not.
    QElapsedTimer timer;
    timer.start();
    bool told = false;
    const int limitMs = onWindowThread() && !m_unbounded
                            ? (m_inTransaction ? m_store.waits().transactionMs : m_lockTimeoutMs) + kWindowGraceMs
                            : 0;
    PGconn* probe = nullptr;
    PostgresPollingStatusType probing = PGRES_POLLING_WRITING;
    QElapsedTimer probeTimer;
    qint64 nextProbe = kProbeAfterMs;
    auto endProbe = [&probe] {
        PQfinish(probe);
        probe = nullptr;
    };
    auto giveUp = [&](const QString& why) {
        endProbe();
        if (told && m_store.waitObserver())
            m_store.waitObserver()({}, StoreWait::OtherProgram);
        abandon(why);
        return EngineStatus::Failed;
    };
    EngineStatus outcome = EngineStatus::Ok;
    for (;;) {
        while (PQisBusy(m_conn)) {
            platform::SocketWait p[2] = {{PQsocket(m_conn)}, {}};
            if (probe)
                p[1] = {PQsocket(probe), probing != PGRES_POLLING_READING};
            const int n = platform::waitForSockets(p, probe ? 2 : 1, 20);
            if (n < 0)
                break;
            if (n > 0 && p[0].ready) {
                if (!PQconsumeInput(m_conn))
                    break;
                continue;
            }
            const qint64 waited = timer.elapsed();
            if (!told && waited >= kWaitToldMs) {
                told = true;
                if (m_store.waitObserver())
                    m_store.waitObserver()(fileDef(groupMain(m_group)).messageName, StoreWait::OtherProgram);
            }
            if (limitMs > 0 && waited > limitMs)
                return giveUp(u"сервер не ответил за %1 с"_s.arg(limitMs / 1000));
            if (!probe && waited >= nextProbe) {
                QString why;
                probe = PQconnectStartParams(
                    std::array<const char*, 3>{"connect_timeout", "dbname", nullptr}.data(),
                    std::array<const char*, 3>{"10", m_engine.conninfo().toUtf8().constData(), nullptr}.data(), 1);
                probing = PGRES_POLLING_WRITING;
                probeTimer.start();
                if (PQstatus(probe) == CONNECTION_BAD)
                    return giveUp(QString::fromUtf8(PQerrorMessage(probe)));
                continue;
            }
            if (probe) {
                if (n > 0 && p[1].ready) {
                    probing = PQconnectPoll(probe);
                    if (probing == PGRES_POLLING_OK) {
                        // The server answers: the statement waits on something there.
                        endProbe();
                        nextProbe = waited + kProbeEveryMs;
                        continue;
                    }
                    if (probing == PGRES_POLLING_FAILED)
                        return giveUp(QString::fromUtf8(PQerrorMessage(probe)));
                }
                if (probeTimer.elapsed() > kProbeMs)
                    return giveUp(u"сервер не отвечает"_s);
            }
        }
        PGresult* res = PQgetResult(m_conn);
        if (!res)
            break;
        const ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_SINGLE_TUPLE) {
            Result row;
            row.reset(res);
            if (outcome == EngineStatus::Ok)
                each(row);
            continue;
        }
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            if (outcome == EngineStatus::Ok)
                outcome = status(res);
            PQclear(res);
            continue;
        }
        if (result)
            result->reset(res);
        else
            PQclear(res);
    }
    endProbe();
    if (told && m_store.waitObserver())
        m_store.waitObserver()({}, StoreWait::OtherProgram);
    if (outcome == EngineStatus::Ok && PQstatus(m_conn) != CONNECTION_OK)
        return lost();
    return outcome;
}

// The server does not answer: the statement is cancelled from a thread of its own (asking a server that does not
// answer would hold the asker as long as it does), the connection is dropped, and the windows go to their state
// without a server until the watcher finds it again.
void PgConnection::abandon(const QString& why)
{
    if (PGcancel* cancel = PQgetCancel(m_conn)) {
        std::thread([cancel] {
            char error[256];
            PQcancel(cancel, error, sizeof error);
            PQfreeCancel(cancel);
        }).detach();
    }
    PQfinish(m_conn);
    m_conn = nullptr;
    m_statements.clear();
    m_engine.setUnanswered();
    m_error = lostText(m_engine, why);
    StoreChanges* changes = &m_store.changes();
    QMetaObject::invokeMethod(
        changes, [changes, text = sentence(m_error)] { changes->tellLost(text); }, Qt::QueuedConnection);
}

EngineStatus PgConnection::queryInt(const QString& text, const std::vector<SqlValue>& params, qint64* value)
{
    Result r;
    const EngineStatus st = run(text, params, &r);
    *value = st == EngineStatus::Ok && r.rows() > 0 && !r.isNull(0, 0) ? r.integer(0, 0) : 0;
    return st;
}

// ---------------------------------------------------------------------------------------------
// The layout of the database

bool PgConnection::checkLayout()
{
    if (m_layoutOk)
        return true;
    // Another connection of this program has checked (or made) the layout already: a window that opens
    // does not ask the server again.
    if (m_engine.layoutChecked()) {
        m_layoutOk = true;
        return true;
    }
    const QString title = u"База данных"_s;
    const QString where = m_engine.location();
    // The names of the program's tables, to find one of another program in any other schema.
    QStringList names{u"vetcert_store"_s};
    for (FileId id : kAllFiles)
        names << fileDef(id).table() << fileDef(id).table() + u"_count"_s;
    Result r;
    EngineStatus st =
        run(u"SELECT current_setting('server_encoding'), current_schema() IS NOT NULL, "
            u"to_regclass('vetcert_store') IS NOT NULL, "
            u"(SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            u"WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'm', 'p', 'f')), "
            u"(SELECT string_agg(DISTINCT n.nspname || '.' || c.relname, ', ') FROM pg_class c JOIN "
            u"pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname <> current_schema() AND "
            u"n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_%' "
            u"AND c.relkind IN ('r', 'v', 'm', 'p', 'f') AND c.relname = ANY(string_to_array($1, ',')))"_s,
            {SqlValue::text(names.join(u','))}, &r);
    if (st != EngineStatus::Ok) {
        if (goneQuietly())
            return false;
        fatal(title, u"Не удалось прочитать данные в %1: %2"_s.arg(where, m_error));
        return false;
    }
    if (r.string(0, 0) != u"UTF8"_s) {
        fatal(title, u"В %1 кодировка %2; программе нужна база данных в кодировке UTF8 (createdb -E UTF8 "
                     u"-T template0). База данных не изменена."_s.arg(where, r.string(0, 0)));
        return false;
    }
    if (r.string(0, 1) != u"t"_s) {
        fatal(title, u"В %1 нет схемы для таблиц программы (search_path). База данных не изменена."_s.arg(where));
        return false;
    }
    const bool ours = r.string(0, 2) == u"t"_s;
    const qint64 tables = r.integer(0, 3);
    if (!ours && tables > 0) {
        fatal(title, u"В %1 уже есть таблицы другой программы: это не база данных vetcert. База данных не "
                     u"изменена."_s.arg(where));
        return false;
    }
    // A table of another program under one of our names in another schema: making ours beside it would leave
    // either program reading the other's table by its search path.
    if (!ours && !r.isNull(0, 4)) {
        fatal(title, u"В %1 уже есть таблицы с именами таблиц программы в другой схеме (%2): это не база данных "
                     u"vetcert. База данных не изменена."_s.arg(where, messageValue(r.string(0, 4), 200)));
        return false;
    }
    if (!ours) {
        // An empty database: every table, function and installed record in one transaction, under a lock
        // so that two workstations starting at once make them once.
        const QString failed = u"Не удалось создать таблицы программы в %1: %2"_s;
        st = run(u"BEGIN"_s, {});
        if (st == EngineStatus::Ok)
            st = run(u"SELECT pg_advisory_xact_lock($1)"_s, {SqlValue::integer(kLayoutLock)});
        Result again;
        if (st == EngineStatus::Ok)
            st = run(u"SELECT to_regclass('vetcert_store') IS NOT NULL"_s, {}, &again);
        if (st == EngineStatus::Ok && again.string(0, 0) != u"t"_s) {
            QStringList ddl{u"CREATE TABLE vetcert_store (application_id bigint NOT NULL, version int NOT NULL)"_s,
                            u"INSERT INTO vetcert_store VALUES ("_s + QString::number(pgschema::kApplicationId) +
                                u", "_s + QString::number(pgschema::kVersion) + u')',
                            upperFunction(), kNotifyFunction};
            for (FileId id : kAllFiles)
                ddl += tableStatements(fileDef(id));
            for (const QString& s : ddl)
                if (st == EngineStatus::Ok)
                    st = run(s, {});
            QString installError;
            for (FileId id : kAllFiles)
                for (const AnyRecord& rec : installedRecords(id, &installError))
                    if (st == EngineStatus::Ok)
                        st = run(insertSql(rec.ref().def()), recordParams(rec.ref()));
            if (!installError.isEmpty())
                m_store.reporter().report(Message{Level::ProgramError, Icon::Error, title, installError});
        }
        if (st == EngineStatus::Ok)
            st = run(u"COMMIT"_s, {});
        if (st != EngineStatus::Ok) {
            const QString why = m_error;
            run(u"ROLLBACK"_s, {});
            fatal(title, failed.arg(where, why));
            return false;
        }
    }
    Result mark;
    st = run(u"SELECT application_id, version FROM vetcert_store"_s, {}, &mark);
    if (st == EngineStatus::ReadOnly) {
        fatal(title, u"Нет доступа к %1: у роли нет права читать таблицы программы (%2)."_s.arg(where, m_error));
        return false;
    }
    if (st != EngineStatus::Ok || mark.rows() != 1 || mark.integer(0, 0) != pgschema::kApplicationId) {
        fatal(title, st == EngineStatus::Ok
                         ? u"Таблица vetcert_store в %1 не отмечена как таблица программы: это не база данных "
                           u"vetcert. База данных не изменена."_s.arg(where)
                         : u"Не удалось прочитать данные в %1: %2"_s.arg(where, m_error));
        return false;
    }
    if (mark.integer(0, 1) > pgschema::kVersion) {
        fatal(title, u"База данных (%1) создана более новой версией программы."_s.arg(where));
        return false;
    }
    if (mark.integer(0, 1) < 2)
        addNotifyTriggers();
    m_layoutOk = true;
    m_engine.setLayoutChecked();
    return true;
}

// The server went away after this program had worked with it: told as a notice, not as the end.
bool PgConnection::goneQuietly()
{
    if (PQstatus(m_conn) == CONNECTION_OK || !m_engine.layoutChecked())
        return false;
    m_store.reporter().report(serverGoneMessage(m_error));
    return true;
}

// A database made before the lists followed the others' saves gets the triggers that tell them. A role
// that may not add them works on without: its lists show the others' saves at the next read.
void PgConnection::addNotifyTriggers()
{
    EngineStatus st = run(u"BEGIN"_s, {});
    if (st == EngineStatus::Ok)
        st = run(u"SELECT pg_advisory_xact_lock($1)"_s, {SqlValue::integer(kLayoutLock)});
    Result again;
    if (st == EngineStatus::Ok)
        st = run(u"SELECT version FROM vetcert_store"_s, {}, &again);
    if (st == EngineStatus::Ok && again.rows() == 1 && again.integer(0, 0) < 2) {
        QStringList ddl{kNotifyFunction};
        for (FileId id : kAllFiles)
            ddl << notifyTrigger(fileDef(id));
        ddl << u"UPDATE vetcert_store SET version = 2"_s;
        for (const QString& text : ddl)
            if (st == EngineStatus::Ok)
                st = run(text, {});
    }
    if (st == EngineStatus::Ok)
        st = run(u"COMMIT"_s, {});
    if (st != EngineStatus::Ok)
        run(u"ROLLBACK"_s, {});
}

bool PgConnection::openFile(FileId id, bool* readOnly)
{
    if (!checkLayout())
        return false;
    const FileDef& def = fileDef(id);
    Result r;
    const EngineStatus st = run(u"SELECT to_regclass($1) IS NOT NULL AND to_regclass($2) IS NOT NULL, "
                                u"has_table_privilege($1, 'SELECT') AND has_table_privilege($2, 'SELECT'), "
                                u"has_table_privilege($1, 'INSERT') AND has_table_privilege($1, 'UPDATE') AND "
                                u"has_table_privilege($1, 'DELETE') AND has_table_privilege($2, 'INSERT') AND "
                                u"has_sequence_privilege(pg_get_serial_sequence($1, 'pos'), 'USAGE'), "
                                u"current_setting('transaction_read_only')"_s,
                                {SqlValue::text(def.table()), SqlValue::text(def.table() + u"_count"_s)}, &r);
    if (st != EngineStatus::Ok || r.rows() != 1) {
        if (goneQuietly())
            return false;
        fatal(titleFor(def),
              u"Не удалось открыть файл %1 в %2: %3"_s.arg(def.messageName, m_engine.location(), m_error));
        return false;
    }
    if (r.string(0, 0) != u"t"_s) {
        fatal(titleFor(def), u"В %1 нет таблицы %2 (файл %3). База данных не изменена."_s.arg(
                                 m_engine.location(), def.table(), def.messageName));
        return false;
    }
    if (r.string(0, 1) != u"t"_s) {
        fatal(titleFor(def), u"Нет доступа к файлу %1 в %2: у роли нет права читать таблицу %3."_s.arg(
                                 def.messageName, m_engine.location(), def.table()));
        return false;
    }
    *readOnly = r.string(0, 2) != u"t"_s || r.string(0, 3) == u"on"_s;
    if (*readOnly) {
        Message m;
        m.level = Level::Notice;
        m.icon = Icon::Warning;
        m.title = titleFor(def);
        m.text = u"Нет доступа на запись к файлу %1. Файл открыт только для чтения."_s.arg(def.messageName);
        m_store.reporter().report(m);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

EngineStatus PgConnection::readPage(const FileDef& def, const PageRequest& r, std::vector<StoredRow>* out)
{
    const KeyDef* key = r.key == kStoredOrder ? nullptr : &def.keys[static_cast<size_t>(r.key)];
    const bool textKey = key && isTextKey(def, *key);
    const int keyColumn = 2 + (r.positionsOnly ? 0 : static_cast<int>(def.fields.size()));
    const size_t before = out->size();
    for (PageQuery& q : pageQueries(def, r, pgDialect(), table(def), r.positionsOnly ? QString() : columnList(def))) {
        const int got = static_cast<int>(out->size() - before);
        q.params.push_back(SqlValue::integer(r.limit - got));
        Result res;
        const EngineStatus st = run(q.text, q.params, &res);
        if (st != EngineStatus::Ok)
            return st;
        for (int i = 0; i < res.rows(); ++i) {
            StoredRow row(def.id);
            row.position = res.integer(i, 0);
            row.rev = res.integer(i, 1);
            if (!r.positionsOnly)
                res.readRecord(i, 2, row.record.ref());
            if (key)
                row.key = textKey ? res.bytes(i, keyColumn) : numberBytes(res.integer(i, keyColumn));
            out->push_back(std::move(row));
        }
        if (static_cast<int>(out->size() - before) >= r.limit)
            break;
    }
    return EngineStatus::Ok;
}

EngineStatus PgConnection::countPage(const FileDef& def, const PageRequest& r, qint64* n)
{
    *n = 0;
    for (const PageQuery& q : pageCountQueries(def, r, pgDialect(), table(def))) {
        Result res;
        const EngineStatus st = run(q.text, q.params, &res);
        if (st != EngineStatus::Ok)
            return st;
        *n += res.integer(0, 0);
    }
    return EngineStatus::Ok;
}

EngineStatus PgConnection::readRows(const FileDef& def, const std::vector<qint64>& positions,
                                    std::vector<StoredRow>* out)
{
    const QString text =
        u"SELECT pos, rev, "_s + columnList(def) + u" FROM "_s + table(def) + u" WHERE pos = ANY($1::bigint[])"_s;
    for (size_t at = 0; at < positions.size(); at += kRowsAtOnce) {
        const size_t n = std::min(kRowsAtOnce, positions.size() - at);
        QByteArray list = "{";
        std::unordered_map<qint64, size_t> slot;
        for (size_t i = 0; i < n; ++i) {
            if (i)
                list += ',';
            list += QByteArray::number(positions[at + i]);
            slot.emplace(positions[at + i], i);
        }
        list += '}';
        Result res;
        const EngineStatus st = run(text, {{SqlValue::Kind::Text, 0, 0, list}}, &res);
        if (st != EngineStatus::Ok)
            return st;
        std::vector<std::optional<StoredRow>> found(n);
        for (int i = 0; i < res.rows(); ++i) {
            const auto it = slot.find(res.integer(i, 0));
            if (it == slot.end())
                continue;
            StoredRow row(def.id);
            row.position = res.integer(i, 0);
            row.rev = res.integer(i, 1);
            res.readRecord(i, 2, row.record.ref());
            found[it->second] = std::move(row);
        }
        for (auto& row : found)
            if (row)
                out->push_back(std::move(*row));
    }
    return EngineStatus::Ok;
}

EngineStatus PgConnection::selectPositions(const FileDef& def, const PositionRequest& r, std::vector<qint64>* out)
{
    int limitParam = 0;
    const QString text = positionsQuery(def, r, pgDialect(), table(def), &limitParam);
    std::vector<SqlValue> params = r.parts ? r.parts->params : std::vector<SqlValue>();
    if (limitParam)
        params.push_back(SqlValue::integer(r.limit));
    return run(text, params, nullptr, [out](const Result& row) { out->push_back(row.integer(0, 0)); });
}

QStringList PgConnection::plan(const FileDef& def, const PositionRequest& r)
{
    int limitParam = 0;
    const QString text = u"EXPLAIN "_s + positionsQuery(def, r, pgDialect(), table(def), &limitParam);
    std::vector<SqlValue> params = r.parts ? r.parts->params : std::vector<SqlValue>();
    if (limitParam)
        params.push_back(SqlValue::integer(r.limit));
    Result res;
    QStringList out;
    if (run(text, params, &res) == EngineStatus::Ok)
        for (int i = 0; i < res.rows(); ++i)
            out << res.string(i, 0);
    return out;
}

EngineStatus PgConnection::scanValues(const FileDef& def, const SqlParts& parts, const QString& value,
                                      const std::function<void(qint64, std::optional<double>)>& each)
{
    QString text = u"SELECT pos, ("_s + value + u")::float8 FROM "_s + table(def);
    if (!parts.where.isEmpty())
        text += u" WHERE "_s + parts.where;
    return run(text, parts.params, nullptr, [&each](const Result& row) {
        each(row.integer(0, 0), row.isNull(0, 1) ? std::nullopt : std::optional<double>(row.real(0, 1)));
    });
}

EngineStatus PgConnection::scanColumns(const FileDef& def, const SqlParts& parts, const QStringList& columns,
                                       const std::function<void(qint64, const SqlArg*)>& each)
{
    QString text = u"SELECT pos, "_s + columns.join(u", "_s) + u" FROM "_s + table(def);
    if (!parts.where.isEmpty())
        text += u" WHERE "_s + parts.where;
    std::vector<SqlArg> values(static_cast<size_t>(columns.size()));
    return run(text, parts.params, nullptr, [&](const Result& row) {
        PGresult* res = row.handle();
        for (int i = 0; i < static_cast<int>(values.size()); ++i) {
            SqlArg& a = values[static_cast<size_t>(i)];
            a = SqlArg{};
            if (row.isNull(0, i + 1))
                continue;
            // The server writes every value as text; numbers are read back as the program stores them.
            switch (PQftype(res, i + 1)) {
            case kInt2:
            case kInt4:
            case kInt8:
                a.kind = SqlValue::Kind::Int;
                a.i = row.integer(0, i + 1);
                break;
            case kFloat4:
            case kFloat8:
                a.kind = SqlValue::Kind::Real;
                a.r = row.real(0, i + 1);
                break;
            default: {
                int n = 0;
                const char* t = row.text(0, i + 1, &n);
                a.kind = SqlValue::Kind::Text;
                a.text = std::string_view(t, static_cast<size_t>(n));
                break;
            }
            }
        }
        each(row.integer(0, 0), values.data());
    });
}

EngineStatus PgConnection::findFirst(const FileDef& def, int key, const QByteArray& folded, qint64* position)
{
    const QString k = quoted(def.keys[static_cast<size_t>(key)].column());
    return queryInt(u"SELECT pos FROM "_s + table(def) + u" WHERE "_s + k + u" = $1 ORDER BY "_s + k +
                        u", pos LIMIT 1"_s,
                    {SqlValue::blob(folded)}, position);
}

EngineStatus PgConnection::count(const FileDef& def, qint64* n)
{
    Result r;
    EngineStatus st = run(u"SELECT coalesce(sum(n), 0), count(*) FROM "_s + countTable(def), {}, &r);
    if (st != EngineStatus::Ok)
        return st;
    *n = r.integer(0, 0);
    // The deltas of many statements are summed into one row, skipping rows another transaction holds;
    // outside a transaction, so that no writer waits for it. A role that only reads leaves them.
    if (r.integer(0, 1) > kCountRows && !m_inTransaction)
        run(u"WITH gone AS (DELETE FROM "_s + countTable(def) + u" WHERE ctid IN (SELECT ctid FROM "_s +
                countTable(def) + u" FOR UPDATE SKIP LOCKED) RETURNING n) INSERT INTO "_s + countTable(def) +
                u" SELECT coalesce(sum(n), 0) FROM gone"_s,
            {});
    return EngineStatus::Ok;
}

EngineStatus PgConnection::lastPosition(const FileDef& def, qint64* position)
{
    return queryInt(u"SELECT max(pos) FROM "_s + table(def), {}, position);
}

EngineStatus PgConnection::lastKeyValue(const FileDef& def, int key, qint64* value)
{
    const KeyDef& k = def.keys[static_cast<size_t>(key)];
    Q_ASSERT(!isTextKey(def, k));
    // The next counterparty number is taken in the transaction that reads the highest: one at a time.
    if (m_inTransaction && def.id == FileId::Kagent) {
        const EngineStatus st = run(u"SELECT pg_advisory_xact_lock($1)"_s, {SqlValue::integer(kNumberLock)});
        if (st != EngineStatus::Ok)
            return st;
    }
    return queryInt(u"SELECT max("_s + quoted(k.column()) + u") FROM "_s + table(def), {}, value);
}

// ---------------------------------------------------------------------------------------------
// Writing

EngineStatus PgConnection::insert(const RecordRef& rec, qint64* position)
{
    Result r;
    const EngineStatus st = run(insertSql(rec.def()), recordParams(rec), &r);
    if (st == EngineStatus::Ok)
        *position = r.rows() == 1 ? r.integer(0, 0) : 0;
    return st;
}

EngineStatus PgConnection::update(const RecordRef& rec, qint64 position, qint64 rev, bool* changed)
{
    std::vector<SqlValue> params = recordParams(rec);
    params.push_back(SqlValue::integer(position));
    params.push_back(SqlValue::integer(rev));
    Result r;
    const EngineStatus st = run(updateSql(rec.def()), params, &r);
    if (st == EngineStatus::Ok)
        *changed = r.rows() > 0;
    return st;
}

EngineStatus PgConnection::remove(const FileDef& def, qint64 position)
{
    return run(u"DELETE FROM "_s + table(def) + u" WHERE pos = $1"_s, {SqlValue::integer(position)});
}

EngineStatus PgConnection::counterpartyName(qint64 position, QString* name)
{
    // In a transaction the counterparty is about to be renamed or deleted: held from here, so that no certificate
    // naming it comes in between (those that name it hold it in share).
    Result r;
    const EngineStatus st =
        run(u"SELECT name FROM kagent WHERE pos = $1"_s + (m_inTransaction ? u" FOR UPDATE"_s : QString()),
            {SqlValue::integer(position)}, &r);
    name->clear();
    if (st == EngineStatus::Ok && r.rows() > 0)
        *name = r.string(0, 0);
    return st;
}

EngineStatus PgConnection::renameCounterparty(const QString& oldName, const TextSpan& newS2)
{
    const QByteArray b = newS2.trimmedBytes();
    const QByteArray folded = foldKey(newS2);
    return run(u"UPDATE forma3 SET rev = rev + 1, s2 = $1, key_k4 = $2 WHERE key_k4 = $3 AND s2 = $4"_s,
               {{SqlValue::Kind::Text, 0, 0, cp1251::toUtf8(b.constData(), b.size())},
                folded.isEmpty() ? SqlValue::null() : SqlValue::blob(folded),
                SqlValue::blob(foldKey(oldName)),
                SqlValue::text(oldName)});
}

EngineStatus PgConnection::isNamedOnCertificate(const QString& name, bool* named)
{
    Result r;
    const EngineStatus st = run(u"SELECT 1 FROM forma3 WHERE key_k4 = $1 AND s2 = $2 LIMIT 1"_s,
                                {SqlValue::blob(foldKey(name)), SqlValue::text(name)}, &r);
    *named = st == EngineStatus::Ok && r.rows() > 0;
    return st;
}

EngineStatus PgConnection::findCounterparty(const QString& name, qint64* position)
{
    QString trimmed = name;
    while (trimmed.endsWith(u' '))
        trimmed.chop(1);
    // FOR SHARE: a rename or a delete of the counterparty waits until this transaction ends; one that came
    // first is waited for, and the row is then taken as it stands after it.
    return queryInt(u"SELECT pos FROM kagent WHERE key_k2 = $1 AND name = $2 ORDER BY key_k2, pos LIMIT 1"_s +
                        (m_inTransaction ? u" FOR SHARE"_s : QString()),
                    {SqlValue::blob(foldKey(trimmed)), SqlValue::text(trimmed)}, position);
}

EngineStatus PgConnection::holdCounterparty(qint64 position, QString* name)
{
    Result r;
    const EngineStatus st =
        run(u"SELECT name FROM kagent WHERE pos = $1"_s + (m_inTransaction ? u" FOR SHARE"_s : QString()),
            {SqlValue::integer(position)}, &r);
    name->clear();
    if (st == EngineStatus::Ok && r.rows() > 0)
        *name = r.string(0, 0);
    return st;
}

// ---------------------------------------------------------------------------------------------
// Many records at once: COPY into a staging table of the transaction, then one INSERT … SELECT

namespace {

// A value in COPY's text format.
void appendCopyValue(QByteArray& out, const SqlValue& v)
{
    switch (v.kind) {
    case SqlValue::Kind::Null:
        out += "\\N";
        return;
    case SqlValue::Kind::Int:
        out += QByteArray::number(v.i);
        return;
    case SqlValue::Kind::Real:
        out += QByteArray::number(v.r, 'g', 17);
        return;
    case SqlValue::Kind::Blob:
        out += "\\\\x";
        out += v.bytes.toHex();
        return;
    case SqlValue::Kind::Text:
        for (const char c : v.bytes) {
            switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
            }
        }
        return;
    }
}

// Rows sent to the server in chunks of about this many bytes.
constexpr qsizetype kCopyChunk = 256 * 1024;

} // namespace

class PgConnection::Bulk : public EngineBulkInsert
{
public:
    Bulk(PgConnection& c, const FileDef& def, bool checksRecipients)
        : m_c(c), m_def(def), m_checks(checksRecipients), m_staging(quoted(u"vetcert_staging_"_s + def.table()))
    {
        QStringList columns{fieldColumns(def, pgDialect())};
        for (const KeyDef& k : def.keys)
            columns << quoted(k.column());
        m_columns = columns.join(u", "_s);
    }
    ~Bulk() override
    {
        if (m_c.m_copying)
            m_c.copyEnd(true);
    }
    Q_DISABLE_COPY_MOVE(Bulk)

    EngineStatus add(const RecordRef& rec, qint64 line) override
    {
        if (!m_c.m_copying) {
            if (!m_made) {
                // The staging table lives as long as the transaction; its pos holds each record's line.
                const EngineStatus st = m_c.run(u"CREATE TEMP TABLE "_s + m_staging + u" (LIKE "_s + table(m_def) +
                                                    u" INCLUDING DEFAULTS) ON COMMIT DROP"_s,
                                                {});
                if (st != EngineStatus::Ok)
                    return st;
                m_made = true;
            }
            const EngineStatus st =
                m_c.copyBegin(u"COPY "_s + m_staging + u" (pos, "_s + m_columns + u") FROM STDIN"_s);
            if (st != EngineStatus::Ok)
                return st;
        }
        m_rows += QByteArray::number(line);
        const int fields = static_cast<int>(m_def.fields.size());
        for (int i = 0; i < fields; ++i) {
            m_rows += '\t';
            appendCopyValue(m_rows, storedValue(rec, i));
        }
        for (const KeyDef& k : m_def.keys) {
            m_rows += '\t';
            appendCopyValue(m_rows, storedKey(rec, k));
        }
        m_rows += '\n';
        if (m_rows.size() < kCopyChunk)
            return EngineStatus::Ok;
        const EngineStatus st = m_c.copyData(m_rows);
        m_rows.clear();
        return st;
    }

    EngineStatus firstUnlinked(qint64* line, QString* name) override
    {
        *line = 0;
        name->clear();
        EngineStatus st = staged();
        if (st != EngineStatus::Ok || !m_checks || !m_made)
            return st;
        Result r;
        Unbounded unbounded(m_c);
        st = m_c.run(u"SELECT s.pos, s.s2 FROM "_s + m_staging +
                         u" s WHERE s.s2 <> '' AND NOT EXISTS (SELECT 1 FROM kagent k WHERE k.key_k2 = s.key_k4 AND "
                         u"k.name = s.s2) ORDER BY s.pos LIMIT 1"_s,
                     {}, &r);
        if (st == EngineStatus::Ok && r.rows() > 0) {
            *line = r.integer(0, 0);
            *name = r.string(0, 1);
        }
        return st;
    }

    EngineStatus finish(qint64* line, QString* name) override
    {
        *line = 0;
        name->clear();
        EngineStatus st = staged();
        if (st != EngineStatus::Ok || !m_made)
            return st;
        Unbounded unbounded(m_c);
        if (m_checks) {
            // The counterparties named are held in share first: a rename or a delete of one waits for this
            // transaction's end, and one that came first is waited for and then seen by the look that follows.
            st = m_c.run(u"SELECT 1 FROM kagent k WHERE (k.key_k2, k.name) IN (SELECT s.key_k4, s.s2 FROM "_s +
                             m_staging + u" s WHERE s.s2 <> '') ORDER BY k.pos FOR SHARE OF k"_s,
                         {});
            if (st != EngineStatus::Ok)
                return st;
            st = firstUnlinked(line, name);
            if (st != EngineStatus::Ok || *line)
                return st;
        }
        // In the order of the lines, so that positions follow the file as they did one insert at a time.
        return m_c.run(u"INSERT INTO "_s + table(m_def) + u" ("_s + m_columns + u") SELECT "_s + m_columns +
                           u" FROM "_s + m_staging + u" ORDER BY pos"_s,
                       {});
    }

private:
    // Statements of a bulk write run as long as the server works on them.
    struct Unbounded
    {
        explicit Unbounded(PgConnection& c) : c(c), was(c.m_unbounded) { c.m_unbounded = true; }
        ~Unbounded() { c.m_unbounded = was; }
        Q_DISABLE_COPY_MOVE(Unbounded)
        PgConnection& c;
        bool was;
    };

    // Sends what is gathered and ends the COPY, so that the staging table can be read.
    EngineStatus staged()
    {
        if (!m_c.m_copying)
            return EngineStatus::Ok;
        Unbounded unbounded(m_c);
        EngineStatus st = m_rows.isEmpty() ? EngineStatus::Ok : m_c.copyData(m_rows);
        m_rows.clear();
        const EngineStatus ended = m_c.copyEnd(st != EngineStatus::Ok);
        return st != EngineStatus::Ok ? st : ended;
    }

    PgConnection& m_c;
    const FileDef& m_def;
    const bool m_checks;
    const QString m_staging;
    QString m_columns;
    QByteArray m_rows;
    bool m_made = false;
};

std::unique_ptr<EngineBulkInsert> PgConnection::bulkInsert(const FileDef& def, bool checksRecipients)
{
    // Counterparties are numbered one after another as they are added: they go one at a time.
    if (!m_inTransaction || def.id == FileId::Kagent || (checksRecipients && def.id != FileId::Forma3))
        return {};
    return std::make_unique<Bulk>(*this, def, checksRecipients);
}

EngineStatus PgConnection::copyBegin(const QString& text)
{
    if (PQstatus(m_conn) != CONNECTION_OK)
        return lost();
    if (!PQsendQuery(m_conn, text.toUtf8().constData()))
        return lost();
    // The server answers a COPY at once with its readiness or a failure.
    for (;;) {
        while (PQisBusy(m_conn)) {
            platform::SocketWait p{PQsocket(m_conn), false};
            if (platform::waitForSockets(&p, 1, kConnectMs) <= 0 || !PQconsumeInput(m_conn)) {
                abandon(u"сервер не отвечает"_s);
                return EngineStatus::Failed;
            }
        }
        PGresult* res = PQgetResult(m_conn);
        if (!res)
            return lost();
        if (PQresultStatus(res) == PGRES_COPY_IN) {
            PQclear(res);
            m_copying = true;
            return EngineStatus::Ok;
        }
        const EngineStatus st = status(res);
        PQclear(res);
        // The failure's result is followed by the end of the answer.
        while (PGresult* rest = PQgetResult(m_conn))
            PQclear(rest);
        return st == EngineStatus::Ok ? EngineStatus::Failed : st;
    }
}

EngineStatus PgConnection::copyData(const QByteArray& rows)
{
    if (PQputCopyData(m_conn, rows.constData(), static_cast<int>(rows.size())) != 1)
        return copyFailed();
    return EngineStatus::Ok;
}

EngineStatus PgConnection::copyEnd(bool abort)
{
    m_copying = false;
    if (PQputCopyEnd(m_conn, abort ? "abandoned" : nullptr) != 1)
        return copyFailed();
    return awaitAnswer(nullptr, {});
}

EngineStatus PgConnection::copyFailed()
{
    m_copying = false;
    // The server's own reason (a restart, a shut-down) comes before the end of the connection: read it first.
    PQconsumeInput(m_conn);
    QString reason;
    while (PGresult* res = PQgetResult(m_conn)) {
        const ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_FATAL_ERROR && reason.isEmpty())
            reason = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
        PQclear(res);
        if (st == PGRES_COPY_IN || PQstatus(m_conn) == CONNECTION_BAD)
            break;
    }
    m_error = lostText(m_engine, reason.isEmpty() ? QString::fromUtf8(PQerrorMessage(m_conn)) : reason);
    return EngineStatus::Failed;
}

EngineStatus PgConnection::begin(int waitMs)
{
    EngineStatus st = run(u"BEGIN"_s, {});
    if (st != EngineStatus::Ok)
        return st;
    m_inTransaction = true;
    // Every lock of the transaction (the rows it writes, the counterparties it names) is waited for at most
    // this long.
    st = run(u"SELECT set_config('lock_timeout', $1, true)"_s, {SqlValue::text(QString::number(waitMs))});
    if (st != EngineStatus::Ok) {
        const QString why = m_error;
        rollback();
        m_error = why;
    }
    return st;
}

EngineStatus PgConnection::commit()
{
    Result r;
    const EngineStatus st = run(u"COMMIT"_s, {}, &r);
    if (st != EngineStatus::Ok)
        return st; // still in the transaction, as far as the caller knows: it rolls back
    m_inTransaction = false;
    // A transaction that failed earlier ends in a rollback, which the server reports as a success.
    if (std::strcmp(PQcmdStatus(r.handle()), "ROLLBACK") == 0) {
        m_error = u"транзакция отменена сервером после ошибки"_s;
        return EngineStatus::Failed;
    }
    return EngineStatus::Ok;
}

void PgConnection::rollback()
{
    if (m_copying)
        copyEnd(true);
    if (PQstatus(m_conn) == CONNECTION_OK)
        runPlain("ROLLBACK");
    m_inTransaction = false;
}

EngineStatus PgConnection::rebuildKeys(const FileDef& def)
{
    return run(u"REINDEX TABLE "_s + table(def), {});
}

EngineStatus PgConnection::keyEntriesWhole(const FileDef&, int, bool* whole)
{
    // The server keeps its indexes whole through its own write-ahead log and checksums; what damages one is
    // told by the server when it is read.
    *whole = true;
    return EngineStatus::Ok;
}

bool PgConnection::defineFunctions(const std::vector<SqlFunction>&)
{
    // The functions the server calls are made with the tables; the fuzzy matcher is run by the program.
    return true;
}

namespace {

// Before the connection string, whose own settings stand: a server that does not answer is given up after a
// while, and an idle connection is probed and one whose data goes unacknowledged given up (a cut cable).
// After it: the program names itself when the string does not, and talks UTF-8.
struct ConnectParams
{
    explicit ConnectParams(const QString& conninfo) : info(conninfo.toUtf8()) { values[6] = info.constData(); }
    QByteArray info;
    const char* keys[10] = {
        "connect_timeout",  "keepalives", "keepalives_idle",           "keepalives_interval", "keepalives_count",
        "tcp_user_timeout", "dbname",     "fallback_application_name", "client_encoding",     nullptr};
    const char* values[10] = {"10", "1", "10", "5", "3", "20000", nullptr, "vetcert", "UTF8", nullptr};
};

} // namespace

PGconn* openServerConnection(const QString& conninfo)
{
    const ConnectParams p(conninfo);
    return PQconnectdbParams(p.keys, p.values, 1);
}

PGconn* connectWithin(const QString& conninfo, int ms, QString* why)
{
    const ConnectParams params(conninfo);
    PGconn* c = PQconnectStartParams(params.keys, params.values, 1);
    QElapsedTimer timer;
    timer.start();
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (c && PQstatus(c) != CONNECTION_BAD) {
        if (polling == PGRES_POLLING_OK) {
            // A connection made: whatever did not answer before answers now.
            return c;
        }
        const int left = ms - static_cast<int>(timer.elapsed());
        if (left <= 0) {
            *why = u"сервер не ответил за %1 с"_s.arg(ms / 1000.0);
            PQfinish(c);
            return nullptr;
        }
        platform::SocketWait p{PQsocket(c), polling != PGRES_POLLING_READING};
        const int n = platform::waitForSockets(&p, 1, left);
        if (n < 0)
            break;
        if (n > 0 && (polling = PQconnectPoll(c)) == PGRES_POLLING_FAILED)
            break;
    }
    // libpq repeats a connection string it cannot read whole, however long: its first line, cut short.
    *why = c ? messageValue(QString::fromUtf8(PQerrorMessage(c)).trimmed().section(u'\n', 0, 0), 300) : u"нет памяти"_s;
    PQfinish(c);
    return nullptr;
}

QString lostText(const PgEngine& engine, const QString& why)
{
    // The server's own words when libpq has them beside its own (a connection ended by a restart).
    const QStringList lines = why.trimmed().split(u'\n');
    QString detail = lines.value(0);
    for (const QString& line : lines)
        if (line.startsWith(u"FATAL:"_s)) {
            detail = line;
            break;
        }
    return u"нет связи с сервером: не удаётся обратиться к %1%2"_s.arg(
        engine.location(), detail.isEmpty() ? QString() : u" ("_s + detail + u')');
}

Message serverGoneMessage(const QString& lost)
{
    Message m;
    m.level = Level::Notice;
    m.icon = Icon::Warning;
    m.title = u"База данных"_s;
    m.text = sentence(lost) +
             u".\nНичего не записано. Программа подключится снова сама, когда сервер вернётся; то, что введено в "
             u"открытых окнах, сохраняется."_s;
    return m;
}

namespace {

// Listens for the notifications of the others' saves on a connection of its own, and follows the server:
// when it goes the windows are told, and the watcher connects again every second without blocking the
// windows until the server answers.
class PgWatch : public QObject
{
public:
    PgWatch(const PgEngine& engine, StoreChanges& changes) : m_engine(engine), m_changes(changes)
    {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { pollConnect(); });
        m_retry.setSingleShot(true);
        m_retry.setInterval(1000);
        QObject::connect(&m_retry, &QTimer::timeout, this, [this] { startConnect(); });
        // The saves of one moment come as one change.
        m_coalesce.setSingleShot(true);
        m_coalesce.setInterval(100);
        QObject::connect(&m_coalesce, &QTimer::timeout, this,
                         [this] { m_changes.tellChanged(std::exchange(m_pending, 0)); });
        // A window's statement found the server not answering while this connection still looked well (a
        // stopped server, a cut cable say nothing): connected anew, the watcher tells when it answers again.
        QObject::connect(&m_changes, &StoreChanges::connectionLost, this, [this] {
            if (m_notifier)
                startConnect();
        });
        startConnect();
    }
    ~PgWatch() override { drop(); }
    Q_DISABLE_COPY_MOVE(PgWatch)

private:
    static constexpr int kConnectMs = 10000;

    void startConnect()
    {
        drop();
        const QByteArray info = m_engine.conninfo().toUtf8();
        const char* keys[] = {
            "connect_timeout",  "keepalives", "keepalives_idle",           "keepalives_interval", "keepalives_count",
            "tcp_user_timeout", "dbname",     "fallback_application_name", "client_encoding",     nullptr};
        const char* values[] = {"10", "1", "10", "5", "3", "20000", info.constData(), "vetcert", "UTF8", nullptr};
        m_conn = PQconnectStartParams(keys, values, 1);
        if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD)
            return failed();
        m_polling = PGRES_POLLING_WRITING;
        m_started.start();
        m_poll.start();
    }
    void pollConnect()
    {
        platform::SocketWait p{PQsocket(m_conn), m_polling != PGRES_POLLING_READING};
        if (p.socket >= 0 && platform::waitForSockets(&p, 1, 0) == 0) {
            if (m_started.elapsed() > kConnectMs)
                failed();
            return;
        }
        m_polling = PQconnectPoll(m_conn);
        if (m_polling == PGRES_POLLING_FAILED)
            return failed();
        if (m_polling != PGRES_POLLING_OK)
            return;
        m_poll.stop();
        m_engine.setAnswered();
        PGresult* r = PQexec(m_conn, (QByteArray("LISTEN ") + pgschema::kChannel).constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok)
            return failed();
        m_notifier = std::make_unique<QSocketNotifier>(PQsocket(m_conn), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readable(); });
        m_changes.tellWatching(true);
        // Whatever was saved while the server could not tell is re-read by the windows: after a loss, and at the
        // first connection too, for the saves made between a window's first read and this LISTEN.
        if (m_changes.isConnected()) {
            quint32 all = 0;
            for (FileId id : kAllFiles)
                all |= StoreChanges::bit(id);
            m_changes.tellChanged(all);
        } else {
            m_changes.tellBack();
        }
        readable(); // notifications that came with the answer to LISTEN
    }
    void readable()
    {
        if (!PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK)
            return failed();
        while (PGnotify* n = PQnotifies(m_conn)) {
            const QString table = QString::fromUtf8(n->extra);
            for (FileId id : kAllFiles)
                if (fileDef(id).table() == table)
                    m_pending |= StoreChanges::bit(id);
            PQfreemem(n);
        }
        if (m_pending && !m_coalesce.isActive())
            m_coalesce.start();
    }
    void failed()
    {
        const QString why = m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)) : QString();
        drop();
        m_changes.tellLost(sentence(lostText(m_engine, why)));
        m_retry.start();
    }
    void drop()
    {
        m_changes.tellWatching(false);
        m_poll.stop();
        m_notifier.reset();
        if (m_conn)
            PQfinish(m_conn);
        m_conn = nullptr;
    }

    const PgEngine& m_engine;
    StoreChanges& m_changes;
    PGconn* m_conn = nullptr;
    PostgresPollingStatusType m_polling = PGRES_POLLING_WRITING;
    QElapsedTimer m_started;
    QTimer m_poll, m_retry, m_coalesce;
    std::unique_ptr<QSocketNotifier> m_notifier;
    quint32 m_pending = 0;
};

} // namespace

std::unique_ptr<QObject> PgEngine::watch(StoreChanges& changes)
{
    return std::make_unique<PgWatch>(*this, changes);
}

const SqlDialect& postgresDialect()
{
    return pgDialect();
}

} // namespace vetcert
