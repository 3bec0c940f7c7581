// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PostgreSQL server of the test's own: a fresh cluster in a temporary folder, reached only through a
// socket in that folder, never the machine's server. Run as root, the cluster belongs to the system
// user postgres, since initdb refuses root. The server goes with the object, and a watcher process
// stops it and removes the folder when the test process dies without running destructors.
// On Windows (pgserver_windows.cpp) it is the server the Windows stage runs for the tests over TCP on
// 127.0.0.1, with a password; each test still makes fresh databases of its own.

#include <QString>
#include <QTemporaryDir>

namespace vetcert::test {

class PgServer
{
public:
    /// Creates the cluster and starts the server; isRunning() and error() tell how it went.
    PgServer();
    ~PgServer();
    Q_DISABLE_COPY_MOVE(PgServer)

    /// One server for the whole test executable, started on first use and stopped at exit.
    static PgServer& shared();
    /// Whether the PostgreSQL server programs are installed: a test skips only when they are not.
    static bool installed();

    bool isRunning() const { return m_running; }
    /// Why the server could not start or a command failed, with the server's log.
    QString error() const { return m_error; }

    /// libpq keyword/value connection string for a database as a user.
    QString conninfo(const QString& database, const QString& user = QStringLiteral("postgres")) const;
    /// Creates an empty UTF-8 database (named t_1, t_2, … when no name is given); its conninfo, or
    /// an empty string on failure.
    QString createDatabase(const QString& name = {});
    /// Runs SQL (several statements allowed) as the superuser postgres.
    bool exec(const QString& database, const QString& sql, QString* error = nullptr);

    /// Restarts the server on the same cluster, socket and port.
    bool restart();
    /// Stops the server at once, without a checkpoint; the cluster stays until the object goes.
    void stop();

    QString dataDir() const;
    /// The folder of the server's programs (initdb, pg_ctl, pg_restore…).
    QString programs() const { return m_bin; }
    QString socketDir() const;
    int port() const { return m_port; }
    /// Process id of the running server, 0 when none.
    qint64 pid() const;

private:
    bool start();
    bool pgCtl(const QStringList& args);
    bool run(const QString& program, const QStringList& args);
    void watchForDeath();
    QString serverOptions() const;
    QString log() const;

    QString m_bin;
    QTemporaryDir m_dir;
    int m_port = 0;
    int m_databases = 0;
    int m_watchPipe = -1;
    bool m_asPostgres = false;
    bool m_running = false;
    QString m_error;
};

} // namespace vetcert::test

// In a test function (with <QTest>): skips when PostgreSQL is not installed, fails when it is but the
// server did not start.
#define VETCERT_REQUIRE_PGSERVER(server)                                                                               \
    do {                                                                                                               \
        if (!vetcert::test::PgServer::installed())                                                                     \
            QSKIP("PostgreSQL (Debian postgresql) is not installed");                                                  \
        QVERIFY2((server).isRunning(), qPrintable((server).error()));                                                  \
    } while (false)
