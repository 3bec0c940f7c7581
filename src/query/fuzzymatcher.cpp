// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/fuzzymatcher.h"

#include "core/cp1251.h"

#include <QChar>
#include <QtAlgorithms>
#include <algorithm>
#include <cstring>

namespace vetcert {

namespace {

// Letters and digits of Windows-1251: what words are made of.
const std::array<bool, 256>& wordBytes()
{
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[static_cast<size_t>(b)] = QChar(cp1251::decodeChar(static_cast<unsigned char>(b))).isLetterOrNumber();
        return t;
    }();
    return table;
}

// Converts and maps a text into a buffer on the stack when it is short.
class MappedText
{
public:
    MappedText(qsizetype capacity) : m_heap(capacity > kStack ? static_cast<size_t>(capacity) : 0) {}
    unsigned char* data() { return m_heap.empty() ? m_stack : m_heap.data(); }

private:
    static constexpr qsizetype kStack = 1024;
    unsigned char m_stack[kStack];
    std::vector<unsigned char> m_heap;
};

} // namespace

FuzzyMatcher::FuzzyMatcher(QStringView query) : FuzzyMatcher(query, fuzzyOptions()) {}

FuzzyMatcher::FuzzyMatcher(QStringView query, FuzzyOptions options) : FuzzyMatcher(query, options, Direction::Forward)
{
}

FuzzyMatcher::FuzzyMatcher(QStringView query, FuzzyOptions options, Direction direction)
    : m_options(options), m_backward(direction == Direction::Backward)
{
    for (int b = 0; b < 256; ++b) {
        const auto u = static_cast<unsigned char>(b);
        m_map[static_cast<size_t>(b)] = options.ignoreCase ? cp1251::fold(u) : u;
    }
    const QByteArray bytes = cp1251::encodeLossy(query);
    const auto& isWord = wordBytes();
    qsizetype i = 0;
    while (i < bytes.size()) {
        while (i < bytes.size() && !isWord[static_cast<unsigned char>(bytes[i])])
            ++i;
        const qsizetype start = i;
        while (i < bytes.size() && isWord[static_cast<unsigned char>(bytes[i])])
            ++i;
        if (i == start)
            break;
        Word w;
        const qsizetype n = std::min<qsizetype>(i - start, kMaxWord);
        for (qsizetype k = 0; k < n; ++k)
            w.bytes.push_back(m_map[static_cast<unsigned char>(bytes[start + k])]);
        if (m_backward)
            std::reverse(w.bytes.begin(), w.bytes.end());
        for (const unsigned char b : w.bytes)
            m_letter[b] = true;
        w.peq.fill(0);
        for (size_t k = 0; k < w.bytes.size(); ++k)
            w.peq[w.bytes[k]] |= quint64(1) << k;
        m_letters += static_cast<int>(w.bytes.size());
        m_words.push_back(std::move(w));
    }
    for (char16_t c = 0; c < m_map2.size(); ++c) {
        const int e = cp1251::encodeChar(c);
        m_map2[c] = m_map[e < 0 ? '?' : static_cast<unsigned char>(e)];
    }
    // A word alone, or a long one, from the lowest bit up; short words four to a machine word.
    auto place = [&](Lanes& lanes, size_t k, int shift) {
        const int m = static_cast<int>(m_words[k].bytes.size());
        for (size_t b = 0; b < 256; ++b)
            lanes.peq[b] |= m_words[k].peq[b] << shift;
        lanes.bits |= (m == 64 ? ~quint64(0) : (quint64(1) << m) - 1) << shift;
        lanes.low |= quint64(1) << shift;
        lanes.high |= quint64(1) << (shift + m - 1);
        lanes.words.push_back(static_cast<int>(k));
        lanes.letters += m;
    };
    size_t fields = 0; // the lanes short words go into, by index: the vector grows meanwhile
    for (size_t k = 0; k < m_words.size(); ++k) {
        const int m = static_cast<int>(m_words[k].bytes.size());
        if (m_words.size() == 1 || m > kFieldWord) {
            place(m_lanes.emplace_back(), k, 0);
            continue;
        }
        if (fields == 0 || m_lanes[fields - 1].words.size() == 4) {
            m_lanes.emplace_back().fields = true;
            fields = m_lanes.size();
        }
        Lanes& lanes = m_lanes[fields - 1];
        place(lanes, k, 16 * static_cast<int>(lanes.words.size()) + 16 - m);
    }
}

