// SPDX-License-Identifier: GPL-3.0-or-later
// A worker for the tests that run several processes on the same data files. It prints one line
// for every write that the store reported done, so the test can check that none was lost.
//   vetcert_stress rename DIR SECONDS SEED [PAUSE]
//                                              renames random counterparties "Контрагент <id> v<n>", PAUSE ms
//                                              (none by default) after each
//   vetcert_stress certs DIR SECONDS SEED      inserts and updates certificates naming them
//   vetcert_stress rename-loop DIR             renames counterparty 1 between two names for ever
//   vetcert_stress save DIR ID NAME            saves counterparty ID under NAME once, as its form does,
//                                              and prints "SAVED <ms>" or "FAILED <ms>"
//   vetcert_stress import-lane DIR VETCERT LANE COUNT BATCH
//                                              imports COUNT certificates numbered LANE*1000000+1… with the
//                                              program's import command, BATCH a run, each naming two counterparties
//                                              "Контрагент …" as read just before; a refused run is tried again
//                                              with names read anew. Prints "IMPORTED <first> <n>" for each run
//                                              that succeeded and "REFUSED <first> <reason>" for each that did not
//   vetcert_stress saves DIR SECONDS FIRST COUNT
//                                              saves certificates numbered FIRST… (COUNT of them, in turn) for
//                                              SECONDS, each read and written anew; prints "SAVED <ms>" or
//                                              "FAILED <ms>" for each
//   vetcert_stress add-lane DIR VETCERT LANE COUNT
//                                              adds COUNT counterparties without a number through the import
//                                              command, one a run; prints "ADDED <name>" for each
// DIR is a folder of data files or a PostgreSQL connection string.

#include "data/store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>
#include <cstdio>
#include <random>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

void say(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

bool readCounterparty(Context& ctx, qint64 id)
{
    DataFile& kag = ctx.file(FileId::Kagent);
    kag.buffer().clear();
    kag.record<Kagent>().ID.setInteger(id);
    return kag.setOrder(kag.def().keyIndex(u"KAG:K1")) == Status::Ok && kag.next() == Status::Ok &&
           kag.record<Kagent>().ID.integerPart() == id;
}

int renameRandom(Context& ctx, int seconds, quint64 seed, int pauseMs)
{
    std::mt19937_64 rnd(seed);
    const qint64 n = ctx.file(FileId::Kagent).count();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000) {
        const qint64 id = 1 + static_cast<qint64>(rnd() % static_cast<quint64>(n));
        if (!readCounterparty(ctx, id))
            continue;
        Kagent& k = ctx.file(FileId::Kagent).record<Kagent>();
        const QString old = k.NAME.toString();
        if (!old.startsWith(u"Контрагент "_s))
            continue; // only the counterparties kept for renaming
        const int v = old.section(u" v"_s, -1).toInt();
        const QString name = u"Контрагент %1 v%2"_s.arg(id).arg(v + 1);
        k.NAME.setCut(name);
        if (ctx.file(FileId::Kagent).update() == Status::Ok)
            say(u"OK %1 %2"_s.arg(id).arg(name));
        if (pauseMs > 0)
            QThread::msleep(static_cast<unsigned long>(pauseMs));
    }
    return 0;
}

