// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/recordpager.h"

#include "query/evaluation.h"
#include "query/exprsql.h"
#include "query/fuzzymatcher.h"
#include "query/passcontrol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// Positions ordered by their values, equal values by position. A score takes few whole values and
// positions run from 1 to about the number of records: then a count of each value and one walk over
// the positions in order place every record at once (the text search over a million records), where
// a comparison sort would take several times longer. Other values are sorted.
void sortByValueThenPosition(std::vector<std::pair<double, qint64>>& values, std::vector<qint64>& out)
{
    constexpr double kMostValues = 65535;
    double low = std::numeric_limits<double>::infinity(), high = -low;
    qint64 lastPos = 0;
    bool whole = true;
    for (const auto& [value, pos] : values) {
        whole = whole && std::isfinite(value) && value == std::floor(value) && pos > 0;
        if (!whole)
            break;
        low = std::min(low, value);
        high = std::max(high, value);
        lastPos = std::max(lastPos, pos);
    }
    const qint64 n = static_cast<qint64>(values.size());
    if (!whole || n == 0 || high - low >= kMostValues || lastPos > 4 * n + 1024) {
        std::sort(values.begin(), values.end());
        for (const auto& [value, pos] : values)
            out.push_back(pos);
        return;
    }
    // Each position's value, 0 for a position not selected (values count from 1).
    std::vector<quint16> valueAt(static_cast<size_t>(lastPos) + 1, 0);
    std::vector<qint64> start(static_cast<size_t>(high - low) + 2, 0);
    for (const auto& [value, pos] : values) {
        const auto v = static_cast<quint16>(value - low + 1);
        if (valueAt[static_cast<size_t>(pos)] != 0) { // a position twice: no shortcut
            std::sort(values.begin(), values.end());
            for (const auto& [value2, pos2] : values)
                out.push_back(pos2);
            return;
        }
        valueAt[static_cast<size_t>(pos)] = v;
        ++start[v];
    }
    for (size_t v = 1; v < start.size(); ++v)
        start[v] += start[v - 1];
    const size_t base = out.size();
    out.resize(base + values.size());
    for (qint64 pos = 1; pos <= lastPos; ++pos)
        if (const quint16 v = valueAt[static_cast<size_t>(pos)])
            out[base + static_cast<size_t>(start[v - 1]++)] = pos;
}

// The text search's order, "[number -] FuzzyMatch(query, fields and texts joined with &)", worked out
// in the program on the fields read straight from the engine: the same scores as the SQL functions
// give, without a call of a function per record. Two halves of the file are scored at once, each on
// a connection of its own, when the joined fields begin with a number (the certificate's).
struct FuzzyPass
{
    bool subtract = false;
    qint64 minuend = 0;
    QString query;
    struct Part
    {
        int column = -1;    // index into `columns`, or -1 for the text
        std::string text;   // UTF-8
        std::string mapped; // the text as the pass's matchers map it, once mapConstants() has run
    };
    std::vector<Part> parts;
    QStringList columns;
    bool splits = false; // the first column is a number, on which the pass splits in two

    static std::optional<FuzzyPass> of(const expr::Node& root, const FileDef& def, const expr::Variables& vars,
                                       const SqlDialect& dialect);
    /// The text of one record as the expression joins it (its parts from `from` up to `to`), mapped by
    /// `matcher` into `out` (grown as needed), its length in `size`; false when a field of it is empty (the
    /// expression's value is then empty too). Each part is mapped where it lands: no joined copy is made first.
    /// The constant parts are those mapConstants() mapped.
    bool joinMapped(const SqlArg* values, const FuzzyMatcher& matcher, std::vector<unsigned char>& out, qsizetype* size,
                    size_t from = 0, size_t to = std::numeric_limits<size_t>::max()) const;
    /// The last part that is a field, or parts.size() when none is.
    size_t lastField() const;
    /// Maps the constant parts once, for every record joined after: `matcher`'s map must be that of every
    /// matcher the records are then joined for (those of one query and options share it).
    void mapConstants(const FuzzyMatcher& matcher);

private:
    bool m_constantsMapped = false;
};

