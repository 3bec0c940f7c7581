// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/store.h"
#include "query/expression.h"

#include <optional>
#include <vector>

namespace vetcert {

/// Reads a data file a few records at a time for a list: in a key's order (or stored order, or an
/// order of positions computed once), optionally only the entries equal to a key value and those a
/// filter passes, from an edge or around a record already shown. Reads through the context's
/// connection and leaves the data file's buffer alone; a failure is told to the operator and reads
/// as no records.
class RecordPager
{
public:
    RecordPager(Context& ctx, FileId file);
    Q_DISABLE_COPY_MOVE(RecordPager)

    const FileDef& def() const { return *m_def; }

    /// One record read: its position, its place in a position order and its contents.
    struct Row
    {
        qint64 pos = 0;
        qint64 index = 0;
        AnyRecord rec;
    };
    enum class From {
        Start,     // from the first record on
        End,       // from the last record back
        After,     // the records after the anchor
        Before,    // the records before the anchor, read backwards (returned in the list's order)
        AtOrAfter, // the anchor (if still there) and those after it
        NotLess,   // from the first whose key value is not less than the prefix
    };

    /// The key's order (kStoredOrder: stored order). Drops a position order.
    void setKeyOrder(int key);
    int keyOrder() const { return m_key; }
    /// Only records whose text key equals `value` as the key compares (letter case ignored).
    void setRange(const QString& value);
    void clearRange() { m_range.reset(); }
    /// A filter expression over the file (blank: none); false with the reason when it does not parse.
    bool setFilter(const QString& text, const expr::Variables& vars, QString* error = nullptr);
    const QString& filterText() const { return m_filterText; }
    /// An order given by the records' positions; paged like a key.
    void setPositionOrder(std::vector<qint64> positions) { m_positionOrder = std::move(positions); }
    bool hasPositionOrder() const { return m_positionOrder.has_value(); }
    /// Positions of every record passing the filter in an order expression's order
    /// ("200-FuzzyMatch(FuzzyQuery4,FR3:s2)"); nothing with the reason when it fails.
    std::optional<std::vector<qint64>> computeOrder(const QString& orderText, const expr::Variables& vars,
                                                    QString* error = nullptr);

    /// What selects and orders the list, to read the same list through another context (a worker's).
    struct Selection
    {
        int key = kStoredOrder;
        std::optional<QByteArray> range; // folded
        QString filter;
        expr::Variables vars;
        std::optional<std::vector<qint64>> positions;
    };
    Selection selection() const { return {m_key, m_range, m_filterText, m_vars, m_positionOrder}; }
    /// Takes another list's selection over; false with the reason when its filter does not parse.
    bool setSelection(const Selection& s, QString* error = nullptr);

    /// Up to `count` records from where `from` says, in the list's order. `prefix` is NotLess's text:
    /// a text key compares it folded, a number key takes it as a number.
    std::vector<Row> fetch(From from, const Row* anchor, int count, const QString& prefix = {});
    /// The record at a position (with its place in a position order); nothing when it is gone.
    std::optional<Row> read(qint64 position);

    /// A record the list shows, read again as it is stored now, with its place: nothing when it is gone or no
    /// longer belongs to the list (range and filter). A change elsewhere may have moved it anywhere in the order.
    std::optional<Row> reread(const Row& row);

    /// How many entries the list holds (the range and the filter applied).
    qint64 count();
    /// How many entries of the list come before the row: its place in the order, from 0.
    qint64 rank(const Row& row);
    /// Up to `count` records from the entry at place `rank` (from 0) on, in the list's order.
    std::vector<Row> fetchAt(qint64 rank, int count);

private:
    /// The request that reads from `from` in the list's order, filter and range applied.
    PageRequest request(From from, const Row* anchor, SqlParts* filterParts, EngineConnection* c) const;
    std::vector<Row> fetchPositions(From from, const Row* anchor, int count);
    void readFailed(EngineConnection* c);

    Context& m_ctx;
    const FileDef* m_def;
    int m_key = kStoredOrder;
    std::optional<QByteArray> m_range;
    std::optional<expr::Expression> m_filter;
    expr::Variables m_vars;
    QString m_filterText;
    std::optional<std::vector<qint64>> m_positionOrder;
};

} // namespace vetcert
