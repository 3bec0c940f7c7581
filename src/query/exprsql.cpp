// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/exprsql.h"

#include "query/fuzzymatcher.h"
#include "query/passcontrol.h"

#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

using namespace Qt::StringLiterals;

namespace vetcert::expr {

// ---------------------------------------------------------------------------------------------
// Functions called from SQL: the same rules as Expression::evaluate, on UTF-8 values.

namespace {

// A value as text, the way `&` joins it: numbers as plain digits.
std::string_view textOf(const SqlArg& v, std::string& scratch)
{
    // Integers are written with std::to_chars and reals through numberText into the caller's
    // `scratch`, so the view returned for a number lives only until `scratch` is next assigned.
    // For a text, the view points into the argument itself.
    switch (v.kind) {
    case SqlValue::Kind::Int: {
        char buf[24];
        // 24 characters hold any 64-bit integer: the longest, -9223372036854775808, has 20.
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v.i));
        scratch.assign(buf, r.ptr);
        return scratch;
    }
    case SqlValue::Kind::Real:
        scratch = numberText(v.r).toStdString();
        return scratch;
    default:
        return v.text;
    }
}

// Every helper except UPPER gives "no value" when any argument has none. A division by zero
// anywhere in its operands therefore carries through to its result.
bool anyNull(const std::vector<SqlArg>& args)
{
    for (const SqlArg& a : args)
        if (a.kind == SqlValue::Kind::Null)
            return true;
    return false;
}

// Only blanks are dropped, not tabs or other spaces: 'ab  ' becomes 'ab'.
std::string_view rtrim(std::string_view s)
{
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// A number comes back as it came, keeping its kind, so UPPER(12) is 12. A text is decoded from
// UTF-8, upper-cased by upperText and returned as a text.
SqlValue sqlUpper(const std::vector<SqlArg>& args, std::shared_ptr<void>&)
{
    const SqlArg& a = args[0];
    switch (a.kind) {
    case SqlValue::Kind::Null:
        return SqlValue::null();
    case SqlValue::Kind::Int:
        return SqlValue::integer(a.i);
    case SqlValue::Kind::Real:
        return SqlValue::real(a.r);
    default:
        break;
    }
    const QString t = QString::fromUtf8(a.text.data(), static_cast<qsizetype>(a.text.size()));
    return SqlValue::text(upperText(t));
}

// Each argument passes through textOf, so joining 'N', 12 and 12.5 gives "N1212.5".
SqlValue sqlConcat(const std::vector<SqlArg>& args, std::shared_ptr<void>&)
{
    if (anyNull(args))
        return SqlValue::null();
    // Called for every row of a pass: the joined text is built in the thread's own buffer, which the
    // engine copies before the next call.
    thread_local std::string out, scratch;
    out.clear();
    for (const SqlArg& a : args)
        out += textOf(a, scratch);
    return {SqlValue::Kind::Text, 0, 0, QByteArray::fromRawData(out.data(), static_cast<qsizetype>(out.size()))};
}

// Two scratch strings are needed because both views must be alive at once. Only the needle's
// trailing blanks are dropped. An empty or all-blank needle is found in every text and gives 1.
SqlValue sqlContains(const std::vector<SqlArg>& args, std::shared_ptr<void>&)
{
    if (anyNull(args))
        return SqlValue::null();
    std::string s1, s2;
    const std::string_view hay = textOf(args[0], s1);
    const std::string_view needle = rtrim(textOf(args[1], s2));
    // UTF-8 is self-synchronising: a byte match is a character match.
    return SqlValue::integer(hay.find(needle) != std::string_view::npos ? 1 : 0);
}

// substr stops at the end of the text, so a needle longer than the text never matches: "ab"
// against "abc" compares "ab" with "abc" and gives 0.
SqlValue sqlBeginsWith(const std::vector<SqlArg>& args, std::shared_ptr<void>&)
{
    if (anyNull(args))
        return SqlValue::null();
    std::string s1, s2;
    const std::string_view hay = textOf(args[0], s1);
    const std::string_view needle = rtrim(textOf(args[1], s2));
    return SqlValue::integer(hay.substr(0, needle.size()) == needle ? 1 : 0);
}

// The matcher is built from the first row's query and kept in `state`; the query argument of later
// rows is not read again.
SqlValue sqlFuzzyMatch(const std::vector<SqlArg>& args, std::shared_ptr<void>& state)
{
    if (anyNull(args))
        return SqlValue::null();
    // A pass the operator gave up goes through its remaining rows without scoring them.
    if (passGivenUp())
        return SqlValue::integer(0);
    // The query is the same for every row of a pass: the engine keeps the prepared matcher with it.
    if (!state) {
        std::string scratch;
        const std::string_view q = textOf(args[0], scratch);
        state = std::make_shared<FuzzyMatcher>(QString::fromUtf8(q.data(), static_cast<qsizetype>(q.size())));
    }
    // Reused for each row's text; only a number argument writes into it.
    thread_local std::string scratch;
    const std::string_view t = textOf(args[1], scratch);
    return SqlValue::integer(
        static_cast<FuzzyMatcher*>(state.get())->scoreUtf8(t.data(), static_cast<qsizetype>(t.size())));
}

} // namespace