std::optional<FuzzyPass> FuzzyPass::of(const expr::Node& root, const FileDef& def, const expr::Variables& vars,
                                       const SqlDialect& dialect)
{
    using expr::Op;
    FuzzyPass pass;
    const expr::Node* fuzzy = &root;
    if (root.op == Op::Sub && root.arg(0).op == Op::Literal && root.arg(0).literal.kind == expr::Value::Kind::Int) {
        pass.subtract = true;
        pass.minuend = root.arg(0).literal.i;
        fuzzy = &root.arg(1);
    }
    if (fuzzy->op != Op::FuzzyMatch)
        return std::nullopt;
    // A constant as the SQL translation binds it.
    auto constant = [&](const expr::Node& n) -> std::optional<expr::Value> {
        if (n.op == Op::Literal)
            return n.literal;
        if (n.op == Op::Variable)
            return vars.value(n.index);
        return std::nullopt;
    };
    const std::optional<expr::Value> query = constant(fuzzy->arg(0));
    if (!query || (query->kind != expr::Value::Kind::Text && query->kind != expr::Value::Kind::Int))
        return std::nullopt;
    pass.query = query->toText();
    const expr::Node& joined = fuzzy->arg(1);
    std::vector<const expr::Node*> items;
    if (joined.op == Op::Concat)
        for (const auto& a : joined.args)
            items.push_back(a.get());
    else
        items.push_back(&joined);
    for (const expr::Node* n : items) {
        Part part;
        if (n->op == Op::Field) {
            const FieldDef& f = def.field(n->index);
            // A decimal with places is a fraction in SQL: the functions' rules for it stay theirs.
            if (f.type == FieldType::Decimal && f.places > 0)
                return std::nullopt;
            part.column = static_cast<int>(pass.columns.size());
            if (pass.columns.isEmpty())
                pass.splits = f.type != FieldType::Text;
            pass.columns << dialect.identifier(f.column());
        } else if (const std::optional<expr::Value> v = constant(*n);
                   v && (v->kind == expr::Value::Kind::Text || v->kind == expr::Value::Kind::Int)) {
            part.text = v->toText().toStdString();
        } else {
            return std::nullopt;
        }
        pass.parts.push_back(std::move(part));
    }
    return pass;
}

size_t FuzzyPass::lastField() const
{
    for (size_t k = parts.size(); k-- > 0;)
        if (parts[k].column >= 0)
            return k;
    return parts.size();
}

void FuzzyPass::mapConstants(const FuzzyMatcher& matcher)
{
    for (Part& part : parts) {
        if (part.column >= 0)
            continue;
        part.mapped.resize(part.text.size());
        part.mapped.resize(
            static_cast<size_t>(matcher.mapUtf8(part.text.data(), static_cast<qsizetype>(part.text.size()),
                                                reinterpret_cast<unsigned char*>(part.mapped.data()))));
    }
    m_constantsMapped = true;
}

bool FuzzyPass::joinMapped(const SqlArg* values, const FuzzyMatcher& matcher, std::vector<unsigned char>& out,
                           qsizetype* size, size_t from, size_t to) const
{
    Q_ASSERT(m_constantsMapped);
    size_t n = 0;
    auto room = [&](size_t length) {
        if (out.size() < n + length)
            out.resize(std::max(out.size() * 2, n + length));
    };
    // A part maps to at most as many bytes as it has.
    auto put = [&](const char* text, size_t length) {
        room(length);
        n += static_cast<size_t>(matcher.mapUtf8(text, static_cast<qsizetype>(length), out.data() + n));
    };
    for (size_t k = from; k < std::min(to, parts.size()); ++k) {
        const Part& part = parts[k];
        if (part.column < 0) {
            room(part.mapped.size());
            std::memcpy(out.data() + n, part.mapped.data(), part.mapped.size());
            n += part.mapped.size();
            continue;
        }
        const SqlArg& a = values[part.column];
        switch (a.kind) {
        case SqlValue::Kind::Null:
            return false;
        case SqlValue::Kind::Int: {
            // Written where it lands and mapped there: its digits map one byte to one.
            constexpr size_t kDigits = 24;
            room(kDigits);
            char* at = reinterpret_cast<char*>(out.data() + n);
            const auto r = std::to_chars(at, at + kDigits, static_cast<long long>(a.i));
            matcher.mapAscii(out.data() + n, r.ptr - at);
            n += static_cast<size_t>(r.ptr - at);
            break;
        }
        case SqlValue::Kind::Real: {
            const std::string text = expr::numberText(a.r).toStdString();
            put(text.data(), text.size());
            break;
        }
        default:
            put(a.text.data(), a.text.size());
            break;
        }
    }
    *size = static_cast<qsizetype>(n);
    return true;
}

