// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/recordquery.h"

#include "query/evaluation.h"
#include "query/exprsql.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// Whether a position comes twice. A bit per position up to the highest when they are about as many as
// the records (a long report's million positions in a few hundred kilobytes); a sorted copy otherwise.
bool hasRepeats(const std::vector<qint64>& positions)
{
    if (positions.empty())
        return false;
    const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
    if (*low > 0 && *high <= 64 * static_cast<qint64>(positions.size()) + 4096) {
        std::vector<bool> seen(static_cast<size_t>(*high) + 1, false);
        for (qint64 p : positions) {
            if (seen[static_cast<size_t>(p)])
                return true;
            seen[static_cast<size_t>(p)] = true;
        }
        return false;
    }
    std::vector<qint64> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

// Records of one keyset batch: one short read each.
constexpr int kKeysetBatch = 256;
// Positions one read through a serving key gathers.
constexpr int kKeyBatch = 4096;
// Positions one read of a filter that no key serves scans at most.
constexpr qint64 kSlice = 4096;
} // namespace

RecordQuery::RecordQuery(Context& ctx, FileId file) : m_ctx(ctx), m_def(&fileDef(file)), m_record(file) {}

RecordQuery::~RecordQuery() = default;

bool RecordQuery::setFilter(const QString& text, expr::ParseError* error)
{
    if (text.trimmed().isEmpty()) {
        m_filter.reset();
        return true;
    }
    auto e = expr::Expression::parse(text, *m_def, m_vars, expr::Expression::Kind::Condition, error);
    if (!e)
        return false;
    m_filter = std::move(e);
    return true;
}

bool RecordQuery::setOrder(const QString& text, expr::ParseError* error)
{
    if (text.trimmed().isEmpty()) {
        m_order = {};
        return true;
    }
    auto o = expr::Order::parse(text, *m_def, m_vars, true, error);
    if (!o)
        return false;
    m_order = std::move(*o);
    return true;
}

SqlParts RecordQuery::build(const SqlDialect& dialect, std::vector<int>* servingKeys)
{
    expr::SqlBuilder sb(*m_def, m_vars, dialect);
    QStringList where;
    std::vector<int> serving;
    if (m_filter) {
        where << sb.condition(*m_filter);
        // The same conditions restated on the keys that serve them, so that the engine seeks by a key.
        where << sb.keyConditions(*m_filter, &serving);
    }
    if (servingKeys)
        *servingKeys = serving;
    const QString order = sb.orderBy(m_order, serving);
    return sb.parts(where.join(u" AND "_s), order);
}

QStringList RecordQuery::queryPlan()
{
    EngineConnection* c = m_ctx.connection(m_def->id);
    if (!c || !expr::defineProgramFunctions(*c))
        return {};
    const SqlParts parts = build(c->dialect());
    PositionRequest r{&parts, m_order.key, m_includeBlank, m_limit};
    return c->plan(*m_def, r);
}

Status RecordQuery::fail()
{
    EngineConnection* c = m_ctx.connection(m_def->id);
    Message m;
    m.level = Level::Notice;
    m.icon = Icon::Error;
    m.title = u"Файл "_s + m_def->messageName;
    m.text = u"Ошибка чтения файла %1: %2"_s.arg(m_def->messageName, c ? c->errorText() : QString());
    m_ctx.store().reporter().report(m);
    close();
    return Status::Failed;
}

