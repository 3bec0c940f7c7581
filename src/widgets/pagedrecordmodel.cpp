// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/pagedrecordmodel.h"

#include "widgets/ordercounter.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vetcert {

PagedRecordModel::PagedRecordModel(Context& ctx, FileId file, std::vector<PagedColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_ctx(ctx), m_pager(ctx, file), m_columns(std::move(columns))
{
}

PagedRecordModel::~PagedRecordModel() = default;

void PagedRecordModel::setPageSize(int rows)
{
    m_pageSize = std::max(1, rows);
}

void PagedRecordModel::replaceRows(std::vector<Row> rows, int current, std::optional<qint64> firstRank)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_firstRank = m_rows.empty() ? std::optional<qint64>(0) : firstRank;
    m_current = m_rows.empty() ? -1 : std::clamp(current, 0, static_cast<int>(m_rows.size()) - 1);
    endResetModel();
    emit currentChanged();
}

// Near the end of the order a page is topped up with the rows before it, so that a page stays full.
void PagedRecordModel::fillBackwards(std::vector<Row>& rows, int* current)
{
    const int missing = capacity() - static_cast<int>(rows.size());
    if (missing <= 0 || rows.empty())
        return;
    std::vector<Row> before = fetch(From::Before, &rows.front(), missing);
    *current += static_cast<int>(before.size());
    before.insert(before.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    rows = std::move(before);
}

void PagedRecordModel::first()
{
    countAgain();
    replaceRows(fetch(From::Start, nullptr, capacity()), 0, 0);
}

void PagedRecordModel::last()
{
    std::vector<Row> rows = fetch(From::End, nullptr, capacity());
    const int current = static_cast<int>(rows.size()) - 1;
    const auto held = static_cast<qint64>(rows.size());
    // The last rows of a known count are placed without counting again; otherwise the bar stays at the end
    // of the last count known until the place is counted.
    std::optional<qint64> firstRank;
    if (m_total)
        firstRank = std::max<qint64>(0, *m_total - held);
    else
        m_rankGuess = std::max<qint64>(0, m_totalGuess - 1);
    replaceRows(std::move(rows), current, firstRank);
}

void PagedRecordModel::pageDown()
{
    if (m_rows.empty())
        return first();
    const Row anchor = m_rows.back();
    std::vector<Row> next = fetch(From::After, &anchor, m_pageSize);
    if (next.empty()) {
        setCurrentRow(static_cast<int>(m_rows.size()) - 1);
        return;
    }
    // The new page begins where the old one left off: the current row moves down by a page.
    std::vector<Row> rows = std::move(m_rows);
    int current = m_current + static_cast<int>(next.size());
    rows.insert(rows.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
    const int drop = std::max(0, static_cast<int>(rows.size()) - capacity());
    rows.erase(rows.begin(), rows.begin() + drop);
    current -= drop;
    replaceRows(std::move(rows), current, m_firstRank ? std::optional<qint64>(*m_firstRank + drop) : std::nullopt);
}

void PagedRecordModel::pageUp()
{
    if (m_rows.empty())
        return first();
    const Row anchor = m_rows.front();
    std::vector<Row> prev = fetch(From::Before, &anchor, m_pageSize);
    if (prev.empty()) {
        setCurrentRow(0);
        return;
    }
    const int added = static_cast<int>(prev.size());
    int current = m_current; // moves up by a page: same index in the earlier rows
    prev.insert(prev.end(), std::make_move_iterator(m_rows.begin()), std::make_move_iterator(m_rows.end()));
    if (static_cast<int>(prev.size()) > capacity())
        prev.erase(prev.begin() + capacity(), prev.end());
    current = std::max(0, current + added - m_pageSize);
    replaceRows(std::move(prev), current,
                m_firstRank ? std::optional<qint64>(std::max<qint64>(0, *m_firstRank - added)) : std::nullopt);
}

bool PagedRecordModel::stepDown()
{
    if (m_rows.empty())
        return false;
    if (m_current + 1 < static_cast<int>(m_rows.size())) {
        setCurrentRow(m_current + 1);
        return true;
    }
    std::vector<Row> next = fetch(From::After, &m_rows.back(), 1);
    if (next.empty())
        return false;
    std::vector<Row> rows = std::move(m_rows);
    rows.push_back(std::move(next.front()));
    int current = static_cast<int>(rows.size()) - 1;
    std::optional<qint64> firstRank = m_firstRank;
    if (static_cast<int>(rows.size()) > capacity()) {
        rows.erase(rows.begin());
        --current;
        if (firstRank)
            ++*firstRank;
    }
    replaceRows(std::move(rows), current, firstRank);
    return true;
}

bool PagedRecordModel::stepUp()
{
    if (m_rows.empty())
        return false;
    if (m_current > 0) {
        setCurrentRow(m_current - 1);
        return true;
    }
    std::vector<Row> prev = fetch(From::Before, &m_rows.front(), 1);
    if (prev.empty())
        return false;
    std::vector<Row> rows = std::move(m_rows);
    rows.insert(rows.begin(), std::move(prev.front()));
    if (static_cast<int>(rows.size()) > capacity())
        rows.pop_back();
    replaceRows(std::move(rows), 0,
                m_firstRank ? std::optional<qint64>(std::max<qint64>(0, *m_firstRank - 1)) : std::nullopt);
    return true;
}

bool PagedRecordModel::locate(const QString& prefix)
{
    if (m_pager.hasPositionOrder() || m_pager.keyOrder() < 0) {
        first();
        return !m_rows.empty();
    }
    std::vector<Row> rows = fetch(From::NotLess, nullptr, capacity(), prefix);
    if (rows.empty()) {
        last();
        return !m_rows.empty();
    }
    int current = 0;
    fillBackwards(rows, &current);
    replaceRows(std::move(rows), current);
    return true;
}

void PagedRecordModel::refresh()
{
    countAgain();
    if (m_rows.empty())
        return first();
    Row anchor = m_rows[static_cast<size_t>(m_current)];
    // The current record as stored now: another workstation's change may have moved it anywhere in the order,
    // and the list follows it there. Gone, or no longer in the list, its successor at its old place is current.
    if (std::optional<Row> now = m_pager.reread(anchor))
        anchor = std::move(*now);
    std::vector<Row> before = fetch(From::Before, &anchor, m_current);
    std::vector<Row> after = fetch(From::AtOrAfter, &anchor, capacity() - static_cast<int>(before.size()));
    int current = static_cast<int>(before.size());
    if (after.empty())
        --current; // the current record and all after it are gone: the one before it becomes current
    before.insert(before.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
    if (!after.empty()) {
        // The current record may have moved in the order (a changed key): find it again by position.
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i].pos == anchor.pos)
                current = static_cast<int>(i);
    }
    fillBackwards(before, &current);
    replaceRows(std::move(before), current);
}

void PagedRecordModel::showPosition(qint64 position)
{
    countAgain();
    const std::optional<Row> anchor = m_pager.read(position);
    if (!anchor)
        return refresh();
    std::vector<Row> rows = fetch(From::AtOrAfter, &*anchor, capacity());
    if (rows.empty())
        return last();
    int current = 0;
    fillBackwards(rows, &current);
    replaceRows(std::move(rows), current);
}

void PagedRecordModel::showRank(qint64 rank)
{
    const qint64 total = totalCount();
    if (total <= 0)
        return first();
    rank = std::clamp<qint64>(rank, 0, total - 1);
    std::vector<Row> rows = m_pager.fetchAt(rank, capacity());
    if (rows.empty())
        return last();
    int current = 0;
    fillBackwards(rows, &current);
    replaceRows(std::move(rows), current, rank - current);
}

qint64 PagedRecordModel::totalCount()
{
    if (!m_total)
        m_total = m_pager.count();
    return *m_total;
}

qint64 PagedRecordModel::currentRank()
{
    if (m_rows.empty())
        return 0;
    if (!m_firstRank)
        m_firstRank = m_pager.rank(m_rows.front());
    return *m_firstRank + m_current;
}

void PagedRecordModel::countAgain()
{
    m_total.reset();
    ++m_ticket;
}

void PagedRecordModel::orderChanged()
{
    countAgain();
    m_firstRank.reset();
}

PagedRecordModel::Place PagedRecordModel::place()
{
    // An order of positions knows both figures without reading the file.
    if (m_pager.hasPositionOrder())
        return {totalCount(), currentRank(), true};
    const bool rankKnown = m_rows.empty() || m_firstRank.has_value();
    // The worker's context opens the file only once this one has: a file made at its first opening is made once.
    // Nothing is asked of a server that is away: the window's closing would wait for the worker's connection.
    const bool opened = m_ctx.file(def().id).state() == DataFile::State::Open;
    if ((!m_total || !rankKnown) && opened && m_ctx.store().changes().isConnected()) {
        const qint64 anchor = rankKnown ? 0 : m_rows.front().pos;
        if (m_askedTicket != m_ticket || m_askedAnchor != anchor) {
            if (!m_counter) {
                m_counter = std::make_unique<OrderCounter>(m_ctx.store(), m_ctx.procedure(), def().id);
                connect(m_counter.get(), &OrderCounter::counted, this, [this](const OrderCounter::Answer& a) {
                    takeCount(a.ticket, a.total, a.rank, a.anchorPosition);
                });
            }
            OrderCounter::Question q;
            q.ticket = m_ticket;
            q.selection = m_pager.selection();
            q.total = !m_total;
            if (!rankKnown)
                q.anchor = m_rows.front();
            m_counter->ask(std::move(q));
            m_askedTicket = m_ticket;
            m_askedAnchor = anchor;
        }
    }
    Place p;
    p.counted = m_total && rankKnown;
    p.total = m_total ? *m_total : std::max<qint64>(m_totalGuess, static_cast<qint64>(m_rows.size()));
    p.rank = rankKnown ? currentRank() : m_rankGuess;
    p.rank = std::clamp<qint64>(p.rank, 0, std::max<qint64>(0, p.total - 1));
    if (m_total)
        m_totalGuess = *m_total;
    m_rankGuess = p.rank;
    return p;
}

void PagedRecordModel::takeCount(quint64 ticket, std::optional<qint64> total, std::optional<qint64> rank,
                                 qint64 anchorPosition)
{
    if (ticket != m_ticket)
        return; // asked before the order or the count changed: a newer question is on its way
    if (total && !m_total)
        m_total = *total;
    // A place counted for a record no longer first among the held rows says nothing of them.
    if (rank && !m_firstRank && !m_rows.empty() && m_rows.front().pos == anchorPosition)
        m_firstRank = *rank;
    emit placeCounted();
}

void PagedRecordModel::setCurrentRow(int row)
{
    if (m_rows.empty() || row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    m_current = row;
    emit currentChanged();
}

qint64 PagedRecordModel::currentPosition() const
{
    return m_current < 0 ? 0 : m_rows[static_cast<size_t>(m_current)].pos;
}

const AnyRecord* PagedRecordModel::currentRecord() const
{
    return m_current < 0 ? nullptr : &m_rows[static_cast<size_t>(m_current)].rec;
}

qint64 PagedRecordModel::positionAt(int row) const
{
    return row < 0 || row >= static_cast<int>(m_rows.size()) ? 0 : m_rows[static_cast<size_t>(row)].pos;
}

void PagedRecordModel::sortHeld(const std::function<bool(const RecordRef&, const RecordRef&)>& less)
{
    if (m_rows.empty())
        return;
    const qint64 currentPos = currentPosition();
    beginResetModel();
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [&](const Row& a, const Row& b) { return less(a.rec.ref(), b.rec.ref()); });
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].pos == currentPos)
            m_current = static_cast<int>(i);
    endResetModel();
    emit currentChanged();
}

int PagedRecordModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int PagedRecordModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant PagedRecordModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const PagedColumn& c = m_columns[static_cast<size_t>(index.column())];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(c.alignment);
    return c.data ? c.data(m_rows[static_cast<size_t>(index.row())].rec.ref(), role) : QVariant();
}

QVariant PagedRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(m_columns.size()))
        return {};
    const PagedColumn& c = m_columns[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole)
        return c.title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(c.headerAlignment);
    return {};
}

} // namespace vetcert
