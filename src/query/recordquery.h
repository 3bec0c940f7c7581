// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/store.h"
#include "query/expression.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace vetcert {

/// The positions of the selected records, in their order: four bytes each while every position fits,
/// as it does in any file of fewer than four thousand million records, eight otherwise. A report over a
/// million records keeps 4 MB of them for its whole run.
class PositionList
{
public:
    void assign(std::vector<qint64> positions);
    void clear();
    size_t size() const { return m_narrow.size() + m_wide.size(); }
    bool empty() const { return size() == 0; }
    qint64 operator[](size_t i) const { return m_wide.empty() ? static_cast<qint64>(m_narrow[i]) : m_wide[i]; }

private:
    std::vector<quint32> m_narrow;
    std::vector<qint64> m_wide;
};

/// Reads the records of a data file that pass a filter expression, in a key and/or expression
/// order, as SQLite selects and sorts them. The file's group must be open in the context.
///
///     RecordQuery q(ctx, FileId::Forma3);
///     q.variables().setInt(u"d1"_s, D1);
///     q.variables().setInt(u"d2"_s, D2);
///     q.setFilter(u"(d1<=fr3:datav) and (d2>=fr3:datav)"_s, &err);
///     q.setOrder(u"+FR3:datav,+FR3:Nform"_s, &err);
///     if (q.open() == Status::Ok)
///         while (q.next() == Status::Ok)
///             use(q.record());
///
/// Program values are named before the expressions that use them are set; their values are taken
/// when open() runs. open() first selects the positions of the matching records and next() then reads
/// the records by position in batches; in keyset reading, next() reads the records in batches that
/// resume after the last one read. Either way no read lock is held between batches.
class RecordQuery
{
public:
    RecordQuery(Context& ctx, FileId file);
    ~RecordQuery();
    Q_DISABLE_COPY_MOVE(RecordQuery)

    expr::Variables& variables() { return m_vars; }
    const expr::Variables& variables() const { return m_vars; }
    const FileDef& def() const { return *m_def; }

    /// Sets the filter; a blank text means every record. On a parse error the filter is unchanged.
    bool setFilter(const QString& text, expr::ParseError* error = nullptr);
    /// Sets the order: "+FR3:datav,-FR3:Nform", optionally after a key ("FR3:K4,+FR3:datav").
    /// A blank text means the stored order.
    bool setOrder(const QString& text, expr::ParseError* error = nullptr);
    /// Reads in key order first (kStoredOrder for none), keeping the current order items after it.
    void setKey(int key) { m_order.key = key; }
    /// In key order, whether records with a blank key value take part (they come first). By default
    /// they are left out, as when the file is read in that key's order.
    void setIncludeBlankKeys(bool include) { m_includeBlank = include; }
    /// At most `n` records (0: all).
    void setLimit(qint64 n) { m_limit = n; }
    /// Reads in a key's order or in stored order in short batches with the filter applied by the engine,
    /// each resuming after the last record read, so that nothing is held for the whole file: for a
    /// command that reads the whole file. Orders of expressions still select and sort positions first.
    /// size(), positionAt() and progress() know nothing in advance then.
    void setKeyset(bool keyset) { m_keyset = keyset; }

    const std::optional<expr::Expression>& filter() const { return m_filter; }
    const expr::Order& order() const { return m_order; }

    /// Selects the records. Failures are reported and give Failed.
    Status open();
    /// Reads the next record into record(); End after the last.
    Status next();
    void close();

    /// The record last read.
    RecordRef record() const { return m_record.ref(); }
    /// Its position in the file (for DataFile::read).
    qint64 position() const { return m_position; }
    /// Number of records selected, when known before reading them (-1 in keyset reading).
    qint64 size() const;
    /// Number of the selected records passed so far: read, or passed over as no longer matching.
    qint64 passed() const { return m_passed; }
    /// The file position of the i-th selected record; -1 when not known (keyset reading, or out of range).
    qint64 positionAt(qint64 i) const;
    /// How far the reading has come through the selection, 0 to 1 (1 for an empty selection); 0 when
    /// the size is not known (not open, or keyset reading).
    double progress() const;

    /// The engine's plan for the selection of positions, one line per step ("SEARCH forma3 USING INDEX
    /// forma3_key_k3 …").
    QStringList queryPlan();

private:
    SqlParts build(const SqlDialect& dialect, std::vector<int>* servingKeys = nullptr);
    Status fail();
    Status fetchBatch();
    Status fetchPage();
    bool keysetReadWhole();
    bool selectThroughKey(EngineConnection& c, int key);

    Context& m_ctx;
    const FileDef* m_def;
    expr::Variables m_vars;
    expr::Variables m_openVars; // the values the open selection was made with
    std::optional<expr::Expression> m_filter;
    expr::Order m_order;
    bool m_includeBlank = false;
    bool m_keyset = false;
    qint64 m_limit = 0;

    AnyRecord m_record;
    qint64 m_position = 0;
    PositionList m_positions;
    size_t m_next = 0;
    qint64 m_passed = 0;
    std::vector<StoredRow> m_batch;
    size_t m_batchPos = 0;
    bool m_open = false;
    bool m_byPosition = false;
    // Keyset reading: the filter's SQL, and where the last batch ended.
    SqlParts m_parts;
    bool m_started = false;
    bool m_lastBatch = false;
    QByteArray m_lastKey;
    bool m_sliced = false;  // stored order, a filter no key serves: each read scans a slice of positions
    qint64 m_sliceFrom = 0; // every position up to this has been read
    qint64 m_lastStored = 0;
};

} // namespace vetcert
