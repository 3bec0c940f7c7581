// SPDX-License-Identifier: GPL-3.0-or-later
// The record store on a register of 1,000,000 certificates made by demo-data. The data directory is
// $VETCERT_BENCH_DATA (default /tmp/vetcert-bench-1m); it is filled on the first run (about a minute).
//
// Targets: positioning in FR3:K4 order and reading 30 records under 2 ms and within 3x of the same SQL
// through the SQLite C API (BM_Position30_RawSql, the floor); counting FORMA3 under 50 ms; renaming a
// counterparty named on 10,000 certificates under 1 s.

#include "cli/demodata.h"
#include "data/sqlite.h"
#include "data/store.h"
#include "data/storeschema.h"

#include "benchpage.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

// The register size the benchmarks expect; store() tops the register up to this count on its first
// call.
constexpr qint64 kCertificates = 1000000;
// The counterparty BM_Rename10000 names on its certificates; it is renamed to this name plus "
// (2)" and back.
const QString kBenchParty = u"ООО «Контрагент для замера»"_s;

// $VETCERT_BENCH_DATA when set and not empty, otherwise the fixed default under /tmp.
QString dataDir()
{
    const QByteArray env = qgetenv("VETCERT_BENCH_DATA");
    return env.isEmpty() ? u"/tmp/vetcert-bench-1m"_s : QString::fromLocal8Bit(env);
}

StderrReporter& reporter()
{
    static StderrReporter r;
    return r;
}

// One store for every benchmark in the process, made on first use and never freed. If FORMA3 holds
// fewer than kCertificates, only the shortfall is generated: 400,000 present means 600,000 more.
Store& store()
{
    static Store* s = [] {
        QDir().mkpath(dataDir());
        auto* st = new Store(dataDir(), reporter());
        Context ctx(*st, u"bench"_s);
        ctx.openGroup(FileId::Forma3);
        if (ctx.file(FileId::Forma3).count() < kCertificates) {
            std::fprintf(stderr, "filling %s with %lld certificates...\n", qPrintable(dataDir()), kCertificates);
            demo::generate(*st, kCertificates - ctx.file(FileId::Forma3).count(), 50000, 7);
        }
        return st;
    }();
    return *s;
}

void BM_Position30(benchmark::State& state)
{
    bench::positionAndRead30(state, store());
}
BENCHMARK(BM_Position30)->Unit(benchmark::kMicrosecond);

// The floor: the same query and the same columns straight through the SQLite C API.
void BM_Position30_RawSql(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(store().path(FileId::Forma3)).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // A negative cache size is in KiB: 32 MiB of page cache for this connection.
    sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
    const FileDef& def = fileDef(FileId::Forma3);
    // The same page query the store runs for FR3:K4: from the folded key onwards, ties broken by
    // rowid, at most ?2 rows.
    const QByteArray sqlText = (u"SELECT rowid, rev, "_s + schema::columnList(def) +
                                u", key_k4 FROM forma3 WHERE key_k4 >= ?1 ORDER BY key_k4, rowid LIMIT ?2"_s)
                                   .toUtf8();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sqlText.constData(), -1, &st, nullptr);
    // The same names as BM_Position30 uses, taken in the same cycle, so both benchmarks read the
    // same pages.
    const auto names = bench::probeNames(store());
    const int columns = sqlite3_column_count(st);
    size_t i = 0;
    qint64 read = 0;
    for (auto _ : state) {
        const QByteArray key = foldKey(names[i++ % names.size()]);
        // SQLITE_TRANSIENT makes SQLite copy the key, which is freed at the end of the round.
        sqlite3_bind_blob(st, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, 30);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Every column is fetched as text so that the conversion is counted, as the store's
            // reads would count it.
            for (int c = 0; c < columns; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            ++read;
        }
        // Reset lets the statement run again; both parameters are bound anew each round.
        sqlite3_reset(st);
    }
    // Averaged over iterations, this gives rows per round, 30 when every name has a full page
    // after it.
    state.counters["records"] = benchmark::Counter(double(read), benchmark::Counter::kAvgIterations);
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_Position30_RawSql)->Unit(benchmark::kMicrosecond);

void BM_Count(benchmark::State& state)
{
    Context ctx(store(), u"bench"_s);
    ctx.openGroup(FileId::Forma3);
    qint64 n = 0;
    // Only the count is timed; the last result is reported.
    for (auto _ : state)
        benchmark::DoNotOptimize(n = ctx.file(FileId::Forma3).count());
    state.counters["certificates"] = double(n);
}
BENCHMARK(BM_Count)->Unit(benchmark::kMillisecond);

// A counterparty named on 10,000 certificates, renamed back and forth.
void BM_Rename10000(benchmark::State& state)
{
    Context ctx(store(), u"bench"_s);
    ctx.openGroup(FileId::Forma3);
    DataFile& kag = ctx.file(FileId::Kagent);
    DataFile& fr3 = ctx.file(FileId::Forma3);
    const int k2 = kag.def().keyIndex(u"KAG:K2");
    // Tries both names, since a previous run may have left the counterparty under either. It
    // succeeds only on an exact name match, and it leaves that record in the buffer for the rename
    // loop to update.
    auto findParty = [&] {
        for (const QString& n : {kBenchParty, kBenchParty + u" (2)"_s}) {
            kag.buffer().clear();
            kag.record<Kagent>().NAME.setCut(n);
            if (kag.setOrder(k2) == Status::Ok && kag.next() == Status::Ok && kag.record<Kagent>().NAME.toString() == n)
                return true;
        }
        return false;
    };
    if (!findParty()) {
        // First run: name 10,000 certificates after a new counterparty.
        kag.prime();
        kag.record<Kagent>().NAME.setCut(kBenchParty);
        kag.insert();
        // All 10,000 updates go in one transaction.
        ctx.beginTransaction(FileId::Forma3, 10000);
        fr3.setOrderStart(kStoredOrder);
        // The first 10,000 certificates in stored order, or fewer if the file is shorter.
        for (int i = 0; i < 10000 && fr3.next() == Status::Ok; ++i) {
            fr3.record<Forma3>().S2.setCut(kBenchParty);
            fr3.update();
        }
        ctx.commit(FileId::Forma3);
        // Loads the inserted counterparty into the buffer, so the loop below updates it.
        findParty();
    }
    for (auto _ : state) {
        const QString now = kag.record<Kagent>().NAME.toString();
        // Each round switches to the other name, so the timed work is one counterparty update.
        kag.record<Kagent>().NAME.setCut(now == kBenchParty ? kBenchParty + u" (2)"_s : kBenchParty);
        if (kag.update() != Status::Ok)
            state.SkipWithError("rename failed");
    }
    fr3.buffer().clear();
    // Positions FR3:K4 at the counterparty's current name and counts the run of certificates that
    // carry exactly that name.
    fr3.record<Forma3>().S2.setCut(kag.record<Kagent>().NAME.toString());
    fr3.setOrder(fr3.def().keyIndex(u"FR3:K4"));
    qint64 named = 0;
    while (fr3.next() == Status::Ok && fr3.record<Forma3>().S2.toString() == kag.record<Kagent>().NAME.toString())
        ++named;
    state.counters["certificates_renamed"] = double(named);
}
// An even number of rounds leaves the counterparty with the name it had before the run.
BENCHMARK(BM_Rename10000)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

BENCHMARK_MAIN();
