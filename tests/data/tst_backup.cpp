// SPDX-License-Identifier: GPL-3.0-or-later
// Backups that can always be made and always restored: compressed copies of every size, a target with room for
// the compressed copy only, saves that wait out a backup, files put in place with nothing stale beside them.
#include "data/backup.h"
#include "data/compressedfile.h"
#include "data/sqlite.h"
#include "data/storeschema.h"
#include "support/storefixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>
#include <zstd.h>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

// Bytes that compress as a data file does: runs of text among random ones.
QByteArray sample(qint64 size, quint32 seed)
{
    // Every third run of 97 bytes is random and the rest repeat the first 16 bytes of the literal.
    // For example, bytes 0–96 are random, 97–290 are text and 291–387 are random again, so the
    // result compresses partly, as a data file does.
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator rnd(seed);
    for (qint64 i = 0; i < size; ++i)
        out[i] = (i / 97) % 3 == 0 ? char(rnd.bounded(256)) : "ООО «Заря» 1815 "[i % 16];
    return out;
}

// True only when the file opened and the write took every byte. Opening WriteOnly truncates a file
// that is already there.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty one compare
// alike.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the zstd command-line tool, the outside judge of a compressed copy; its exit code (-1 when it did not run).
// Under Windows the host's tool is out of reach, and the copies are judged by reading them back only.
bool haveZstdTool()
{
#ifdef Q_OS_WIN
    // Under Windows the tool counts as present only when it is found on the PATH. Elsewhere it is
    // taken as present, and a missing tool shows up as a failed comparison with exit code 0.
    return !QStandardPaths::findExecutable(u"zstd"_s).isEmpty();
#else
    return true;
#endif
}

