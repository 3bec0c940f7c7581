// SPDX-License-Identifier: GPL-3.0-or-later
// A register moved into another store, killed at every step that writes the target: the target ends with all
// of it or with nothing, into a folder of files or (VETCERT_TEST_ENGINE=postgresql) a database of the tests'
// private server.

#include "support/pgserver.h"
#include "support/storefixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

const QStringList kFiles{u"FORMA3"_s, u"KAGENT"_s, u"LICENZIY"_s, u"LAST"_s, u"ISSUERS"_s};

QStringList at(const QString& store)
{
    return {store.contains(u'=') ? u"--database"_s : u"--data"_s, store};
}

int runProgram(const QStringList& args, QString* out = nullptr, QString* err = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(VETCERT_BINARY), args);
    if (!p.waitForFinished(120000))
        return -1;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Every file of a store as exported, one text.
QString contents(const QString& store)
{
    QString all;
    for (const QString& file : kFiles) {
        QString out, err;
        if (runProgram(at(store) + QStringList{u"export"_s, u"--file"_s, file}, &out, &err) != 0)
            return u"<export of %1 failed: %2>"_s.arg(file, err);
        all += file + u":\n"_s + out;
    }
    return all;
}

} // namespace

class TestMigrate : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_targets = 0;

    // A new empty target: a folder, or a database of the private server.
    QString newTarget()
    {
#if VETCERT_POSTGRES
        if (onServer())
            return PgServer::shared().createDatabase();
#endif
        const QString path = m_dir.filePath(u"target%1"_s.arg(++m_targets));
        QDir().mkpath(path);
        return path;
    }

private slots:
    void initTestCase()
    {
#if VETCERT_POSTGRES
        if (onServer())
            VETCERT_REQUIRE_PGSERVER(PgServer::shared());
#endif
    }

    void killedAtEveryStepLeavesAllOrNothing();
};

void TestMigrate::killedAtEveryStepLeavesAllOrNothing()
{
    const QString strace = QStandardPaths::findExecutable(u"strace"_s);
    if (strace.isEmpty())
        QSKIP("strace (Debian strace) is not installed");
    // A source whose every file differs from a new one's: the print layout and the issuer lines too.
    const QString source = m_dir.filePath(u"source"_s);
    QDir().mkpath(source);
    QCOMPARE(runProgram(at(source) + QStringList{u"demo-data"_s, u"--certificates"_s, u"30"_s, u"--counterparties"_s,
                                                 u"6"_s, u"--seed"_s, u"5"_s}),
             0);
    for (const QString& file : {u"LAST"_s, u"ISSUERS"_s}) {
        QString out;
        QCOMPARE(runProgram(at(source) + QStringList{u"export"_s, u"--file"_s, file}, &out), 0);
        const QString csv = m_dir.filePath(file + u".csv"_s);
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(out.toUtf8());
        f.close();
        QCOMPARE(runProgram(at(source) + QStringList{u"import"_s, u"--file"_s, file, csv}), 0);
    }
    const QString full = contents(source);
    QString target = newTarget();
    const QString empty = contents(target);
    QVERIFY(full != empty);

    // The calls that change the target: the messages to the server, or the renames of files.
    const QString calls = onServer() ? u"sendto"_s : u"rename,renameat,renameat2"_s;
    QStringList table;
    int complete = 0;
    // Every call into a folder; on the server every few of the many messages, which include each record's.
    const int stride = onServer() ? 5 : 1;
    for (int when = 1;; when += stride) {
        QProcess p;
        p.start(strace, {u"-f"_s, u"-qq"_s, u"-o"_s, u"/dev/null"_s, u"-e"_s, u"trace="_s + calls, u"-e"_s,
                         u"inject=%1:signal=SIGKILL:when=%2"_s.arg(calls).arg(when), QStringLiteral(VETCERT_BINARY),
                         u"migrate"_s, u"--from"_s, source, u"--to"_s, target});
        QVERIFY(p.waitForFinished(120000));
        const bool finished = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        // The next start of the program on the target carries through what the migrate left to it.
        const QString now = contents(target);
        QVERIFY2(now == full || now == empty,
                 qPrintable(u"killed at call %1: the target is neither empty nor whole"_s.arg(when)));
        table << u"%1: %2"_s.arg(when, 4).arg(now == full ? u"all"_s : u"nothing"_s);
        if (finished) {
            QCOMPARE(now, full);
            break;
        }
        if (now == full) {
            ++complete;
            // A second migrate into the whole target is refused, nothing written.
            QCOMPARE(runProgram({u"migrate"_s, u"--from"_s, source, u"--to"_s, target}), 1);
            QCOMPARE(contents(target), full);
            target = newTarget();
        }
        QVERIFY2(when < 2000, "the migrate was never let run to its end");
    }
    qInfo("killed at each call that changes the target:\n%s", qPrintable(table.join(u'\n')));
    QVERIFY(table.size() > 2);
}

QTEST_GUILESS_MAIN(TestMigrate)
#include "tst_migrate.moc"