// Each entry gives the SQL name, the argument count (-1 for any number, used by vetcert_cat), a
// flag that is false only for FuzzyMatch, and the function. The vector is built once and shared by
// every connection.
const std::vector<SqlFunction>& programFunctions()
{
    // FuzzyMatch depends on the program's matcher options as well as on its arguments.
    static const std::vector<SqlFunction> fns{{"vetcert_upper", 1, true, sqlUpper},
                                              {"vetcert_cat", -1, true, sqlConcat},
                                              {"vetcert_contains", 2, true, sqlContains},
                                              {"vetcert_beginswith", 2, true, sqlBeginsWith},
                                              {"FuzzyMatch", 2, false, sqlFuzzyMatch}};
    return fns;
}

bool defineProgramFunctions(EngineConnection& connection)
{
    return connection.defineFunctions(programFunctions());
}

// ---------------------------------------------------------------------------------------------
// Translation

QString SqlBuilder::param(const Value& v)
{
    // The value is appended to m_params, and the placeholder is numbered by the count after
    // appending. The third parameter added thus gets number 3, however the SQL text later orders
    // the placeholders.
    switch (v.kind) {
    case Value::Kind::Null:
        m_params.push_back(SqlValue::null());
        break;
    case Value::Kind::Int:
        m_params.push_back(SqlValue::integer(v.i));
        break;
    case Value::Kind::Real:
        m_params.push_back(SqlValue::real(v.r));
        break;
    case Value::Kind::Text:
        m_params.push_back(SqlValue::text(v.s));
        break;
    }
    return m_dialect->placeholder(static_cast<int>(m_params.size()));
}

// Numbered in the same sequence as param(); keyConditions uses it for folded key bytes.
QString SqlBuilder::blobParam(const QByteArray& bytes)
{
    m_params.push_back(SqlValue::blob(bytes));
    return m_dialect->placeholder(static_cast<int>(m_params.size()));
}

namespace {

// Any op other than the first five gives ">=", so only the six comparison ops may be passed in.
QString comparisonSql(Op op)
{
    switch (op) {
    case Op::Eq:
        return u"="_s;
    case Op::Ne:
        return u"<>"_s;
    case Op::Lt:
        return u"<"_s;
    case Op::Le:
        return u"<="_s;
    case Op::Gt:
        return u">"_s;
    default:
        return u">="_s;
    }
}

} // namespace