// The text search's order as a rank per record: 1 for the first rank, 0 for a record not selected.
// A score takes 101 whole values and "no value" a rank of its own, first ascending and last
// descending, as the engine sorts an empty value; equal ranks go by position. A byte per position
// (a million records in 1 MB) takes the place of a sorted pair of value and position per record.
class FuzzyRanks
{
public:
    FuzzyRanks(const FuzzyPass& pass, bool descending, qint64 lastPosition)
        : m_rising((pass.subtract ? -1 : 1) * (descending ? -1 : 1) > 0), m_descending(descending),
          m_rankAt(static_cast<size_t>(lastPosition) + 1, 0)
    {
    }

    /// Notes a record's score. Each position is noted by one thread at most.
    void note(qint64 pos, std::optional<int> score, std::vector<std::pair<qint64, quint8>>& beyond)
    {
        const quint8 rank = rankOf(score);
        if (pos > 0 && static_cast<size_t>(pos) < m_rankAt.size())
            m_rankAt[static_cast<size_t>(pos)] = rank;
        else
            beyond.emplace_back(pos, rank); // a record added after the last position was read
    }

    /// The positions in the order's terms; `beyond` is every thread's records past the last position.
    std::vector<qint64> order(std::vector<std::pair<qint64, quint8>>& beyond) const
    {
        std::array<qint64, kRanks + 1> start{};
        for (const quint8 r : m_rankAt)
            ++start[r];
        for (const auto& [pos, r] : beyond)
            ++start[r];
        // Ranks from 1 up; rank 0 (not selected) takes no place.
        qint64 next = 0;
        for (size_t r = 1; r <= kRanks; ++r) {
            const qint64 count = start[r];
            start[r] = next;
            next += count;
        }
        std::vector<qint64> out(static_cast<size_t>(next));
        for (size_t pos = 1; pos < m_rankAt.size(); ++pos)
            if (const quint8 r = m_rankAt[pos])
                out[static_cast<size_t>(start[r]++)] = static_cast<qint64>(pos);
        std::sort(beyond.begin(), beyond.end());
        for (const auto& [pos, r] : beyond)
            out[static_cast<size_t>(start[r]++)] = pos;
        return out;
    }

private:
    static constexpr size_t kRanks = 103; // no value first, 101 scores, no value last

    quint8 rankOf(std::optional<int> score) const
    {
        if (!score)
            return m_descending ? kRanks : 1;
        const int s = std::clamp(*score, 0, 100);
        return static_cast<quint8>(2 + (m_rising ? s : 100 - s));
    }

    bool m_rising;     // a higher score comes later
    bool m_descending; // the order's direction, which puts "no value" last
    std::vector<quint8> m_rankAt;
};

// The matching states after the last field's values, by value: open addressing over a hash of the value's
// bytes as the engine gives them, each state kept beside its value so that a look-up reads one place. It
// holds a bounded number of values; past that, states are worked out without being kept.
class TailStates
{
public:
    explicit TailStates(size_t stateSize) : m_stateBytes(stateSize * sizeof(quint64)), m_slots(1024, 0) {}

    static quint64 hash(std::string_view key)
    {
        quint64 h = 0x9E3779B97F4A7C15ull ^ key.size();
        const char* p = key.data();
        size_t n = key.size();
        auto mix = [&](quint64 w) {
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        };
        for (; n >= 8; p += 8, n -= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            mix(w);
        }
        if (n) {
            quint64 w = 0;
            std::memcpy(&w, p, n);
            mix(w);
        }
        return h * 0x94D049BB133111EBull;
    }