Status RecordQuery::open()
{
    close();
    EngineConnection* c = m_ctx.connection(m_def->id);
    if (!c)
        return Status::Failed;
    if (!expr::defineProgramFunctions(*c))
        return fail();
    m_openVars = m_vars;
    if ((m_filter && !expr::runsIn(c->dialect(), *m_filter)) || !expr::runsIn(c->dialect(), m_order)) {
        // A function the engine cannot run: the program works the selection out on the records.
        auto positions = expr::evaluatedPositions(*c, *m_def, m_filter ? &*m_filter : nullptr, m_order, m_vars,
                                                  m_includeBlank, m_limit);
        if (!positions)
            return fail();
        m_positions.assign(std::move(*positions));
        m_byPosition = true;
        m_open = true;
        return Status::Ok;
    }
    m_byPosition = !m_keyset || !m_order.items.empty();
    std::vector<int> serving;
    m_parts = build(c->dialect(), &serving);
    if (!m_byPosition) {
        if (m_filter && m_order.key == kStoredOrder) {
            if (!serving.empty()) {
                // A key serves the filter: its entries give the positions, in short reads; the records are
                // then read by position in stored order.
                m_byPosition = true;
                if (!selectThroughKey(*c, serving.front()))
                    return fail();
                m_open = true;
                return Status::Ok;
            }
            m_sliced = true;
            if (c->lastPosition(*m_def, &m_lastStored) != EngineStatus::Ok)
                return fail();
        }
        m_open = true;
        return Status::Ok;
    }
    // Sorting whole records would copy every one of them into the engine's sorter: sort positions instead.
    const PositionRequest request{&m_parts, m_order.key, m_includeBlank, m_limit};
    // A read of every record must give as many positions as the file counts: an index whose page lost an
    // entry passes over a record without a sign, as one that names a position twice passes over another.
    const bool everyRecord = m_parts.where.isEmpty() && m_limit <= 0 && (m_order.key == kStoredOrder || m_includeBlank);
    for (bool rebuilt = false;; rebuilt = true) {
        std::vector<qint64> selected;
        qint64 counted = -1;
        if (everyRecord && c->count(*m_def, &counted) != EngineStatus::Ok)
            return fail();
        if (c->selectPositions(*m_def, request, &selected) != EngineStatus::Ok)
            return fail();
        // Positions are unique: one given twice came from a damaged index, which lost the record it
        // should have named. Never left out silently: the indexes are rebuilt and the read done again.
        const bool gap = static_cast<qint64>(selected.size()) < counted;
        if (!gap && !hasRepeats(selected)) {
            m_positions.assign(std::move(selected));
            break;
        }
        Message m;
        m.level = Level::Notice;
        m.icon = Icon::Warning;
        m.title = u"Файл "_s + m_def->messageName;
        if (rebuilt && gap) {
            m_ctx.store().fatal(
                m.title, u"Файл %1: прочитано записей %2, а файл их насчитывает %3, и после того, "
                         u"как ключи перестроены. Проверьте файлы данных (команда check)."_s.arg(m_def->messageName)
                             .arg(selected.size())
                             .arg(counted));
            close();
            return Status::Failed;
        }
        m.text = u"Ключи файла %1 повреждены и будут перестроены."_s.arg(m_def->messageName);
        m_ctx.store().reporter().report(m);
        if (rebuilt || c->rebuildKeys(*m_def) != EngineStatus::Ok) {
            m_ctx.store().fatal(m.title,
                                u"Не удалось перестроить ключи файла %1: %2"_s.arg(m_def->messageName, c->errorText()));
            close();
            return Status::Failed;
        }
    }
    m_open = true;
    return Status::Ok;
}

void PositionList::assign(std::vector<qint64> positions)
{
    clear();
    if (std::all_of(positions.begin(), positions.end(),
                    [](qint64 p) { return p >= 0 && p <= std::numeric_limits<quint32>::max(); }))
        m_narrow.assign(positions.begin(), positions.end());
    else
        m_wide = std::move(positions);
}

void PositionList::clear()
{
    // Given back, not kept for the next selection: a report's list may be millions long.
    m_narrow = {};
    m_wide = {};
}

