// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/store.h"

#include <QTemporaryDir>
#include <memory>

struct sqlite3;

namespace vetcert::test {

/// Whether the store tests run on the PostgreSQL engine (VETCERT_TEST_ENGINE=postgresql) rather than
/// on SQLite files.
bool onServer();

/// A store on a fresh temporary directory whose messages are recorded: its files are SQLite files in
/// the directory, or the tables of a fresh database on the tests' private server (onServer()).
struct StoreFixture
{
    StoreFixture();
    QTemporaryDir dir;
    RecordingReporter reporter;
    QString database; // the connection string of the database on the server, empty for files
    std::unique_ptr<Store> store;

    QString path(const QString& name) const { return dir.filePath(name); }
    /// The engine of another store on the same files or database (another program).
    std::unique_ptr<Engine> engine() const;
    /// Makes writes to `table` (INSERT, UPDATE or DELETE) fail with `message` where `condition` (over the
    /// row written, as `row.column`) holds, as a full disk or a damaged file would; named so that
    /// allowWrites() lifts it.
    void failWrites(const QString& name, const QString& table, const QString& event, const QString& condition,
                    const QString& message);
    void allowWrites(const QString& name, const QString& table);
};

/// In a test of the store: skips on the server engine a test of what only SQLite files have.
#define VETCERT_FILES_ONLY()                                                                                           \
    do {                                                                                                               \
        if (vetcert::test::onServer())                                                                                 \
            QSKIP("about the SQLite files themselves");                                                                \
    } while (false)

/// A connection of another program to a data file, closed however the test leaves.
struct RawFile
{
    sqlite3* db = nullptr;
    explicit RawFile(const QString& path);
    ~RawFile();
    Q_DISABLE_COPY_MOVE(RawFile)
};

/// Adds a counterparty as the counterparty form does (primed number, then insert).
bool addCounterparty(Context& ctx, const QString& name, qint64* id = nullptr);

/// Adds a certificate as the certificate form does.
bool addCertificate(Context& ctx, qint64 number, const QString& s2, Date issued = Date(77436));

/// Every value of a field as read in a key's order (or stored order).
QStringList readAll(Context& ctx, FileId id, const QString& key, const QString& field);

} // namespace vetcert::test