// Each operand is wrapped in parentheses by `p`, so the tree's grouping holds whatever the SQL
// precedence. Literals and variables become parameters, and a variable's value is read at this
// call.
QString SqlBuilder::translate(const Node& n)
{
    auto p = [this](const Node& a) { return u'(' + translate(a) + u')'; };
    switch (n.op) {
    case Op::Literal:
        return param(n.literal);
    case Op::Variable:
        return param(m_vars.value(n.index));
    // A decimal field with places goes through the dialect's scaled() with 10 to the power of its
    // places, for example 100 for two places.
    case Op::Field: {
        const FieldDef& f = m_file->field(n.index);
        const QString col = m_dialect->identifier(f.column());
        if (f.type == FieldType::Decimal && f.places > 0)
            return m_dialect->scaled(col, Decimal::pow10(f.places));
        return col;
    }
    // Negation is written as 0 minus the operand.
    case Op::Neg:
        return u"(0 - "_s + p(n.arg(0)) + u')';
    case Op::Add:
    case Op::Sub:
    case Op::Mul: {
        const QString op = n.op == Op::Add ? u"+"_s : n.op == Op::Sub ? u"-"_s : u"*"_s;
        // Whole numbers that outgrow 64 bits go on as numbers, as the program computes them.
        if (n.arg(0).type == Type::Int && n.arg(1).type == Type::Int)
            return m_dialect->wholeArithmetic(p(n.arg(0)), op, p(n.arg(1)));
        return u'(' + p(n.arg(0)) + u' ' + op + u' ' + p(n.arg(1)) + u')';
    }
    case Op::Div:
        // Always a fraction, even of two whole numbers.
        return m_dialect->divide(p(n.arg(0)), p(n.arg(1)));
    case Op::Concat: {
        // SQL functions take a bounded number of arguments: join in groups, and the groups again.
        QStringList parts;
        for (const auto& a : n.args)
            parts << translate(*a);
        const qsizetype most = m_dialect->maxArguments();
        // Say maxArguments() is 100 and there are 250 operands. The first round makes three calls
        // (100, 100 and 50 operands), and the second joins those three into one. A single operand
        // still gets one vetcert_cat call.
        do {
            QStringList grouped;
            for (qsizetype i = 0; i < parts.size(); i += most)
                grouped << m_dialect->call("vetcert_cat", parts.mid(i, most));
            parts = std::move(grouped);
        } while (parts.size() > 1);
        return parts.front();
    }
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge:
    case Op::And:
    case Op::Or:
    case Op::Not:
        // Comparisons and logic are built as SQL conditions by truth(), then turned back into a
        // number by fromTruth, so that they can also appear as operands.
        return m_dialect->fromTruth(truth(n));
    case Op::Upper:
        // UPPER of a number is that number.
        return n.arg(0).type == Type::Text ? m_dialect->call("vetcert_upper", {translate(n.arg(0))})
                                           : translate(n.arg(0));
    case Op::FuzzyMatch:
        return m_dialect->call("FuzzyMatch", {translate(n.arg(0)), translate(n.arg(1))});
    case Op::Contains:
        return m_dialect->call("vetcert_contains", {translate(n.arg(0)), translate(n.arg(1))});
    case Op::BeginsWith:
        return m_dialect->call("vetcert_beginswith", {translate(n.arg(0)), translate(n.arg(1))});
    }
    return {};
}

// AND, OR and NOT recurse through truth rather than translate, so nested conditions stay plain SQL
// conditions. Any other node, a number used as a condition, goes through the dialect's truth of
// its value.
QString SqlBuilder::truth(const Node& n)
{
    auto p = [this](const Node& a) { return u'(' + translate(a) + u')'; };
    switch (n.op) {
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge:
        // Texts compare with trailing blanks ignored.
        if (n.arg(0).type == Type::Text)
            return m_dialect->compareTexts(p(n.arg(0)), comparisonSql(n.op), p(n.arg(1)));
        return u'(' + p(n.arg(0)) + u' ' + comparisonSql(n.op) + u' ' + p(n.arg(1)) + u')';
    case Op::And:
        return u"(("_s + truth(n.arg(0)) + u") AND ("_s + truth(n.arg(1)) + u"))"_s;
    case Op::Or:
        return u"(("_s + truth(n.arg(0)) + u") OR ("_s + truth(n.arg(1)) + u"))"_s;
    case Op::Not:
        return u"(NOT ("_s + truth(n.arg(0)) + u"))"_s;
    default:
        return m_dialect->truth(translate(n));
    }
}

// The assertion checks that the filter was parsed over this builder's file. The whole condition is
// parenthesised so that it can stand beside other conditions, such as those from keyConditions.
QString SqlBuilder::condition(const Expression& filter)
{
    Q_ASSERT(&filter.file() == m_file);
    return u'(' + truth(filter.root()) + u')';
}