int certificates(Context& ctx, int seconds, quint64 seed)
{
    std::mt19937_64 rnd(seed);
    const qint64 n = ctx.file(FileId::Kagent).count();
    DataFile& fr3 = ctx.file(FileId::Forma3);
    std::vector<qint64> mine;
    qint64 next = 1000000;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000) {
        // A pause between writes, as between an operator's saves, so the other process gets the files too.
        QThread::msleep(5);
        if (mine.empty() || rnd() % 3 != 0) {
            // Name and insert in one transaction, so a rename cannot slip between reading the name and writing it.
            if (!ctx.beginTransaction(FileId::Forma3))
                continue;
            const qint64 id = 1 + static_cast<qint64>(rnd() % static_cast<quint64>(n));
            bool ok = readCounterparty(ctx, id);
            const QString name = ctx.file(FileId::Kagent).record<Kagent>().NAME.toString();
            ok = ok && fr3.prime() == Status::Ok;
            if (ok) {
                fr3.record<Forma3>().NFORM.setInteger(++next);
                fr3.record<Forma3>().S2.setCut(name);
                ok = fr3.insert() == Status::Ok;
            }
            if (ok && ctx.commit(FileId::Forma3)) {
                mine.push_back(next);
                say(u"INS %1"_s.arg(next));
            } else if (!ok) {
                ctx.rollback(FileId::Forma3);
            }
        } else {
            const qint64 nform = mine[static_cast<size_t>(rnd() % mine.size())];
            fr3.buffer().clear();
            fr3.record<Forma3>().NFORM.setInteger(nform);
            if (fr3.setOrder(fr3.def().keyIndex(u"FR3:K2")) != Status::Ok || fr3.next() != Status::Ok)
                continue;
            const quint64 mark = rnd() % 1000000;
            fr3.record<Forma3>().S7.setCut(u"отметка %1"_s.arg(mark));
            if (fr3.update() == Status::Ok)
                say(u"UPD %1 %2"_s.arg(nform).arg(mark));
        }
    }
    return 0;
}

// An operator saving certificates one after another: each save timed from its read to its commit.
int saveCertificates(Context& ctx, int seconds, qint64 first, qint64 count)
{
    DataFile& fr3 = ctx.file(FileId::Forma3);
    QElapsedTimer t;
    t.start();
    for (qint64 i = 0; t.elapsed() < seconds * 1000; ++i) {
        QElapsedTimer one;
        one.start();
        fr3.buffer().clear();
        fr3.record<Forma3>().NFORM.setInteger(first + i % count);
        bool ok = fr3.setOrder(fr3.def().keyIndex(u"FR3:K2")) == Status::Ok && fr3.next() == Status::Ok;
        if (ok) {
            fr3.record<Forma3>().S7.setCut(u"сохранено %1"_s.arg(i));
            ok = fr3.update() == Status::Ok;
        }
        say(u"%1 %2"_s.arg(ok ? u"SAVED"_s : u"FAILED"_s).arg(one.elapsed()));
        QThread::msleep(20);
    }
    return 0;
}

int renameLoop(Context& ctx)
{
    if (!readCounterparty(ctx, 1))
        return 1;
    say(u"BEGIN"_s);
    for (int i = 0;; ++i) {
        Kagent& k = ctx.file(FileId::Kagent).record<Kagent>();
        k.NAME.setCut(k.NAME.toString() == u"Имя А"_s ? u"Имя Б"_s : u"Имя А"_s);
        if (ctx.file(FileId::Kagent).update() == Status::Ok)
            say(u"OK "_s + k.NAME.toString());
        else
            readCounterparty(ctx, 1);
    }
}

// The program's options that name the store.
QStringList storeOptions(const QString& store)
{
    return {QFileInfo(store).isDir() ? u"--data"_s : u"--database"_s, store};
}

// Runs the program's import of one CSV text; its exit code, and the first line of its complaint.
int runImport(const QString& vetcert, const QString& store, const QString& file, const QByteArray& csv,
              QString* complaint)
{
    QTemporaryFile f;
    if (!f.open() || f.write(csv) != csv.size() || !f.flush())
        return -1;
    QProcess p;
    p.start(vetcert, storeOptions(store) + QStringList{u"import"_s, u"--file"_s, file, f.fileName()});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    *complaint = QString::fromUtf8(p.readAllStandardError()).section(u'\n', 0, 0);
    return p.exitCode();
}

