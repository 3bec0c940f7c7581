// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The SQLite engine: one database file per data file in the store's directory; in a group's
// connection the first member is the main database and the others are attached, so that one
// transaction spans them. Known to the store's own SQLite tools (check, backup) and to tests only.

#include "data/engine.h"
#include "data/sqlite.h"

#include <QHash>
#include <array>
#include <optional>

namespace vetcert {

class Context;

enum class PageChecksums { Present, Added, Later, NotData, Failed };

/// Gives a data file of an earlier version a checksum on every page: a copy is made with room for them and
/// verified, then put in the file's place crash-safely, the file as it was kept beside it under a name of its
/// own. All or nothing: the file is left as it is unless the whole copy took its place. Put off (Later) while
/// another copy of the program has the data files open or the file cannot be written. What the operator
/// should be told in `note`.
PageChecksums addPageChecksums(Store& store, FileId id, QString* note);

class SqliteEngine : public Engine
{
public:
    std::unique_ptr<EngineConnection> connect(Store& store, int group) override;
};

class SqliteConnection : public EngineConnection
{
public:
    SqliteConnection(Store& store, int group, sqlite3* db);
    ~SqliteConnection() override;
    Q_DISABLE_COPY_MOVE(SqliteConnection)

    sqlite3* db() const { return m_db; }
    /// The schema a member file is under: "main" or its attached name.
    QString schemaOf(FileId id) const;

    const SqlDialect& dialect() const override;
    QString errorText() const override;
    bool openFile(FileId id, bool* readOnly) override;
    void setOnePass() override;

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

    EngineStatus begin(int waitMs) override;
    EngineStatus commit() override;
    void rollback() override;
    EngineStatus rebuildKeys(const FileDef& def) override;
    EngineStatus keyEntriesWhole(const FileDef& def, int key, bool* whole) override;
    bool defineFunctions(const std::vector<SqlFunction>& functions) override;

private:
    sql::Statement& statement(const QString& text);
    sql::Statement scanStatement(const FileDef& def, const SqlParts& parts, const QString& selected);
    EngineStatus status(int rc);
    /// One integer a query gives; `none` when it gives no row.
    EngineStatus queryInt(const QString& text, qint64 none, qint64* value);
    EngineStatus readInto(sql::Statement& s, const std::vector<SqlValue>& params, bool fields, const FileDef& def,
                          const KeyDef* key, int limit, std::vector<StoredRow>* out);

    Store& m_store;
    int m_group;
    void setPageCache(const QString& schema);

    sqlite3* m_db;
    std::array<bool, 5> m_attached{};
    std::array<bool, 5> m_opened{};
    int m_pageCacheKiB = 32768;
    QHash<QString, std::shared_ptr<sql::Statement>> m_statements;
    std::vector<std::unique_ptr<SqlFunction>> m_functions;
    /// Refuses a write to a file of the group that another program switched to WAL; false then, with the text kept.
    bool journalConfirmed(std::optional<FileId> only = std::nullopt);

    QString m_journalError;    // why the last write was refused, until the next statement's result
    int m_waitLimitMs = 0;     // how long the busy handler waits now
    bool m_waitTold = false;   // the store's wait observer was told of this wait
    bool m_backupTold = false; // … and that a backup's snapshot holds it
    static int busy(void* self, int attempt);
    void setWait(int ms);
};

/// The SQLite connection of a context's group, opening it when needed: for the store's SQLite tools
/// and for tests that look at the files as SQLite sees them. nullptr on failure or another engine.
sqlite3* sqliteHandle(Context& ctx, FileId id);

/// The SQL of the SQLite engine.
const SqlDialect& sqliteDialect();

/// Binds a value to parameter n of a statement.
void bindValue(sql::Statement& s, int n, const SqlValue& v);

} // namespace vetcert
