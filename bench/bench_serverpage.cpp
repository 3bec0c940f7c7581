// SPDX-License-Identifier: GPL-3.0-or-later
// A page of the register read by key on a PostgreSQL server: positioning in FR3:K4 order and reading 30
// certificates through the store, beside the same query prepared and run through libpq alone (the floor).
// Target: within 3x of the floor. The database is $VETCERT_DATABASE, filled beforehand (bench_server.sh
// fills one with 1,000,000 certificates and runs this).

#include "benchpage.h"
#include "data/pgengine.h"
#include "data/store.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <libpq-fe.h>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

QString database()
{
    return databaseFromEnvironment();
}

StderrReporter& reporter()
{
    static StderrReporter r;
    return r;
}

Store& store()
{
    static Store s(QString(), reporter(), makeEngine(database()));
    return s;
}

void BM_ServerPosition30(benchmark::State& state)
{
    bench::positionAndRead30(state, store());
}
BENCHMARK(BM_ServerPosition30)->Unit(benchmark::kMicrosecond);

// The floor: the same rows and columns by one prepared statement through libpq, every value read.
void BM_ServerPosition30_Libpq(benchmark::State& state)
{
    PGconn* conn = PQconnectdb(database().toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(conn));
        PQfinish(conn);
        return;
    }
    const QByteArray sql = (u"SELECT pos, rev, "_s + fieldColumns(fileDef(FileId::Forma3), postgresDialect()) +
                            u", key_k4 FROM forma3 WHERE key_k4 IS NOT NULL AND key_k4 >= $1 ORDER BY key_k4, pos "
                            u"LIMIT 30"_s)
                               .toUtf8();
    const Oid bytea = 17;
    PQclear(PQprepare(conn, "floor", sql.constData(), 1, &bytea));
    const auto names = bench::probeNames(store());
    size_t i = 0;
    qint64 read = 0;
    for (auto _ : state) {
        const QByteArray key = foldKey(names[i++ % names.size()]);
        const char* values[] = {key.constData()};
        const int lengths[] = {int(key.size())};
        const int formats[] = {1};
        PGresult* r = PQexecPrepared(conn, "floor", 1, values, lengths, formats, 0);
        for (int row = 0; row < PQntuples(r); ++row) {
            for (int c = 0; c < PQnfields(r); ++c)
                benchmark::DoNotOptimize(PQgetvalue(r, row, c));
            ++read;
        }
        PQclear(r);
    }
    state.counters["records"] = benchmark::Counter(double(read), benchmark::Counter::kAvgIterations);
    PQfinish(conn);
}
BENCHMARK(BM_ServerPosition30_Libpq)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (database().isEmpty()) {
        std::fputs("VETCERT_DATABASE: the connection string of a database filled by demo-data\n", stderr);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
