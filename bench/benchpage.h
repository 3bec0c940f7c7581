// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A page of the register read by key, as the register window reads one: positioning in FR3:K4 order at a
// counterparty's name and reading 30 certificates. Shared by the benchmarks of the store on files and on a
// database server.

#include "data/store.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <vector>

namespace vetcert::bench {

/// Names to position at, spread over the key: every 97th counterparty in stored order, 200 at most.
inline std::vector<QString> probeNames(Store& store)
{
    Context ctx(store, QStringLiteral("bench"));
    ctx.openGroup(FileId::Kagent);
    std::vector<QString> names;
    DataFile& kag = ctx.file(FileId::Kagent);
    kag.setOrderStart(kStoredOrder);
    for (int i = 0; kag.next() == Status::Ok && names.size() < 200; ++i)
        if (i % 97 == 0)
            names.push_back(kag.record<Kagent>().NAME.toString());
    return names;
}

/// The benchmark's loop: one page a round, each at the next name.
inline void positionAndRead30(benchmark::State& state, Store& store)
{
    Context ctx(store, QStringLiteral("bench"));
    ctx.openGroup(FileId::Forma3);
    DataFile& fr3 = ctx.file(FileId::Forma3);
    const int k4 = fr3.def().keyIndex(u"FR3:K4");
    const auto names = probeNames(store);
    size_t i = 0;
    qint64 read = 0;
    for (auto _ : state) {
        fr3.buffer().clear();
        fr3.record<Forma3>().S2.setCut(names[i++ % names.size()]);
        fr3.setOrder(k4);
        for (int n = 0; n < 30 && fr3.next() == Status::Ok; ++n)
            ++read;
    }
    state.counters["records"] = benchmark::Counter(double(read), benchmark::Counter::kAvgIterations);
}

} // namespace vetcert::bench
