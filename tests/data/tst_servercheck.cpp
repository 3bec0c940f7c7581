// SPDX-License-Identifier: GPL-3.0-or-later
// The check of a register on the tests' private server: it reads and compares first, rebuilds only the index
// that is wrong, puts a wrong record count right, and as a role that may only read writes nothing.

#include "support/pgserver.h"

#include <QHash>
#include <QProcess>
#include <QTest>
#include <libpq-fe.h>

using namespace Qt::StringLiterals;
using namespace vetcert::test;

namespace {

int runProgram(const QString& conninfo, const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VETCERT_BINARY), QStringList{u"--database"_s, conninfo} + args);
    if (!p.waitForFinished(120000))
        return -1;
    if (out)
        *out = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The rows of a query, each its columns joined by '|'.
QStringList rows(const QString& conninfo, const QString& sql)
{
    PGconn* c = PQconnectdb(conninfo.toUtf8().constData());
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    QStringList out;
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        out << u"<failed: %1>"_s.arg(QString::fromUtf8(PQresultErrorMessage(r)));
    for (int i = 0; i < PQntuples(r); ++i) {
        QStringList row;
        for (int j = 0; j < PQnfields(r); ++j)
            row << QString::fromUtf8(PQgetvalue(r, i, j));
        out << row.join(u'|');
    }
    PQclear(r);
    PQfinish(c);
    return out;
}

// Every index of the program's tables with the file that holds it now: a rebuilt index has a new file.
QHash<QString, QString> indexFiles(const QString& conninfo)
{
    QHash<QString, QString> out;
    for (const QString& row : rows(conninfo, u"SELECT c.relname, pg_relation_filenode(c.oid) FROM pg_index i JOIN "
                                             u"pg_class c ON c.oid = i.indexrelid JOIN pg_namespace n ON n.oid = "
                                             u"c.relnamespace WHERE n.nspname = 'public'"_s))
        out.insert(row.section(u'|', 0, 0), row.section(u'|', 1));
    return out;
}

QString countAndKept(const QString& conninfo)
{
    return rows(conninfo, u"SELECT (SELECT count(*) FROM forma3), (SELECT sum(n) FROM forma3_count)"_s).value(0);
}

} // namespace

class TestServerCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VETCERT_REQUIRE_PGSERVER(PgServer::shared()); }

    void readsFirstAndMendsOnlyWhatIsWrong_data()
    {
        QTest::addColumn<bool>("amcheck");
        QTest::newRow("with amcheck") << true;
        QTest::newRow("keys counted") << false;
    }

    void readsFirstAndMendsOnlyWhatIsWrong()
    {
        QFETCH(bool, amcheck);
        PgServer& server = PgServer::shared();
        const QString db = server.createDatabase();
        const QString name = db.section(u"dbname="_s, 1).section(u' ', 0, 0);
        QString out;
        QCOMPARE(runProgram(db, {u"demo-data"_s, u"--certificates"_s, u"300"_s, u"--counterparties"_s, u"20"_s}, &out),
                 0);
        if (amcheck)
            QVERIFY(server.exec(name, u"CREATE EXTENSION amcheck"_s));
        server.exec(u"postgres"_s, u"CREATE ROLE reader LOGIN"_s); // kept from the first row
        QVERIFY(server.exec(name, u"GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader"_s));
        const QString reader = server.conninfo(name, u"reader"_s);

        // A sound store: told so, nothing rebuilt.
        const QHash<QString, QString> before = indexFiles(db);
        QVERIFY(before.size() > 10);
        QVERIFY2(runProgram(db, {u"check"_s}, &out) == 0, qPrintable(out));
        QVERIFY2(out.contains(u"FORMA3.DAT: исправен, записей: 300"_s), qPrintable(out));
        QCOMPARE(out.contains(u"amcheck"_s), !amcheck);
        QCOMPARE(indexFiles(db), before);

        // A wrong record count and an index whose build never ended.
        QVERIFY(server.exec(name, u"INSERT INTO forma3_count VALUES (7); UPDATE pg_index SET indisvalid = false "
                                  u"WHERE indexrelid = 'forma3_key_k4'::regclass"_s));
        const QString wrong = countAndKept(db);
        QCOMPARE(wrong, u"300|307"_s);

        // A role that only reads is told, and nothing is written.
        QVERIFY2(runProgram(reader, {u"check"_s}, &out) == 1, qPrintable(out));
        QVERIFY2(
            out.contains(u"FORMA3.DAT: счётчик записей (307) не совпадает с числом записей (300); не исправлено"_s),
            qPrintable(out));
        QVERIFY2(out.contains(u"ключ forma3_key_k4 неисправен"_s), qPrintable(out));
        QVERIFY2(!out.contains(u"permission denied"_s) && !out.contains(u"не удалось"_s), qPrintable(out));
        QCOMPARE(countAndKept(db), wrong);
        QCOMPARE(indexFiles(db), before);

        // The owner's check mends both, and only the index that was wrong is rebuilt.
        QVERIFY2(runProgram(db, {u"check"_s}, &out) == 0, qPrintable(out));
        QVERIFY2(out.contains(u"счётчик записей (307) не совпадает с числом записей (300); исправлено"_s),
                 qPrintable(out));
        QVERIFY2(out.contains(u"ключ forma3_key_k4 неисправен (построение ключа не было завершено); перестроен"_s),
                 qPrintable(out));
        QCOMPARE(countAndKept(db), u"300|300"_s);
        QHash<QString, QString> after = indexFiles(db);
        QVERIFY(after.value(u"forma3_key_k4"_s) != before.value(u"forma3_key_k4"_s));
        after.remove(u"forma3_key_k4"_s);
        QHash<QString, QString> others = before;
        others.remove(u"forma3_key_k4"_s);
        QCOMPARE(after, others);
        QCOMPARE(rows(db, u"SELECT indisvalid FROM pg_index WHERE indexrelid = 'forma3_key_k4'::regclass"_s),
                 QStringList{u"t"_s});

        // And the next check finds nothing.
        QVERIFY2(runProgram(db, {u"check"_s}, &out) == 0, qPrintable(out));
        QVERIFY2(!out.contains(u"счётчик"_s) && !out.contains(u"неисправен"_s), qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TestServerCheck)
#include "tst_servercheck.moc"