int FuzzyMatcher::score(QStringView text) const
{
    const QByteArray b = cp1251::encodeLossy(text);
    return scoreCp1251(b.constData(), b.size());
}

int FuzzyMatcher::scoreUtf8(const char* text, qsizetype size) const
{
    if (m_words.empty())
        return 0;
    MappedText buf(size);
    return scoreMapped(buf.data(), mapUtf8(text, size, buf.data()));
}

qsizetype FuzzyMatcher::mapUtf8(const char* text, qsizetype size, unsigned char* out) const
{
    // Decoded and mapped in one go, as cp1251::fromUtf8 decodes: a character of one or two bytes (the
    // Russian letters among them) straight from a table.
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    qsizetype n = 0;
    qsizetype i = 0;
    while (i < size) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            out[n++] = m_map[b];
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        if ((b & 0xE0) == 0xC0) {
            if (i + 2 <= size) {
                out[n++] = m_map2[static_cast<size_t>(((b & 0x1F) << 6) | (in[i + 1] & 0x3F))];
                i += 2;
                continue;
            }
            len = 2;
            cp = 0;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        } else {
            out[n++] = m_map['?'];
            ++i;
            continue;
        }
        if (i + len > size) {
            out[n++] = m_map['?'];
            break;
        }
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (in[i + k] & 0x3F);
        i += len;
        const int e = cp < 0x10000 ? cp1251::encodeChar(static_cast<char16_t>(cp)) : -1;
        out[n++] = m_map[e < 0 ? '?' : static_cast<unsigned char>(e)];
    }
    return n;
}

int FuzzyMatcher::scoreCp1251(const char* text, qsizetype size) const
{
    if (m_words.empty())
        return 0;
    MappedText buf(size);
    unsigned char* out = buf.data();
    for (qsizetype i = 0; i < size; ++i)
        out[i] = m_map[static_cast<unsigned char>(text[i])];
    return scoreMapped(out, size);
}

int FuzzyMatcher::scoreMapped(const unsigned char* text, qsizetype size) const
{
    if (m_words.empty())
        return 0;
    int found = 0;
    if (!m_options.wholeWordsOnly) {
        for (const Lanes& lanes : m_lanes)
            found += foundLetters(lanes, text, size);
        return found * 100 / m_letters;
    }
    for (const Word& w : m_words) {
        const int m = static_cast<int>(w.bytes.size());
        found += std::max(0, m - bestDistance(w, text, size));
    }
    return found * 100 / m_letters;
}

namespace {

// One column of Myers' bit-parallel edit distance. `carry` is the top row's step: 0 lets a match
// start anywhere in the text, 1 counts every text character before the match as an edit.
struct MyersColumn
{
    quint64 pv = ~quint64(0);
    quint64 mv = 0;
    int dist;

    explicit MyersColumn(int m) : dist(m) {}

    template <quint64 carry> void step(quint64 eq, quint64 high)
    {
        const quint64 xv = eq | mv;
        const quint64 xh = (((eq & pv) + pv) ^ pv) | eq;
        quint64 ph = mv | ~(xh | pv);
        quint64 mh = pv & xh;
        if (ph & high)
            ++dist;
        else if (mh & high)
            --dist;
        ph = (ph << 1) | carry;
        mh <<= 1;
        pv = mh | ~(xv | ph);
        mv = ph & xv;
    }
};

} // namespace

// The letters the words of one pass count, each word matched anywhere in the text with the fewest edits:
// Myers' bit-parallel edit distance, run for several words at once, each in its lane. The sum is taken lane
// by lane (no carry from one lane into the next), a shifted lane takes 0 into its lowest bit (the top row
// stays 0: a match may start anywhere), and the bits between lanes are kept clear, so each lane goes
// exactly as it would alone. With fields, the distances are counted in 16-bit fields of one machine word:
// a lane's top bit, shifted down by 15, is a step of its field's count, and the fields' least so far is
// taken field by field.
namespace {

// One word from the lowest bit up: whatever goes above the word never comes down, so no lane to keep.
struct WordRun
{
    quint64 pv = ~quint64(0);
    quint64 mv = 0;
    int dist, best;

    explicit WordRun(int m) : dist(m), best(m) {}

