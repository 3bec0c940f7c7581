// SPDX-License-Identifier: GPL-3.0-or-later
// What the checksum on every page costs: the register's first page, paging down, reading every certificate as
// an export does, and the certificates of a month as the period register reads them, each on a register whose
// files carry checksums (Arg 1) beside the same register made without them (Arg 0). Target: within 5 %.
// The registers are made on the first run in $VETCERT_BENCH_CHECKSUMS (default /tmp/vetcert-bench-checksums),
// with $VETCERT_BENCH_CERTIFICATES certificates (default 1,000,000); the sizes of the files are printed.

#include "cli/demodata.h"
#include "data/pagechecksum.h"
#include "data/store.h"
#include "query/recordpager.h"
#include "query/recordquery.h"

#include <QDir>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

qint64 certificates()
{
    const QByteArray env = qgetenv("VETCERT_BENCH_CERTIFICATES");
    return env.isEmpty() ? 1000000 : env.toLongLong();
}

QString dataDir(bool checked)
{
    const QByteArray env = qgetenv("VETCERT_BENCH_CHECKSUMS");
    const QString base = env.isEmpty() ? u"/tmp/vetcert-bench-checksums"_s : QString::fromLocal8Bit(env);
    return base + u'/' + QString::number(certificates()) + (checked ? u"/checked"_s : u"/plain"_s);
}

StderrReporter& reporter()
{
    static StderrReporter r;
    return r;
}

// The store of either register, made on first use; the one without checksums made and opened with adding them
// turned off (files that carry them are verified all the same).
Store& store(bool checked)
{
    static Store* stores[2] = {};
    Store*& s = stores[checked];
    if (!s) {
        pagecheck::setAdding(checked);
        QDir().mkpath(dataDir(checked));
        s = new Store(dataDir(checked), reporter());
        Context ctx(*s, u"bench"_s);
        ctx.openGroup(FileId::Forma3);
        if (ctx.file(FileId::Forma3).count() < certificates()) {
            std::fprintf(stderr, "filling %s...\n", qPrintable(dataDir(checked)));
            demo::generate(*s, certificates() - ctx.file(FileId::Forma3).count(), certificates() / 20, 7);
        }
        std::fprintf(stderr, "%s: FORMA3.DAT %lld bytes, KAGENT.DAT %lld bytes\n", qPrintable(dataDir(checked)),
                     QFileInfo(s->path(FileId::Forma3)).size(), QFileInfo(s->path(FileId::Kagent)).size());
        pagecheck::setAdding(false);
    }
    return *s;
}

void BM_FirstPage(benchmark::State& state)
{
    Context ctx(store(state.range(0) != 0), u"bench"_s);
    ctx.openGroup(FileId::Forma3);
    for (auto _ : state) {
        RecordPager pager(ctx, FileId::Forma3);
        pager.setKeyOrder(fileDef(FileId::Forma3).keyIndex(u"FR3:K4"));
        benchmark::DoNotOptimize(pager.fetch(RecordPager::From::Start, nullptr, 30));
    }
}
BENCHMARK(BM_FirstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A hundred pages down from the start, 30 records a page.
void BM_PageDown100(benchmark::State& state)
{
    Context ctx(store(state.range(0) != 0), u"bench"_s);
    ctx.openGroup(FileId::Forma3);
    RecordPager pager(ctx, FileId::Forma3);
    pager.setKeyOrder(fileDef(FileId::Forma3).keyIndex(u"FR3:K4"));
    for (auto _ : state) {
        std::vector<RecordPager::Row> page = pager.fetch(RecordPager::From::Start, nullptr, 30);
        for (int i = 0; i < 100 && !page.empty(); ++i)
            page = pager.fetch(RecordPager::From::After, &page.back(), 30);
        benchmark::DoNotOptimize(page.size());
    }
}
BENCHMARK(BM_PageDown100)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every certificate read as `export --file FORMA3` reads them.
void BM_ExportRead(benchmark::State& state)
{
    Context ctx(store(state.range(0) != 0), u"bench"_s);
    ctx.openGroup(FileId::Forma3);
    for (auto _ : state) {
        RecordQuery q(ctx, FileId::Forma3);
        q.open();
        qint64 n = 0;
        while (q.next() == Status::Ok)
            ++n;
        if (n != certificates())
            state.SkipWithError("short read");
    }
}
BENCHMARK(BM_ExportRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The certificates of one month in the period register's order.
void BM_PeriodRead(benchmark::State& state)
{
    Context ctx(store(state.range(0) != 0), u"bench"_s);
    ctx.openGroup(FileId::Forma3);
    for (auto _ : state) {
        RecordQuery q(ctx, FileId::Forma3);
        q.variables().setInt(u"d1"_s, 77436);
        q.variables().setInt(u"d2"_s, 77466);
        q.setFilter(u"(d1<=fr3:datav) and (d2>=fr3:datav)"_s);
        q.setOrder(u"+FR3:datav,+FR3:Nform"_s);
        q.open();
        qint64 n = 0;
        while (q.next() == Status::Ok)
            ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PeriodRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The verification of one 4 KB page alone: what every page read from the disk or the system's cache costs more.
void BM_VerifyPage(benchmark::State& state)
{
    std::vector<unsigned char> page(4096);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<unsigned char>(i * 7919 % 251);
    pagecheck::seal(page.data(), 4096, 17);
    for (auto _ : state)
        benchmark::DoNotOptimize(pagecheck::pageSound(page.data(), 4096, 17));
}
BENCHMARK(BM_VerifyPage)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
