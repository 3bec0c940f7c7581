// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/recordpager.h"

#include "query/evaluation.h"
#include "query/exprsql.h"
#include "query/passcontrol.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace vetcert {

RecordPager::RecordPager(Context& ctx, FileId file) : m_ctx(ctx), m_def(&fileDef(file)) {}

void RecordPager::setKeyOrder(int key)
{
    m_key = key;
    m_positionOrder.reset();
}

void RecordPager::setRange(const QString& value)
{
    m_range = foldKey(value);
}

bool RecordPager::setFilter(const QString& text, const expr::Variables& vars, QString* error)
{
    m_vars = vars;
    if (text.trimmed().isEmpty()) {
        m_filter.reset();
        m_filterText.clear();
        return true;
    }
    expr::ParseError pe;
    auto parsed = expr::Expression::parse(text, *m_def, m_vars, expr::Expression::Kind::Condition, &pe);
    if (!parsed) {
        if (error)
            *error = pe.toString();
        return false;
    }
    m_filter = std::move(parsed);
    m_filterText = text;
    return true;
}

std::optional<std::vector<qint64>> RecordPager::computeOrder(const QString& orderText, const expr::Variables& vars,
                                                             QString* error)
{
    expr::ParseError pe;
    auto order = expr::Order::parse(orderText, *m_def, vars, false, &pe);
    if (!order) {
        if (error)
            *error = pe.toString();
        return std::nullopt;
    }
    EngineConnection* c = m_ctx.connection(m_def->id);
    if (!c || !expr::defineProgramFunctions(*c))
        return std::nullopt;
    auto failed = [&]() -> std::optional<std::vector<qint64>> {
        if (error)
            *error = c->errorText();
        return std::nullopt;
    };
    // A pass given up on its worker is no order, however far it came.
    auto givenUp = [&] {
        const PassControl* pass = currentPass();
        if (!pass || !pass->cancel.load())
            return false;
        if (error)
            *error = u"Вычисление порядка прервано"_s;
        return true;
    };
    if ((m_filter && !expr::runsIn(c->dialect(), *m_filter)) || !expr::runsIn(c->dialect(), *order)) {
        // A function the engine cannot run (the fuzzy matcher on a server): worked out on the records.
        auto positions = expr::evaluatedPositions(*c, *m_def, m_filter ? &*m_filter : nullptr, *order, vars, true);
        if (givenUp())
            return std::nullopt;
        if (!positions)
            return failed();
        return positions;
    }
    expr::SqlBuilder b(*m_def, vars, c->dialect());
    const QString where = m_filter ? b.condition(*m_filter) : QString();
    std::vector<qint64> out;
    out.reserve(static_cast<size_t>(std::max<qint64>(0, m_ctx.file(m_def->id).count())));
    // One number per record (a score): its values are read unsorted and sorted here, which holds a
    // record in 16 bytes instead of the engine's sorter holding every row in memory.
    if (order->key < 0 && order->items.size() == 1 && order->items[0].expr.type() != expr::Type::Text) {
        const QString value = b.translate(order->items[0].expr.root());
        std::vector<std::pair<double, qint64>> values;
        values.reserve(out.capacity());
        const bool desc = order->items[0].descending;
        const EngineStatus st = c->scanValues(*m_def, b.parts(where), value, [&](qint64 pos, std::optional<double> v) {
            // "No value" comes first ascending and last descending, as the engine sorts it.
            const double x = v ? *v : -std::numeric_limits<double>::infinity();
            values.emplace_back(desc ? -x : x, pos);
        });
        if (givenUp())
            return std::nullopt;
        if (st != EngineStatus::Ok)
            return failed();
        std::sort(values.begin(), values.end()); // equal values in stored order: by position
        for (const auto& [value, pos] : values)
            out.push_back(pos);
        return out;
    }
    const QString orderBy = b.orderBy(*order);
    const SqlParts parts = b.parts(where, orderBy);
    if (c->selectPositions(*m_def, PositionRequest{&parts, kStoredOrder, true, 0}, &out) != EngineStatus::Ok)
        return failed();
    if (givenUp())
        return std::nullopt;
    return out;
}

