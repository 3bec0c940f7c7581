// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/engine.h"

#include "core/cp1251.h"
#include "data/serverengine.h"
#include "data/sqliteengine.h"

#include <QObject>
#include <cstring>

using namespace Qt::StringLiterals;

namespace vetcert {

// An empty name picks the SQLite files of the store's directory; any other name goes to
// makeServerEngine(), which decides how to treat it.
std::unique_ptr<Engine> makeEngine(const QString& database)
{
    if (database.isEmpty())
        return std::make_unique<SqliteEngine>();
    return makeServerEngine(database);
}

QString databaseFromEnvironment()
{
    return qEnvironmentVariable("VETCERT_DATABASE");
}

bool isTextKey(const FileDef& def, const KeyDef& key)
{
    // The key's kind follows the type of the field it covers, so a key on a decimal, date or long
    // field is a number key.
    return def.field(key.field).type == FieldType::Text;
}

// Each field type maps to one stored form. A type outside the switch falls through to a Null
// value.
SqlValue storedValue(const RecordRef& rec, int field)
{
    switch (rec.def().field(field).type) {
    case FieldType::Text: {
        const QByteArray b = rec.text(field).trimmedBytes();
        // Built directly as a Text value because the converted bytes are already UTF-8;
        // SqlValue::text() would need a QString.
        return {SqlValue::Kind::Text, 0, 0, cp1251::toUtf8(b.constData(), b.size())};
    }
    case FieldType::Decimal:
        return SqlValue::integer(rec.decimal(field).scaled());
    case FieldType::Date:
        return SqlValue::integer(rec.date(field).dayNumber());
    case FieldType::Long:
        return SqlValue::integer(rec.longValue(field));
    }
    return {};
}

SqlValue storedKey(const RecordRef& rec, const KeyDef& key)
{
    // A blank value gives empty bytes and is bound as NULL, so the record has no entry. Text keys
    // are bound as blobs of folded bytes, and number keys are decoded back from their 8 bytes.
    const QByteArray v = keyBytes(rec, key);
    if (v.isEmpty())
        return SqlValue::null();
    return isTextKey(rec.def(), key) ? SqlValue::blob(v) : SqlValue::integer(keyNumber(v));
}

void setStoredText(const RecordRef& rec, int field, const char* utf8, qsizetype size)
{
    const TextSpan span = rec.text(field);
    // `w` is the number of bytes written into the fixed-width span. The rest is padded with blanks
    // so that no bytes of the previous value remain. For example, "ABC" in a 10-byte field leaves
    // 7 blanks.
    const qsizetype w = cp1251::fromUtf8(utf8, size, span.data, span.size);
    std::memset(span.data + w, ' ', static_cast<size_t>(span.size - w));
}

void setStoredNumber(const RecordRef& rec, int field, qint64 value)
{
    // This is the inverse of storedValue() for numbers. Dates and longs are narrowed to 32 bits. A
    // text field is left unchanged, since it is set through setStoredText().
    switch (rec.def().field(field).type) {
    case FieldType::Decimal:
        rec.decimal(field).setScaled(value);
        break;
    case FieldType::Date:
        rec.date(field) = Date(static_cast<qint32>(value));
        break;
    case FieldType::Long:
        rec.longValue(field) = static_cast<qint32>(value);
        break;
    case FieldType::Text:
        break;
    }
}

QString fieldColumns(const FileDef& def, const SqlDialect& d)
{
    QStringList cols;
    for (const FieldDef& f : def.fields)
        cols << d.identifier(f.column());
    return cols.join(u", "_s);
}

// Columns run over the fields and then the keys, and the parameters are numbered 1 to n in that
// same order. For example, 3 fields and 2 keys give parameters 1 to 5.
QString insertStatement(const FileDef& def, const SqlDialect& d)
{
    QStringList columns{fieldColumns(def, d)};
    for (const KeyDef& k : def.keys)
        columns << d.identifier(k.column());
    QStringList params;
    const int n = static_cast<int>(def.fields.size() + def.keys.size());
    for (int i = 1; i <= n; ++i)
        params << d.placeholder(i);
    return u"INSERT INTO "_s + d.identifier(def.table()) + u" ("_s + columns.join(u", "_s) + u") VALUES ("_s +
           params.join(u", "_s) + u')';
}

QString updateStatement(const FileDef& def, const SqlDialect& d)
{
    QStringList sets;
    // `p` keeps counting after the keys. With 3 fields and 2 keys, the position is parameter 6 and
    // the revision is parameter 7. If another writer has bumped `rev` since the read, no row
    // matches and nothing is written.
    int p = 1;
    for (const FieldDef& f : def.fields)
        sets << d.identifier(f.column()) + u" = "_s + d.placeholder(p++);
    for (const KeyDef& k : def.keys)
        sets << d.identifier(k.column()) + u" = "_s + d.placeholder(p++);
    return u"UPDATE "_s + d.identifier(def.table()) + u" SET rev = rev + 1, "_s + sets.join(u", "_s) + u" WHERE "_s +
           d.positionColumn() + u" = "_s + d.placeholder(p) + u" AND rev = "_s + d.placeholder(p + 1);
}

QByteArray foldKey(const TextSpan& text)
{
    QByteArray b = text.trimmedBytes();
    for (char& c : b)
        c = static_cast<char>(cp1251::fold(static_cast<unsigned char>(c)));
    return b;
}

// The trailing-blank strip and the fold match foldKey(TextSpan), so a searched text folds to the
// same bytes as a stored key.
QByteArray foldKey(const QString& text)
{
    QByteArray b = cp1251::encodeLossy(text);
    while (b.endsWith(' '))
        b.chop(1);
    for (char& c : b)
        c = static_cast<char>(cp1251::fold(static_cast<unsigned char>(c)));
    return b;
}

QByteArray numberBytes(qint64 n)
{
    // These are the integer's raw 8 bytes in host byte order; keyNumber() reads them back.
    return QByteArray(reinterpret_cast<const char*>(&n), sizeof n);
}

qint64 keyNumber(const QByteArray& b)
{
    qint64 n = 0;
    // Any length other than 8, including empty, decodes as 0.
    if (b.size() == sizeof n)
        std::memcpy(&n, b.constData(), sizeof n);
    return n;
}

QByteArray keyBytes(const RecordRef& rec, const KeyDef& key)
{
    const FieldDef& f = rec.def().field(key.field);
    switch (f.type) {
    case FieldType::Text:
        return foldKey(rec.text(key.field));
    case FieldType::Decimal:
        // A zero decimal, a null date and a zero long all count as blank, giving empty bytes and
        // so no key entry.
        return rec.decimal(key.field).isZero() ? QByteArray() : numberBytes(rec.decimal(key.field).scaled());
    case FieldType::Date:
        return rec.date(key.field).isNull() ? QByteArray() : numberBytes(rec.date(key.field).dayNumber());
    case FieldType::Long:
        return rec.longValue(key.field) == 0 ? QByteArray() : numberBytes(rec.longValue(key.field));
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Keyset reading, the same on every engine.

namespace {

// One read under construction: conditions, and parameters numbered after the filter's.
struct PageRead
{
    const SqlDialect& d;
    QStringList where;
    std::vector<SqlValue> params;

    QString add(SqlValue v)
    {
        params.push_back(std::move(v));
        // Because `params` starts with the filter's parameters, each value added here is numbered
        // after them.
        return d.placeholder(static_cast<int>(params.size()));
    }
};

} // namespace

namespace {

// The reads of a page request, or (counting) the counts of the entries each would go through.
std::vector<PageQuery> pageReads(const FileDef& def, const PageRequest& r, const SqlDialect& d, const QString& table,
                                 const QString& fields, bool counting)
{
    // With no key, the read runs in stored order.
    const KeyDef* key = r.key == kStoredOrder ? nullptr : &def.keys[static_cast<size_t>(r.key)];
    const bool textKey = key && isTextKey(def, *key);
    const QString k = key ? d.identifier(key->column()) : QString();
    const QString pos = d.positionColumn();
    const QString dir = r.forward ? QString() : u" DESC"_s;
    // Ties on the key value are broken by position in the same direction. For example, a backward
    // key read orders by "k DESC, position DESC".
    const QString order = u" ORDER BY "_s + (key ? k + dir + u", "_s : QString()) + pos + dir;
    const QString select = counting
                               ? u"SELECT count(*) FROM "_s + table
                               : u"SELECT "_s + pos + u", rev"_s + (fields.isEmpty() ? QString() : u", "_s + fields) +
                                     (key ? u", "_s + k : QString()) + u" FROM "_s + table;
    auto keyValue = [&](const QByteArray& bytes) {
        // Anchor and equality values are bound in the same form storedKey() writes.
        return textKey ? SqlValue::blob(bytes) : SqlValue::integer(keyNumber(bytes));
    };
    // A read with the common conditions: the filter's, and a blank key value has no entry.
    auto start = [&] {
        PageRead q{d, {}, r.filter ? r.filter->params : std::vector<SqlValue>()};
        // The filter is parenthesised so that any OR inside it cannot bind with the conditions
        // ANDed after it.
        if (r.filter && !r.filter->where.isEmpty())
            q.where << u'(' + r.filter->where + u')';
        if (key) {
            // Blank key values are stored as NULL, so this condition drops records that have no
            // entry.
            q.where << k + u" IS NOT NULL"_s;
            if (r.equalTo)
                q.where << k + u" = "_s + q.add(keyValue(*r.equalTo));
        }
        return q;
    };
    // A read from an edge or a prefix may pass over entries first (the list's scroll bar dragged).
    const bool skips = r.skip > 0 && (r.from == PageRequest::From::Edge || r.from == PageRequest::From::NotLess);
    auto finish = [&](PageRead& q) {
        QString text = select;
        if (!q.where.isEmpty())
            text += u" WHERE "_s + q.where.join(u" AND "_s);
        if (counting)
            return PageQuery{text, std::move(q.params)};
        QString offset;
        if (skips)
            offset = u" OFFSET "_s + q.add(SqlValue::integer(r.skip));
        // The LIMIT parameter is numbered after every value bound, OFFSET included, but it is not
        // added here; its value is bound by the caller. For example, 2 filter parameters plus a
        // skip give OFFSET as parameter 3 and LIMIT as parameter 4.
        text += order + u" LIMIT "_s + d.placeholder(static_cast<int>(q.params.size()) + 1) + offset;
        return PageQuery{text, std::move(q.params)};
    };
    auto upTo = [&](PageRead& q) {
        // The position bound applies only to reads in stored order.
        if (!key && r.positionsUpTo > 0)
            q.where << pos + u" <= "_s + q.add(SqlValue::integer(r.positionsUpTo));
    };
    const QString op = r.forward ? u">"_s : u"<"_s;

    switch (r.from) {
    case PageRequest::From::Edge: {
        PageRead q = start();
        upTo(q);
        return {finish(q)};
    }
    case PageRequest::From::NotLess: {
        PageRead q = start();
        // In stored order, a NotLess read has no anchor condition and simply starts from the edge.
        if (key)
            q.where << k + u" >= "_s + q.add(keyValue(r.anchorKey));
        return {finish(q)};
    }
    case PageRequest::From::After:
    case PageRequest::From::AtOrAfter:
        break;
    }
    // AtOrAfter uses >= or <= on the position so the anchor itself is read if it is still stored.
    const QString posOp = r.from == PageRequest::From::AtOrAfter ? op + u'=' : op;
    // Without a key value, the anchor is found by position alone.
    if (!key || r.anchorKey.isEmpty()) {
        PageRead q = start();
        q.where << pos + u' ' + posOp + u' ' + q.add(SqlValue::integer(r.anchorPosition));
        upTo(q);
        return {finish(q)};
    }
    // The rest of the entries equal to the anchor's value, then those beyond it: two reads that each
    // seek straight to their start, however many records share one value.
    PageRead same = start();
    // For example, a forward read with anchor key "B" at position 40 gives "k = B AND position >
    // 40", then "k > B".
    same.where << k + u" = "_s + same.add(keyValue(r.anchorKey));
    same.where << pos + u' ' + posOp + u' ' + same.add(SqlValue::integer(r.anchorPosition));
    PageRead beyond = start();
    beyond.where << k + u' ' + op + u' ' + beyond.add(keyValue(r.anchorKey));
    return {finish(same), finish(beyond)};
}

} // namespace

std::vector<PageQuery> pageQueries(const FileDef& def, const PageRequest& r, const SqlDialect& d, const QString& table,
                                   const QString& fields)
{
    // These are the same reads the counts below use, but with selected columns, an order and a
    // limit.
    return pageReads(def, r, d, table, fields, false);
}

std::vector<PageQuery> pageCountQueries(const FileDef& def, const PageRequest& r, const SqlDialect& d,
                                        const QString& table)
{
    // Passing an empty field list with counting set makes each read a bare count(*).
    return pageReads(def, r, d, table, QString(), true);
}

QString positionsQuery(const FileDef& def, const PositionRequest& r, const SqlDialect& d, const QString& table,
                       int* limitParam)
{
    QStringList where;
    if (r.parts && !r.parts->where.isEmpty())
        where << r.parts->where;
    if (r.key >= 0 && !r.includeBlank)
        where << d.identifier(def.keys[static_cast<size_t>(r.key)].column()) + u" IS NOT NULL"_s;
    QString text = u"SELECT "_s + d.positionColumn() + u" FROM "_s + table;
    if (!where.isEmpty())
        text += u" WHERE "_s + where.join(u" AND "_s);
    // Without an order from the parts, the positions come in stored order.
    text += u" ORDER BY "_s + (r.parts && !r.parts->orderBy.isEmpty() ? r.parts->orderBy : d.positionColumn());
    *limitParam = 0;
    if (r.limit > 0) {
        *limitParam = (r.parts ? static_cast<int>(r.parts->params.size()) : 0) + 1;
        text += u" LIMIT "_s + d.placeholder(*limitParam);
    }
    return text;
}

std::unique_ptr<QObject> Engine::watch(StoreChanges&)
{
    // The default engine watches nothing, so callers must handle a null result.
    return nullptr;
}

} // namespace vetcert
