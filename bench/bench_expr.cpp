// SPDX-License-Identifier: GPL-3.0-or-later
// Filters and orders over a large certificate file; the text search's first page beside the pass over
// its covering index (BM_FullScanFloor; target within 1.5x and under 200 ms). Run by hand on a
// directory made by
//   vetcert --data DIR demo-data --certificates 1000000
// with VETCERT_BENCH_DATA=DIR build/bench/bench_expr

#include "data/sqliteengine.h"
#include "data/store.h"
#include "query/fuzzymatcher.h"
#include "query/recordpager.h"
#include "query/recordquery.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

// Runs Google Benchmark cases on a certificate data directory named by VETCERT_BENCH_DATA, opened
// once through the lazily built Data instance, and each case skips itself when that directory is
// unset or its certificate group cannot be opened. The fuzzy cases score certificates with
// FuzzyMatch over the number, two dates and text joined by spaces, subtracted from 200 so that
// better matches sort first. They read the best 30 either through RecordQuery with a limit or
// through a position order computed by RecordPager. BM_FullScanFloor reads the same four columns
// straight from SQLite as the lower bound for that work.
const char16_t kFuzzyOrder[] = u"200-FuzzyMatch(FuzzyQuery4,FR3:Nform&' '&FR3:datav&' '&FR3:datadst&' '&FR3:s2)";

struct Data
{
    StderrReporter reporter;
    std::unique_ptr<Store> store;
    std::unique_ptr<Context> ctx;

    static Data* get()
    {
        // The static local runs this lambda once, so a null result from an unset variable or a
        // failed openGroup is also kept, and later benchmarks skip without trying again.
        static Data* d = [] {
            const QString dir = qEnvironmentVariable("VETCERT_BENCH_DATA");
            if (dir.isEmpty())
                return static_cast<Data*>(nullptr);
            auto* data = new Data;
            data->store = std::make_unique<Store>(dir, data->reporter);
            data->ctx = std::make_unique<Context>(*data->store, u"bench"_s);
            if (!data->ctx->openGroup(FileId::Forma3))
                return static_cast<Data*>(nullptr);
            return data;
        }();
        return d;
    }
};

// Declares d in the calling benchmark's own scope and returns from that function after
// SkipWithError, so it must be used where a plain return is allowed.
#define NEED_DATA(state, d)                                                                                            \
    Data* d = Data::get();                                                                                             \
    if (!d) {                                                                                                          \
        state.SkipWithError("set VETCERT_BENCH_DATA to a directory of demo data");                                     \
        return;                                                                                                        \
    }

const char16_t* const kQueries[] = {u"Приволе", u"523418", u"ооо расвет тверь", u"77509"};