    /// Copies the state kept for `key` into `state`; false when none is kept.
    bool find(std::string_view key, quint64 h, quint64* state) const
    {
        const quint64 tag = h & kTagBits;
        for (size_t i = slotOf(h);; i = (i + 1) & m_mask) {
            const quint64 slot = m_slots[i];
            if (slot == 0)
                return false;
            if ((slot & kTagBits) != tag)
                continue;
            const char* e = m_entries.data() + (slot & ~kTagBits) - 1;
            quint32 length;
            std::memcpy(&length, e, sizeof length);
            if (length == key.size() && std::memcmp(e + kHeader + m_stateBytes, key.data(), key.size()) == 0) {
                std::memcpy(state, e + kHeader, m_stateBytes);
                return true;
            }
        }
    }

    /// Brings the place where a look-up of `h` begins into the processor's cache.
    void prefetchSlot(quint64 h) const { __builtin_prefetch(&m_slots[slotOf(h)]); }
    /// Brings the entry that a look-up of `h` most likely reads into the processor's cache.
    void prefetchEntry(quint64 h) const
    {
        const quint64 slot = m_slots[slotOf(h)];
        if (slot != 0 && (slot & kTagBits) == (h & kTagBits)) {
            const char* e = m_entries.data() + (slot & ~kTagBits) - 1;
            __builtin_prefetch(e);
            __builtin_prefetch(e + 64);
        }
    }

    /// Keeps a state for `key`, not yet there; false when no more are kept.
    bool keep(std::string_view key, quint64 h, const quint64* state)
    {
        const size_t at = m_entries.size();
        if (m_count >= kMostValues || at + kHeader + m_stateBytes + key.size() > kMostBytes)
            return false;
        if (2 * (m_count + 1) > m_slots.size())
            grow();
        place(h, at);
        ++m_count;
        const auto length = static_cast<quint32>(key.size());
        m_entries.resize(at + kHeader + m_stateBytes + key.size());
        char* e = m_entries.data() + at;
        std::memcpy(e, &length, sizeof length);
        std::memcpy(e + sizeof length, &h, sizeof h);
        std::memcpy(e + kHeader, state, m_stateBytes);
        std::memcpy(e + kHeader + m_stateBytes, key.data(), key.size());
        return true;
    }

private:
    static constexpr size_t kMostValues = 1 << 15;
    static constexpr size_t kMostBytes = 8 << 20;
    static constexpr quint64 kTagBits = 0xFFFFFFFF00000000ull; // the hash's top half; an entry's place + 1 below
    static constexpr size_t kHeader = sizeof(quint32) + sizeof(quint64); // the value's length and hash

    size_t slotOf(quint64 h) const { return static_cast<size_t>(h) & m_mask; }

    void place(quint64 h, size_t at)
    {
        size_t i = slotOf(h);
        while (m_slots[i] != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = (h & kTagBits) | (at + 1);
    }

    void grow()
    {
        m_slots.assign(m_slots.size() * 2, 0);
        m_mask = m_slots.size() - 1;
        for (size_t at = 0; at < m_entries.size();) {
            quint32 length;
            quint64 h;
            std::memcpy(&length, m_entries.data() + at, sizeof length);
            std::memcpy(&h, m_entries.data() + at + sizeof length, sizeof h);
            place(h, at);
            at += kHeader + m_stateBytes + length;
        }
    }

    size_t m_stateBytes;
    std::vector<quint64> m_slots; // the hash's tag and an entry's place + 1, 0 for a free slot
    size_t m_mask = 1023;         // the slots' number less 1
    std::vector<char> m_entries;  // the value's length and hash, the state, the value's bytes, entry after entry
    size_t m_count = 0;
};

// Scores each record matched backward, from the end of its joined text to its start. The state after the
// last field and the texts after it (a counterparty's name, shared by many records) is worked out once for
// each of its values and kept; the parts before it are stepped from there only when a byte of theirs is a
// letter of the query: the digits of numbers and dates cannot better a query of words alone. A record is
// held for a few records more before it is scored, while the place of its kept state is brought into the
// processor's cache: looked up at once, that place was a wait on memory for most records.
class TailScoring
{
public:
    TailScoring(const FuzzyPass& pass, const FuzzyMatcher& backward, FuzzyRanks& ranks,
                std::vector<std::pair<qint64, quint8>>& beyond)
        : m_pass(pass), m_matcher(backward), m_ranks(ranks), m_beyond(beyond), m_tail(pass.lastField()),
          m_states(backward.stateSize()), m_state(backward.stateSize()), m_other(backward.stateSize()),
          m_after(backward.stateSize())
    {
        // The texts after the last field, stepped once.
        std::vector<unsigned char> after;
        qsizetype n = 0;
        m_matcher.startState(m_after.data());
        if (m_pass.joinMapped(nullptr, m_matcher, after, &n, m_tail + 1))
            m_matcher.stepBack(m_after.data(), after.data(), n);
    }

