// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' private PostgreSQL server: separate databases, roles that log in, a restart, and nothing
// left behind when the fixture goes.

#include "support/pgserver.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <libpq-fe.h>
#include <memory>

using namespace Qt::StringLiterals;
using namespace vetcert::test;

namespace {

// The first value that `sql` returns over `conninfo`, or "!" and the error.
QString value(const QString& conninfo, const QString& sql)
{
    // The connection and the result are held by unique_ptr with PQfinish and PQclear as deleters,
    // so every early return frees them.
    const std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(conninfo.toUtf8().constData()), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        return u"!"_s + QString::fromUtf8(PQerrorMessage(conn.get()));
    const std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn.get(), sql.toUtf8().constData()), &PQclear);
    // A query that returns no rows is also treated as an error, because there is no first value;
    // the libpq error text may then be empty, which leaves just "!".
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) < 1)
        return u"!"_s + QString::fromUtf8(PQerrorMessage(conn.get()));
    return QString::fromUtf8(PQgetvalue(r.get(), 0, 0));
}

// A process that has ended but was not yet reaped by its parent counts as gone.
bool alive(qint64 pid)
{
    // If the /proc entry cannot be opened, the process is taken as gone.
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // In the stat line the state letter follows the command name in parentheses. Searching for the
    // last ") " skips any ")" inside the name itself, and 'Z' marks a zombie.
    const qsizetype end = line.lastIndexOf(") ");
    return end >= 0 && line.size() > end + 2 && line[end + 2] != 'Z';
}

} // namespace

class TestPgServer : public QObject
{
    Q_OBJECT

private slots:
    void databasesRolesAndRestart();
    void nothingLeftBehind();
};

void TestPgServer::databasesRolesAndRestart()
{
    PgServer& server = PgServer::shared();
    VETCERT_REQUIRE_PGSERVER(server);
    // An empty listen_addresses means the server opens no TCP port and is reached only through its
    // socket directory.
    QCOMPARE(value(server.conninfo(u"postgres"_s), u"SHOW listen_addresses"_s), QString());

    const QString a = server.createDatabase();
    const QString b = server.createDatabase();
    QVERIFY2(!a.isEmpty() && !b.isEmpty(), qPrintable(server.error()));
    // The conninfo returned for the first new database is the one for t_1, so the names follow the
    // order of creation.
    QCOMPARE(a, server.conninfo(u"t_1"_s));
    QCOMPARE(value(b, u"SHOW server_encoding"_s), u"UTF8"_s);

    QString error;
    QVERIFY2(server.exec(u"t_1"_s,
                         u"CREATE TABLE animals (name text); INSERT INTO animals VALUES ('Шарик');"
                         "CREATE ROLE clerk LOGIN; GRANT SELECT ON animals TO clerk"_s,
                         &error),
             qPrintable(error));
    // t_2 is a separate database, so the table made in t_1 is not found there.
    QVERIFY(!server.exec(u"t_2"_s, u"SELECT name FROM animals"_s, &error));
    QVERIFY2(error.contains(u"does not exist"_s), qPrintable(error));

    // clerk was created with LOGIN and given only SELECT, so reading as clerk shows that a created
    // role can connect through conninfo.
    const QString asClerk = server.conninfo(u"t_1"_s, u"clerk"_s);
    const QString read = u"SELECT current_user || ' ' || name FROM animals"_s;
    QCOMPARE(value(asClerk, read), u"clerk Шарик"_s);

    // The old pid is kept to show below that the restart brought up a new server process.
    const qint64 before = server.pid();
    QVERIFY2(server.restart(), qPrintable(server.error()));
    QVERIFY(server.isRunning());
    QVERIFY(server.pid() > 0 && server.pid() != before);
    // The table, its row and the role survive the restart, and the same conninfo still connects.
    QCOMPARE(value(asClerk, read), u"clerk Шарик"_s);
}

void TestPgServer::nothingLeftBehind()
{
    QString data;
    QString sockets;
    QString conninfo;
    qint64 pid = 0;
    {
        PgServer server;
        VETCERT_REQUIRE_PGSERVER(server);
        data = server.dataDir();
        sockets = server.socketDir();
        conninfo = server.conninfo(u"postgres"_s);
        pid = server.pid();
        QVERIFY(alive(pid));
        QVERIFY(QFileInfo::exists(u"%1/.s.PGSQL.%2"_s.arg(sockets).arg(server.port())));
        QCOMPARE(value(conninfo, u"SELECT 1"_s), u"1"_s);
    }
    QVERIFY(!QFileInfo::exists(data));
    QVERIFY(!QFileInfo::exists(sockets));
    // QTRY_VERIFY polls because the server process may still be exiting after the destructor
    // returns.
    QTRY_VERIFY(!alive(pid));
    // With the server gone, connecting fails, so value returns its "!" form.
    QVERIFY(value(conninfo, u"SELECT 1"_s).startsWith(u'!'));
}

QTEST_GUILESS_MAIN(TestPgServer)
#include "tst_pgserver.moc"
