// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/pgserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QVersionNumber>
#include <fcntl.h>
#include <libpq-fe.h>
#include <memory>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vetcert::test {

namespace {

// Debian keeps the server programs per major version, out of PATH.
QString binDir()
{
    const QDir root(u"/usr/lib/postgresql"_s);
    QString best;
    QVersionNumber bestVersion;
    for (const QString& v : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(v + u"/bin"_s);
        const QVersionNumber version = QVersionNumber::fromString(v);
        if (QFileInfo(bin + u"/initdb"_s).isExecutable() && QFileInfo(bin + u"/pg_ctl"_s).isExecutable() &&
            version > bestVersion) {
            best = bin;
            bestVersion = version;
        }
    }
    if (best.isEmpty()) {
        const QString initdb = QStandardPaths::findExecutable(u"initdb"_s);
        if (!initdb.isEmpty() && !QStandardPaths::findExecutable(u"pg_ctl"_s).isEmpty())
            best = QFileInfo(initdb).absolutePath();
    }
    return best;
}

// A value of a libpq connection string, quoted when it has to be.
QString connValue(const QString& v)
{
    bool plain = !v.isEmpty();
    for (QChar c : v)
        plain = plain && !c.isSpace() && c != u'\'' && c != u'\\';
    if (plain)
        return v;
    QString q = v;
    q.replace(u"\\"_s, u"\\\\"_s).replace(u"'"_s, u"\\'"_s);
    return u'\'' + q + u'\'';
}

struct PqFinish
{
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct PqClear
{
    void operator()(PGresult* r) const { PQclear(r); }
};

} // namespace

PgServer::PgServer() : m_bin(binDir()), m_dir(QDir::tempPath() + u"/vetcert-pg-XXXXXX"_s)
{
    if (m_bin.isEmpty()) {
        m_error = u"the PostgreSQL server programs (Debian postgresql) are not installed"_s;
        return;
    }
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkdir(u"sock"_s)) {
        m_error = u"no temporary folder"_s;
        return;
    }
    // initdb refuses to run as root: the cluster then belongs to the system user postgres.
    m_asPostgres = ::geteuid() == 0;
    if (m_asPostgres) {
        const passwd* pw = ::getpwnam("postgres");
        if (!pw || ::chown(QFile::encodeName(m_dir.path()).constData(), pw->pw_uid, pw->pw_gid) != 0 ||
            ::chown(QFile::encodeName(socketDir()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            m_error = u"cannot give the temporary folder to the user postgres"_s;
            return;
        }
    }
    watchForDeath();
    // No sync of the new cluster: it lives as long as the test.
    if (!run(m_bin + u"/initdb"_s, {u"-D"_s, dataDir(), u"-E"_s, u"UTF8"_s, u"--locale=C"_s, u"-A"_s, u"trust"_s,
                                    u"-U"_s, u"postgres"_s, u"--no-sync"_s, u"--no-instructions"_s}))
        return;
    // The port only names the socket in our own folder; another one is tried should it clash anyway.
    static int servers = 0;
    for (int attempt = 0; attempt < 3 && !m_running; ++attempt) {
        m_port = 20000 + int((::getpid() + 7919 * servers++) % 20000);
        m_running = start();
    }
}

PgServer::~PgServer()
{
    stop();
    m_dir.remove();
    if (m_watchPipe >= 0)
        ::close(m_watchPipe);
}

PgServer& PgServer::shared()
{
    static PgServer server;
    return server;
}

bool PgServer::installed()
{
    return !binDir().isEmpty();
}

QString PgServer::conninfo(const QString& database, const QString& user) const
{
    return u"host=%1 port=%2 dbname=%3 user=%4"_s.arg(connValue(socketDir()), QString::number(m_port),
                                                      connValue(database), connValue(user));
}

QString PgServer::createDatabase(const QString& name)
{
    const QString db = name.isEmpty() ? u"t_%1"_s.arg(++m_databases) : name;
    QString quoted = db;
    quoted.replace(u"\""_s, u"\"\""_s);
    if (!exec(u"postgres"_s, u"CREATE DATABASE \"%1\" ENCODING 'UTF8' TEMPLATE template0"_s.arg(quoted)))
        return {};
    return conninfo(db);
}

bool PgServer::exec(const QString& database, const QString& sql, QString* error)
{
    const std::unique_ptr<PGconn, PqFinish> conn(PQconnectdb(conninfo(database).toUtf8().constData()));
    bool ok = PQstatus(conn.get()) == CONNECTION_OK;
    if (ok) {
        const std::unique_ptr<PGresult, PqClear> result(PQexec(conn.get(), sql.toUtf8().constData()));
        const ExecStatusType status = PQresultStatus(result.get());
        ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }
    if (!ok) {
        m_error = QString::fromUtf8(PQerrorMessage(conn.get())).trimmed();
        if (error)
            *error = m_error;
    }
    return ok;
}

bool PgServer::restart()
{
    m_running = pgCtl(
        {u"-w"_s, u"-l"_s, dataDir() + u"/server.log"_s, u"-m"_s, u"fast"_s, u"restart"_s, u"-o"_s, serverOptions()});
    return m_running;
}

void PgServer::stop()
{
    // Led by the server's own pid file, not m_running: a failed restart may have left it up.
    const qint64 server = pid();
    m_running = false;
    if (server <= 0)
        return;
    // Should pg_ctl fail, the signal of an immediate shutdown still ends the server.
    if (!pgCtl({u"-w"_s, u"-m"_s, u"immediate"_s, u"stop"_s}) && server > 0)
        ::kill(pid_t(server), SIGQUIT);
}

QString PgServer::dataDir() const
{
    return m_dir.filePath(u"data"_s);
}

QString PgServer::socketDir() const
{
    return m_dir.filePath(u"sock"_s);
}

qint64 PgServer::pid() const
{
    QFile f(dataDir() + u"/postmaster.pid"_s);
    return f.open(QIODevice::ReadOnly) ? f.readLine().trimmed().toLongLong() : 0;
}

bool PgServer::start()
{
    return pgCtl({u"-w"_s, u"-l"_s, dataDir() + u"/server.log"_s, u"start"_s, u"-o"_s, serverOptions()});
}

QString PgServer::serverOptions() const
{
    // No TCP at all: the server is reached only through the socket folder.
    return u"-k '%1' -c listen_addresses='' -p %2 -c fsync=off"_s.arg(socketDir()).arg(m_port);
}

bool PgServer::pgCtl(const QStringList& args)
{
    const bool ok = run(m_bin + u"/pg_ctl"_s, QStringList{u"-D"_s, dataDir()} + args);
    if (!ok)
        m_error += u"\n"_s + log();
    return ok;
}

bool PgServer::run(const QString& program, const QStringList& args)
{
    QProcess p;
    // The user postgres may not enter the test's working folder.
    p.setWorkingDirectory(m_dir.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (m_asPostgres)
        p.start(QStandardPaths::findExecutable(u"runuser"_s, {u"/usr/sbin"_s, u"/sbin"_s, u"/usr/bin"_s}),
                QStringList{u"-u"_s, u"postgres"_s, u"--"_s, program} + args);
    else
        p.start(program, args);
    const bool finished = p.waitForFinished(120000);
    if (finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    QString why;
    if (p.error() == QProcess::FailedToStart)
        why = p.errorString();
    else if (!finished)
        why = u"no end within two minutes"_s;
    else if (p.exitStatus() != QProcess::NormalExit)
        why = u"crashed"_s;
    else
        why = u"exit code %1"_s.arg(p.exitCode());
    m_error = u"%1 %2: %3\n%4"_s.arg(program, args.join(u' '), why, QString::fromUtf8(p.readAll()));
    if (!finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    return false;
}

QString PgServer::log() const
{
    QFile f(dataDir() + u"/server.log"_s);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void PgServer::watchForDeath()
{
    // A detached shell waits for the end of a pipe that only this process holds: when the process dies
    // without destructors (killed, aborted on a time-out), it stops the server and removes the folder.
    // A process of its own session, it outlives the killing of the test's process tree.
    static const char script[] = "cat >/dev/null\n"
                                 "pid=$(head -n 1 \"$1/data/postmaster.pid\" 2>/dev/null)\n"
                                 "[ -n \"$pid\" ] && kill -QUIT \"$pid\" 2>/dev/null\n"
                                 "n=0\n"
                                 "while [ -e \"$1/data/postmaster.pid\" ] && [ $n -lt 100 ]; do\n"
                                 "    sleep 0.1; n=$((n + 1))\n"
                                 "done\n"
                                 "rm -rf \"$1\"\n";
    const QByteArray folder = QFile::encodeName(m_dir.path());
    char sh[] = "/bin/sh";
    char name[] = "vetcert-pgwatch";
    char dashC[] = "-c";
    char* const argv[] = {sh, dashC, const_cast<char*>(script), name, const_cast<char*>(folder.constData()), nullptr};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    // Only async-signal-safe calls between fork and exec.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        if (::fork() == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(fds[0], 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execv(sh, argv);
        }
        ::_exit(0);
    }
    ::close(fds[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    m_watchPipe = fds[1];
}

} // namespace vetcert::test