    void step(quint64 eq, quint64 high)
    {
        const quint64 xv = eq | mv;
        const quint64 xh = (((eq & pv) + pv) ^ pv) | eq;
        quint64 ph = mv | ~(xh | pv);
        quint64 mh = pv & xh;
        dist += static_cast<int>((ph & high) != 0) - static_cast<int>((mh & high) != 0);
        best = std::min(best, dist);
        ph <<= 1;
        mh <<= 1;
        pv = mh | ~(xv | ph);
        mv = ph & xv;
    }
};

// Up to four short words, each in a lane ending at the top of a 16-bit field of the machine word, their
// distances counted and their least taken in the fields of one machine word.
struct FieldRun
{
    static constexpr quint64 kSigns = 0x8000800080008000;
    quint64 pv, mv = 0, dist, best;

    FieldRun(quint64 bits, quint64 lengths) : pv(bits), dist(lengths), best(lengths) {}

    void step(quint64 eq, quint64 bits, quint64 high, quint64 notHigh, quint64 notLow)
    {
        const quint64 xv = eq | mv;
        const quint64 x = eq & pv;
        const quint64 sum = ((x & notHigh) + (pv & notHigh)) ^ ((x ^ pv) & high);
        const quint64 xh = (sum ^ pv) | eq;
        quint64 ph = mv | ~(xh | pv);
        quint64 mh = pv & xh;
        // No count goes below 0 nor past 16 bits: the fields never borrow from one another.
        dist = dist + ((ph & high) >> 15) - ((mh & high) >> 15);
        const quint64 notAbove = (((best | kSigns) - dist) & kSigns) >> 15; // 1 in fields where best >= dist
        const quint64 take = notAbove * 0xFFFF;
        best = (dist & take) | (best & ~take);
        ph = (ph << 1) & notLow;
        mh = (mh << 1) & notLow;
        pv = (mh | ~(xv | ph)) & bits;
        mv = ph & xv & bits;
    }
};

} // namespace

int FuzzyMatcher::foundLetters(const Lanes& lanes, const unsigned char* text, qsizetype size) const
{
    const quint64 high = lanes.high;
    if (!lanes.fields) {
        const int m = laneLength(lanes, 0);
        WordRun r(m);
        for (qsizetype j = 0; j < size; ++j)
            r.step(lanes.peq[text[j]], high);
        return m - r.best;
    }
    const quint64 bits = lanes.bits;
    const quint64 notHigh = ~high;
    const quint64 notLow = ~lanes.low;
    quint64 lengths = 0;
    for (size_t l = 0; l < lanes.words.size(); ++l)
        lengths |= static_cast<quint64>(laneLength(lanes, l)) << (16 * l);
    FieldRun r(bits, lengths);
    for (qsizetype j = 0; j < size; ++j)
        r.step(lanes.peq[text[j]], bits, high, notHigh, notLow);
    int found = 0;
    for (size_t l = 0; l < lanes.words.size(); ++l)
        found += laneLength(lanes, l) - static_cast<int>((r.best >> (16 * l)) & 0xFFFF);
    return found;
}

int FuzzyMatcher::laneLength(const Lanes& lanes, size_t lane) const
{
    return static_cast<int>(m_words[static_cast<size_t>(lanes.words[lane])].bytes.size());
}

// A state holds four values a lane: the column's two bit vectors, the distance and the least distance so
// far (for a lane of fields, four 16-bit counts in each of the last two).
void FuzzyMatcher::startState(quint64* state) const
{
    for (const Lanes& lanes : m_lanes) {
        quint64 lengths = 0;
        for (size_t l = 0; l < lanes.words.size(); ++l)
            lengths |= static_cast<quint64>(laneLength(lanes, l)) << (lanes.fields ? 16 * l : 0);
        state[0] = lanes.fields ? lanes.bits : ~quint64(0);
        state[1] = 0;
        state[2] = lengths;
        state[3] = lengths;
        state += 4;
    }
}

void FuzzyMatcher::stepBack(quint64* state, const unsigned char* text, qsizetype size) const
{
    stepBackPair(state, text, size, nullptr, nullptr, 0);
}

