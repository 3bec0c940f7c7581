// SPDX-License-Identifier: GPL-3.0-or-later
// The register on a PostgreSQL server, as the commands meet it: a database that is not the program's,
// roles with fewer rights, a server that goes away in the middle of a write, several workstations writing
// at once, and a workstation killed in the middle of a rename.

#include "data/dictionary.h"
#include "support/pgserver.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

class TestServer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The program's options for a store: a folder of data files or a database's connection string.
    static QStringList at(const QString& store)
    {
        return {QFileInfo(store).isDir() ? u"--data"_s : u"--database"_s, store};
    }

    // Runs the program on a store (none for a command that names its own); its exit code, with stdout and
    // stderr.
    int vetcert(const QString& store, const QStringList& args, QString* out = nullptr, QString* err = nullptr,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.start(QStringLiteral(VETCERT_BINARY), store.isEmpty() ? args : at(store) + args);
        if (!p.waitForFinished(120000))
            return -1;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Writes a file of the test's folder; its path, empty when it could not be written.
    QString written(const QString& name, const QByteArray& text)
    {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return {};
        return f.fileName();
    }

    QString csv(const QString& name, int first, int count)
    {
        QString text = u"FR3:NFORM,FR3:DATAV,FR3:S2\n"_s;
        for (int i = first; i < first + count; ++i)
            text += u"%1,01.03.2013,Заря\n"_s.arg(i);
        return written(name, text.toUtf8());
    }

    // The rows of an export of a file, each split into its fields by the header's names; the fields
    // the tests read hold no comma or quote.
    QList<QHash<QString, QString>> exported(const QString& store, const QString& file)
    {
        QString out, err;
        if (vetcert(store, {u"export"_s, u"--file"_s, file}, &out, &err) != 0) {
            qWarning("%s", qPrintable(err));
            return {};
        }
        QStringList lines = out.split(u"\r\n"_s, Qt::SkipEmptyParts);
        const QStringList header = lines.takeFirst().split(u',');
        QList<QHash<QString, QString>> rows;
        for (const QString& line : lines) {
            const QStringList cells = line.split(u',');
            QHash<QString, QString> row;
            for (qsizetype i = 0; i < header.size() && i < cells.size(); ++i)
                row[header[i]] = cells[i];
            rows << row;
        }
        return rows;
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
        QCOMPARE(vetcert(fresh, {u"import"_s, u"--file"_s, u"FORMA3"_s, u"--unlinked"_s, csv(u"three.csv"_s, 1, 3)}),
                 0);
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
        QCOMPARE(vetcert(owner, {u"import"_s, u"--file"_s, u"FORMA3"_s, u"--unlinked"_s, csv(u"two.csv"_s, 1, 2)}), 0);
        QVERIFY(server.exec(u"office"_s, u"CREATE ROLE reader LOGIN; GRANT SELECT ON ALL TABLES IN SCHEMA public "
                                         u"TO reader; CREATE ROLE stranger LOGIN"_s));

        const QString reader = server.conninfo(u"office"_s, u"reader"_s);
        QString out, err;
        QCOMPARE(vetcert(reader, {u"export"_s, u"--file"_s, u"FORMA3"_s}, &out, &err), 0);
        QCOMPARE(out.count(u'\n'), 3);
        QCOMPARE(vetcert(reader, {u"import"_s, u"--file"_s, u"FORMA3"_s, u"--unlinked"_s, csv(u"more.csv"_s, 10, 5)},
                         nullptr, &err),
                 1);
        QVERIFY2(err.contains(u"только для чтения"_s), qPrintable(err));
        QCOMPARE(certificates(owner), 2);

        // libpq's own settings work as written: a service named in a service file.
        const QString serviceFile =
            written(u"pg_service.conf"_s, u"[office]\n%1\n"_s.arg(reader).replace(u' ', u'\n').toUtf8());
        QVERIFY(!serviceFile.isEmpty());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"PGSERVICEFILE"_s, serviceFile);
        QCOMPARE(vetcert(u"service=office"_s, {u"export"_s, u"--file"_s, u"FORMA3"_s}, &out, &err, env), 0);
        QCOMPARE(out.count(u'\n'), 3);

        const QString stranger = server.conninfo(u"office"_s, u"stranger"_s);
        QCOMPARE(vetcert(stranger, {u"export"_s, u"--file"_s, u"FORMA3"_s}, nullptr, &err), 1);
        QVERIFY2(err.contains(u"нет права читать"_s) && !err.contains(u"import"_s), qPrintable(err));
    }

    // Several workstations writing at once: four import certificates naming counterparties that two others
    // rename meanwhile, and two more add counterparties without a number. Nothing reported done is lost,
    // no certificate names a counterparty that is not there, no number is given twice.
    void severalWritersAtOnce_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("files") << false;
        QTest::newRow("server") << true;
    }

    void severalWritersAtOnce()
    {
        QFETCH(bool, server);
        QTemporaryDir folder;
        const QString store = server ? PgServer::shared().createDatabase() : folder.path();
        QVERIFY(!store.isEmpty());
        constexpr int kParties = 20, kImporters = 4, kEach = 5000, kBatch = 500, kAdders = 2, kAdds = 20;
        QString parties = u"KAG:ID,KAG:NAME\n"_s;
        for (int i = 1; i <= kParties; ++i)
            parties += u"%1,Контрагент %1 v0\n"_s.arg(i);
        const QString kCsv = written(u"parties.csv"_s, parties.toUtf8());
        QVERIFY(!kCsv.isEmpty());
        QCOMPARE(vetcert(store, {u"import"_s, u"--file"_s, u"KAGENT"_s, kCsv}), 0);

        std::vector<std::unique_ptr<QProcess>> workers;
        auto start = [&](const QStringList& args) {
            workers.push_back(std::make_unique<QProcess>());
            workers.back()->start(QStringLiteral(VETCERT_STRESS), args);
            return workers.back()->waitForStarted() ? workers.back().get() : nullptr;
        };
        const QString binary = QStringLiteral(VETCERT_BINARY);
        QList<QProcess*> renamers, writers;
        for (int r = 0; r < 2; ++r)
            renamers << start({u"rename"_s, store, u"600"_s, QString::number(31 + r), u"100"_s});
        for (int i = 1; i <= kImporters; ++i)
            writers << start(
                {u"import-lane"_s, store, binary, QString::number(i), QString::number(kEach), QString::number(kBatch)});
        for (int a = 1; a <= kAdders; ++a)
            writers << start({u"add-lane"_s, store, binary, QString::number(a), QString::number(kAdds)});
        QStringList done, refused;
        QVERIFY(!renamers.contains(nullptr) && !writers.contains(nullptr));
        for (QProcess* w : writers) {
            QVERIFY(w->waitForFinished(600000));
            QVERIFY2(w->exitStatus() == QProcess::NormalExit && w->exitCode() == 0,
                     w->readAllStandardError().constData());
            done << QString::fromUtf8(w->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        }
        // The renamers stop wherever they are, perhaps in the middle of a rename.
        QStringList renames;
        for (QProcess* r : renamers) {
            QCOMPARE(r->state(), QProcess::Running);
            r->kill();
            QVERIFY(r->waitForFinished(20000));
            renames << QString::fromUtf8(r->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        }
        QVERIFY2(!renames.isEmpty(), "no rename got through");

        const auto kagent = exported(store, u"KAGENT"_s);
        QSet<QString> names, ids;
        QHash<QString, int> version;
        for (const auto& row : kagent) {
            QVERIFY2(!ids.contains(row[u"KAG:ID"_s]), qPrintable(u"KAG:ID %1 twice"_s.arg(row[u"KAG:ID"_s])));
            ids.insert(row[u"KAG:ID"_s]);
            names.insert(row[u"KAG:NAME"_s]);
            const QString name = row[u"KAG:NAME"_s];
            if (name.startsWith(u"Контрагент "_s))
                version[name.section(u' ', 1, 1)] = name.section(u" v"_s, -1).toInt();
        }
        QCOMPARE(kagent.size(), kParties + kAdders * kAdds);
        // A rename reported done is stored, or a later one is: versions only grow.
        for (const QString& line : renames) {
            const QString name = line.section(u' ', 2);
            QVERIFY2(version.value(line.section(u' ', 1, 1)) >= name.section(u" v"_s, -1).toInt(), qPrintable(line));
        }
        int imported = 0, added = 0;
        for (const QString& line : done) {
            if (line.startsWith(u"ADDED "_s)) {
                QVERIFY2(names.contains(line.mid(6)), qPrintable(line));
                ++added;
            } else if (line.startsWith(u"IMPORTED "_s)) {
                imported += line.section(u' ', 2, 2).toInt();
            } else {
                QVERIFY2(line.startsWith(u"REFUSED "_s), qPrintable(line));
                refused << line;
            }
        }
        QCOMPARE(added, kAdders * kAdds);
        QCOMPARE(imported, kImporters * kEach);

        const auto forma3 = exported(store, u"FORMA3"_s);
        QCOMPARE(forma3.size(), kImporters * kEach);
        QSet<qint64> numbers;
        for (const auto& row : forma3) {
            QVERIFY2(names.contains(row[u"FR3:S2"_s]),
                     qPrintable(u"№%1 names «%2», no counterparty"_s.arg(row[u"FR3:NFORM"_s], row[u"FR3:S2"_s])));
            numbers.insert(row[u"FR3:NFORM"_s].toLongLong());
        }
        for (int i = 1; i <= kImporters; ++i)
            for (int n = 1; n <= kEach; ++n)
                QVERIFY(numbers.contains(qint64(i) * 1000000 + n));
        QString out, err;
        QCOMPARE(vetcert(store, {u"check"_s}, &out, &err), 0);
        QVERIFY2(!out.contains(u"нет в файле KAGENT"_s), qPrintable(out));
        qInfo("%lld renames done; %lld import runs refused, %lld of them for a counterparty renamed meanwhile",
              qlonglong(renames.size()), qlonglong(refused.size()),
              qlonglong(refused.filter(u"нет контрагента"_s).size()));
    }

    // Certificates imported in bulk on the server are refused as one at a time would refuse them: the first bad
    // line with its field, a recipient that names no counterparty exactly (trailing blanks aside) told in its
    // place among the other mistakes, and nothing added; what passes is stored as written, backslashes too.
    void bulkImportRefusesAsBefore_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("refusal"); // empty: imported
        QByteArray many = "FR3:NFORM,FR3:S2,FR3:S7\n";
        for (int i = 1; i <= 20000; ++i)
            many += QByteArray::number(i) + (i == 15000 ? ",Никто" : ",Заря") + ",груз\n";
        QTest::newRow("a stranger among many") << many << u"строка 15001, поле FR3:S2: нет контрагента «Никто»"_s;
        QTest::newRow("a stranger before a bad number")
            << QByteArray("FR3:NFORM,FR3:S2\n1,Заря\n2,Никто\n3,Заря\n-4,Заря\n")
            << u"строка 3, поле FR3:S2: нет контрагента «Никто»"_s;
        QTest::newRow("a bad number before a stranger")
            << QByteArray("FR3:NFORM,FR3:S2\n1,Заря\n-2,Заря\n3,Никто\n")
            << u"строка 3, поле FR3:NFORM: номер не может быть отрицательным"_s;
        QTest::newRow("a stranger last") << QByteArray("FR3:NFORM,FR3:S2\n1,Восход\n2,Заря\n3,Восход \n4,ВОСХОД\n")
                                         << u"строка 5, поле FR3:S2: нет контрагента «ВОСХОД»"_s;
        QTest::newRow("a short line after a stranger")
            << QByteArray("FR3:NFORM,FR3:S2\n1,Закат\n2\n") << u"строка 2, поле FR3:S2: нет контрагента «Закат»"_s;
        QTest::newRow("blank, padded and odd texts")
            << QByteArray("FR3:NFORM,FR3:S2,FR3:S7\n1,,a\\b\n2,Заря  ,\\N\n3,Восход,\"x,\"\"y\"\"\"\n") << QString();
    }
    void bulkImportRefusesAsBefore()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, refusal);
        const QString db = PgServer::shared().createDatabase();
        QCOMPARE(vetcert(db, {u"import"_s, u"--file"_s, u"KAGENT"_s,
                              written(u"parties.csv"_s, "KAG:NAME\nЗаря\nВосход\nвосход\n")}),
                 0);
        QCOMPARE(vetcert(db, {u"import"_s, u"--file"_s, u"FORMA3"_s, written(u"first.csv"_s, "FR3:NFORM\n99\n")}), 0);
        QString err;
        const int code =
            vetcert(db, {u"import"_s, u"--file"_s, u"FORMA3"_s, written(u"bulk.csv"_s, csv)}, nullptr, &err);
        if (!refusal.isEmpty()) {
            QCOMPARE(code, 1);
            QVERIFY2(err.contains(u"bulk.csv: "_s + refusal) && err.contains(u"ничего не добавлено"_s),
                     qPrintable(err));
            QCOMPARE(certificates(db), 1);
            return;
        }
        QVERIFY2(code == 0, qPrintable(err));
        const auto rows = exported(db, u"FORMA3"_s);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[1][u"FR3:S2"_s], QString());
        QCOMPARE(rows[1][u"FR3:S7"_s], u"a\\b"_s);
        QCOMPARE(rows[2][u"FR3:S2"_s], u"Заря"_s);
        QCOMPARE(rows[2][u"FR3:S7"_s], u"\\N"_s);
        QCOMPARE(rows[3][u"FR3:NFORM"_s], u"3"_s);
        QVERIFY2(!rows[3][u"FR3:S7"_s].isEmpty(), "quoted text lost"); // split at its comma by exported()
    }

    // A table of another program under one of the program's names in another schema: the database is refused
    // untouched, where the program's tables used to be made beside it.
    void foreignTableInAnotherSchemaUntouched()
    {
        PgServer& server = PgServer::shared();
        const QString db = server.createDatabase(u"legacy_db"_s);
        QVERIFY(server.exec(u"legacy_db"_s, u"CREATE SCHEMA legacy; CREATE TABLE legacy.forma3 (nform int); "
                                            u"INSERT INTO legacy.forma3 VALUES (7)"_s));
        QString err;
        QCOMPARE(vetcert(db, {u"export"_s, u"--file"_s, u"FORMA3"_s}, nullptr, &err), 1);
        QVERIFY2(err.contains(u"legacy.forma3"_s), qPrintable(err));
        QVERIFY(server.exec(u"legacy_db"_s,
                            u"DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = "
                            u"c.relnamespace WHERE n.nspname = 'public') OR (SELECT count(*) FROM legacy.forma3) <> 1 "
                            u"THEN RAISE 'touched'; END IF; END $$"_s));
    }

    // A connection string that cannot be used is named in a message of a line or two, however long it is.
    void badConnectionStringNotEchoedWhole_data()
    {
        QTest::addColumn<QString>("conninfo");
        const QString longText(120000, u'x');
        QTest::newRow("unreadable") << u"dbname=vetcert "_s + longText;
        QTest::newRow("no such host") << u"host="_s + longText + u" dbname=vetcert connect_timeout=2"_s;
        QTest::newRow("unknown option") << longText + u"=1"_s;
    }
    void badConnectionStringNotEchoedWhole()
    {
        QFETCH(QString, conninfo);
        QString err;
        QCOMPARE(vetcert(conninfo, {u"export"_s, u"--file"_s, u"KAGENT"_s}, nullptr, &err), 1);
        QVERIFY2(err.contains(u"Не удалось подключиться"_s), qPrintable(err.left(2000)));
        QVERIFY2(err.size() < 1500, qPrintable(QString::number(err.size())));
    }

    // A busy office on the server: four imports of kEach certificates, eight programs saving certificates and two
    // renaming counterparties, all at once. No write is refused for waiting on another, every rule of the store
    // holds, and the server's own check of the tables and indexes (pg_amcheck) finds nothing wrong.
    void busyOfficeAtOnce()
    {
        PgServer& server = PgServer::shared();
        const QString amcheck = server.programs() + u"/pg_amcheck"_s;
        QVERIFY2(QFileInfo::exists(amcheck), qPrintable(amcheck));
        const QString db = server.createDatabase();
        QVERIFY(!db.isEmpty());
        // The imports' size: four of 20,000 take some seconds each on a busy two-core machine.
        constexpr int kImports = 4, kEach = 20000, kSavers = 8, kSaved = 250, kRenamed = 10, kNamed = 200;
        QByteArray parties = "KAG:ID,KAG:NAME\n";
        for (int i = 1; i <= kRenamed; ++i)
            parties += QByteArray::number(i) + ",Контрагент " + QByteArray::number(i) + " v0\n";
        for (int i = 1; i <= kImports; ++i)
            parties += QByteArray::number(100 + i) + ",Поставщик " + QByteArray::number(i) + '\n';
        parties += "200,Склад\n";
        QCOMPARE(vetcert(db, {u"import"_s, u"--file"_s, u"KAGENT"_s, written(u"office-k.csv"_s, parties)}), 0);
        // Certificates the savers save, and those the renames carry along.
        QByteArray before = "FR3:NFORM,FR3:S2\n";
        for (int i = 1; i <= kSavers * kSaved; ++i)
            before += QByteArray::number(900000 + i) + ",Склад\n";
        for (int i = 1; i <= kRenamed * kNamed; ++i)
            before += QByteArray::number(800000 + i) + ",Контрагент " + QByteArray::number(1 + i % kRenamed) + " v0\n";
        QCOMPARE(vetcert(db, {u"import"_s, u"--file"_s, u"FORMA3"_s, written(u"office-f.csv"_s, before)}), 0);
        QStringList imports;
        for (int lane = 1; lane <= kImports; ++lane) {
            QByteArray csv = "FR3:NFORM,FR3:DATAV,FR3:S2\n";
            for (int n = 1; n <= kEach; ++n)
                csv +=
                    QByteArray::number(lane * 1000000 + n) + ",01.03.2013,Поставщик " + QByteArray::number(lane) + '\n';
            imports << written(u"office-%1.csv"_s.arg(lane), csv);
            QVERIFY(!imports.back().isEmpty());
        }

        std::vector<std::unique_ptr<QProcess>> processes;
        auto start = [&](const QString& program, const QStringList& args) {
            processes.push_back(std::make_unique<QProcess>());
            processes.back()->setWorkingDirectory(m_dir.path());
            processes.back()->start(program, args);
            return processes.back()->waitForStarted() ? processes.back().get() : nullptr;
        };
        QList<QProcess*> renamers, savers, importers;
        for (int r = 0; r < 2; ++r)
            renamers << start(QStringLiteral(VETCERT_STRESS),
                              {u"rename"_s, db, u"600"_s, QString::number(7 + r), u"50"_s});
        for (int s = 0; s < kSavers; ++s)
            savers << start(QStringLiteral(VETCERT_STRESS),
                            {u"saves"_s, db, u"15"_s, QString::number(900001 + s * kSaved), QString::number(kSaved)});
        for (const QString& csv : imports)
            importers << start(QStringLiteral(VETCERT_BINARY),
                               at(db) + QStringList{u"import"_s, u"--file"_s, u"FORMA3"_s, csv});
        QVERIFY(!renamers.contains(nullptr) && !savers.contains(nullptr) && !importers.contains(nullptr));
        for (QProcess* p : importers) {
            QVERIFY(p->waitForFinished(600000));
            const QByteArray err = p->readAllStandardError();
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, err.constData());
        }
        int saves = 0;
        for (QProcess* p : savers) {
            QVERIFY(p->waitForFinished(120000));
            const QString err = QString::fromUtf8(p->readAllStandardError());
            QVERIFY2(p->exitCode() == 0 && err.isEmpty(), qPrintable(err));
            for (const QString& line : QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
                QVERIFY2(line.startsWith(u"SAVED "_s), qPrintable(line));
                ++saves;
            }
        }
        QVERIFY(saves > 0);
        QStringList renames;
        for (QProcess* r : renamers) {
            QCOMPARE(r->state(), QProcess::Running);
            r->kill();
            QVERIFY(r->waitForFinished(20000));
            renames << QString::fromUtf8(r->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        }
        QVERIFY2(!renames.isEmpty(), "no rename got through");

        const auto kagent = exported(db, u"KAGENT"_s);
        QCOMPARE(kagent.size(), kRenamed + kImports + 1);
        QSet<QString> names;
        for (const auto& row : kagent)
            names.insert(row[u"KAG:NAME"_s]);
        const auto forma3 = exported(db, u"FORMA3"_s);
        QCOMPARE(forma3.size(), kSavers * kSaved + kRenamed * kNamed + kImports * kEach);
        QHash<QString, int> named;
        QSet<qint64> numbers;
        for (const auto& row : forma3) {
            QVERIFY2(names.contains(row[u"FR3:S2"_s]),
                     qPrintable(u"№%1 names «%2», no counterparty"_s.arg(row[u"FR3:NFORM"_s], row[u"FR3:S2"_s])));
            ++named[row[u"FR3:S2"_s]];
            numbers.insert(row[u"FR3:NFORM"_s].toLongLong());
        }
        QCOMPARE(numbers.size(), forma3.size());
        // A rename carried every certificate along: each counterparty renamed has all of its certificates.
        for (const QString& name : names)
            if (name.startsWith(u"Контрагент "_s))
                QCOMPARE(named.value(name), kNamed);
        for (int lane = 1; lane <= kImports; ++lane)
            QCOMPARE(named.value(u"Поставщик %1"_s.arg(lane)), kEach);
        QString out, err;
        QCOMPARE(vetcert(db, {u"check"_s}, &out, &err), 0);
        QProcess check;
        check.start(amcheck, {u"--install-missing"_s, u"--heapallindexed"_s, u"--parent-check"_s, db});
        QVERIFY(check.waitForFinished(300000));
        QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0,
                 (check.readAllStandardOutput() + check.readAllStandardError()).constData());
        qInfo("%d saves, %lld renames during the imports", saves, qlonglong(renames.size()));
    }

    // A workstation killed at each message it sends in a rename of a counterparty named by 2,000
    // certificates: the rename is all done or not at all, and done exactly when the commit went out.
    void killedDuringRenameLeavesAllOrNothing()
    {
        const QString strace = QStandardPaths::findExecutable(u"strace"_s);
        if (strace.isEmpty())
            QSKIP("strace (Debian strace) is not installed");
        PgServer& server = PgServer::shared();
        const QString db = server.createDatabase();
        const QString kCsv = written(u"one.csv"_s, "KAG:ID,KAG:NAME\n1,Имя 0\n");
        QVERIFY(!kCsv.isEmpty());
        QCOMPARE(vetcert(db, {u"import"_s, u"--file"_s, u"KAGENT"_s, kCsv}), 0);
        constexpr int kCertificates = 2000;
        QString names = u"FR3:NFORM,FR3:S2\n"_s;
        for (int i = 1; i <= kCertificates; ++i)
            names += u"%1,Имя 0\n"_s.arg(i);
        const QString fCsv = written(u"named.csv"_s, names.toUtf8());
        QVERIFY(!fCsv.isEmpty());
        QCOMPARE(vetcert(db, {u"import"_s, u"--file"_s, u"FORMA3"_s, fCsv}), 0);

        // The name the counterparty and its certificates carry: empty when they differ.
        auto stored = [&]() -> QString {
            const auto kagent = exported(db, u"KAGENT"_s);
            const auto forma3 = exported(db, u"FORMA3"_s);
            if (kagent.size() != 1 || forma3.size() != kCertificates)
                return {};
            const QString name = kagent[0][u"KAG:NAME"_s];
            for (const auto& row : forma3)
                if (row[u"FR3:S2"_s] != name)
                    return {};
            return name;
        };
        // One rename, as the counterparty's form saves it, under strace; its messages to the server.
        auto rename = [&](const QString& name, const QStringList& straceArgs, QProcess::ExitStatus* how) {
            QProcess p;
            p.start(strace, QStringList{u"-f"_s, u"-qq"_s, u"-s"_s, u"200"_s} + straceArgs +
                                QStringList{QStringLiteral(VETCERT_STRESS), u"save"_s, db, u"1"_s, name});
            p.waitForFinished(60000);
            *how = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
                           p.readAllStandardOutput().startsWith("SAVED")
                       ? QProcess::NormalExit
                       : QProcess::CrashExit;
        };

        // A rename that runs to its end shows the messages: each a statement prepared (P) or run (B), and
        // the goodbye (X).
        const QString log = m_dir.filePath(u"sends.log"_s);
        QProcess::ExitStatus how;
        rename(u"Имя 1"_s, {u"-e"_s, u"trace=sendto"_s, u"-o"_s, log}, &how);
        QCOMPARE(how, QProcess::NormalExit);
        QCOMPARE(stored(), u"Имя 1"_s);
        QFile l(log);
        QVERIFY(l.open(QIODevice::ReadOnly));
        // strace writes a message's bytes as C text: "P\0\0\0\26vetcert_7\0BEGIN\0…".
        static const QRegularExpression message(
            u"sendto\\(\\d+, \"(.)[^\"]*?(vetcert_\\d+)\\\\0((?:[^\"\\\\]|\\\\\")*)"_s);
        QHash<QString, QString> statements;
        QStringList sends;
        for (const QString& line : QString::fromUtf8(l.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = message.match(line);
            if (line.contains(u", \"X\\0"_s)) {
                sends << u"goodbye"_s;
            } else if (m.hasMatch() && m.captured(1) == u"P"_s) {
                statements[m.captured(2)] = m.captured(3).replace(u"\\\""_s, u"\""_s).left(40);
                sends << u"prepare "_s + statements[m.captured(2)];
            } else if (m.hasMatch()) {
                sends << u"run "_s + statements.value(m.captured(2));
            } else {
                sends << u"other"_s;
            }
        }
        const qsizetype begin = sends.indexOf(u"prepare BEGIN"_s);
        const qsizetype commit = sends.indexOf(u"run COMMIT"_s);
        QVERIFY2(begin > 0 && commit > begin && sends.last() == u"goodbye"_s, qPrintable(sends.join(u"; "_s)));

        QString current = u"Имя 1"_s;
        QStringList table;
        for (qsizetype i = begin; i < sends.size(); ++i) {
            const QString name = u"Имя %1"_s.arg(i + 2);
            // The send is refused and the process killed before a byte of it leaves.
            rename(name,
                   {u"-e"_s, u"trace=sendto"_s, u"-e"_s,
                    u"inject=sendto:error=ECONNRESET:signal=SIGKILL:when=%1"_s.arg(i + 1), u"-o"_s, u"/dev/null"_s},
                   &how);
            QCOMPARE(how, QProcess::CrashExit);
            const QString now = stored();
            QVERIFY2(now == current || now == name,
                     qPrintable(u"killed at «%1»: the rename half done"_s.arg(sends[i])));
            const bool done = now == name;
            table << u"%1 %2: %3"_s.arg(i + 1, 3).arg(sends[i], -50).arg(done ? u"done"_s : u"not done"_s);
            QVERIFY2(done == (i > commit), qPrintable(table.last()));
            current = now;
        }
        qInfo("killed at each message of a rename:\n%s", qPrintable(table.join(u'\n')));
    }

    // A register moved to a server and back: every file reads the same, byte for byte, in stored order and
    // in every key's order, in the folder, on the server and in the folder it came back to.
    void migratedThereAndBackReadsTheSame()
    {
        QTemporaryDir from, back;
        QCOMPARE(vetcert(from.path(), {u"demo-data"_s, u"--certificates"_s, u"3000"_s, u"--counterparties"_s, u"150"_s,
                                       u"--seed"_s, u"11"_s}),
                 0);
        // Names that only letter case, Ё and trailing blanks tell apart, a blank recipient, a zero number.
        const QString oddCsv =
            written(u"odd.csv"_s, "FR3:NFORM,FR3:S2,FR3:DATAV\n0,ёлка,01.02.2013\n7,,\n8,ЕЛКА,31.12.2013\n9,Ёлка ,\n");
        QVERIFY(!oddCsv.isEmpty());
        QCOMPARE(vetcert(from.path(), {u"import"_s, u"--file"_s, u"FORMA3"_s, u"--unlinked"_s, oddCsv}), 0);

        const QString db = PgServer::shared().createDatabase();
        QString err;
        QCOMPARE(vetcert({}, {u"migrate"_s, u"--from"_s, from.path(), u"--to"_s, db}, nullptr, &err), 0);
        QCOMPARE(vetcert({}, {u"migrate"_s, u"--from"_s, db, u"--to"_s, back.path()}, nullptr, &err), 0);
        // Into a store that holds records already: refused, nothing written.
        QCOMPARE(vetcert({}, {u"migrate"_s, u"--from"_s, from.path(), u"--to"_s, db}, nullptr, &err), 1);

        int orders = 0;
        for (FileId id : kAllFiles) {
            const FileDef& def = fileDef(id);
            QStringList options{QString()};
            for (const KeyDef& key : def.keys)
                options << key.name;
            for (const QString& order : options) {
                QStringList args{u"export"_s, u"--file"_s, def.name};
                if (!order.isEmpty())
                    args << u"--order"_s << order;
                QString folder, server, again;
                QCOMPARE(vetcert(from.path(), args, &folder), 0);
                QCOMPARE(vetcert(db, args, &server), 0);
                QCOMPARE(vetcert(back.path(), args, &again), 0);
                QVERIFY2(folder.count(u'\n') > 1 || id == FileId::Last || id == FileId::Issuers,
                         qPrintable(def.name + u" "_s + order));
                QVERIFY2(server == folder, qPrintable(u"%1 %2 on the server"_s.arg(def.name, order)));
                QVERIFY2(again == folder, qPrintable(u"%1 %2 back in a folder"_s.arg(def.name, order)));
                ++orders;
            }
        }
        QVERIFY(orders > 10);
    }

    // A backup of a register on the server: the server's own archive beside the settings and the blank's
    // pictures; pg_restore reads it as it is; the program's restore fills only an empty database, all or
    // nothing, and the register it gives takes new records.
    void backupAndRestoreOnServer()
    {
        PgServer& server = PgServer::shared();
        const QString db = server.createDatabase();
        QVERIFY(!db.isEmpty());
        QCOMPARE(vetcert(db, {u"demo-data"_s, u"--certificates"_s, u"400"_s, u"--counterparties"_s, u"30"_s}), 0);
        QTemporaryDir beside, backups;
        QFile picture(beside.filePath(u"BLANK1.PNG"_s));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write("picture of the blank");
        picture.close();
        const QString settings = beside.filePath(u"Tesmar.INI"_s);
        QFile ini(settings);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Main]\nKey=1\n");
        ini.close();
        const QStringList local{u"--data"_s, beside.path(), u"--settings"_s, settings};

        QString out, err;
        QCOMPARE(vetcert(db, local + QStringList{u"backup"_s, u"--to"_s, backups.path()}, &out, &err), 0);
        const QString folder = out.trimmed();
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 (QStringList{u"BLANK1.PNG"_s, u"Tesmar.INI"_s, u"vetcert-backup.txt"_s, u"vetcert-counts.txt"_s,
                              u"vetcert.dump"_s}));
        const QString dump = QDir(folder).filePath(u"vetcert.dump"_s);

        auto same = [&](const QString& other) {
            for (const auto& [file, order] : {std::pair{u"FORMA3"_s, u"FR3:K4"_s},
                                              {u"KAGENT"_s, u"KAG:K2"_s},
                                              {u"LICENZIY"_s, u"LIC:K1"_s},
                                              {u"LAST"_s, QString()}}) {
                QStringList args{u"export"_s, u"--file"_s, file};
                if (!order.isEmpty())
                    args << u"--order"_s << order;
                QString a, b;
                if (vetcert(db, args, &a) != 0 || vetcert(other, args, &b) != 0 || a != b || a.count(u'\n') < 2)
                    return false;
            }
            return true;
        };
        // The standard pg_restore reads the archive as it is.
        const QString plain = server.createDatabase();
        QProcess pgRestore;
        pgRestore.start(server.programs() + u"/pg_restore"_s, {u"--no-owner"_s, u"--dbname="_s + plain, dump});
        QVERIFY(pgRestore.waitForFinished(60000));
        QVERIFY2(pgRestore.exitCode() == 0, pgRestore.readAllStandardError().constData());
        QVERIFY(same(plain));

        // The program's restore, into an empty database, with the settings and pictures beside its data.
        QTemporaryDir elsewhere;
        const QString restored = server.createDatabase();
        const QString elsewhereSettings = elsewhere.filePath(u"Tesmar.INI"_s);
        QCOMPARE(vetcert(restored,
                         {u"--data"_s, elsewhere.path(), u"--settings"_s, elsewhereSettings, u"restore"_s, u"--from"_s,
                          folder},
                         &out, &err),
                 0);
        QVERIFY(same(restored));
        QVERIFY(QFile::exists(elsewhere.filePath(u"BLANK1.PNG"_s)) && QFile::exists(elsewhereSettings));
        const QString moreCsv = written(u"more.csv"_s, "KAG:NAME\nНовый после восстановления\n");
        QVERIFY(!moreCsv.isEmpty());
        QCOMPARE(vetcert(restored, {u"import"_s, u"--file"_s, u"KAGENT"_s, moreCsv}), 0);
        QCOMPARE(vetcert(restored, {u"check"_s}, &out, &err), 0);
        QVERIFY2(out.contains(u"KAGENT.DAT: исправен, записей: 31"_s), qPrintable(out + err));

        // Not into a database that holds anything: refused, nothing changed.
        QCOMPARE(vetcert(restored, {u"restore"_s, u"--from"_s, folder}, nullptr, &err), 1);
        QVERIFY2(err.contains(u"не пуста"_s), qPrintable(err));
        QCOMPARE(exported(restored, u"KAGENT"_s).size(), 31);

        // An archive cut short is refused before the database is touched; one whose restore goes wrong on the
        // server (here: a count that does not match) is rolled back whole. Either way the database stays empty.
        const QString empty = server.createDatabase(u"stays_empty"_s);
        for (const bool cutShort : {true, false}) {
            QTemporaryDir broken;
            for (const QString& name : QDir(folder).entryList(QDir::Files))
                QVERIFY(QFile::copy(QDir(folder).filePath(name), broken.filePath(name)));
            if (cutShort) {
                QFile half(broken.filePath(u"vetcert.dump"_s));
                QVERIFY(half.resize(QFileInfo(dump).size() * 2 / 3));
            } else {
                QFile counts(broken.filePath(u"vetcert-counts.txt"_s));
                QVERIFY(counts.open(QIODevice::ReadWrite));
                const QByteArray text = counts.readAll().replace("kagent 30", "kagent 29");
                QVERIFY(counts.resize(0) && counts.write(text) == text.size());
            }
            QCOMPARE(vetcert(empty, {u"restore"_s, u"--from"_s, broken.path()}, nullptr, &err), 1);
            QVERIFY2(err.contains(cutShort ? u"ничего не изменено"_s : u"kagent: записей не 29"_s), qPrintable(err));
            QVERIFY(
                server.exec(u"stays_empty"_s,
                            u"DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = "
                            u"c.relnamespace WHERE n.nspname = 'public') THEN RAISE 'not empty'; END IF; END $$"_s));
        }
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
        import.start(QStringLiteral(VETCERT_BINARY), {u"--database"_s, db, u"import"_s, u"--file"_s, u"FORMA3"_s,
                                                      u"--unlinked"_s, csv(u"big.csv"_s, 1, 200000)});
        QVERIFY(import.waitForStarted());
        // Restarted once the import's transaction has written some of its records.
        QTRY_VERIFY_WITH_TIMEOUT(
            server.exec(u"restarted"_s, u"DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_stat_activity WHERE "
                                        u"state = 'idle in transaction' OR (state = 'active' AND (query LIKE "
                                        u"'INSERT%' OR query LIKE 'COPY%'))) THEN RAISE 'not yet'; END IF; END $$"_s),
            30000);
        QTest::qWait(300);
        QVERIFY(import.state() == QProcess::Running);
        QVERIFY2(server.restart(), qPrintable(server.error()));
        QVERIFY(import.waitForFinished(60000));
        QCOMPARE(import.exitCode(), 1);
        const QString err = QString::fromUtf8(import.readAllStandardError());
        // The operator learns that the server went away (its own words when they came before the end; rows
        // sent in bulk may meet the closed connection first).
        QVERIFY2(err.contains(u"нет связи с сервером"_s) && err.contains(u"ничего не добавлено"_s), qPrintable(err));
        QCOMPARE(certificates(db), 0);
    }
};

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