    void add(qint64 pos, const SqlArg* row)
    {
        for (const FuzzyPass::Part& part : m_pass.parts)
            if (part.column >= 0 && row[part.column].kind == SqlValue::Kind::Null) {
                m_ranks.note(pos, std::nullopt, m_beyond);
                return;
            }
        // A pass the operator gave up goes through its remaining records without scoring them.
        if (passGivenUp()) {
            m_ranks.note(pos, 0, m_beyond);
            return;
        }
        if (m_held == kDepth) {
            scorePair(m_ring[m_first], m_ring[(m_first + 1) % kDepth]);
            m_first = (m_first + 2) % kDepth;
            m_held -= 2;
        }
        Held& h = m_ring[(m_first + m_held++) % kDepth];
        h.pos = pos;
        m_pass.joinMapped(row, m_matcher, h.before, &h.beforeSize, 0, m_tail);
        h.kept = false;
        h.tailSize = 0;
        if (m_tail < m_pass.parts.size()) {
            const SqlArg& last = row[m_pass.parts[m_tail].column];
            if (last.kind == SqlValue::Kind::Text) {
                h.kept = true;
                h.value.assign(last.text);
                h.hash = TailStates::hash(last.text);
                m_states.prefetchSlot(h.hash);
            } else {
                m_pass.joinMapped(row, m_matcher, h.tail, &h.tailSize, m_tail, m_tail + 1);
            }
        }
        if (m_held > kDepth / 2)
            if (const Held& earlier = m_ring[(m_first + m_held - 1 - kDepth / 2) % kDepth]; earlier.kept)
                m_states.prefetchEntry(earlier.hash);
    }

    /// Scores the records still held.
    void finish()
    {
        for (; m_held >= 2; m_held -= 2, m_first = (m_first + 2) % kDepth)
            scorePair(m_ring[m_first], m_ring[(m_first + 1) % kDepth]);
        if (m_held == 1) {
            tailState(m_ring[m_first], m_state.data());
            const Held& h = m_ring[m_first];
            if (m_matcher.touches(h.before.data(), h.beforeSize))
                m_matcher.stepBack(m_state.data(), h.before.data(), h.beforeSize);
            m_ranks.note(h.pos, m_matcher.stateScore(m_state.data()), m_beyond);
            m_held = 0;
        }
    }

private:
    static constexpr size_t kDepth = 32; // even: records are scored two at a time

    // A record as it waits: the parts before the last field mapped, and that field's value (copied: the
    // engine's own lasts only until its next record) or, when it is not a text, mapped too.
    struct Held
    {
        qint64 pos = 0;
        std::vector<unsigned char> before, tail;
        qsizetype beforeSize = 0, tailSize = 0;
        bool kept = false; // the last field is a text, whose state is kept
        std::string value;
        quint64 hash = 0;
    };

    // The state after the record's last field and the texts after it.
    void tailState(Held& h, quint64* state)
    {
        if (h.kept && m_states.find(h.value, h.hash, state))
            return;
        std::copy(m_after.begin(), m_after.end(), state);
        if (h.kept) {
            // A part maps to at most as many bytes as it has.
            h.tail.resize(std::max(h.tail.size(), h.value.size()));
            h.tailSize = m_matcher.mapUtf8(h.value.data(), static_cast<qsizetype>(h.value.size()), h.tail.data());
        }
        m_matcher.stepBack(state, h.tail.data(), h.tailSize);
        if (h.kept)
            m_states.keep(h.value, h.hash, state);
    }