// Only the first item, and only when the order has no key, may become a key column. Take
// "+FR3:datav" on a whole-number field with a key in `keysInForce`: the term becomes that key's
// column, ascending. Text fields and decimals with places are excluded; a text key holds folded
// bytes (see keyConditions), whose order differs from the field's.
QString SqlBuilder::orderBy(const Order& order, const std::vector<int>& keysInForce)
{
    QStringList terms;
    for (const OrderItem& item : order.items) {
        const Node& root = item.expr.root();
        if (terms.isEmpty() && order.key < 0 && root.op == Op::Field) {
            const FieldDef& f = m_file->field(root.index);
            const bool number = f.type != FieldType::Text && !(f.type == FieldType::Decimal && f.places > 0);
            const auto inForce = std::find_if(keysInForce.begin(), keysInForce.end(), [&](int k) {
                return m_file->keys[static_cast<size_t>(k)].field == root.index;
            });
            if (number && inForce != keysInForce.end()) {
                terms << m_dialect->orderTerm(
                    m_dialect->identifier(m_file->keys[static_cast<size_t>(*inForce)].column()), item.descending);
                continue;
            }
        }
        // A text item goes through the dialect's orderText, as text comparisons go through
        // compareTexts.
        QString t = u'(' + translate(root) + u')';
        if (item.expr.type() == Type::Text)
            t = m_dialect->orderText(t);
        terms << m_dialect->orderTerm(t, item.descending);
    }
    // The output is the key column, then the item terms, then the position column. With key K4 and
    // one descending item this gives "K4's column, item DESC, position", with each part as the
    // dialect writes it.
    QString out;
    if (order.key >= 0)
        out = m_dialect->identifier(m_file->keys[static_cast<size_t>(order.key)].column()) + u", "_s;
    return out + (terms.isEmpty() ? QString() : terms.join(u", "_s) + u", "_s) + m_dialect->positionColumn();
}

// ---------------------------------------------------------------------------------------------
// Use of keys

namespace {

// The field a side of a comparison reads, seen through UPPER; -1 when it is anything else.
int fieldUnder(const Node& n, bool* upper)
{
    // UPPER(UPPER(FR3:NFORM)) yields the field's index and sets `*upper`. Any other wrapping, such
    // as an arithmetic operator, yields -1.
    const Node* x = &n;
    *upper = false;
    while (x->op == Op::Upper) {
        *upper = true;
        x = &x->arg(0);
    }
    return x->op == Op::Field ? x->index : -1;
}

// Nested ANDs are flattened: (a AND b) AND NOT c gives a, b and NOT c. An OR stays one term, which
// keyConditions then skips.
void conjuncts(const Node& n, std::vector<const Node*>* out)
{
    if (n.op == Op::And) {
        conjuncts(n.arg(0), out);
        conjuncts(n.arg(1), out);
    } else {
        out->push_back(&n);
    }
}

// Used when the field stands on the right: 5 < F is restated as F > 5. Eq and BeginsWith stay as
// they are.
Op mirrored(Op op)
{
    switch (op) {
    case Op::Lt:
        return Op::Gt;
    case Op::Le:
        return Op::Ge;
    case Op::Gt:
        return Op::Lt;
    case Op::Ge:
        return Op::Le;
    default:
        return op;
    }
}

// The smallest key above every key that starts with `prefix`; empty when there is none.
QByteArray prefixEnd(QByteArray prefix)
{
    // Trailing 0xFF bytes are dropped and the last remaining byte is raised by one: "ab\xFF" gives
    // "ac". An all-0xFF or empty prefix has no such key, so the range gets no upper bound.
    while (!prefix.isEmpty()) {
        const auto last = static_cast<unsigned char>(prefix.back());
        if (last < 0xFF) {
            prefix.back() = static_cast<char>(last + 1);
            return prefix;
        }
        prefix.chop(1);
    }
    return {};
}

// `value` serves the comparisons of a number key; `folded` holds a text key's bytes as they are
// stored.
struct KeyTerm
{
    Op op; // Eq, Lt, Le, Gt, Ge, or BeginsWith
    Value value;
    QByteArray folded; // of a text key
};

} // namespace

