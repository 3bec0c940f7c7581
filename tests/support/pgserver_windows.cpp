// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' PostgreSQL server on Windows: the one the Windows stage (tools/windows/test.sh) runs for them
// on the machine's other side, reached over TCP on 127.0.0.1 as a user with a password. Every test
// program makes databases of its own there; a restart or a stop is asked of the stage through a request
// file in a folder both sides see, and the stage answers with a file of its own.
#include "support/pgserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <libpq-fe.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace vetcert::test {

namespace {

QString setting(const char* name)
{
    return qEnvironmentVariable(name);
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

PgServer::PgServer()
{
    if (!installed()) {
        m_error = u"no server for the tests: VETCERT_TEST_PGPORT is not set (tools/windows/test.sh sets it)"_s;
        return;
    }
    m_port = setting("VETCERT_TEST_PGPORT").toInt();
    m_running = exec(u"postgres"_s, u"SELECT 1"_s);
}

PgServer::~PgServer() = default;

PgServer& PgServer::shared()
{
    static PgServer server;
    return server;
}

bool PgServer::installed()
{
    return !setting("VETCERT_TEST_PGPORT").isEmpty();
}

QString PgServer::conninfo(const QString& database, const QString& user) const
{
    // Every role the tests name has the stage's password.
    return u"host=%1 port=%2 dbname=%3 user=%4 password=%5"_s.arg(
        connValue(setting("VETCERT_TEST_PGHOST")), QString::number(m_port), connValue(database), connValue(user),
        connValue(setting("VETCERT_TEST_PGPASSWORD")));
}

QString PgServer::createDatabase(const QString& name)
{
    // Several test programs share the server: the process id keeps their databases apart.
    const QString db = name.isEmpty() ? u"t_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++m_databases) : name;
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
    m_running = pgCtl({u"restart"_s});
    return m_running;
}

void PgServer::stop()
{
    m_running = false;
    pgCtl({u"stop"_s});
}

QString PgServer::dataDir() const
{
    return {};
}

QString PgServer::socketDir() const
{
    return {};
}

qint64 PgServer::pid() const
{
    QFile f(QDir(setting("VETCERT_TEST_PGCONTROL")).filePath(u"pid"_s));
    return f.open(QIODevice::ReadOnly) ? f.readLine().trimmed().toLongLong() : 0;
}

bool PgServer::pgCtl(const QStringList& args)
{
    // The request is written under another name and renamed, so the stage never reads half of it.
    const QDir control(setting("VETCERT_TEST_PGCONTROL"));
    if (control.path().isEmpty() || !control.exists()) {
        m_error = u"no control folder of the tests' server (VETCERT_TEST_PGCONTROL)"_s;
        return false;
    }
    static int requests = 0;
    const QString name = u"%1-%2"_s.arg(QCoreApplication::applicationPid()).arg(++requests);
    QFile request(control.filePath(name + u".part"_s));
    if (!request.open(QIODevice::WriteOnly) || request.write(args.join(u' ').toUtf8() + '\n') < 0) {
        m_error = u"cannot write %1"_s.arg(request.fileName());
        return false;
    }
    request.close();
    if (!QFile::rename(request.fileName(), control.filePath(name + u".request"_s))) {
        m_error = u"cannot hand %1 over"_s.arg(request.fileName());
        return false;
    }
    QFile answer(control.filePath(name + u".done"_s));
    QElapsedTimer timer;
    timer.start();
    while (!answer.exists()) {
        if (timer.elapsed() > 120000) {
            m_error = u"the stage did not answer %1 within two minutes"_s.arg(args.join(u' '));
            return false;
        }
        QThread::msleep(100);
    }
    // The answer: pg_ctl's exit code, then what it said.
    if (!answer.open(QIODevice::ReadOnly)) {
        m_error = u"cannot read %1"_s.arg(answer.fileName());
        return false;
    }
    const QByteArray said = answer.readAll();
    answer.close();
    answer.remove();
    if (said.startsWith("0\n"))
        return true;
    m_error = u"pg_ctl %1: %2"_s.arg(args.join(u' '), QString::fromUtf8(said));
    return false;
}

} // namespace vetcert::test