// The register's fuzzy order: every certificate scored, the best 30 read.
void BM_FuzzyOrderFirst30(benchmark::State& state)
{
    NEED_DATA(state, d)
    const QString query = QString::fromUtf16(kQueries[state.range(0)]);
    state.SetLabel(query.toStdString());
    for (auto _ : state) {
        RecordQuery q(*d->ctx, FileId::Forma3);
        q.variables().setText(u"FuzzyQuery4"_s, query);
        q.setOrder(QString::fromUtf16(kFuzzyOrder));
        q.setLimit(30);
        if (q.open() != Status::Ok) {
            state.SkipWithError("query failed");
            return;
        }
        int n = 0;
        while (q.next() == Status::Ok)
            ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_FuzzyOrderFirst30)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The register's text search as the window runs it: every certificate scored into an order of
// positions, then its first page of 30 read.
void BM_TextSearchFirstPage(benchmark::State& state)
{
    NEED_DATA(state, d)
    const QString query = QString::fromUtf16(kQueries[state.range(0)]);
    state.SetLabel(query.toStdString());
    // A second argument of 1 builds a fresh one-pass Context on every iteration, so its set-up is
    // timed too; 0 reuses the shared context. The ArgsProduct call gives 4 × 2 = 8 runs.
    const bool own = state.range(1) != 0;
    for (auto _ : state) {
        std::optional<Context> mine;
        if (own) {
            mine.emplace(*d->store, u"bench"_s);
            mine->setOnePass();
            mine->openGroup(FileId::Forma3);
        }
        RecordPager pager(own ? *mine : *d->ctx, FileId::Forma3);
        expr::Variables vars;
        vars.setText(u"FuzzyQuery4"_s, query);
        // computeOrder yields no value on failure. Otherwise its positions, in score order, become
        // the pager's order before the first page of 30 is fetched.
        std::optional<std::vector<qint64>> order = pager.computeOrder(QString::fromUtf16(kFuzzyOrder), vars);
        if (!order) {
            state.SkipWithError("the order failed");
            return;
        }
        pager.setPositionOrder(std::move(*order));
        benchmark::DoNotOptimize(pager.fetch(RecordPager::From::Start, nullptr, 30).size());
    }
}
BENCHMARK(BM_TextSearchFirstPage)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

// The floor under the fuzzy order: one pass over the same four columns, touching every text.
void BM_FullScanFloor(benchmark::State& state)
{
    NEED_DATA(state, d)
    sqlite3* db = sqliteHandle(*d->ctx, FileId::Forma3);
    const QString sql = u"SELECT nform, datav, datadst, s2 FROM forma3"_s;
    // The count only chooses the label; the timed loop does not depend on it.
    state.SetLabel(sql::queryInt(db, u"SELECT count(*) FROM forma3"_s) > 0 ? "nform, datav, datadst, s2" : "empty");
    for (auto _ : state) {
        sql::Statement s(db, sql);
        qint64 sum = 0;
        while (s.step() == SQLITE_ROW) {
            int size = 0;
            // Reading the size of column 3 makes every row's text be fetched, and adding it to the
            // integer columns gives DoNotOptimize a value that depends on each row.
            s.rawText(3, &size);
            sum += s.int64(0) + s.int64(1) + s.int64(2) + size;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FullScanFloor)->Unit(benchmark::kMillisecond);

// The period report's filter and order over one month (key used) and with d1 = 0 (whole-file scan).
void BM_PeriodFilter(benchmark::State& state)
{
    NEED_DATA(state, d)
    const qint64 d1 = state.range(0) ? Date::parse(u"01.03.2013")->dayNumber() : 0;
    const qint64 d2 = Date::parse(u"31.03.2013")->dayNumber();
    qint64 rows = 0;
    for (auto _ : state) {
        RecordQuery q(*d->ctx, FileId::Forma3);
        q.variables().setInt(u"d1"_s, d1);
        q.variables().setInt(u"d2"_s, d2);
        q.setFilter(u"(d1<=fr3:datav) and (d2>=fr3:datav)"_s);
        q.setOrder(u"+FR3:datav,+FR3:Nform"_s);
        if (q.open() != Status::Ok) {
            state.SkipWithError("query failed");
            return;
        }
        rows = 0;
        while (q.next() == Status::Ok)
            ++rows;
    }
    // rows holds the count from the last iteration only, since it is reset on each pass.
    state.SetLabel((state.range(0) ? "March 2013, date key: " : "d1 = 0, no key: ") + std::to_string(rows) +
                   " records read");
}
BENCHMARK(BM_PeriodFilter)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The matcher alone on a typical joined certificate text.
void BM_FuzzyMatcherScore(benchmark::State& state)
{
    const FuzzyMatcher m(QString::fromUtf16(kQueries[state.range(0)]));
    // One fixed text is scored for all four queries, passed as UTF-8 bytes with their length.
    const QByteArray text = u"523418 77509 77514 ООО «Приволье» г. Тверь"_s.toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(m.scoreUtf8(text.constData(), text.size()));
}
BENCHMARK(BM_FuzzyMatcherScore)->DenseRange(0, 3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The second plan reuses q, so filter, order and variables are set again and the limit of 30
    // is set back to 0 before asking.
    if (Data* d = Data::get()) {
        RecordQuery q(*d->ctx, FileId::Forma3);
        q.variables().setText(u"FuzzyQuery4"_s, u"x"_s);
        q.setOrder(QString::fromUtf16(kFuzzyOrder));
        q.setLimit(30);
        for (const QString& line : q.queryPlan())
            std::fprintf(stderr, "fuzzy order plan: %s\n", line.toUtf8().constData());
        q.variables().setInt(u"d1"_s, 77495);
        q.variables().setInt(u"d2"_s, 77525);
        q.setFilter(u"(d1<=fr3:datav) and (d2>=fr3:datav)"_s);
        q.setOrder(u"+FR3:datav,+FR3:Nform"_s);
        q.setLimit(0);
        for (const QString& line : q.queryPlan())
            std::fprintf(stderr, "period plan: %s\n", line.toUtf8().constData());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
