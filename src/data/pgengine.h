// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The PostgreSQL engine: every data file of the store is a table of one database on the office's
// server, reached through libpq with a connection string. The same keys, orders and access rules as
// the SQLite files: folded key values are bytea, which orders byte by byte as SQLite orders BLOBs.
// Write transactions lock only the rows they touch (a counterparty renamed or deleted for update, the
// counterparties that new certificates name in share) and the numbering of counterparties while they take a
// number, waiting at most the transaction wait for each; writers of other records go on side by side.

#include "data/engine.h"
#include "data/reporter.h"

#include <QHash>
#include <atomic>
#include <mutex>
#include <vector>

struct pg_conn;
struct pg_result;

namespace vetcert {

/// The mark of a database that holds the program's data files, and its layout's version.
namespace pgschema {
constexpr qint64 kApplicationId = 0x56455443;
constexpr int kVersion = 2;
/// The channel on which every write of a data file is told (the file's table as the payload).
constexpr const char* kChannel = "vetcert_changes";
} // namespace pgschema

class PgEngine : public Engine
{
public:
    /// `conninfo`: a libpq connection string or a postgresql:// URI.
    explicit PgEngine(QString conninfo);
    ~PgEngine() override;
    Q_DISABLE_COPY_MOVE(PgEngine)

    std::unique_ptr<EngineConnection> connect(Store& store, int group) override;
    QString location() const override;
    QString description() const override;
    bool isServer() const override { return true; }
    std::unique_ptr<QObject> watch(StoreChanges& changes) override;

    const QString& conninfo() const { return m_conninfo; }
    /// Whether the database's layout has been checked (and made) by a connection of this engine.
    bool layoutChecked() const;
    void setLayoutChecked();

    /// A connection that a context no longer needs, kept with its prepared statements for the next
    /// window that opens: a new connection costs the server a process and every statement a round trip.
    struct Idle
    {
        pg_conn* conn = nullptr;
        QHash<QByteArray, QByteArray> statements;
        int nextStatement = 0;
        int lockTimeoutMs = 0;
    };
    /// Keeps an idle connection (false when enough are kept: the caller closes it).
    bool keepIdle(Idle idle);

    /// The server did not answer in time: connections are not tried again for a few seconds, so that a
    /// window's next actions fail at once instead of each waiting out its own limit.
    void setUnanswered() const;
    /// A connection to the server was made: whatever did not answer does again.
    void setAnswered() const { m_unansweredUntil.store(0); }
    bool waitsBeforeRetry() const;

private:
    QString m_conninfo;
    mutable std::mutex m_mutex;
    bool m_layoutChecked = false;
    std::vector<Idle> m_idle;
    mutable std::atomic<qint64> m_unansweredUntil{0};
};

/// Opens a connection as every part of the program does: the connection string's own settings stand, the
/// program names itself when the string does not, talks UTF-8 whatever the server's default, and has the
/// system probe an idle connection and give up a connection whose data goes unacknowledged (a cut cable).
/// Check PQstatus(); the caller finishes it either way.
pg_conn* openServerConnection(const QString& conninfo);
/// The same, without waiting longer than `ms` for the server; nullptr with the reason in `why` when it did not
/// connect (its status bad or its time out).
pg_conn* connectWithin(const QString& conninfo, int ms, QString* why);

/// The text of a connection to the server that went away: where it was and libpq's first line.
QString lostText(const PgEngine& engine, const QString& why);
/// The notice of a server that went away while the program runs (`lost` from lostText).
Message serverGoneMessage(const QString& lost);

/// How the PostgreSQL engine writes SQL.
const SqlDialect& postgresDialect();

class PgConnection : public EngineConnection
{
public:
    PgConnection(Store& store, PgEngine& engine, int group, pg_conn* conn);
    /// Takes over a kept connection with its prepared statements.
    PgConnection(Store& store, PgEngine& engine, int group, PgEngine::Idle idle);
    ~PgConnection() override;
    Q_DISABLE_COPY_MOVE(PgConnection)

    const SqlDialect& dialect() const override;
    QString errorText() const override;
    bool openFile(FileId id, bool* readOnly) override;

