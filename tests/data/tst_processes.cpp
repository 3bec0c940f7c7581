// SPDX-License-Identifier: GPL-3.0-or-later
// Several real processes on the same data files: concurrent writers, a process killed mid-rename,
// a file that is read-only on disk.

#include "support/pagedamage.h"
#include "support/storefixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

// Starts the vetcert binary, the stress helper and strace as separate processes on a fixture's
// data folder. It then reopens the folder in this process, or runs the binary again, to check what
// they left.
class TestProcesses : public QObject
{
    Q_OBJECT

private slots:
    void concurrentRenamesAndCertificates();
    void killedDuringRenameLeavesAllOrNothing();
    void readOnlyFileOpensForReading();
    void saveWhileLongExportRuns();
    void killedDemoDataLeavesNothing();
    void restoreRefusedWhileFilesAreOpen();
    void backupWhileImportRuns();
    void checkKilledAtEachRenameLosesNothing();

    // Removes the folders that the tests keep on purpose, such as the binary copy made for a run
    // as an ordinary user.
    void cleanupTestCase()
    {
        for (const QString& d : m_cleanup)
            QDir(d).removeRecursively();
    }

private:
    QStringList m_cleanup;
    // Splits a finished process's standard output into non-empty lines; the tests read each line
    // from the stress helper as one reported operation.
    static QStringList lines(QProcess& p)
    {
        return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
};

void TestProcesses::concurrentRenamesAndCertificates()
{
    StoreFixture fx;
    // Counterparty i gets id i and 50 certificates numbered i*100 to i*100+49, all naming
    // "Контрагент i v0". For example, party 3 owns certificates 300 to 349, giving 20 × 50 = 1000
    // certificates in all.
    constexpr int kParties = 20;
    {
        Context ctx(*fx.store, u"setup"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        for (int i = 1; i <= kParties; ++i) {
            qint64 id = 0;
            QVERIFY(addCounterparty(ctx, u"Контрагент %1 v0"_s.arg(i), &id));
            QCOMPARE(id, qint64(i));
            for (int c = 0; c < 50; ++c)
                QVERIFY(addCertificate(ctx, i * 100 + c, u"Контрагент %1 v0"_s.arg(i)));
        }
    }
    // Both helpers work at once on the same folder: the renamer changes counterparty names and the
    // writer inserts and marks certificates.
    QProcess renamer, writer;
    renamer.start(QStringLiteral(VETCERT_STRESS), {u"rename"_s, fx.dir.path(), u"4"_s, u"11"_s});
    writer.start(QStringLiteral(VETCERT_STRESS), {u"certs"_s, fx.dir.path(), u"4"_s, u"12"_s});
    QVERIFY(renamer.waitForFinished(60000));
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(renamer.exitCode(), 0);
    QCOMPARE(writer.exitCode(), 0);
    const QStringList renames = lines(renamer);
    const QStringList writes = lines(writer);
    QVERIFY2(!renames.isEmpty() && !writes.isEmpty(),
             qPrintable(u"%1 renames, %2 writes"_s.arg(renames.size()).arg(writes.size())));

    Context ctx(*fx.store, u"verify"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    // Reads every counterparty in stored order into a map from id to name.
    QHash<qint64, QString> names;
    DataFile& kag = ctx.file(FileId::Kagent);
    QCOMPARE(kag.setOrderStart(kStoredOrder), Status::Ok);
    while (kag.next() == Status::Ok)
        names[kag.record<Kagent>().ID.integerPart()] = kag.record<Kagent>().NAME.toString();
    // Every rename reported done is the one stored last.
    QHash<qint64, QString> lastRename;
    // A rename line gives the id as its second word and the new name as everything after it, so
    // names with spaces stay whole. Later lines overwrite earlier ones, which leaves the last
    // rename of each id.
    for (const QString& l : renames)
        lastRename[l.section(u' ', 1, 1).toLongLong()] = l.section(u' ', 2);
    for (auto it = lastRename.cbegin(); it != lastRename.cend(); ++it)
        QCOMPARE(names.value(it.key()), it.value());

    // Every certificate names its counterparty as it is now: no rename was half done.
    QHash<qint64, QString> s7;
    qint64 certificates = 0;
    DataFile& fr3 = ctx.file(FileId::Forma3);
    QCOMPARE(fr3.setOrderStart(kStoredOrder), Status::Ok);
    while (fr3.next() == Status::Ok) {
        const Forma3& f = fr3.record<Forma3>();
        const QString s2 = f.S2.toString();
        // The second word of S2 is the counterparty's id, as in the setup's names; "Контрагент 7
        // v0" gives 7. A certificate whose S2 differs from the current name of that id shows a
        // rename applied to only part of the records.
        const qint64 id = s2.section(u' ', 1, 1).toLongLong();
        QVERIFY2(
            names.value(id) == s2,
            qPrintable(
                u"№%1 names «%2», the counterparty is «%3»"_s.arg(f.NFORM.integerPart()).arg(s2, names.value(id))));
        // Keeps each certificate's S7 by number, for checking the writer's reports below.
        s7[f.NFORM.integerPart()] = f.S7.toString();
        ++certificates;
    }
    // No write reported done was lost.
    QHash<qint64, QString> lastMark;
    qint64 inserted = 0;
    // A line starting with INS reports an insert, whose certificate must now exist. Any other line
    // reports a mark whose expected S7 is "отметка " followed by the line's third word, and only
    // the last mark for each number counts.
    for (const QString& l : writes) {
        const qint64 nform = l.section(u' ', 1, 1).toLongLong();
        if (l.startsWith(u"INS"_s)) {
            QVERIFY2(s7.contains(nform), qPrintable(l));
            ++inserted;
        } else {
            lastMark[nform] = u"отметка "_s + l.section(u' ', 2, 2);
        }
    }
    for (auto it = lastMark.cbegin(); it != lastMark.cend(); ++it)
        QCOMPARE(s7.value(it.key()), it.value());
    // The 1000 certificates from setup plus every reported insert; a lost insert or an extra
    // record changes the total.
    QCOMPARE(certificates, kParties * 50 + inserted);

    QProcess check;
    // The program's own check must also find the files sound after the concurrent writes.
    check.start(QStringLiteral(VETCERT_BINARY), {u"--data"_s, fx.dir.path(), u"check"_s});
    QVERIFY(check.waitForFinished(60000));
    QCOMPARE(check.exitCode(), 0);
}

void TestProcesses::killedDuringRenameLeavesAllOrNothing()
{
    StoreFixture fx;
    // All 10000 certificates name the one counterparty, so each rename rewrites all of them and
    // lasts long enough to be killed partway.
    constexpr int kCertificates = 10000;
    {
        Context ctx(*fx.store, u"setup"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCounterparty(ctx, u"Имя А"_s));
        // The setup inserts run in one transaction, committed once at the end.
        QVERIFY(ctx.beginTransaction(FileId::Forma3));
        for (int i = 1; i <= kCertificates; ++i)
            QVERIFY(addCertificate(ctx, i, u"Имя А"_s));
        QVERIFY(ctx.commit(FileId::Forma3));
    }
    int completed = 0;
    for (int round = 0; round < 4; ++round) {
        QProcess p;
        p.start(QStringLiteral(VETCERT_STRESS), {u"rename-loop"_s, fx.dir.path()});
        // Waiting for the helper's first output makes sure it is running before the random delay
        // and the kill.
        QVERIFY(p.waitForReadyRead(20000));
        QTest::qWait(40 + QRandomGenerator::global()->bounded(250));
        p.kill(); // SIGKILL: no chance to clean up
        QVERIFY(p.waitForFinished(20000));
        // One line less than the helper printed is added as completed renames.
        completed += int(lines(p).size()) - 1;

        Context ctx(*fx.store, u"verify"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        // Whatever the kill interrupted, exactly one counterparty remains and every certificate
        // names it: no rename was left applied to only some records.
        const QStringList parties = readAll(ctx, FileId::Kagent, {}, u"KAG:NAME"_s);
        QCOMPARE(parties.size(), 1);
        // Every certificate's S2, read in FR3:K4 order.
        const QStringList s2 = readAll(ctx, FileId::Forma3, u"FR3:K4"_s, u"FR3:S2"_s);
        QCOMPARE(s2.size(), kCertificates);
        QCOMPARE(s2.count(parties[0]), kCertificates);
    }
    qInfo("%d renames of %d certificates completed before the kills", completed, kCertificates);
}

void TestProcesses::readOnlyFileOpensForReading()
{
    StoreFixture fx;
    {
        Context ctx(*fx.store, u"setup"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCounterparty(ctx, u"ООО «Колос»"_s));
        QCOMPARE(ctx.file(FileId::Forma3).count(), 0);
        QCOMPARE(ctx.file(FileId::Licenziy).count(), 0);
    }
    // Only the three data files lose their write bits. The folder stays writable by its owner
    // alone, so other users can list and read it but not create files in it.
    for (const char16_t* name : {u"FORMA3.DAT", u"KAGENT.DAT", u"LICENZIY.DAT"})
        QVERIFY(QFile::setPermissions(fx.path(QString::fromUtf16(name)),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QFile::setPermissions(fx.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                             QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    // The superuser may write to any file, so the program runs as an ordinary user there.
    QStringList prefix;
    QString program = QStringLiteral(VETCERT_BINARY);
    // The superuser is not stopped by the file modes, so under root the program runs through
    // setpriv as user and group 65534 with no supplementary groups.
    if (geteuid() == 0) {
        // A copy the ordinary user can reach, wherever the build lives.
        QTemporaryDir binDir;
        QVERIFY(binDir.isValid());
        // The copy must outlive this block; m_cleanup has cleanupTestCase remove its folder at the
        // end.
        binDir.setAutoRemove(false);
        const QString copy = binDir.filePath(u"vetcert"_s);
        QVERIFY(QFile::copy(program, copy));
        const auto rx = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::ExeOther;
        QVERIFY(QFile::setPermissions(copy, rx | QFile::WriteOwner));
        // The copy and its folder get read and execute bits for everyone so that the other user
        // can reach and run the binary.
        QVERIFY(QFile::setPermissions(binDir.path(), rx | QFile::WriteOwner));
        m_cleanup << binDir.path();
        prefix = {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, copy};
        program = u"setpriv"_s;
    }
    QProcess exportRun;
    // Export still works on files it can only read, but it reports on stderr that they are
    // read-only.
    exportRun.start(program, prefix + QStringList{u"--data"_s, fx.dir.path(), u"export"_s, u"--file"_s, u"KAGENT"_s});
    QVERIFY(exportRun.waitForFinished(30000));
    const QString err = QString::fromUtf8(exportRun.readAllStandardError());
    QCOMPARE(exportRun.exitCode(), 0);
    QVERIFY2(err.contains(u"только для чтения"_s), qPrintable(err));
    // The exported row for the counterparty added in setup starts with its id, 1, followed by its
    // name.
    QVERIFY(QString::fromUtf8(exportRun.readAllStandardOutput()).contains(u"1,ООО «Колос»"_s));

    QFile csv(fx.path(u"new.csv"_s));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("KAG:NAME\nНовый\n");
    csv.close();
    // The CSV is left readable by others so the other user can read it; the import must still fail
    // with exit code 1 because KAGENT.DAT cannot be written.
    QFile::setPermissions(csv.fileName(), QFile::ReadOwner | QFile::ReadOther);
    QProcess importRun;
    importRun.start(program, prefix + QStringList{u"--data"_s, fx.dir.path(), u"import"_s, u"--file"_s, u"KAGENT"_s,
                                                  csv.fileName()});
    QVERIFY(importRun.waitForFinished(30000));
    QCOMPARE(importRun.exitCode(), 1);
}

void TestProcesses::saveWhileLongExportRuns()
{
    StoreFixture fx;
    constexpr int kCertificates = 300000;
    constexpr int kNamed = 250; // certificates that name the counterparty saved meanwhile
    const QString oldName = u"ООО «Заря»"_s, newName = u"АО «Заря»"_s;
    QElapsedTimer clock;
    clock.start();
    {
        Context ctx(*fx.store, u"setup"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCounterparty(ctx, oldName));
        QVERIFY(ctx.beginTransaction(FileId::Forma3));
        // Every 1200th certificate (300000 / 250) names oldName, which gives exactly kNamed of
        // them; the rest name one of 97 others through i % 97.
        for (int i = 1; i <= kCertificates; ++i)
            QVERIFY(
                addCertificate(ctx, i, i % (kCertificates / kNamed) == 0 ? oldName : u"Контрагент %1"_s.arg(i % 97)));
        QVERIFY(ctx.commit(FileId::Forma3));
    }
    const qint64 setupMs = clock.restart();

    // The export goes to a file; once it has written something, another program renames the counterparty,
    // which rewrites certificates of the file being exported. Its filter passes every certificate and no key
    // serves it, so the engine tests it on every record while the other program saves.
    QProcess exporter;
    const QString csvPath = fx.path(u"export.csv"_s);
    exporter.setStandardOutputFile(csvPath);
    exporter.start(QStringLiteral(VETCERT_BINARY), {u"--data"_s, fx.dir.path(), u"export"_s, u"--file"_s, u"FORMA3"_s,
                                                    u"--filter"_s, u"NOT (FR3:NFORM = 0)"_s});
    QVERIFY(exporter.waitForStarted());
    // The save starts only after the export has written output, so the two overlap.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(csvPath).size() > 0, 20000);
    QProcess writer;
    // The helper prints a single line, "SAVED" followed by the milliseconds the save took, which
    // is checked below.
    writer.start(QStringLiteral(VETCERT_STRESS), {u"save"_s, fx.dir.path(), u"1"_s, newName});
    QVERIFY(writer.waitForFinished(30000));
    // The state is sampled as soon as the save has ended; the check that the export was still
    // running comes later, after the writer's output is checked.
    const bool exportStillRunning = exporter.state() == QProcess::Running;
    const QStringList said = lines(writer);
    QVERIFY(exporter.waitForFinished(60000));
    const qint64 exportMs = clock.elapsed();
    QCOMPARE(said.size(), 1);
    const qint64 saveMs = said[0].section(u' ', 1, 1).toLongLong();
    qInfo("setup %lld ms; export %lld ms; the save in the other program took %lld ms", setupMs, exportMs, saveMs);
    QVERIFY2(said[0].startsWith(u"SAVED "_s), qPrintable(said[0]));
    // The save must not be held up by the running export: it has to finish in under two seconds.
    QVERIFY2(saveMs < 2000, qPrintable(said[0]));
    // Otherwise the export ended before the save and showed nothing.
    QVERIFY(exportStillRunning);
    QCOMPARE(exporter.exitCode(), 0);

    // Every certificate exported once, in order, whatever the rename did to it meanwhile.
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray text = csv.readAll();
    // Rows end in CRLF, and the header row names the columns, from which the S2 column is found.
    const qsizetype headerEnd = text.indexOf("\r\n");
    QVERIFY(headerEnd > 0);
    const int s2 = int(text.left(headerEnd).split(',').indexOf("FR3:S2"));
    // The check fails if S2 is missing or if it is the first column.
    QVERIFY(s2 > 0);
    // Field n of the row starting at `row`; no field of these rows up to S2 holds a comma or a line break.
    auto field = [&text](qsizetype row, int n) {
        for (int i = 0; i < n; ++i)
            row = text.indexOf(',', row) + 1;
        return text.mid(row, text.indexOf(',', row) - row);
    };
    const QByteArray oldBytes = oldName.toUtf8(), newBytes = newName.toUtf8();
    int rows = 0, named = 0;
    // end starts at 0 only to be declared; it is set at the top of each pass, and the next row
    // begins two bytes past it.
    for (qsizetype row = headerEnd + 2, end = 0; row < text.size(); row = end + 2) {
        end = text.indexOf("\r\n", row);
        QVERIFY(end > 0); // every row complete
        ++rows;
        // The second column must count 1, 2, 3… in row order, so a certificate that is missing,
        // repeated or out of order fails here.
        QCOMPARE(field(row, 1).toInt(), rows);
        const QByteArray name = field(row, s2);
        // A row may carry either name, depending on whether the export reached it before or after
        // the save.
        named += name == oldBytes || name == newBytes;
    }
    QCOMPARE(rows, kCertificates);
    QCOMPARE(named, kNamed);
    Context ctx(*fx.store, u"verify"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    DataFile& fr3 = ctx.file(FileId::Forma3);
    // S2 is set to newName in the record before the FR3:K4 order is taken. The loop counts records
    // from that point and stops at the first one with another name.
    fr3.record<Forma3>().S2.setCut(newName);
    QCOMPARE(fr3.setOrder(fr3.def().keyIndex(u"FR3:K4")), Status::Ok);
    int renamed = 0;
    while (fr3.next() == Status::Ok && fr3.record<Forma3>().S2.toString() == newName)
        ++renamed;
    // All the certificates that named oldName now name newName.
    QCOMPARE(renamed, kNamed);
}

void TestProcesses::killedDemoDataLeavesNothing()
{
    StoreFixture fx;
    QProcess demo;
    demo.start(QStringLiteral(VETCERT_BINARY), {u"--data"_s, fx.dir.path(), u"demo-data"_s, u"--certificates"_s,
                                                u"200000"_s, u"--counterparties"_s, u"50"_s});
    // Killed once the counterparties, the permits and part of the certificates are written.
    QVERIFY(demo.waitForStarted());
    // The progress text is compared as bytes because stderr is read as raw bytes.
    const QByteArray progress = u"удостоверений: "_s.toUtf8();
    QByteArray err;
    QElapsedTimer t;
    t.start();
    // Reads stderr in steps of up to 100 ms until the progress text appears, 60 s pass or the
    // process ends.
    while (!err.contains(progress) && t.elapsed() < 60000 && demo.state() == QProcess::Running) {
        demo.waitForReadyRead(100);
        err += demo.readAllStandardError();
    }
    QVERIFY2(err.contains(progress), err.constData());
    QCOMPARE(demo.state(), QProcess::Running);
    demo.kill();
    QVERIFY(demo.waitForFinished(10000));
    // CrashExit shows that the kill stopped the program, not a normal end.
    QCOMPARE(demo.exitStatus(), QProcess::CrashExit);

    Context ctx(*fx.store, u"verify"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    // None of what the killed program had written is found in any of the three files.
    for (FileId id : {FileId::Forma3, FileId::Kagent, FileId::Licenziy})
        QCOMPARE(ctx.file(id).count(), 0);
    // Opening the folder after the kill gives the fixture's reporter no messages.
    QVERIFY(fx.reporter.messages().empty());
}

void TestProcesses::restoreRefusedWhileFilesAreOpen()
{
    StoreFixture fx;
    QTemporaryDir to;
    {
        Context ctx(*fx.store, u"setup"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCounterparty(ctx, u"Имя А"_s));
    }
    const QString dir = fx.dir.path();
    QProcess backup;
    backup.start(QStringLiteral(VETCERT_BINARY), {u"--data"_s, dir, u"backup"_s, u"--to"_s, to.path()});
    QVERIFY(backup.waitForFinished(30000));
    QCOMPARE(backup.exitCode(), 0);
    // backup prints the folder it created on stdout.
    const QString folder = QString::fromUtf8(backup.readAllStandardOutput()).trimmed();
    // Dropping the fixture's store releases this process's files, so only the helper below holds
    // them.
    fx.store.reset(); // this test's own store no longer holds the files
    QProcess holder;
    holder.start(QStringLiteral(VETCERT_STRESS), {u"rename-loop"_s, dir});
    // The helper's first output shows that it has the files open before the restore is tried.
    QVERIFY(holder.waitForReadyRead(30000));
    QProcess restore;
    restore.start(QStringLiteral(VETCERT_BINARY), {u"--data"_s, dir, u"restore"_s, u"--from"_s, folder});
    QVERIFY(restore.waitForFinished(30000));
    const QString err = QString::fromUtf8(restore.readAllStandardError());
    QCOMPARE(restore.exitCode(), 1);
    QVERIFY2(err.contains(u"открыты другой программой"_s), qPrintable(err));
    // The refused restore leaves no replaced-* folder behind.
    QVERIFY(QDir(dir).entryList({u"replaced-*"_s}, QDir::Dirs).isEmpty());
    holder.kill();
    QVERIFY(holder.waitForFinished(10000));
    // Once the helper is gone, the same restore of the same backup succeeds.
    restore.start(QStringLiteral(VETCERT_BINARY), {u"--data"_s, dir, u"restore"_s, u"--from"_s, folder});
    QVERIFY(restore.waitForFinished(30000));
    QVERIFY2(restore.exitCode() == 0, restore.readAllStandardError().constData());
}

void TestProcesses::backupWhileImportRuns()
{
    StoreFixture fx;
    QTemporaryDir to;
    const QString dir = fx.dir.path();
    {
        Context ctx(*fx.store, u"setup"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        for (int i = 1; i <= 10; ++i)
            QVERIFY(addCertificate(ctx, i, u"Заря"_s));
    }
    constexpr int kImported = 100000;
    // The 100000 rows are numbered from 1000, clear of setup certificates 1 to 10.
    QByteArray csv = "FR3:NFORM,FR3:S2,FR3:S7\n";
    for (int i = 0; i < kImported; ++i)
        csv += QByteArray::number(1000 + i) + ",Рассвет,молоко коровье сырое\n";
    QFile f(fx.path(u"import.csv"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(csv);
    f.close();
    QProcess import;
    import.start(QStringLiteral(VETCERT_BINARY),
                 {u"--data"_s, dir, u"import"_s, u"--file"_s, u"FORMA3"_s, u"--unlinked"_s, f.fileName()});
    QVERIFY(import.waitForStarted());
    // 300 ms later the import must still be running, so that the backup overlaps it.
    QThread::msleep(300);
    QCOMPARE(import.state(), QProcess::Running);
    QProcess backup;
    backup.start(QStringLiteral(VETCERT_BINARY), {u"--data"_s, dir, u"backup"_s, u"--to"_s, to.path()});
    QVERIFY(backup.waitForFinished(60000));
    QVERIFY2(backup.exitCode() == 0, backup.readAllStandardError().constData());
    QVERIFY(import.waitForFinished(60000));
    QVERIFY2(import.exitCode() == 0, import.readAllStandardError().constData());
    const QString folder = QString::fromUtf8(backup.readAllStandardOutput()).trimmed();
    // The copy is sound and holds the import whole or not at all: put back into a fresh folder and checked.
    QTemporaryDir back;
    QProcess restore;
    // The backup is restored into an empty folder, so the check below looks at the copy alone.
    restore.start(QStringLiteral(VETCERT_BINARY), {u"--data"_s, back.path(), u"restore"_s, u"--from"_s, folder});
    QVERIFY(restore.waitForFinished(60000));
    QVERIFY2(restore.exitCode() == 0, restore.readAllStandardError().constData());
    QProcess check;
    check.start(QStringLiteral(VETCERT_BINARY), {u"--data"_s, back.path(), u"check"_s});
    QVERIFY(check.waitForFinished(60000));
    const QString out = QString::fromUtf8(check.readAllStandardOutput());
    QVERIFY2(check.exitCode() == 0, qPrintable(out));
    // 10 records means the backup came before the import, and 10 + 100000 means after; any count
    // in between would mean a part of the import was copied.
    QVERIFY2(out.contains(u"FORMA3.DAT: исправен, записей: 10\n"_s) ||
                 out.contains(u"FORMA3.DAT: исправен, записей: %1\n"_s.arg(10 + kImported)),
             qPrintable(out));
}

// check puts a rebuilt file in place of a damaged one with renames; killed at any of them, the next command finds
// the register whole (the damaged file or the rebuilt one, never an empty one) and says what it finished.
void TestProcesses::checkKilledAtEachRenameLosesNothing()
{
    if (QStandardPaths::findExecutable(u"strace"_s).isEmpty())
        QSKIP("strace injects the kills");
    StoreFixture fx;
    constexpr int kCertificates = 1500;
    {
        Context ctx(*fx.store, u"setup"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCounterparty(ctx, u"Заря"_s));
        QVERIFY(ctx.beginTransaction(FileId::Forma3));
        for (int i = 1; i <= kCertificates; ++i)
            QVERIFY(addCertificate(ctx, i, u"Заря"_s));
        QVERIFY(ctx.commit(FileId::Forma3));
    }
    fx.store.reset();
    // A leaf of the certificates' table whose page type is spoilt: check rebuilds the file from what it reads.
    const QString path = fx.path(u"FORMA3.DAT"_s);
    // leaves[1] is the leaf that gets spoilt; more than four leaves are required so that most
    // certificates stay readable.
    const QList<qint64> leaves = tableLeafPages(path, u"forma3"_s);
    QVERIFY(leaves.size() > 4);
    QVERIFY(flipByte(path, leaves[1], 0, 0x40));
    const QByteArray damaged = fileBytes(path);
    // Returns the exit code, or -1 when the program did not end normally, as when it is killed by
    // a signal.
    auto run = [](const QString& dir, const QStringList& args, QString* out = nullptr, QString* err = nullptr) {
        QProcess p;
        p.start(QStringLiteral(VETCERT_BINARY), QStringList{u"--data"_s, dir} + args);
        p.waitForFinished(120000);
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    auto certificates = [&](const QString& dir, QString* told) {
        QString out;
        run(dir, {u"export"_s, u"--file"_s, u"FORMA3"_s}, &out, told);
        // The export's first line is the header, so the number of lines minus one is the number of
        // certificates; told receives the export's stderr.
        return out.count(u'\n') - 1;
    };
    // Copies only the regular files in the fixture's folder.
    auto copyOf = [&](const QString& to) {
        QDir().mkpath(to);
        for (const QString& name : QDir(fx.dir.path()).entryList(QDir::Files))
            QFile::copy(fx.dir.filePath(name), QDir(to).filePath(name));
    };
    QTemporaryDir work;
    // What an uninterrupted check keeps.
    copyOf(work.filePath(u"whole"_s));
    QString out;
    // A check on the damaged file ends with 1 and names FORMA3.DAT.damaged, the original it moved
    // aside.
    QCOMPARE(run(work.filePath(u"whole"_s), {u"check"_s}, &out), 1);
    QVERIFY2(out.contains(u"FORMA3.DAT.damaged"_s), qPrintable(out));
    QString told;
    const int kept = certificates(work.filePath(u"whole"_s), &told);
    // The rebuild keeps what it can read: more than 1000 of the 1500 certificates, but not all of
    // them, since one leaf is spoilt.
    QVERIFY2(kept > 1000 && kept < kCertificates, qPrintable(QString::number(kept)));
    int renames = 0;
    // Each round kills the check on a fresh copy of the folder at rename number at, for at from 1
    // to 6.
    for (int at = 1; at <= 6; ++at) {
        const QString dir = work.filePath(u"kill%1"_s.arg(at));
        copyOf(dir);
        QProcess p;
        p.start(u"strace"_s, {u"-f"_s, u"-qq"_s, u"-o"_s, u"/dev/null"_s, u"-e"_s, u"trace=rename,renameat,renameat2"_s,
                              u"-e"_s, u"inject=rename,renameat,renameat2:signal=SIGKILL:when=%1"_s.arg(at),
                              QStringLiteral(VETCERT_BINARY), u"--data"_s, dir, u"check"_s});
        QVERIFY(p.waitForFinished(120000));
        // strace ends as its program did: by the signal, or with the check's own exit code when every rename
        // was tried.
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() < 128)
            break;
        // renames counts the rounds in which the kill landed.
        ++renames;
        const int after = certificates(dir, &told);
        // FORMA3.DAT.damaged exists once the original has been renamed aside.
        const bool swapped = QFile::exists(QDir(dir).filePath(u"FORMA3.DAT.damaged"_s));
        // Killed before the swap was decided: the damaged file stays as it was; after: the rebuilt one is in place.
        if (swapped) {
            QVERIFY2(after == kept,
                     qPrintable(u"kill at rename %1: %2 certificates; %3"_s.arg(at).arg(after).arg(told)));
            QVERIFY2(told.contains(u"Проверка файлов данных была прервана сбоем и завершена"_s), qPrintable(told));
        } else {
            QVERIFY2(fileBytes(QDir(dir).filePath(u"FORMA3.DAT"_s)) == damaged,
                     qPrintable(u"kill at rename %1"_s.arg(at)));
        }
        // After the export, no VETCERT.CHECK file remains in the folder.
        QVERIFY2(!QFile::exists(QDir(dir).filePath(u"VETCERT.CHECK"_s)), qPrintable(told));
        // A check afterwards finishes the work and never takes the register for an empty one.
        run(dir, {u"check"_s}, &out);
        // A further check on the folder must never report FORMA3.DAT as sound with 0 records.
        QVERIFY2(!out.contains(u"FORMA3.DAT: исправен, записей: 0"_s), qPrintable(out));
        QCOMPARE(certificates(dir, &told), kept);
    }
    // At least two kills must have landed, so that more than one rename was cut short.
    QVERIFY2(renames >= 2, qPrintable(QString::number(renames)));
}

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
