// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/store.h"
#include "query/recordpager.h"

#include <QAbstractTableModel>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vetcert {

class OrderCounter;

/// One column of a paged list: its header, alignment and what a record shows in it for a role.
struct PagedColumn
{
    QString title;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    std::function<QVariant(const RecordRef& rec, int role)> data;
    Qt::Alignment headerAlignment = Qt::AlignCenter;
};

/// A list over a data file read page by page in a key's order: it holds only the rows of the page in
/// view plus a small margin, never the whole file, and moves by key position (first, last, page up and
/// down, one row, locate a prefix). An optional range (the key equal to a value) and filter expression
/// restrict it; an order computed elsewhere (a list of record positions) can stand for the key.
/// The records come from a RecordPager; the data file's buffer is left alone.
class PagedRecordModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    PagedRecordModel(Context& ctx, FileId file, std::vector<PagedColumn> columns, QObject* parent = nullptr);
    ~PagedRecordModel() override;

    const FileDef& def() const { return m_pager.def(); }

    /// Rows in view; the model holds these plus a margin.
    void setPageSize(int rows);
    int pageSize() const { return m_pageSize; }
    int capacity() const { return m_pageSize + kMargin; }

    /// The key's order (kStoredOrder: stored order). Drops a position order.
    void setKeyOrder(int key)
    {
        m_pager.setKeyOrder(key);
        orderChanged();
    }
    int keyOrder() const { return m_pager.keyOrder(); }
    /// Only records whose text key equals `value` as the key compares (letter case ignored).
    void setRange(const QString& value)
    {
        m_pager.setRange(value);
        orderChanged();
    }
    void clearRange()
    {
        m_pager.clearRange();
        orderChanged();
    }
    /// A filter expression over the file (blank: none); false with the reason when it does not parse.
    bool setFilter(const QString& text, const expr::Variables& vars, QString* error = nullptr)
    {
        const bool parsed = m_pager.setFilter(text, vars, error);
        orderChanged();
        return parsed;
    }
    const QString& filterText() const { return m_pager.filterText(); }
    /// An order given by the records' positions (computed once, say by a score); paged like a key.
    void setPositionOrder(std::vector<qint64> positions)
    {
        m_pager.setPositionOrder(std::move(positions));
        orderChanged();
    }
    bool hasPositionOrder() const { return m_pager.hasPositionOrder(); }
    /// What selects and orders the list, to read it whole elsewhere.
    RecordPager::Selection selection() const { return m_pager.selection(); }
    /// Positions of every record passing the filter in an order expression's order
    /// ("200-FuzzyMatch(FuzzyQuery4,FR3:s2)"); nothing with the reason when it fails.
    std::optional<std::vector<qint64>> computeOrder(const QString& orderText, const expr::Variables& vars,
                                                    QString* error = nullptr)
    {
        return m_pager.computeOrder(orderText, vars, error);
    }

    // Moves. Each reloads from the file and leaves the current row on the record the move names.
    void first();
    void last();
    void pageDown();
    void pageUp();
    /// One row on; false at the end.
    bool stepDown();
    bool stepUp();
    /// The first record whose key is not less than `prefix` (text keys ignore letter case; number keys
    /// take the number); the last record when none is. False when the list is empty.
    bool locate(const QString& prefix);
    /// Reloads the rows around the current record, keeping it current (its successor when it is gone).
    void refresh();
    /// Loads the page starting at a record (or its successor) and makes it current.
    void showPosition(qint64 position);
    /// Loads the page at a place in the order (from 0) and makes the record there current: the list's
    /// scroll bar dragged.
    void showRank(qint64 rank);
    /// How many records the list holds (counted again when the list is loaded from its start, refreshed or
    /// shown at a record; moves and locating keep the count) and the current record's place
    /// among them, from 0: what the scroll bar shows. Counted in the store; the place follows the moves
    /// without counting again where it can.
    qint64 totalCount();
    qint64 currentRank();

    /// What the scroll bar shows without waiting: the figures known, or estimates while they are counted
    /// on a worker (placeCounted() follows when the counted ones are there).
    struct Place
    {
        qint64 total = 0;
        qint64 rank = 0;
        bool counted = false; // both figures counted, not estimated
    };
    Place place();

    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    /// Position and contents of the current record; 0 / nullptr when the list is empty.
    qint64 currentPosition() const;
    const AnyRecord* currentRecord() const;
    qint64 positionAt(int row) const;
    const AnyRecord& recordAt(int row) const { return m_rows[static_cast<size_t>(row)].rec; }
    bool isEmpty() const { return m_rows.empty(); }
    /// Reorders the held rows only (the file and the order are unchanged; the next load shows the order again).
    void sortHeld(const std::function<bool(const RecordRef& a, const RecordRef& b)>& less);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    /// The current row changed (by a move, a reload or setCurrentRow).
    void currentChanged();
    /// A figure of place() was counted.
    void placeCounted();

private:
    static constexpr int kMargin = 4;
    using Row = RecordPager::Row;
    using From = RecordPager::From;
    std::vector<Row> fetch(From from, const Row* anchor, int count, const QString& prefix = {})
    {
        return m_pager.fetch(from, anchor, count, prefix);
    }
    /// `firstRank`: the first row's place in the order when the move knows it.
    void replaceRows(std::vector<Row> rows, int current, std::optional<qint64> firstRank = std::nullopt);
    void fillBackwards(std::vector<Row>& rows, int* current);
    /// The order or the records it selects changed: figures counted before no longer hold.
    void orderChanged();
    /// The count no longer holds (reloaded from the start, refreshed): it is counted again.
    void countAgain();
    void takeCount(quint64 ticket, std::optional<qint64> total, std::optional<qint64> rank, qint64 anchorPosition);

    Context& m_ctx;
    RecordPager m_pager;
    std::vector<PagedColumn> m_columns;
    int m_pageSize = 20;
    std::vector<Row> m_rows;
    int m_current = -1;
    std::optional<qint64> m_firstRank; // the first held row's place in the order
    std::optional<qint64> m_total;
    // The place counted on a worker: figures asked for under a ticket that every change of the order or of
    // the count renews, so that late answers to an older question are not taken.
    std::unique_ptr<OrderCounter> m_counter;
    quint64 m_ticket = 1;
    quint64 m_askedTicket = 0;
    qint64 m_askedAnchor = 0;
    qint64 m_totalGuess = 0; // the last total known, shown while the next one is counted
    qint64 m_rankGuess = 0;  // the last place shown
};

} // namespace vetcert