int importLane(Context& ctx, const QString& store, const QString& vetcert, int lane, int count, int batch)
{
    std::mt19937_64 rnd(static_cast<quint64>(lane));
    const qint64 base = qint64(lane) * 1000000;
    int attempts = 0;
    for (int done = 0; done < count;) {
        if (++attempts > 500)
            return 3;
        // The counterparties as they are named now; a rename may still come before the import's commit.
        QStringList names;
        DataFile& kag = ctx.file(FileId::Kagent);
        if (kag.setOrderStart(kStoredOrder) != Status::Ok)
            return 1;
        while (kag.next() == Status::Ok) {
            const QString name = kag.record<Kagent>().NAME.toString();
            if (name.startsWith(u"Контрагент "_s))
                names << name;
        }
        if (names.isEmpty())
            return 1;
        const int n = std::min(batch, count - done);
        const QByteArray two[2] = {names[static_cast<qsizetype>(rnd() % static_cast<quint64>(names.size()))].toUtf8(),
                                   names[static_cast<qsizetype>(rnd() % static_cast<quint64>(names.size()))].toUtf8()};
        QByteArray csv = "FR3:NFORM,FR3:DATAV,FR3:S2\n";
        for (int i = 0; i < n; ++i)
            csv += QByteArray::number(base + done + i + 1) + ",01.03.2013,\"" + two[i % 2] + "\"\n";
        QString complaint;
        const int code = runImport(vetcert, store, u"FORMA3"_s, csv, &complaint);
        if (code == 0) {
            say(u"IMPORTED %1 %2"_s.arg(base + done + 1).arg(n));
            done += n;
        } else if (code == 1) {
            say(u"REFUSED %1 %2"_s.arg(base + done + 1).arg(complaint));
        } else {
            return 1;
        }
    }
    return 0;
}

int addLane(const QString& store, const QString& vetcert, int lane, int count)
{
    int attempts = 0;
    for (int done = 0; done < count;) {
        if (++attempts > 10 * count)
            return 3;
        const QString name = u"Добавленный %1-%2"_s.arg(lane).arg(done + 1);
        QString complaint;
        const int code = runImport(vetcert, store, u"KAGENT"_s, "KAG:NAME\n" + name.toUtf8() + "\n", &complaint);
        if (code == 0) {
            say(u"ADDED "_s + name);
            ++done;
        } else if (code != 1) {
            return 1;
        }
    }
    return 0;
}

int saveCounterparty(Context& ctx, qint64 id, const QString& name)
{
    QElapsedTimer t;
    t.start();
    bool ok = readCounterparty(ctx, id);
    if (ok) {
        ctx.file(FileId::Kagent).record<Kagent>().NAME.setCut(name);
        ok = ctx.file(FileId::Kagent).update() == Status::Ok;
    }
    say(u"%1 %2"_s.arg(ok ? u"SAVED"_s : u"FAILED"_s).arg(t.elapsed()));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    StderrReporter reporter;
    const bool files = QFileInfo(args[2]).isDir();
    Store store(files ? args[2] : QString(), reporter, makeEngine(files ? QString() : args[2]));
    Context ctx(store, u"stress"_s);
    if (!ctx.openGroup(FileId::Forma3))
        return 1;
    if (args[1] == u"rename"_s && (args.size() == 5 || args.size() == 6))
        return renameRandom(ctx, args[3].toInt(), args[4].toULongLong(), args.size() == 6 ? args[5].toInt() : 0);
    if (args[1] == u"certs"_s && args.size() == 5)
        return certificates(ctx, args[3].toInt(), args[4].toULongLong());
    if (args[1] == u"saves"_s && args.size() == 6)
        return saveCertificates(ctx, args[3].toInt(), args[4].toLongLong(), args[5].toLongLong());
    if (args[1] == u"rename-loop"_s)
        return renameLoop(ctx);
    if (args[1] == u"import-lane"_s && args.size() == 7)
        return importLane(ctx, args[2], args[3], args[4].toInt(), args[5].toInt(), args[6].toInt());
    if (args[1] == u"add-lane"_s && args.size() == 6)
        return addLane(args[2], args[3], args[4].toInt(), args[5].toInt());
    if (args[1] == u"save"_s && args.size() == 5)
        return saveCounterparty(ctx, args[3].toLongLong(), args[4]);
    return 2;
}
