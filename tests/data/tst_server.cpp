// SPDX-License-Identifier: GPL-3.0-or-later
// The register on a PostgreSQL server, as the commands meet it: a database that is not the program's,
// roles with fewer rights, and a server that goes away in the middle of a write.

#include "support/pgserver.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert::test;

class TestServer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Runs the program on a database; its exit code, with stdout and stderr.
    int vetcert(const QString& conninfo, const QStringList& args, QString* out = nullptr, QString* err = nullptr,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.start(QStringLiteral(VETCERT_BINARY), QStringList{u"--database"_s, conninfo} + args);
        if (!p.waitForFinished(120000))
            return -1;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString csv(const QString& name, int first, int count)
    {
        QString text = u"FR3:NFORM,FR3:DATAV,FR3:S2\n"_s;
        for (int i = first; i < first + count; ++i)
            text += u"%1,01.03.2013,Заря\n"_s.arg(i);
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(text.toUtf8());
        return path;
    }

    int certificates(const QString& conninfo)
    {
        QString out;
        if (vetcert(conninfo, {u"export"_s, u"--file"_s, u"FORMA3"_s}, &out) != 0)
            return -1;
        return static_cast<int>(out.count(u'\n')) - 1;
    }

private slots:
    void initTestCase() { VETCERT_REQUIRE_PGSERVER(PgServer::shared()); }

    // A database that holds another program's tables is refused as it is; an empty one becomes a register.
    void foreignDatabaseUntouched()
    {
        PgServer& server = PgServer::shared();
        const QString foreign = server.createDatabase(u"foreign_db"_s);
        QVERIFY(server.exec(u"foreign_db"_s, u"CREATE TABLE accounts (id int); INSERT INTO accounts VALUES (1)"_s));
        QString err;
        QCOMPARE(vetcert(foreign, {u"export"_s, u"--file"_s, u"KAGENT"_s}, nullptr, &err), 1);
        QVERIFY2(err.contains(u"не база данных vetcert"_s), qPrintable(err));
        QVERIFY(server.exec(u"foreign_db"_s, u"DO $$ BEGIN IF to_regclass('vetcert_store') IS NOT NULL OR "
                                             u"(SELECT count(*) FROM accounts) <> 1 THEN RAISE 'touched'; END IF; "
                                             u"END $$"_s));

        const QString fresh = server.createDatabase();
        QCOMPARE(certificates(fresh), 0);
        QCOMPARE(vetcert(fresh, {u"import"_s, u"--file"_s, u"FORMA3"_s, csv(u"three.csv"_s, 1, 3)}), 0);
        QCOMPARE(certificates(fresh), 3);

        // The check of a register on the server: counts, keys rebuilt, certificates naming no counterparty.
        QString out;
        QCOMPARE(vetcert(fresh, {u"check"_s}, &out, &err), 0);
        QVERIFY2(out.contains(u"FORMA3.DAT: исправен, записей: 3"_s), qPrintable(out + err));
        QVERIFY2(out.contains(u"нет в файле KAGENT.DAT: 3 (наименований: 1: «Заря»)"_s), qPrintable(out));
    }

    // A role that may only read exports and is refused an import, which writes nothing; a role with no
    // rights on the tables is refused clearly.
    void rolesWithFewerRights()
    {
        PgServer& server = PgServer::shared();
        const QString owner = server.createDatabase(u"office"_s);
        QCOMPARE(vetcert(owner, {u"import"_s, u"--file"_s, u"FORMA3"_s, csv(u"two.csv"_s, 1, 2)}), 0);
        QVERIFY(server.exec(u"office"_s, u"CREATE ROLE reader LOGIN; GRANT SELECT ON ALL TABLES IN SCHEMA public "
                                         u"TO reader; CREATE ROLE stranger LOGIN"_s));

        const QString reader = server.conninfo(u"office"_s, u"reader"_s);
        QString out, err;
        QCOMPARE(vetcert(reader, {u"export"_s, u"--file"_s, u"FORMA3"_s}, &out, &err), 0);
        QCOMPARE(out.count(u'\n'), 3);
        QCOMPARE(vetcert(reader, {u"import"_s, u"--file"_s, u"FORMA3"_s, csv(u"more.csv"_s, 10, 5)}, nullptr, &err), 1);
        QVERIFY2(err.contains(u"только для чтения"_s), qPrintable(err));
        QCOMPARE(certificates(owner), 2);

        // libpq's own settings work as written: a service named in a service file.
        QFile services(m_dir.filePath(u"pg_service.conf"_s));
        QVERIFY(services.open(QIODevice::WriteOnly));
        services.write(u"[office]\n%1\n"_s.arg(reader).replace(u' ', u'\n').toUtf8());
        services.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"PGSERVICEFILE"_s, services.fileName());
        QCOMPARE(vetcert(u"service=office"_s, {u"export"_s, u"--file"_s, u"FORMA3"_s}, &out, &err, env), 0);
        QCOMPARE(out.count(u'\n'), 3);

        const QString stranger = server.conninfo(u"office"_s, u"stranger"_s);
        QCOMPARE(vetcert(stranger, {u"export"_s, u"--file"_s, u"FORMA3"_s}, nullptr, &err), 1);
        QVERIFY2(err.contains(u"нет права читать"_s) && !err.contains(u"import"_s), qPrintable(err));
    }

    // The server restarted in the middle of an import: the import fails with the server's reason and
    // nothing of it is stored.
    void serverRestartedDuringImport()
    {
        PgServer& server = PgServer::shared();
        const QString db = server.createDatabase(u"restarted"_s);
        QCOMPARE(certificates(db), 0);
        QProcess import;
        import.setWorkingDirectory(m_dir.path());
        import.start(QStringLiteral(VETCERT_BINARY),
                     {u"--database"_s, db, u"import"_s, u"--file"_s, u"FORMA3"_s, csv(u"big.csv"_s, 1, 200000)});
        QVERIFY(import.waitForStarted());
        // Restarted once the import's transaction has written some of its records.
        QTRY_VERIFY_WITH_TIMEOUT(server.exec(u"restarted"_s,
                                             u"DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_stat_activity WHERE "
                                             u"state = 'idle in transaction' OR (state = 'active' AND query LIKE "
                                             u"'INSERT%')) THEN RAISE 'not yet'; END IF; END $$"_s),
                                 30000);
        QTest::qWait(300);
        QVERIFY(import.state() == QProcess::Running);
        QVERIFY2(server.restart(), qPrintable(server.error()));
        QVERIFY(import.waitForFinished(60000));
        QCOMPARE(import.exitCode(), 1);
        const QString err = QString::fromUtf8(import.readAllStandardError());
        // The server's own reason reaches the operator.
        QVERIFY2(err.contains(u"terminating connection"_s), qPrintable(err));
        QCOMPARE(certificates(db), 0);
    }
};

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
