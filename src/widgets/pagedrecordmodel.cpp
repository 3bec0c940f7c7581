// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/pagedrecordmodel.h"

#include "data/sqlite.h"
#include "data/storeschema.h"
#include "query/exprsql.h"

#include <QStringList>
#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace vetcert {

PagedRecordModel::PagedRecordModel(Context& ctx, FileId file, std::vector<PagedColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_ctx(ctx), m_def(&fileDef(file)), m_file(file), m_columns(std::move(columns))
{
}

PagedRecordModel::~PagedRecordModel() = default;

void PagedRecordModel::setPageSize(int rows)
{
    m_pageSize = std::max(1, rows);
}

void PagedRecordModel::setKeyOrder(int key)
{
    m_key = key;
    m_positionOrder.reset();
}

void PagedRecordModel::setRange(const QString& value)
{
    m_range = schema::foldKey(value);
}

void PagedRecordModel::clearRange()
{
    m_range.reset();
}

bool PagedRecordModel::setFilter(const QString& text, const expr::Variables& vars, QString* error)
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

void PagedRecordModel::setPositionOrder(std::vector<qint64> positions)
{
    m_positionOrder = std::move(positions);
}

std::optional<std::vector<qint64>> PagedRecordModel::computeOrder(const QString& orderText, const expr::Variables& vars,
                                                                  QString* error)
{
    expr::ParseError pe;
    auto order = expr::Order::parse(orderText, *m_def, vars, false, &pe);
    if (!order) {
        if (error)
            *error = pe.toString();
        return std::nullopt;
    }
    sqlite3* db = m_ctx.connection(m_file);
    if (!db || !expr::registerSqlFunctions(db))
        return std::nullopt;
    auto failed = [&]() -> std::optional<std::vector<qint64>> {
        if (error)
            *error = sql::errorText(db);
        return std::nullopt;
    };
    expr::SqlBuilder b(*m_def, vars);
    const QString where = m_filter ? u" WHERE "_s + b.condition(*m_filter) : QString();
    std::vector<qint64> out;
    out.reserve(static_cast<size_t>(std::max<qint64>(0, m_ctx.file(m_file).count())));
    // One number per record (a score): its values are read unsorted and sorted here, which holds a
    // record in 16 bytes instead of SQLite's sorter holding every row in memory.
    if (order->key < 0 && order->items.size() == 1 && order->items[0].expr.type() != expr::Type::Text) {
        const QString q = u"SELECT rowid, ("_s + b.translate(order->items[0].expr.root()) + u") FROM "_s +
                          sql::ident(m_def->table()) + where;
        sql::Statement s(db, q);
        if (!s.isValid())
            return failed();
        b.bind(s.handle());
        std::vector<std::pair<double, qint64>> values;
        values.reserve(out.capacity());
        int rc;
        while ((rc = s.step()) == SQLITE_ROW) {
            // "No value" comes first ascending and last descending, as SQLite sorts it.
            const bool desc = order->items[0].descending;
            const double inf = std::numeric_limits<double>::infinity();
            const double v = s.isNull(1) ? -inf : sqlite3_column_double(s.handle(), 1);
            values.emplace_back(desc ? -v : v, s.int64(0));
        }
        if (rc != SQLITE_DONE)
            return failed();
        std::sort(values.begin(), values.end()); // equal values in stored order: by position
        for (const auto& [value, rowid] : values)
            out.push_back(rowid);
        return out;
    }
    sql::Statement s(db, u"SELECT rowid FROM "_s + sql::ident(m_def->table()) + where + u" ORDER BY "_s +
                             b.orderBy(*order));
    if (!s.isValid())
        return failed();
    b.bind(s.handle());
    int rc;
    while ((rc = s.step()) == SQLITE_ROW)
        out.push_back(s.int64(0));
    if (rc != SQLITE_DONE)
        return failed();
    return out;
}

bool PagedRecordModel::keyAnchor(const Row& row, QVariant* key) const
{
    if (m_key < 0)
        return false;
    *key = schema::keyValue(row.rec.ref(), m_def->keys[static_cast<size_t>(m_key)]);
    return !key->isNull();
}

std::vector<PagedRecordModel::Row> PagedRecordModel::fetch(From from, const Row* anchor, int count,
                                                           const QByteArray& prefixKey, qint64 prefixNumber)
{
    if (m_positionOrder)
        return fetchPositions(from, anchor, count);
    std::vector<Row> out;
    sqlite3* db = m_ctx.connection(m_file);
    if (!db || count <= 0 || !expr::registerSqlFunctions(db))
        return out;
    expr::SqlBuilder b(*m_def, m_vars);
    const KeyDef* key = m_key >= 0 ? &m_def->keys[static_cast<size_t>(m_key)] : nullptr;
    const QString k = key ? sql::ident(key->column()) : QString();
    QStringList where;
    if (key)
        where << k + u" IS NOT NULL"_s;
    if (key && m_range)
        where << k + u" = "_s + b.blobParam(*m_range);
    if (m_filter)
        where << u"("_s + b.condition(*m_filter) + u")"_s;
    const bool forward = from == From::Start || from == From::After || from == From::AtOrAfter || from == From::NotLess;
    if (anchor && (from == From::After || from == From::Before || from == From::AtOrAfter)) {
        const QString r = b.param(expr::Value::integer(anchor->pos));
        const QString op = from == From::Before ? u"<"_s : u">"_s;
        const QString rowOp = from == From::AtOrAfter ? u">="_s : op;
        QVariant kv;
        if (keyAnchor(*anchor, &kv)) {
            const QString p = kv.typeId() == QMetaType::QByteArray ? b.blobParam(kv.toByteArray())
                                                                   : b.param(expr::Value::integer(kv.toLongLong()));
            where << u"("_s + k + u" "_s + op + u" "_s + p + u" OR ("_s + k + u" = "_s + p + u" AND rowid "_s + rowOp +
                         u" "_s + r + u"))"_s;
        } else
            where << u"rowid "_s + rowOp + u" "_s + r;
    } else if (from == From::NotLess && key) {
        const QString p = m_def->field(key->field).type == FieldType::Text
                              ? b.blobParam(prefixKey)
                              : b.param(expr::Value::integer(prefixNumber));
        where << k + u" >= "_s + p;
    }
    const QString dir = forward ? QString() : u" DESC"_s;
    QString q = u"SELECT rowid, "_s + schema::columnList(*m_def) + u" FROM "_s + sql::ident(m_def->table());
    if (!where.isEmpty())
        q += u" WHERE "_s + where.join(u" AND "_s);
    q += u" ORDER BY "_s + (key ? k + dir + u", "_s : QString()) + u"rowid"_s + dir;
    q += u" LIMIT "_s + b.param(expr::Value::integer(count));
    sql::Statement s(db, q);
    if (!s.isValid()) {
        readFailed(db);
        return out;
    }
    b.bind(s.handle());
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        Row row{s.int64(0), 0, AnyRecord(m_file)};
        schema::readRow(s, 1, row.rec.ref());
        out.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        readFailed(db);
    if (!forward)
        std::reverse(out.begin(), out.end());
    return out;
}

std::vector<PagedRecordModel::Row> PagedRecordModel::fetchPositions(From from, const Row* anchor, int count)
{
    std::vector<Row> out;
    const std::vector<qint64>& order = *m_positionOrder;
    const qint64 n = static_cast<qint64>(order.size());
    sqlite3* db = m_ctx.connection(m_file);
    if (!db || count <= 0)
        return out;
    sql::Statement s(db, schema::selectByRowid(*m_def));
    if (!s.isValid()) {
        readFailed(db);
        return out;
    }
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
    // A record removed since the order was computed is passed over.
    for (; i >= 0 && i < n && static_cast<int>(out.size()) < count; i += forward ? 1 : -1) {
        s.reset();
        s.bind(1, order[static_cast<size_t>(i)]);
        const int rc = s.step();
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE) {
                readFailed(db);
                break;
            }
            continue;
        }
        Row row{s.int64(0), i, AnyRecord(m_file)};
        schema::readRow(s, 2, row.rec.ref());
        out.push_back(std::move(row));
    }
    if (!forward)
        std::reverse(out.begin(), out.end());
    return out;
}