    // Two records side by side: the parts before their last fields stepped together when both need it.
    void scorePair(Held& x, Held& y)
    {
        tailState(x, m_state.data());
        tailState(y, m_other.data());
        const bool tx = m_matcher.touches(x.before.data(), x.beforeSize);
        const bool ty = m_matcher.touches(y.before.data(), y.beforeSize);
        if (tx && ty)
            m_matcher.stepBackPair(m_state.data(), x.before.data(), x.beforeSize, m_other.data(), y.before.data(),
                                   y.beforeSize);
        else if (tx)
            m_matcher.stepBack(m_state.data(), x.before.data(), x.beforeSize);
        else if (ty)
            m_matcher.stepBack(m_other.data(), y.before.data(), y.beforeSize);
        m_ranks.note(x.pos, m_matcher.stateScore(m_state.data()), m_beyond);
        m_ranks.note(y.pos, m_matcher.stateScore(m_other.data()), m_beyond);
    }

    const FuzzyPass& m_pass;
    const FuzzyMatcher& m_matcher;
    FuzzyRanks& m_ranks;
    std::vector<std::pair<qint64, quint8>>& m_beyond;
    size_t m_tail; // the part of the last field
    TailStates m_states;
    std::vector<quint64> m_state, m_other, m_after;
    std::array<Held, kDepth> m_ring;
    size_t m_first = 0, m_held = 0;
};

// Scores the records the filter passes into the order of their positions: the file in two halves on
// two threads when it splits on a number, each half on a connection of its own.
EngineStatus runFuzzyPass(Context& ctx, const FileDef& def, const FuzzyPass& given, const expr::Expression* filter,
                          const expr::Variables& vars, bool descending, std::vector<qint64>& out)
{
    EngineConnection* c = ctx.connection(def.id);
    qint64 last = 0;
    if (!c || c->lastPosition(def, &last) != EngineStatus::Ok)
        return EngineStatus::Failed;
    const FuzzyOptions options = fuzzyOptions();
    const FuzzyMatcher matcher(given.query, options);
    const FuzzyMatcher backward(given.query, options, FuzzyMatcher::Direction::Backward);
    FuzzyPass pass = given;
    pass.mapConstants(matcher);
    FuzzyRanks ranks(pass, descending, last);
    // The condition of one half: the filter's and the split's; `half` 0 and 1 below and above `middle`.
    auto partsOf = [&](EngineConnection& conn, int half, qint64 middle) {
        expr::SqlBuilder b(def, vars, conn.dialect());
        QString where = filter ? b.condition(*filter) : QString();
        SqlParts parts = b.parts(where);
        if (half >= 0) {
            parts.params.push_back(SqlValue::integer(middle));
            const QString split = pass.columns.front() + (half == 0 ? u" < "_s : u" >= "_s) +
                                  conn.dialect().placeholder(static_cast<int>(parts.params.size()));
            parts.where = parts.where.isEmpty() ? split : u"("_s + parts.where + u") AND "_s + split;
        }
        return parts;
    };
    auto scan = [&](EngineConnection& conn, const SqlParts& parts, std::vector<std::pair<qint64, quint8>>& beyond) {
        if (backward.matchesInPieces()) {
            TailScoring scoring(pass, backward, ranks, beyond);
            const EngineStatus st = conn.scanColumns(def, parts, pass.columns,
                                                     [&](qint64 pos, const SqlArg* row) { scoring.add(pos, row); });
            scoring.finish();
            return st;
        }
        // With whole words only, or a query without words: each record's joined text scored.
        std::vector<unsigned char> text;
        return conn.scanColumns(def, parts, pass.columns, [&](qint64 pos, const SqlArg* row) {
            qsizetype n = 0;
            if (!pass.joinMapped(row, matcher, text, &n))
                ranks.note(pos, std::nullopt, beyond);
            else // a pass the operator gave up goes through its remaining records without scoring them
                ranks.note(pos, passGivenUp() ? 0 : matcher.scoreMapped(text.data(), n), beyond);
        });
    };
    // The split: the first column's value in a record stored half way through the file, as numbers grow with
    // time; a few numbers far above the rest (a typing slip, a test range) leave the halves even. Read from
    // the records stored in a short run of positions from the middle on.
    qint64 middle = 0;
    if (pass.splits && std::thread::hardware_concurrency() >= 2 && last > 1) {
        constexpr qint64 kProbeRun = 4096;
        SqlParts probe;
        probe.params.push_back(SqlValue::integer(last / 2));
        probe.params.push_back(SqlValue::integer(last / 2 + kProbeRun));
        const QString pos = c->dialect().positionColumn();
        probe.where =
            pos + u" >= "_s + c->dialect().placeholder(1) + u" AND "_s + pos + u" < "_s + c->dialect().placeholder(2);
        qint64 firstPosition = std::numeric_limits<qint64>::max();
        if (c->scanColumns(def, probe, {pass.columns.front()}, [&](qint64 at, const SqlArg* v) {
                if (at < firstPosition && v[0].kind == SqlValue::Kind::Int) {
                    firstPosition = at;
                    middle = v[0].i;
                }
            }) != EngineStatus::Ok)
            middle = 0;
    }
    std::vector<std::pair<qint64, quint8>> beyond;
    if (middle < 1) {
        const EngineStatus st = scan(*c, partsOf(*c, -1, 0), beyond);
        if (st == EngineStatus::Ok)
            out = ranks.order(beyond);
        return st;
    }

    std::vector<std::pair<qint64, quint8>> upperBeyond;
    EngineStatus upperStatus = EngineStatus::Failed;
    PassControl* control = currentPass();
    std::thread helper([&] {
        // The helper's passes count into the caller's and stop with it.
        std::optional<PassScope> scope;
        if (control)
            scope.emplace(*control);
        // One pass through half the file: a small page cache, not one filled afresh at every search.
        Context other(ctx.store(), ctx.procedure());
        other.setOnePass();
        if (!other.openGroup(def.id))
            return;
        if (EngineConnection* oc = other.connection(def.id))
            upperStatus = scan(*oc, partsOf(*oc, 1, middle), upperBeyond);
        other.closeGroup(def.id);
    });
    const EngineStatus lowerStatus = scan(*c, partsOf(*c, 0, middle), beyond);
    helper.join();
    if (lowerStatus != EngineStatus::Ok)
        return lowerStatus;
    if (upperStatus != EngineStatus::Ok)
        return upperStatus;
    beyond.insert(beyond.end(), upperBeyond.begin(), upperBeyond.end());
    out = ranks.order(beyond);
    return EngineStatus::Ok;
}

} // namespace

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