std::vector<RecordPager::Row> RecordPager::fetch(From from, const Row* anchor, int count, const QString& prefix)
{
    if (m_positionOrder)
        return fetchPositions(from, anchor, count);
    std::vector<Row> out;
    EngineConnection* c = m_ctx.connection(m_def->id);
    if (!c || count <= 0 || !expr::defineProgramFunctions(*c))
        return out;
    SqlParts parts;
    if (m_filter) {
        expr::SqlBuilder b(*m_def, m_vars, c->dialect());
        parts = b.parts(b.condition(*m_filter));
    }
    PageRequest r;
    r.key = m_key;
    r.forward = from != From::End && from != From::Before;
    r.equalTo = m_range;
    r.filter = m_filter ? &parts : nullptr;
    r.limit = count;
    const KeyDef* key = m_key >= 0 ? &m_def->keys[static_cast<size_t>(m_key)] : nullptr;
    switch (from) {
    case From::Start:
    case From::End:
        r.from = PageRequest::From::Edge;
        break;
    case From::After:
    case From::Before:
    case From::AtOrAfter:
        if (!anchor) {
            r.from = PageRequest::From::Edge;
            break;
        }
        r.from = from == From::AtOrAfter ? PageRequest::From::AtOrAfter : PageRequest::From::After;
        r.anchorKey = key ? keyBytes(anchor->rec.ref(), *key) : QByteArray();
        r.anchorPosition = anchor->pos;
        break;
    case From::NotLess:
        if (!key) {
            r.from = PageRequest::From::Edge;
            break;
        }
        r.from = PageRequest::From::NotLess;
        if (m_def->field(key->field).type == FieldType::Text) {
            r.anchorKey = foldKey(prefix);
        } else {
            qint64 number = prefix.trimmed().toLongLong();
            for (int i = 0; i < m_def->field(key->field).places; ++i)
                number *= 10;
            r.anchorKey = numberBytes(number);
        }
        break;
    }
    std::vector<StoredRow> rows;
    if (c->readPage(*m_def, r, &rows) != EngineStatus::Ok)
        readFailed(c);
    out.reserve(rows.size());
    for (StoredRow& row : rows)
        out.push_back(Row{row.position, 0, std::move(row.record)});
    if (!r.forward)
        std::reverse(out.begin(), out.end());
    return out;
}

std::vector<RecordPager::Row> RecordPager::fetchPositions(From from, const Row* anchor, int count)
{
    std::vector<Row> out;
    const std::vector<qint64>& order = *m_positionOrder;
    const qint64 n = static_cast<qint64>(order.size());
    EngineConnection* c = m_ctx.connection(m_def->id);
    if (!c || count <= 0)
        return out;
    const bool forward = from != From::End && from != From::Before;
    qint64 i = 0;
    switch (from) {
    case From::Start:
    case From::NotLess:
        i = 0;
        break;
    case From::End:
        i = n - 1;
        break;
    case From::After:
        i = anchor ? anchor->index + 1 : 0;
        break;
    case From::AtOrAfter:
        i = anchor ? anchor->index : 0;
        break;
    case From::Before:
        i = anchor ? anchor->index - 1 : n - 1;
        break;
    }
    // A record removed since the order was computed is passed over: read a few more than wanted.
    while (i >= 0 && i < n && static_cast<int>(out.size()) < count) {
        std::vector<qint64> wanted;
        std::vector<qint64> places;
        for (; i >= 0 && i < n && static_cast<int>(wanted.size()) < count - static_cast<int>(out.size());
             i += forward ? 1 : -1) {
            wanted.push_back(order[static_cast<size_t>(i)]);
            places.push_back(i);
        }
        std::vector<StoredRow> rows;
        if (c->readRows(*m_def, wanted, &rows) != EngineStatus::Ok) {
            readFailed(c);
            break;
        }
        size_t found = 0;
        for (size_t w = 0; w < wanted.size() && found < rows.size(); ++w)
            if (rows[found].position == wanted[w]) {
                out.push_back(Row{wanted[w], places[w], std::move(rows[found].record)});
                ++found;
            }
    }
    if (!forward)
        std::reverse(out.begin(), out.end());
    return out;
}

std::optional<RecordPager::Row> RecordPager::read(qint64 position)
{
    EngineConnection* c = m_ctx.connection(m_def->id);
    if (!c)
        return std::nullopt;
    std::vector<StoredRow> rows;
    if (c->readRows(*m_def, {position}, &rows) != EngineStatus::Ok) {
        readFailed(c);
        return std::nullopt;
    }
    if (rows.empty())
        return std::nullopt;
    Row row{position, 0, std::move(rows.front().record)};
    if (m_positionOrder) {
        const auto& order = *m_positionOrder;
        const auto it = std::find(order.begin(), order.end(), position);
        row.index = it == order.end() ? 0 : it - order.begin();
    }
    return row;
}

// A list that cannot be read says so rather than showing fewer rows as if that were all.
void RecordPager::readFailed(EngineConnection* c)
{
    Message m;
    m.level = Level::Notice;
    m.icon = Icon::Error;
    m.title = m_ctx.procedure();
    m.text = u"Ошибка чтения файла %1: %2"_s.arg(m_def->messageName, c->errorText());
    m_ctx.store().reporter().report(m);
}

} // namespace vetcert