bool RecordQuery::selectThroughKey(EngineConnection& c, int key)
{
    PageRequest r;
    r.key = key;
    r.filter = &m_parts;
    r.positionsOnly = true;
    r.limit = kKeyBatch;
    std::vector<StoredRow> rows;
    std::vector<qint64> positions;
    for (;;) {
        rows.clear();
        if (c.readPage(*m_def, r, &rows) != EngineStatus::Ok)
            return false;
        for (const StoredRow& row : rows)
            positions.push_back(row.position);
        if (rows.size() < static_cast<size_t>(r.limit))
            break;
        r.from = PageRequest::From::After;
        r.anchorKey = rows.back().key;
        r.anchorPosition = rows.back().position;
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (m_limit > 0 && static_cast<qint64>(positions.size()) > m_limit)
        positions.resize(static_cast<size_t>(m_limit));
    m_positions.assign(std::move(positions));
    return true;
}

Status RecordQuery::fetchBatch()
{
    m_batch.clear();
    m_batchPos = 0;
    const size_t n = std::min<size_t>(128, m_positions.size() - m_next);
    std::vector<qint64> wanted(n);
    for (size_t i = 0; i < n; ++i)
        wanted[i] = m_positions[m_next + i];
    std::vector<StoredRow> rows;
    EngineConnection* c = m_ctx.connection(m_def->id);
    if (!c || c->readRows(*m_def, wanted, &rows) != EngineStatus::Ok)
        return fail();
    // A record removed since it was selected is passed over: it stays in the batch as position 0.
    size_t found = 0;
    for (qint64 pos : wanted) {
        if (found < rows.size() && rows[found].position == pos) {
            m_batch.push_back(std::move(rows[found++]));
        } else {
            m_batch.emplace_back(m_def->id);
        }
    }
    m_next += n;
    return Status::Ok;
}

Status RecordQuery::fetchPage()
{
    m_batch.clear();
    m_batchPos = 0;
    if (m_lastBatch)
        return Status::End;
    EngineConnection* c = m_ctx.connection(m_def->id);
    if (!c)
        return Status::Failed;
    PageRequest r;
    r.key = m_order.key;
    r.filter = &m_parts;
    r.limit = kKeysetBatch;
    if (m_limit > 0)
        r.limit = static_cast<int>(std::min<qint64>(r.limit, m_limit - m_passed));
    if (m_started) {
        r.from = PageRequest::From::After;
        r.anchorKey = m_lastKey;
        r.anchorPosition = m_position;
    }
    if (r.limit <= 0)
        return Status::End;
    if (!m_sliced) {
        if (c->readPage(*m_def, r, &m_batch) != EngineStatus::Ok)
            return fail();
        m_lastBatch = m_batch.size() < static_cast<size_t>(r.limit);
        return m_batch.empty() ? Status::End : Status::Ok;
    }
    // Slice by slice of positions until one gives records or the file ends.
    r.from = PageRequest::From::After;
    r.anchorKey.clear();
    while (m_sliceFrom < m_lastStored) {
        r.anchorPosition = m_sliceFrom;
        r.positionsUpTo = m_sliceFrom + kSlice;
        if (c->readPage(*m_def, r, &m_batch) != EngineStatus::Ok)
            return fail();
        m_sliceFrom = m_batch.size() < static_cast<size_t>(r.limit) ? r.positionsUpTo : m_batch.back().position;
        if (!m_batch.empty())
            return Status::Ok;
    }
    m_lastBatch = true;
    return Status::End;
}

bool RecordQuery::keysetReadWhole()
{
    if (m_order.key == kStoredOrder || !m_parts.where.isEmpty() || m_limit > 0)
        return true;
    // A read of the whole file in a key's order went through the key's index batch by batch. Fewer records
    // than the file counts are records without the key's value, others' inserts behind the read, or an index
    // that lost entries: the index is counted against the records to tell which. A damaged one is rebuilt
    // and the read fails; it never ends short without a word.
    EngineConnection* c = m_ctx.connection(m_def->id);
    qint64 counted = -1;
    if (!c || c->count(*m_def, &counted) != EngineStatus::Ok) {
        fail();
        return false;
    }
    if (m_passed >= counted)
        return true;
    bool whole = true;
    if (c->keyEntriesWhole(*m_def, m_order.key, &whole) != EngineStatus::Ok) {
        fail();
        return false;
    }
    if (whole)
        return true;
    const QString title = u"Файл "_s + m_def->messageName;
    const bool rebuilt = c->rebuildKeys(*m_def) == EngineStatus::Ok;
    m_ctx.store().fatal(
        title, rebuilt ? u"Ключи файла %1 были повреждены: прочитано записей %2 из %3. Ключи перестроены; "
                         u"повторите чтение."_s.arg(m_def->messageName)
                             .arg(m_passed)
                             .arg(counted)
                       : u"Ключи файла %1 повреждены: прочитано записей %2 из %3, и перестроить ключи не удалось: "
                         u"%4. Проверьте файлы данных (команда check)."_s.arg(m_def->messageName)
                             .arg(m_passed)
                             .arg(counted)
                             .arg(c->errorText()));
    return false;
}

Status RecordQuery::next()
{
    if (!m_open)
        return Status::End;
    if (!m_byPosition) {
        if (m_batchPos >= m_batch.size()) {
            const Status s = fetchPage();
            if (s != Status::Ok) {
                if (s == Status::End) {
                    m_open = false;
                    if (!keysetReadWhole())
                        return Status::Failed;
                }
                return s;
            }
        }
        StoredRow& row = m_batch[m_batchPos++];
        m_started = true;
        m_position = row.position;
        m_lastKey = row.key;
        m_record = row.record;
        ++m_passed;
        return Status::Ok;
    }
    for (;;) {
        if (m_batchPos >= m_batch.size()) {
            if (m_next >= m_positions.size())
                return Status::End;
            if (fetchBatch() != Status::Ok)
                return Status::Failed;
        }
        StoredRow& row = m_batch[m_batchPos++];
        ++m_passed;
        if (row.position == 0)
            continue; // removed since it was selected: passed over
        // Changed since it was selected (or its position reused by a new record): tested again as it is now.
        if (m_filter && !m_filter->test(row.record.ref(), m_openVars))
            continue;
        m_position = row.position;
        m_record = row.record;
        return Status::Ok;
    }
}

void RecordQuery::close()
{
    m_positions.clear();
    m_next = 0;
    m_passed = 0;
    m_batch.clear();
    m_batchPos = 0;
    m_open = false;
    m_started = false;
    m_lastBatch = false;
    m_lastKey.clear();
    m_sliced = false;
    m_sliceFrom = 0;
    m_lastStored = 0;
}

qint64 RecordQuery::size() const
{
    return m_open && m_byPosition ? static_cast<qint64>(m_positions.size()) : -1;
}

qint64 RecordQuery::positionAt(qint64 i) const
{
    if (!m_open || !m_byPosition || i < 0 || i >= static_cast<qint64>(m_positions.size()))
        return -1;
    return m_positions[static_cast<size_t>(i)];
}

double RecordQuery::progress() const
{
    if (!m_open || !m_byPosition)
        return 0;
    if (m_positions.empty())
        return 1;
    return static_cast<double>(m_passed) / static_cast<double>(m_positions.size());
}

} // namespace vetcert