// A list that cannot be read says so rather than showing fewer rows as if that were all.
void PagedRecordModel::readFailed(sqlite3* db)
{
    Message m;
    m.level = Level::Notice;
    m.icon = Icon::Error;
    m.title = m_ctx.procedure();
    m.text = u"Ошибка чтения файла %1: %2"_s.arg(m_def->messageName, sql::errorText(db));
    m_ctx.store().reporter().report(m);
}

void PagedRecordModel::replaceRows(std::vector<Row> rows, int current)
{
    beginResetModel();
    m_rows = std::move(rows);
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
    replaceRows(fetch(From::Start, nullptr, capacity()), 0);
}

void PagedRecordModel::last()
{
    std::vector<Row> rows = fetch(From::End, nullptr, capacity());
    const int current = static_cast<int>(rows.size()) - 1;
    replaceRows(std::move(rows), current);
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
    replaceRows(std::move(rows), current);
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
    replaceRows(std::move(prev), current);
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
    if (static_cast<int>(rows.size()) > capacity()) {
        rows.erase(rows.begin());
        --current;
    }
    replaceRows(std::move(rows), current);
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
    replaceRows(std::move(rows), 0);
    return true;
}

bool PagedRecordModel::locate(const QString& prefix)
{
    if (m_positionOrder || m_key < 0) {
        first();
        return !m_rows.empty();
    }
    const FieldDef& f = m_def->field(m_def->keys[static_cast<size_t>(m_key)].field);
    qint64 number = 0;
    if (f.type != FieldType::Text) {
        bool ok = false;
        number = prefix.trimmed().toLongLong(&ok);
        for (int i = 0; i < f.places; ++i)
            number *= 10;
    }
    std::vector<Row> rows = fetch(From::NotLess, nullptr, capacity(), schema::foldKey(prefix), number);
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
    if (m_rows.empty())
        return first();
    const Row anchor = m_rows[static_cast<size_t>(m_current)];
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
    sqlite3* db = m_ctx.connection(m_file);
    if (!db)
        return first();
    sql::Statement s(db, schema::selectByRowid(*m_def));
    s.bind(1, position);
    if (s.step() != SQLITE_ROW)
        return refresh();
    Row anchor{position, 0, AnyRecord(m_file)};
    schema::readRow(s, 2, anchor.rec.ref());
    if (m_positionOrder) {
        const auto& order = *m_positionOrder;
        const auto it = std::find(order.begin(), order.end(), position);
        anchor.index = it == order.end() ? 0 : it - order.begin();
    }
    std::vector<Row> rows = fetch(From::AtOrAfter, &anchor, capacity());
    if (rows.empty())
        return last();
    int current = 0;
    fillBackwards(rows, &current);
    replaceRows(std::move(rows), current);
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
    if (role == Qt::DisplayRole)
        return m_columns[static_cast<size_t>(section)].title;
    return {};
}

} // namespace vetcert