    EngineStatus readPage(const FileDef& def, const PageRequest& request, std::vector<StoredRow>* out) override;
    EngineStatus countPage(const FileDef& def, const PageRequest& request, qint64* n) override;
    EngineStatus readRows(const FileDef& def, const std::vector<qint64>& positions,
                          std::vector<StoredRow>* out) override;
    EngineStatus selectPositions(const FileDef& def, const PositionRequest& request, std::vector<qint64>* out) override;
    EngineStatus scanValues(const FileDef& def, const SqlParts& parts, const QString& value,
                            const std::function<void(qint64, std::optional<double>)>& each) override;
    EngineStatus scanColumns(const FileDef& def, const SqlParts& parts, const QStringList& columns,
                             const std::function<void(qint64, const SqlArg*)>& each) override;
    QStringList plan(const FileDef& def, const PositionRequest& request) override;

    EngineStatus findFirst(const FileDef& def, int key, const QByteArray& folded, qint64* position) override;
    EngineStatus count(const FileDef& def, qint64* n) override;
    EngineStatus lastPosition(const FileDef& def, qint64* position) override;
    EngineStatus lastKeyValue(const FileDef& def, int key, qint64* value) override;

    EngineStatus insert(const RecordRef& rec, qint64* position) override;
    EngineStatus update(const RecordRef& rec, qint64 position, qint64 rev, bool* changed) override;
    EngineStatus remove(const FileDef& def, qint64 position) override;

    EngineStatus counterpartyName(qint64 position, QString* name) override;
    EngineStatus renameCounterparty(const QString& oldName, const TextSpan& newS2) override;
    EngineStatus isNamedOnCertificate(const QString& name, bool* named) override;
    EngineStatus findCounterparty(const QString& name, qint64* position) override;
    EngineStatus holdCounterparty(qint64 position, QString* name) override;

    std::unique_ptr<EngineBulkInsert> bulkInsert(const FileDef& def, bool checksRecipients) override;

    EngineStatus begin(int waitMs) override;
    EngineStatus commit() override;
    void rollback() override;
    EngineStatus rebuildKeys(const FileDef& def) override;
    EngineStatus keyEntriesWhole(const FileDef& def, int key, bool* whole) override;
    bool defineFunctions(const std::vector<SqlFunction>& functions) override;

    friend class PgEngine;

    /// The result of one statement: rows as text, freed with it.
    class Result;

    /// Runs a statement with its parameters; rows go to `each` one at a time when given, else into
    /// `result`. Waits for the server as long as it works, telling the store's wait observer.
    EngineStatus run(const QString& text, const std::vector<SqlValue>& params, Result* result = nullptr,
                     const std::function<void(const Result&)>& each = {});

private:
    class Bulk;
    /// Starts a COPY … FROM STDIN; rows then go by copyData() until copyEnd().
    EngineStatus copyBegin(const QString& text);
    EngineStatus copyData(const QByteArray& rows);
    /// Ends the COPY and waits for its outcome; `abort` ends it with a failure, so that nothing of it is kept.
    EngineStatus copyEnd(bool abort = false);
    /// A COPY the connection failed in: the server's reason kept, the COPY over.
    EngineStatus copyFailed();
    bool checkLayout();
    void addNotifyTriggers();
    bool goneQuietly();
    /// Waits for the answer to what was sent, telling the wait, looking whether the server still answers, and
    /// giving the statement up when it does not or (on the windows' thread) when it passes its limit.
    EngineStatus awaitAnswer(Result* result, const std::function<void(const Result&)>& each);
    /// Sends a statement without parameters and waits for its answer.
    EngineStatus runPlain(const char* text, Result* result = nullptr);
    void abandon(const QString& why);
    EngineStatus status(pg_result* res);
    EngineStatus lost();
    bool ensureConnected();
    QByteArray statementName(const QString& text, const std::vector<SqlValue>& params);
    EngineStatus queryInt(const QString& text, const std::vector<SqlValue>& params, qint64* value);
    void fatal(const QString& title, const QString& text);

    Store& m_store;
    PgEngine& m_engine;
    int m_group;
    pg_conn* m_conn;
    QHash<QByteArray, QByteArray> m_statements; // text and parameter kinds to the prepared statement's name
    int m_nextStatement = 0;
    QString m_error;
    EngineStatus m_prepareStatus = EngineStatus::Ok; // of the last statement that could not be prepared
    bool m_inTransaction = false;
    bool m_layoutOk = false;
    bool m_copying = false;
    bool m_unbounded = false; // a bulk write, whose statements may take long while the server answers
    int m_lockTimeoutMs = 0;  // the lock wait set on the connection outside transactions
};

} // namespace vetcert
