// SPDX-License-Identifier: GPL-3.0-or-later
// Certificate saves from several programs at once, as the certificate form saves: read the certificate,
// change a line, write it back (checked against the revision read). Each of $VETCERT_BENCH_WRITERS
// processes (8 by default) saves $VETCERT_BENCH_SAVES certificates (200 by default) picked at random;
// the figures are over every save of every process.
//
// On the database $VETCERT_DATABASE names, else on the files of $VETCERT_BENCH_REGISTER (as
// bench_register). Target on the server: the 99th percentile under 200 ms.
//
//   bench_saves                 runs the writers and prints the figures
//   bench_saves --writer SEED   one writer: prints the milliseconds of each save, one a line

#include "benchregister.h"
#include "data/store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

int envInt(const char* name, int fallback)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : v.toInt();
}

int writer(unsigned seed)
{
    StderrReporter reporter;
    Store store(bench::dataDir(), reporter, makeEngine(databaseFromEnvironment()));
    Context ctx(store, u"Updateforma3"_s);
    ctx.openGroup(FileId::Forma3);
    DataFile& f = ctx.file(FileId::Forma3);
    std::vector<qint64> positions;
    {
        // Positions to save: a sample spread over the file, read once.
        const int k2 = fileDef(FileId::Forma3).keyIndex(u"FR3:K2");
        f.setReadAhead(2000);
        if (f.setOrderStart(k2) == Status::Ok)
            while (positions.size() < 20000 && f.next() == Status::Ok)
                positions.push_back(f.position());
    }
    if (positions.empty())
        return 2;
    std::mt19937 random(seed);
    const int saves = envInt("VETCERT_BENCH_SAVES", 200);
    int failed = 0;
    for (int i = 0; i < saves; ++i) {
        const qint64 pos = positions[random() % positions.size()];
        QElapsedTimer t;
        t.start();
        if (f.read(pos) != Status::Ok) {
            ++failed;
            continue;
        }
        f.record<Forma3>().S13.setCut(u"Сохранено процессом %1, раз %2"_s.arg(seed).arg(i));
        const Status s = f.update();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (s == Status::Ok)
            std::printf("%.3f\n", ms);
        else
            ++failed;
    }
    std::fflush(stdout);
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == u"--writer"_s)
        return writer(args[2].toUInt());

    const int writers = envInt("VETCERT_BENCH_WRITERS", 8);
    std::vector<std::unique_ptr<QProcess>> procs;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < writers; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(), {u"--writer"_s, QString::number(i + 1)});
        procs.push_back(std::move(p));
    }
    std::vector<double> ms;
    int failedWriters = 0;
    for (auto& p : procs) {
        p->waitForFinished(-1);
        if (p->exitCode() != 0)
            ++failedWriters;
        for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                ms.push_back(line.toDouble());
    }
    const double seconds = double(wall.elapsed()) / 1000.0;
    if (ms.empty()) {
        std::fprintf(stderr, "no save succeeded\n");
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    auto pct = [&](double p) { return ms[std::min(ms.size() - 1, size_t(p * double(ms.size() - 1) + 0.5))]; };
    std::printf("%s, %d writers, %zu saves in %.1f s: p50 %.1f ms, p90 %.1f ms, p99 %.1f ms, max %.1f ms%s\n",
                databaseFromEnvironment().isEmpty() ? "SQLite files" : "PostgreSQL", writers, ms.size(), seconds,
                pct(0.50), pct(0.90), pct(0.99), ms.back(),
                failedWriters ? qPrintable(u" (%1 writers had failed saves)"_s.arg(failedWriters)) : "");
    return 0;
}
