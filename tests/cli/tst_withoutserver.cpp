// SPDX-License-Identifier: GPL-3.0-or-later
// A build without the PostgreSQL engine: every way to a server's database is refused with one message, and
// nothing is created, on the command line and in the store.

#include "data/servercheck.h"
#include "data/serverengine.h"
#include "data/store.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

const QString kConninfo = u"host=/nonexistent dbname=vetcert user=operator"_s;

// What the operator is told: the register is kept in SQLite files only.
bool saysFilesOnly(const QString& text)
{
    return text.contains(u"В этой сборке программы нет работы с сервером PostgreSQL"_s) &&
           text.contains(u"только в файлах SQLite"_s);
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestWithoutServer : public QObject
{
    Q_OBJECT
private slots:
    void commandsRefuseServer_data();
    void commandsRefuseServer();
    void filesStillWork();
    void storeRefusesServer();
    void checkSaysFilesOnly();
};

void TestWithoutServer::commandsRefuseServer_data()
{
    QTest::addColumn<QStringList>("args");    // DATA stands for the data folder, OTHER for a second empty folder
    QTest::addColumn<QString>("environment"); // VETCERT_DATABASE
    QTest::addColumn<QString>("prefix");      // how the message line starts
    QTest::newRow("--database export") << QStringList{u"--database"_s, kConninfo, u"export"_s, u"--file"_s, u"FORMA3"_s}
                                       << QString() << u"vetcert: "_s;
    QTest::newRow("VETCERT_DATABASE demo-data")
        << QStringList{u"demo-data"_s, u"--certificates"_s, u"3"_s} << kConninfo << u"vetcert: "_s;
    QTest::newRow("URI check") << QStringList{u"--database"_s, u"postgresql://server/vetcert"_s, u"check"_s}
                               << QString() << u"vetcert: "_s;
    QTest::newRow("--database backup") << QStringList{u"--database"_s, kConninfo, u"backup"_s, u"--to"_s, u"OTHER"_s}
                                       << QString() << u"vetcert: "_s;
    QTest::newRow("--database restore") << QStringList{u"--database"_s, kConninfo, u"restore"_s, u"--from"_s,
                                                       u"OTHER"_s}
                                        << QString() << u"vetcert: "_s;
    QTest::newRow("migrate to a server") << QStringList{u"migrate"_s, u"--from"_s, u"OTHER"_s, u"--to"_s, kConninfo}
                                         << QString() << u"vetcert: migrate: "_s;
    QTest::newRow("migrate from a server") << QStringList{u"migrate"_s, u"--from"_s, kConninfo, u"--to"_s, u"OTHER"_s}
                                           << QString() << u"vetcert: migrate: "_s;
}

void TestWithoutServer::commandsRefuseServer()
{
    QFETCH(QStringList, args);
    QFETCH(QString, environment);
    QFETCH(QString, prefix);
    QTemporaryDir data, other;
    for (QString& a : args)
        a = a == u"OTHER"_s ? other.path() : a;

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"VETCERT_DATABASE"_s);
    if (!environment.isEmpty())
        env.insert(u"VETCERT_DATABASE"_s, environment);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(data.path());
    p.start(QStringLiteral(VETCERT_BINARY), QStringList{u"--data"_s, data.path()} + args);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 2);
    QVERIFY2(err.startsWith(prefix) && saysFilesOnly(err), qPrintable(err));
    QVERIFY(p.readAllStandardOutput().isEmpty());
    // Nothing made in either folder: no data file, no lock, no backup.
    QCOMPARE(entries(data.path()), QStringList());
    QCOMPARE(entries(other.path()), QStringList());
}

void TestWithoutServer::filesStillWork()
{
    // The same build on a data folder: the register in files, as always.
    QTemporaryDir data;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"VETCERT_DATABASE"_s);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VETCERT_BINARY), {u"--data"_s, data.path(), u"demo-data"_s, u"--certificates"_s, u"3"_s});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QVERIFY(QFile::exists(QDir(data.path()).filePath(u"FORMA3.DAT"_s)));
}

void TestWithoutServer::storeRefusesServer()
{
    // A store opened on a server's database by any other way: its first group is refused as fatal with the
    // same text, and nothing is written to the folder.
    QTemporaryDir dir;
    RecordingReporter reporter;
    {
        Store store(dir.path(), reporter, makeEngine(kConninfo));
        QVERIFY(store.engine().isServer());
        Context ctx(store, u"test"_s);
        QVERIFY(!ctx.openGroup(FileId::Forma3));
        QVERIFY(store.isFatal());
    }
    const std::vector<Message> told = reporter.messages();
    QVERIFY(!told.empty());
    QCOMPARE(told.front().level, Level::Fatal);
    QVERIFY2(saysFilesOnly(told.front().text), qPrintable(told.front().text));
    QVERIFY2(!QFileInfo::exists(QDir(dir.path()).filePath(u"FORMA3.DAT"_s)),
             qPrintable(entries(dir.path()).join(u' ')));
}

void TestWithoutServer::checkSaysFilesOnly()
{
    QVERIFY(saysFilesOnly(serverEngineMissing()));
    const ServerCheck found = checkServer(kConninfo);
    QVERIFY(!found.usable());
    QCOMPARE(found.text, serverEngineMissing());
}

QTEST_GUILESS_MAIN(TestWithoutServer)
#include "tst_withoutserver.moc"
