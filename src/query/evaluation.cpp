// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/evaluation.h"

#include "data/engine.h"
#include "query/passcontrol.h"

#include <algorithm>

namespace vetcert::expr {

namespace {

// Records read at a time in the program's own pass.
constexpr int kBatch = 1024;

// Names the function the engine's SQL would need for an operator; nullptr for an operator that
// needs none, so it never keeps an expression out of SQL.
const char* sqlName(Op op)
{
    switch (op) {
    case Op::FuzzyMatch:
        return "FuzzyMatch";
    case Op::Upper:
        return "vetcert_upper";
    case Op::Contains:
        return "vetcert_contains";
    case Op::BeginsWith:
        return "vetcert_beginswith";
    case Op::Concat:
        return "vetcert_cat";
    default:
        return nullptr;
    }
}

// A node runs in the dialect only if its own function, when it has one, is one the dialect runs
// and every argument subtree runs there too.
bool nodeRunsIn(const SqlDialect& d, const Node& n)
{
    if (const char* f = sqlName(n.op); f && !d.runsFunction(f))
        return false;
    return std::all_of(n.args.begin(), n.args.end(), [&d](const auto& a) { return nodeRunsIn(d, *a); });
}

// One selected record: its key bytes (empty without a key), its item values evaluated once, and
// its stored position for the final tie.
struct Entry
{
    QByteArray key;
    std::vector<Value> values;
    qint64 position;
};

} // namespace

bool runsIn(const SqlDialect& dialect, const Expression& e)
{
    return nodeRunsIn(dialect, e.root());
}

bool runsIn(const SqlDialect& dialect, const Order& order)
{
    return std::all_of(order.items.begin(), order.items.end(),
                       [&dialect](const OrderItem& i) { return runsIn(dialect, i.expr); });
}

std::optional<std::vector<qint64>> evaluatedPositions(EngineConnection& c, const FileDef& def, const Expression* filter,
                                                      const Order& order, const Variables& vars, bool includeBlank,
                                                      qint64 limit)
{
    // A negative order.key means no key: all entries then share an empty key and sort by the items
    // alone.
    const KeyDef* key = order.key >= 0 ? &def.keys[static_cast<size_t>(order.key)] : nullptr;
    std::vector<Entry> entries;
    PageRequest r;
    r.limit = kBatch;
    std::vector<StoredRow> rows;
    for (;;) {
        rows.clear();
        if (c.readPage(def, r, &rows) != EngineStatus::Ok)
            return std::nullopt;
        if (PassControl* pass = currentPass()) {
            // Counted per batch; a pass the operator gave up stops between batches.
            pass->done.fetch_add(static_cast<qint64>(rows.size()), std::memory_order_relaxed);
            if (pass->cancel.load(std::memory_order_relaxed))
                return std::nullopt;
        }
        for (const StoredRow& row : rows) {
            const RecordRef rec = row.record.ref();
            if (filter && !filter->test(rec, vars))
                continue;
            Entry e{key ? keyBytes(rec, *key) : QByteArray(), {}, row.position};
            // An empty key is a blank value, dropped unless includeBlank.
            if (key && e.key.isEmpty() && !includeBlank)
                continue;
            e.values.reserve(order.items.size());
            for (const OrderItem& item : order.items)
                e.values.push_back(item.expr.evaluate(rec, vars));
            entries.push_back(std::move(e));
        }
        // A short page means the file is read through: 3000 records come as 1024, 1024 and 952,
        // and the loop stops after the third. With exactly 2048, an empty third page ends it.
        if (rows.size() < static_cast<size_t>(r.limit))
            break;
        r.from = PageRequest::From::After;
        r.anchorPosition = rows.back().position;
    }
    // Key entries by their bytes (a blank one, empty, first), then the items, then stored order.
    std::stable_sort(entries.begin(), entries.end(), [&order](const Entry& a, const Entry& b) {
        // QByteArray compares bytewise, so an empty key sorts first; stable_sort keeps read order
        // for equal entries.
        if (a.key != b.key)
            return a.key < b.key;
        for (size_t i = 0; i < order.items.size(); ++i) {
            const int c = compareValues(a.values[i], b.values[i]);
            if (c != 0)
                return order.items[i].descending ? c > 0 : c < 0;
        }
        return false;
    });
    std::vector<qint64> out;
    out.reserve(entries.size());
    for (const Entry& e : entries) {
        // The limit cuts the sorted list, so every record is still read and sorted.
        if (limit > 0 && static_cast<qint64>(out.size()) >= limit)
            break;
        out.push_back(e.position);
    }
    return out;
}

} // namespace vetcert::expr