// Two pieces side by side: each step of one depends on the step before it, so the processor runs the other
// piece's step meanwhile. `stateB` may be null, for one piece alone.
void FuzzyMatcher::stepBackPair(quint64* stateA, const unsigned char* a, qsizetype na, quint64* stateB,
                                const unsigned char* b, qsizetype nb) const
{
    const qsizetype both = stateB ? std::min(na, nb) : 0;
    for (const Lanes& lanes : m_lanes) {
        const quint64 high = lanes.high;
        if (!lanes.fields) {
            auto load = [](const quint64* st) {
                WordRun r(0);
                r.pv = st[0];
                r.mv = st[1];
                r.dist = static_cast<int>(st[2]);
                r.best = static_cast<int>(st[3]);
                return r;
            };
            auto store = [](const WordRun& r, quint64* st) {
                st[0] = r.pv;
                st[1] = r.mv;
                st[2] = static_cast<quint64>(r.dist);
                st[3] = static_cast<quint64>(r.best);
            };
            WordRun ra = load(stateA), rb = stateB ? load(stateB) : WordRun(0);
            for (qsizetype j = 1; j <= both; ++j) {
                ra.step(lanes.peq[a[na - j]], high);
                rb.step(lanes.peq[b[nb - j]], high);
            }
            for (qsizetype j = na - both - 1; j >= 0; --j)
                ra.step(lanes.peq[a[j]], high);
            store(ra, stateA);
            if (stateB) {
                for (qsizetype j = nb - both - 1; j >= 0; --j)
                    rb.step(lanes.peq[b[j]], high);
                store(rb, stateB);
            }
        } else {
            const quint64 bits = lanes.bits, notHigh = ~high, notLow = ~lanes.low;
            auto load = [&](const quint64* st) {
                FieldRun r(st[0], st[2]);
                r.mv = st[1];
                r.best = st[3];
                return r;
            };
            auto store = [](const FieldRun& r, quint64* st) {
                st[0] = r.pv;
                st[1] = r.mv;
                st[2] = r.dist;
                st[3] = r.best;
            };
            FieldRun ra = load(stateA), rb = stateB ? load(stateB) : FieldRun(bits, 0);
            for (qsizetype j = 1; j <= both; ++j) {
                ra.step(lanes.peq[a[na - j]], bits, high, notHigh, notLow);
                rb.step(lanes.peq[b[nb - j]], bits, high, notHigh, notLow);
            }
            for (qsizetype j = na - both - 1; j >= 0; --j)
                ra.step(lanes.peq[a[j]], bits, high, notHigh, notLow);
            store(ra, stateA);
            if (stateB) {
                for (qsizetype j = nb - both - 1; j >= 0; --j)
                    rb.step(lanes.peq[b[j]], bits, high, notHigh, notLow);
                store(rb, stateB);
            }
        }
        stateA += 4;
        if (stateB)
            stateB += 4;
    }
}

bool FuzzyMatcher::touches(const unsigned char* text, qsizetype size) const
{
    bool any = false;
    for (qsizetype i = 0; i < size; ++i)
        any |= m_letter[text[i]];
    return any;
}

int FuzzyMatcher::stateScore(const quint64* state) const
{
    int found = 0;
    for (const Lanes& lanes : m_lanes) {
        found += lanes.letters;
        if (!lanes.fields)
            found -= static_cast<int>(state[3]);
        else
            for (size_t l = 0; l < lanes.words.size(); ++l)
                found -= static_cast<int>((state[3] >> (16 * l)) & 0xFFFF);
        state += 4;
    }
    return found * 100 / m_letters;
}

// With whole words only: the fewest edits that turn the word into a whole word of the text, the edit
// distance to each word of the text with the top row counting up.
int FuzzyMatcher::bestDistance(const Word& w, const unsigned char* text, qsizetype size) const
{
    const int m = static_cast<int>(w.bytes.size());
    const quint64 high = quint64(1) << (m - 1);
    const auto& isWord = wordBytes();
    int best = m;
    qsizetype i = 0;
    while (i < size && best > 0) {
        while (i < size && !isWord[text[i]])
            ++i;
        const qsizetype start = i;
        while (i < size && isWord[text[i]])
            ++i;
        if (i == start)
            break;
        MyersColumn col(m);
        for (qsizetype j = start; j < i; ++j)
            col.step<1>(w.peq[text[j]], high);
        best = std::min(best, col.dist);
    }
    return best;
}

int fuzzyMatch(QStringView query, QStringView text)
{
    return FuzzyMatcher(query).score(text);
}

} // namespace vetcert