// Terms are first collected per field, then written only for fields where some term excludes the
// blank value. Because the key leaves blank records out, restating a comparison that lets a blank
// pass would drop records that the filter passes.
QStringList SqlBuilder::keyConditions(const Expression& filter, std::vector<int>* keys)
{
    Q_ASSERT(&filter.file() == m_file);
    const FileDef& def = *m_file;
    auto keyOf = [&def](int field) -> const KeyDef* {
        for (const KeyDef& k : def.keys)
            if (k.field == field)
                return &k;
        return nullptr;
    };

    std::vector<const Node*> terms;
    conjuncts(filter.root(), &terms);
    std::map<int, std::vector<KeyTerm>> byField;
    std::map<int, bool> blankRuledOut;
    for (const Node* t : terms) {
        const bool isCompare =
            t->op == Op::Eq || t->op == Op::Lt || t->op == Op::Le || t->op == Op::Gt || t->op == Op::Ge;
        if (!isCompare && t->op != Op::BeginsWith)
            continue;
        // For BEGINSWITH only the first argument may be the field.
        for (int side = 0; side < 2; ++side) {
            if (t->op == Op::BeginsWith && side == 1)
                break;
            bool upper = false;
            const int f = fieldUnder(t->arg(static_cast<size_t>(side)), &upper);
            if (f < 0 || !keyOf(f))
                continue;
            // The other side must use no field; variables are read now. A side with "no value",
            // from a division by zero, gives no term.
            const std::optional<Value> c = Expression::constantValue(t->arg(static_cast<size_t>(1 - side)), m_vars);
            if (!c || c->isNull())
                continue;
            const FieldDef& fd = def.field(f);
            const Op op = side == 0 ? t->op : mirrored(t->op);
            // For a text key, a usable equality or beginning with a non-empty folded value marks
            // the field as excluding its blank, without a sign test.
            if (fd.type == FieldType::Text) {
                // Upper case then Ё as Е is the key's folding, so equality and beginnings carry over.
                if (op != Op::Eq && op != Op::BeginsWith)
                    continue;
                const QByteArray folded = foldKey(c->toText());
                if (folded.isEmpty())
                    continue;
                byField[f].push_back({op, *c, folded});
                blankRuledOut[f] = true;
                continue;
            }
            // Decimals with places and non-number constants give no term.
            if ((fd.type == FieldType::Decimal && fd.places > 0) || !c->isNumber())
                continue;
            // The key holds the field's value except for a blank (zero) one, which it leaves out.
            const int sign = compareValues(*c, Value::integer(0));
            // F >= 5 excludes zero, F >= 0 does not, F < 0 does, F <= 0 does not. A term that does
            // not exclude zero is still kept: in F > 3 AND F <= 10, both are written once F > 3
            // excludes the blank.
            const bool rulesOutZero = (op == Op::Eq && sign != 0) || (op == Op::Gt && sign >= 0) ||
                                      (op == Op::Ge && sign > 0) || (op == Op::Lt && sign <= 0) ||
                                      (op == Op::Le && sign < 0);
            byField[f].push_back({op, *c, {}});
            if (rulesOutZero)
                blankRuledOut[f] = true;
        }
    }

    QStringList out;
    for (const auto& [field, list] : byField) {
        // Fields where no term excluded the blank get no key condition at all.
        if (!blankRuledOut[field])
            continue;
        const QString col = m_dialect->identifier(keyOf(field)->column());
        const qsizetype before = out.size();
        const bool text = def.field(field).type == FieldType::Text;
        for (const KeyTerm& k : list) {
            if (text) {
                if (k.op == Op::Eq) {
                    out << col + u" = "_s + blobParam(k.folded);
                } else {
                    // A beginning becomes the range from the folded prefix up to prefixEnd of it;
                    // the upper bound is left out when prefixEnd gives nothing.
                    out << col + u" >= "_s + blobParam(k.folded);
                    const QByteArray end = prefixEnd(k.folded);
                    if (!end.isEmpty())
                        out << col + u" < "_s + blobParam(end);
                }
                continue;
            }
            // "Begins with" on a number bounds no range of the key (-5 begins -50 and -5).
            if (k.op == Op::BeginsWith)
                continue;
            out << col + u' ' + comparisonSql(k.op) + u' ' + param(k.value);
        }
        // A key is reported only when its field added at least one condition; a number field whose
        // only term is BEGINSWITH adds none.
        if (keys && out.size() > before)
            keys->push_back(def.keyIndex(keyOf(field)->name));
    }
    return out;
}

} // namespace vetcert::expr