// Waits up to two minutes. A timeout or a crash gives -1 as well. Standard output is read only
// when `out` is given.
int zstdTool(const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(u"zstd"_s, args);
    if (!p.waitForFinished(120000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Adds one counterparty, then certificates numbered 1…certificates naming it, in a single
// transaction. A failing QVERIFY here returns from this helper only; the test is marked failed,
// but the caller's next lines still run.
void fill(Store& store, int certificates, const QString& name = u"ООО «Заря»"_s)
{
    Context ctx(store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    QVERIFY(addCounterparty(ctx, name));
    QVERIFY(ctx.beginTransaction(FileId::Forma3));
    for (int n = 1; n <= certificates; ++n)
        QVERIFY(addCertificate(ctx, n, name));
    QVERIFY(ctx.commit(FileId::Forma3));
}

// Opens the folder through a store of its own, so it counts what is on disk and not what an open
// store holds. It gives -1 when the group does not open, so any expected count then fails to
// match.
qint64 certificatesIn(const QString& dir)
{
    RecordingReporter told;
    Store store(dir, told);
    Context ctx(store, u"test"_s);
    return ctx.openGroup(FileId::Forma3) ? ctx.file(FileId::Forma3).count() : -1;
}

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows that the slot of the
// same name runs once per row.
class TestBackup : public QObject
{
    Q_OBJECT

private slots:
    void compressedCopyOfEverySize_data();
    void compressedCopyOfEverySize();
    void compressedCopyCutOrDamagedIsRefused();
    void restorePutsNoStaleWalBesideTheFile();
    void checkSwapTakesTheSideFilesAside();
    void restoreRefusesAForeignSchema_data();
    void restoreRefusesAForeignSchema();
    void twoRestoresInOneSecondKeepBothFolders();
    void specialFilesAreNeverOpened();
    void aSaveWaitsOutTheBackupsSnapshot();
    void dailyBackupKeepsTenWithARelativeFolder();
    void backupNeedsRoomForTheCompressedCopyOnly();
};

void TestBackup::compressedCopyOfEverySize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("empty") << qint64(0);
    QTest::newRow("one byte") << qint64(1);
    // One byte either side of each multiple of the reader's output buffer (a block), its input buffer and the
    // writer's 1 MiB read, over a few of each.
    const qint64 block = qint64(ZSTD_DStreamOutSize());
    const qint64 input = qint64(ZSTD_DStreamInSize());
    // Row names read like "2 block -1" or "5 MiB +1"; each row's size is k times the unit plus d.
    for (const auto& [name, unit] : {std::pair{"block", block}, {"input", input}, {"MiB", qint64(1) << 20}})
        for (int k : {1, 2, 5})
            for (int d : {-1, 0, 1})
                QTest::addRow("%d %s %+d", k, name, d) << k * unit + d;
    // The fixed seed gives the same four random sizes, all under 6 MiB, on every run.
    QRandomGenerator rnd(7);
    for (int i = 0; i < 4; ++i) {
        const qint64 size = rnd.bounded(6 << 20);
        QTest::addRow("random %lld", size) << size;
    }
}

void TestBackup::compressedCopyOfEverySize()
{
    QFETCH(qint64, size);
    QTemporaryDir dir;
    const QString plain = dir.filePath(u"FORMA3.DAT"_s), packed = dir.filePath(u"FORMA3.DAT.zst"_s);
    // The size seeds the bytes, so rows differ in content as well as in length.
    const QByteArray bytes = sample(size, quint32(size));
    QVERIFY(writeFile(plain, bytes));
    QString error;
    QVERIFY2(compressFile(plain, packed, &error), qPrintable(error));
    // The copy must report the plain size, which is 0 for the empty row.
    QCOMPARE(compressedContentSize(packed, &error), size);
    const QString restored = dir.filePath(u"restored"_s);
    QVERIFY2(decompressFile(packed, restored, &error), qPrintable(error));
    QVERIFY(readFile(restored) == bytes);
    if (!haveZstdTool())
        return;
    // The tool of the format agrees, and gives the file back byte for byte.
    QByteArray back;
    // -t checks the copy without writing anything, and -d -c unpacks it to standard output for the
    // byte comparison.
    QCOMPARE(zstdTool({u"-q"_s, u"-t"_s, packed}), 0);
    QCOMPARE(zstdTool({u"-q"_s, u"-d"_s, u"-c"_s, packed}, &back), 0);
    QVERIFY(back == bytes);
    // A copy the tool made (other frame and block boundaries) reads as well.
    const QString theirs = dir.filePath(u"theirs.zst"_s);
    // Level 3 with a checksum, written by the tool itself, so the reader is tried on frames it did
    // not produce.
    QCOMPARE(zstdTool({u"-q"_s, u"-3"_s, u"--check"_s, plain, u"-o"_s, theirs}), 0);
    QVERIFY2(decompressFile(theirs, restored, &error), qPrintable(error));
    QVERIFY(readFile(restored) == bytes);
}

void TestBackup::compressedCopyCutOrDamagedIsRefused()
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(u"FORMA3.DAT"_s), packed = dir.filePath(u"FORMA3.DAT.zst"_s);
    // Three of the reader's output blocks, so that a cut in the middle falls inside the data and
    // not in a header.
    QVERIFY(writeFile(plain, sample(3 * qint64(ZSTD_DStreamOutSize()), 3)));
    QString error;
    QVERIFY2(compressFile(plain, packed, &error), qPrintable(error));
    const QByteArray whole = readFile(packed);
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    QByteArray flipped = whole;
    // Flipping one bit of the middle byte leaves the length unchanged, so only the content check
    // can catch it.
    flipped[whole.size() / 2] = char(flipped[whole.size() / 2] ^ 0x10);
    const Case cases[] = {{"without its checksum", whole.left(whole.size() - 4)},
                          {"cut in the middle", whole.left(whole.size() / 2)},
                          {"a byte changed", flipped},
                          {"something after it", whole + "x"}};
    // Each case overwrites the packed copy in turn, and the one plain file is reused throughout.
    for (const Case& c : cases) {
        QVERIFY(writeFile(packed, c.bytes));
        error.clear();
        QVERIFY2(!decompressFile(packed, dir.filePath(u"out"_s), &error), c.name);
        QVERIFY2(!error.isEmpty(), c.name);
        // A refused copy leaves no partly written output behind.
        QVERIFY2(!QFile::exists(dir.filePath(u"out"_s)), c.name);
    }
}

void TestBackup::restorePutsNoStaleWalBesideTheFile()
{
    StoreFixture fx;
    fill(*fx.store, 50);
    QTemporaryDir to;
    QString error;
    const QString folder = backupStore(fx.dir.path(), QString(), to.path(), &error);
    QVERIFY2(!folder.isEmpty(), qPrintable(error));
    // Closing the store first lets the raw connection below change the file unhindered.
    fx.store.reset();
    // Another program switched the file to WAL and deleted certificates there, and left its log beside it.
    {
        RawFile other(fx.path(u"FORMA3.DAT"_s));
        QCOMPARE(sqlite3_exec(other.db, "PRAGMA journal_mode=WAL; DELETE FROM forma3 WHERE nform > 10", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        // Without a checkpoint on close, the deletions stay only in the -wal file. Restoring the
        // data file alone would then let that log apply on the next open.
        sqlite3_db_config(other.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    QVERIFY(QFileInfo(fx.path(u"FORMA3.DAT-wal"_s)).size() > 0);
    QString kept;
    // `kept` receives the folder where the replaced files were put aside.
    QVERIFY2(restoreStore(folder, fx.dir.path(), QString(), &kept, &error), qPrintable(error));
    QVERIFY(!QFile::exists(fx.path(u"FORMA3.DAT-wal"_s)));
    QVERIFY(!QFile::exists(fx.path(u"FORMA3.DAT-shm"_s)));
    // The stale log is moved into the kept folder with the file it belongs to, and is not deleted.
    QVERIFY(QFile::exists(QDir(kept).filePath(u"FORMA3.DAT-wal"_s)));
    // 50 certificates come from the backup, not the 10 the stale log would leave.
    QCOMPARE(certificatesIn(fx.dir.path()), 50);
}

void TestBackup::checkSwapTakesTheSideFilesAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"FORMA3.DAT"_s), fresh = path + u".rebuild"_s;
    const QString aside = path + u".damaged"_s;
    QVERIFY(writeFile(path, "old"));
    QVERIFY(writeFile(fresh, "new"));
    for (const QString& suffix : {u"-journal"_s, u"-wal"_s, u"-shm"_s})
        QVERIFY(writeFile(path + suffix, "old " + suffix.toUtf8()));
    QString error;
    // The fresh file takes the path and the old one goes to `aside`. Each -journal, -wal and -shm
    // file follows the old file under the same suffix, so none is left beside the new file.
    QVERIFY2(replaceCheckedFile(path, fresh, aside, &error), qPrintable(error));
    QCOMPARE(readFile(path), QByteArray("new"));
    QCOMPARE(readFile(aside), QByteArray("old"));
    for (const QString& suffix : {u"-journal"_s, u"-wal"_s, u"-shm"_s}) {
        QVERIFY(!QFile::exists(path + suffix));
        QCOMPARE(readFile(aside + suffix), "old " + suffix.toUtf8());
    }
    // After a swap that completed, nothing in the folder reads as a swap stopped midway.
    QVERIFY(!unfinishedSwap(dir.path()));
}

void TestBackup::restoreRefusesAForeignSchema_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a trigger") << u"CREATE TRIGGER wipe AFTER INSERT ON forma3 BEGIN DELETE FROM forma3; END"_s;
    QTest::newRow("a view") << u"CREATE VIEW everything AS SELECT * FROM forma3"_s;
    QTest::newRow("a table") << u"CREATE TABLE notes (t TEXT)"_s;
    // The trigger keeps its expected name but its body differs, and the restore must still refuse
    // it.
    QTest::newRow("a trigger redefined")
        << u"DROP TRIGGER forma3_counted_delete; CREATE TRIGGER forma3_counted_delete AFTER DELETE ON forma3 BEGIN "
           u"UPDATE forma3_count SET n = n + 1; END"_s;
    QTest::newRow("a key dropped") << u"DROP INDEX forma3_key_k1"_s;
}

void TestBackup::restoreRefusesAForeignSchema()
{
    QFETCH(QString, change);
    StoreFixture fx;
    fill(*fx.store, 5);
    QTemporaryDir to;
    QString error;
    const QString folder = backupStore(fx.dir.path(), QString(), to.path(), &error);
    QVERIFY2(!folder.isEmpty(), qPrintable(error));
    const QString packed = QDir(folder).filePath(u"FORMA3.DAT.zst"_s);
    const QString plain = to.filePath(u"FORMA3.DAT"_s);
    // The backup's copy is unpacked, changed through raw SQL and packed again in place, so it is a
    // well-formed archive holding a foreign schema.
    QVERIFY2(decompressFile(packed, plain, &error), qPrintable(error));
    {
        RawFile f(plain);
        QCOMPARE(sql::exec(f.db, change), SQLITE_OK);
    }
    QFile::remove(packed);
    QVERIFY2(compressFile(plain, packed, &error), qPrintable(error));
    const QByteArray before = readFile(fx.path(u"FORMA3.DAT"_s));
    fx.store.reset();
    QString kept;
    // Refused with a message in words. The live file is unchanged byte for byte, and no
    // *.restoring or replaced-* entry is left in the data folder.
    QVERIFY(!restoreStore(folder, fx.dir.path(), QString(), &kept, &error));
    QVERIFY2(error.contains(u"не файл данных программы"_s), qPrintable(error));
    QVERIFY(readFile(fx.path(u"FORMA3.DAT"_s)) == before);
    QVERIFY(QDir(fx.dir.path()).entryList({u"*.restoring"_s, u"replaced-*"_s}).isEmpty());
}

void TestBackup::twoRestoresInOneSecondKeepBothFolders()
{
    StoreFixture fx;
    fill(*fx.store, 3);
    QTemporaryDir to;
    QString error;
    const QString folder = backupStore(fx.dir.path(), QString(), to.path(), &error);
    QVERIFY2(!folder.isEmpty(), qPrintable(error));
    // A second counterparty and certificates 1…7 naming it, so 3 + 7 = 10 certificates are live
    // before the restores.
    fill(*fx.store, 7, u"СПК «Нива»"_s);
    fx.store.reset();
    QString first, second;
    QVERIFY2(restoreStore(folder, fx.dir.path(), QString(), &first, &error), qPrintable(error));
    QVERIFY2(restoreStore(folder, fx.dir.path(), QString(), &second, &error), qPrintable(error));
    // Each restore puts the replaced files in a folder of its own, even when both run within the
    // same second.
    QVERIFY(first != second);
    // The register from before the first restore is still in the first folder.
    RawFile previous(QDir(first).filePath(u"FORMA3.DAT"_s));
    // The first folder holds the 10 from before any restore.
    QCOMPARE(sql::queryInt(previous.db, u"SELECT count(*) FROM forma3"_s), 10);
    // The data folder now holds the backup's 3.
    QCOMPARE(certificatesIn(fx.dir.path()), 3);
}

void TestBackup::specialFilesAreNeverOpened()
{
#ifndef Q_OS_UNIX
    QSKIP("pipes made with mkfifo");
#else
    StoreFixture fx;
    fill(*fx.store, 3);
    QTemporaryDir to;
    QString error;
    const QString folder = backupStore(fx.dir.path(), QString(), to.path(), &error);
    QVERIFY2(!folder.isEmpty(), qPrintable(error));
    fx.store.reset();
    // A pipe opened for reading blocks until a writer comes: a watcher comes as a writer and tells.
    std::atomic<bool> opened{false};
    // On a FIFO, an open for writing with O_NONBLOCK succeeds only while some process has it open
    // for reading. A success therefore means the code under test opened the pipe.
    auto watch = [&opened](const QString& fifo, std::atomic<bool>* stop) {
        const QByteArray path = QFile::encodeName(fifo);
        while (!stop->load()) {
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                opened = true;
                ::close(fd);
            }
            QThread::msleep(20);
        }
    };
    struct Case
    {
        QString fifo;
        std::function<bool(QString*)> run;
    };
    // A folder named like an earlier backup, so the backups below find a vetcert-backup.txt of it
    // to look at.
    const QString backupFolder = QDir(to.path()).filePath(u"2020-01-01_080000"_s);
    QVERIFY(QDir().mkpath(backupFolder));
    // The first two cases put the pipe inside the backup being restored, and the last two put it
    // where a backup passes.
    const Case cases[] = {
        // In the backup restored: the time it was made, a picture of the blank.
        {QDir(folder).filePath(u"vetcert-backup.txt"_s),
         [&](QString* e) {
             QString kept;
             return restoreStore(folder, fx.dir.path(), QString(), &kept, e);
         }},
        {QDir(folder).filePath(u"BLANK1.PNG"_s),
         [&](QString* e) {
             QString kept;
             return restoreStore(folder, fx.dir.path(), QString(), &kept, e);
         }},
        // In the target of a backup: the time of an earlier backup; beside the data: a picture of the blank.
        {QDir(backupFolder).filePath(u"vetcert-backup.txt"_s),
         [&](QString* e) { return !backupStore(fx.dir.path(), QString(), to.path(), e).isEmpty(); }},
        {fx.path(u"BLANK2.PNG"_s),
         [&](QString* e) { return !backupStore(fx.dir.path(), QString(), to.path(), e).isEmpty(); }},
    };
    for (const Case& c : cases) {
        // A pipe in place of a file the folder holds: the file waits aside.
        const bool displaced = QFile::rename(c.fifo, c.fifo + u".aside"_s);
        QVERIFY(::mkfifo(QFile::encodeName(c.fifo).constData(), 0600) == 0);
        std::atomic<bool> stop{false};
        opened = false;
        std::thread watcher(watch, c.fifo, &stop);
        QString why;
        const bool done = c.run(&why);
        stop = true;
        watcher.join();
        QVERIFY2(!opened, qPrintable(c.fifo));
        // A restore with a pipe in its backup must fail, and a backup with a pipe in its way must
        // succeed. Hence done must differ from inBackupRestored.
        const bool inBackupRestored = c.fifo.startsWith(folder);
        // A restore refuses a backup holding one; a backup passes over one in its way.
        QVERIFY2(done != inBackupRestored, qPrintable(c.fifo + u": "_s + why));
        if (inBackupRestored)
            QVERIFY2(why.contains(u"не обычный файл"_s), qPrintable(why));
        // The pipe is removed and the real file put back, so the next case starts from the backup
        // as it was made.
        QFile::remove(c.fifo);
        if (displaced)
            QVERIFY(QFile::rename(c.fifo + u".aside"_s, c.fifo));
    }
#endif
}

void TestBackup::aSaveWaitsOutTheBackupsSnapshot()
{
    StoreFixture fx;
    fill(*fx.store, 2000);
    QTemporaryDir to;
    QString error;
    std::thread saver;
    std::atomic<bool> saved{false};
    QStringList told;
    bool started = false;
    // While the certificates' bytes are read, another program saves a certificate; it waits longer than it would
    // wait for any other program, and succeeds when the snapshot ends.
    const QString folder = backupStore(fx.dir.path(), QString(), to.path(), &error, [&](const QString& line) {
        if (started || !line.startsWith(u"FORMA3.DAT: "_s) || !line.endsWith(u" %"_s))
            return;
        started = true;
        saver = std::thread([&] {
            RecordingReporter reporter;
            Store other(fx.dir.path(), reporter);
            other.setWaits({300, 300});
            // Each wait on a named file is recorded as "backup" or "other", by the reason the
            // store gives.
            other.setWaitObserver([&](const QString& file, StoreWait why) {
                if (!file.isEmpty())
                    told << (why == StoreWait::Backup ? u"backup"_s : u"other"_s);
            });
            Context ctx(other, u"other"_s);
            saved = ctx.openGroup(FileId::Forma3) && addCertificate(ctx, 9999, u"ООО «Заря»"_s);
        });
        // Sleeping inside the callback keeps the snapshot open for 1.5 s while the saver tries to
        // write.
        QThread::msleep(1500);
    });
    // The thread exists only if the callback fired. It must be joined before it is destroyed, or
    // std::thread ends the program.
    if (saver.joinable())
        saver.join();
    QVERIFY2(!folder.isEmpty(), qPrintable(error));
    QVERIFY(started);
    QVERIFY(saved);
    QVERIFY2(told.contains(u"backup"_s), qPrintable(told.join(u' ')));
    // The backup holds the register as it was when its snapshot began.
    QCOMPARE(describeBackup(folder).certificates, 2000);
    QCOMPARE(certificatesIn(fx.dir.path()), 2001);
}

void TestBackup::dailyBackupKeepsTenWithARelativeFolder()
{
    StoreFixture fx;
    fill(*fx.store, 1);
    const QString cwd = QDir::currentPath();
    // The data folder becomes the working folder, so "." and "BACKUP" are relative paths. It is
    // set back before any check below, so a failure cannot leave it changed.
    QVERIFY(QDir::setCurrent(fx.dir.path()));
    // Twelve older backups, named 2020-01-01_080000 to 2020-01-12_080000.
    for (int day = 1; day <= 12; ++day) {
        const QString old = u"BACKUP/2020-01-%1_080000"_s.arg(day, 2, 10, QChar(u'0'));
        QDir().mkpath(old);
    }
    QString error;
    bool made = false;
    // Twelve old folders plus the new one make thirteen, and keeping 10 must remove three.
    const bool ok = dailyBackup(u"."_s, QString(), u"BACKUP"_s, 10, &error, {}, &made);
    const QStringList left = backupFolders(u"BACKUP"_s);
    QDir::setCurrent(cwd);
    QVERIFY2(ok && made, qPrintable(error));
    QCOMPARE(left.size(), 10);
    // Taking left.last() as the newest, a name sorting after "2021" shows that the fresh folder
    // survived the pruning.
    QVERIFY(QFileInfo(left.last()).fileName() > u"2021"_s);
}

void TestBackup::backupNeedsRoomForTheCompressedCopyOnly()
{
#ifndef Q_OS_LINUX
    QSKIP("a small file system of its own is mounted as on Linux");
#else
    if (::geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    StoreFixture fx;
    fill(*fx.store, 30000);
    const qint64 plain = QFileInfo(fx.path(u"FORMA3.DAT"_s)).size();
    // Over 6 MiB uncompressed, so the file cannot fit as is on the 5 MiB file system mounted
    // below.
    QVERIFY2(plain > (6 << 20), qPrintable(QString::number(plain)));
    QTemporaryDir stick;
    QVERIFY(::mount("tmpfs", QFile::encodeName(stick.path()).constData(), "tmpfs", 0, "size=5m") == 0);
    // Detaches the mount when the scope ends, including when a failing check returns early.
    struct Unmount
    {
        QString path;
        ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
    } unmount{stick.path()};
    QString error;
    const QString folder = backupStore(fx.dir.path(), QString(), stick.path(), &error);
    QVERIFY2(!folder.isEmpty(), qPrintable(error));
    QCOMPARE(describeBackup(folder).certificates, 30000);
    // A stick nearly full: told in words, about how much room is needed, and nothing half written left.
    QVERIFY(QDir(folder).removeRecursively());
    QFile ballast(QDir(stick.path()).filePath(u"ballast"_s));
    QVERIFY(ballast.open(QIODevice::WriteOnly));
    const QByteArray mb(1 << 20, 'x');
    // Fills the stick with up to five 1 MiB writes, stopping at the first short write.
    for (int i = 0; i < 5 && ballast.write(mb) == mb.size(); ++i) {
    }
    ballast.close();
    // Shrinking the ballast by 200 KiB leaves about that much room, less than the compressed copy
    // needs.
    QFile::resize(ballast.fileName(), ballast.size() - (200 << 10));
    QVERIFY(backupStore(fx.dir.path(), QString(), stick.path(), &error).isEmpty());
    QVERIFY2(error.contains(u"не хватает места: нужно около"_s), qPrintable(error));
    // The refused backup leaves no folder behind.
    QCOMPARE(QDir(stick.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
#endif
}

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