bool RecordPager::setSelection(const Selection& s, QString* error)
{
    if (!setFilter(s.filter, s.vars, error))
        return false;
    m_key = s.key;
    m_range = s.range;
    m_positionOrder = s.positions;
    return true;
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
    const bool filterRuns = !m_filter || expr::runsIn(c->dialect(), *m_filter);
    // One number per record (a score): its values are read unsorted and sorted here, which holds a
    // record in 16 bytes instead of the engine's sorter holding every row in memory.
    const bool oneScore = order->key < 0 && order->items.size() == 1 && order->items[0].expr.type() != expr::Type::Text;
    const bool desc = oneScore && order->items[0].descending;
    // "No value" comes first ascending and last descending, as the engine sorts it.
    auto keyOf = [desc](std::optional<double> v) {
        const double x = v ? *v : -std::numeric_limits<double>::infinity();
        return desc ? -x : x;
    };
    const qint64 records = std::max<qint64>(0, m_ctx.file(m_def->id).count());
    // The text search's score is worked out in the program on the columns it reads, on every engine that
    // reads columns for it (the server never calls the program's matcher).
    if (filterRuns && oneScore) {
        if (const std::optional<FuzzyPass> fuzzy =
                FuzzyPass::of(order->items[0].expr.root(), *m_def, vars, c->dialect())) {
            std::vector<qint64> out;
            const EngineStatus st =
                runFuzzyPass(m_ctx, *m_def, *fuzzy, m_filter ? &*m_filter : nullptr, vars, desc, out);
            if (givenUp())
                return std::nullopt;
            if (st == EngineStatus::Ok)
                return out;
        }
    }
    if (!filterRuns || !expr::runsIn(c->dialect(), *order)) {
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
    out.reserve(static_cast<size_t>(records));
    if (oneScore) {
        const QString value = b.translate(order->items[0].expr.root());
        std::vector<std::pair<double, qint64>> values;
        values.reserve(out.capacity());
        const EngineStatus st = c->scanValues(*m_def, b.parts(where), value, [&](qint64 pos, std::optional<double> v) {
            values.emplace_back(keyOf(v), pos);
        });
        if (givenUp())
            return std::nullopt;
        if (st != EngineStatus::Ok)
            return failed();
        sortByValueThenPosition(values, out);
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

PageRequest RecordPager::request(From from, const Row* anchor, SqlParts* filterParts, EngineConnection* c) const
{
    if (m_filter) {
        expr::SqlBuilder b(*m_def, m_vars, c->dialect());
        *filterParts = b.parts(b.condition(*m_filter));
    }
    PageRequest r;
    r.key = m_key;
    r.forward = from != From::End && from != From::Before;
    r.equalTo = m_range;
    r.filter = m_filter ? filterParts : nullptr;
    const KeyDef* key = m_key >= 0 ? &m_def->keys[static_cast<size_t>(m_key)] : nullptr;
    if ((from == From::After || from == From::Before || from == From::AtOrAfter) && anchor) {
        r.from = from == From::AtOrAfter ? PageRequest::From::AtOrAfter : PageRequest::From::After;
        r.anchorKey = key ? keyBytes(anchor->rec.ref(), *key) : QByteArray();
        r.anchorPosition = anchor->pos;
    }
    return r;
}

qint64 RecordPager::count()
{
    if (m_positionOrder)
        return static_cast<qint64>(m_positionOrder->size());
    EngineConnection* c = m_ctx.connection(m_def->id);
    if (!c || !expr::defineProgramFunctions(*c))
        return 0;
    SqlParts parts;
    const PageRequest r = request(From::Start, nullptr, &parts, c);
    qint64 n = 0;
    if (c->countPage(*m_def, r, &n) != EngineStatus::Ok)
        return 0;
    return n;
}

qint64 RecordPager::rank(const Row& row)
{
    if (m_positionOrder)
        return row.index;
    EngineConnection* c = m_ctx.connection(m_def->id);
    if (!c || !expr::defineProgramFunctions(*c))
        return 0;
    SqlParts parts;
    const PageRequest r = request(From::Before, &row, &parts, c);
    qint64 n = 0;
    if (c->countPage(*m_def, r, &n) != EngineStatus::Ok)
        return 0;
    return n;
}

std::vector<RecordPager::Row> RecordPager::fetchAt(qint64 rank, int count)
{
    rank = std::max<qint64>(0, rank);
    if (m_positionOrder) {
        if (rank == 0)
            return fetchPositions(From::Start, nullptr, count);
        const Row before{0, std::min<qint64>(rank, static_cast<qint64>(m_positionOrder->size())) - 1,
                         AnyRecord(m_def->id)};
        return fetchPositions(From::After, &before, count);
    }
    std::vector<Row> out;
    EngineConnection* c = m_ctx.connection(m_def->id);
    if (!c || count <= 0 || !expr::defineProgramFunctions(*c))
        return out;
    SqlParts parts;
    PageRequest r = request(From::Start, nullptr, &parts, c);
    r.limit = count;
    r.skip = rank;
    std::vector<StoredRow> rows;
    if (c->readPage(*m_def, r, &rows) != EngineStatus::Ok)
        readFailed(c);
    out.reserve(rows.size());
    for (StoredRow& row : rows)
        out.push_back(Row{row.position, 0, std::move(row.record)});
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
    PageRequest r = request(from, anchor, &parts, c);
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
        break; // from the anchor, set by request(), or from the edge without one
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

std::optional<RecordPager::Row> RecordPager::reread(const Row& row)
{
    // Not told when it fails: the reads of the list that follow tell it once.
    EngineConnection* c = m_ctx.connection(m_def->id);
    std::vector<StoredRow> rows;
    if (!c || c->readRows(*m_def, {row.pos}, &rows) != EngineStatus::Ok || rows.empty())
        return std::nullopt;
    Row now{row.pos, row.index, std::move(rows.front().record)};
    if (m_positionOrder)
        return now; // an order computed once keeps its places
    // Read from its key value as stored now, with the range and the filter: the record comes first if it belongs.
    std::vector<Row> at = fetch(From::AtOrAfter, &now, 1);
    if (at.empty() || at.front().pos != row.pos)
        return std::nullopt;
    return std::move(at.front());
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
