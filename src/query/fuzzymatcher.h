// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "query/fuzzyoptions.h"

#include <QString>
#include <array>
#include <vector>

namespace vetcert {

/// The program's fuzzy text matcher: how well a text answers a query, from 0 to 100.
///
/// Scoring: the query is split into words (runs of letters and digits). Each word of m letters is
/// looked up anywhere in the text (with "whole words only": against each word of the text) allowing
/// edits; found with k insertions, deletions or substitutions at best, it counts m − k letters (at
/// least 0). The score is the share of the query's letters that count, in percent, rounded down:
/// 100 only when every word is found exactly, 0 for a query without words.
class FuzzyMatcher
{
public:
    /// Prepares the query with the options in force for the whole program (fuzzyOptions()).
    explicit FuzzyMatcher(QStringView query);
    FuzzyMatcher(QStringView query, FuzzyOptions options);

    /// Score of a text.
    int score(QStringView text) const;
    /// Score of a text given as UTF-8 (as SQLite hands it over).
    int scoreUtf8(const char* text, qsizetype size) const;
    /// Score of a text given as Windows-1251 bytes.
    int scoreCp1251(const char* text, qsizetype size) const;

    /// A UTF-8 text as the matcher compares it, into `out` of at least `size` bytes; returns its length.
    qsizetype mapUtf8(const char* text, qsizetype size, unsigned char* out) const;
    /// An ASCII text (the digits of a number) mapped in place, as mapUtf8() maps it.
    void mapAscii(unsigned char* text, qsizetype size) const
    {
        for (qsizetype i = 0; i < size; ++i)
            text[i] = m_map[text[i]];
    }
    /// Score of a text mapped by mapUtf8().
    int scoreMapped(const unsigned char* text, qsizetype size) const;

    /// A text matched in pieces from its end back to its start, for a matcher made backward: the same score
    /// as the whole text matched forward (an edit distance is the same read backward in both words), and the
    /// state after a text's last pieces may be kept and taken up again for each text that ends in them.
    /// Not with "whole words only".
    enum class Direction { Forward, Backward };
    FuzzyMatcher(QStringView query, FuzzyOptions options, Direction direction);
    bool matchesInPieces() const { return m_backward && !m_options.wholeWordsOnly && !m_words.empty(); }
    /// The values of one state of a match in pieces.
    size_t stateSize() const { return 4 * m_lanes.size(); }
    /// The state before any piece: `state` holds stateSize() values.
    void startState(quint64* state) const;
    /// Steps the state over one mapped piece, from its last byte to its first.
    void stepBack(quint64* state, const unsigned char* text, qsizetype size) const;
    /// Steps two states, each over its own piece, side by side: faster than one after the other.
    void stepBackPair(quint64* stateA, const unsigned char* a, qsizetype na, quint64* stateB, const unsigned char* b,
                      qsizetype nb) const;
    /// True when a byte of the mapped text is a letter of a query word: a piece without one cannot better
    /// the score of the pieces before it (stepped earlier), so it need not be stepped when it comes last.
    bool touches(const unsigned char* text, qsizetype size) const;
    /// Score of the text stepped into the state.
    int stateScore(const quint64* state) const;

    /// True when the query holds no word.
    bool isEmpty() const { return m_words.empty(); }
    FuzzyOptions options() const { return m_options; }

    /// Longest word the matcher looks at; longer query words are cut to it.
    static constexpr int kMaxWord = 64;

private:
    struct Word
    {
        std::vector<unsigned char> bytes; // mapped as the options say
        std::array<quint64, 256> peq;     // bit i set where bytes[i] is the byte
    };
    /// Words matched in one pass over the text: one word from the lowest bit up, or up to four short words
    /// side by side in one machine word, each in its own run of bits (a lane) ending at the top of a
    /// 16-bit field, so that the distances of all four are kept in one machine word as well.
    struct Lanes
    {
        std::array<quint64, 256> peq{}; // each word's bits shifted to its lane
        quint64 bits = 0;               // the bits of every lane
        quint64 low = 0;                // the lowest bit of every lane
        quint64 high = 0;               // the highest bit of every lane
        bool fields = false;            // short words in 16-bit fields, not one word from bit 0
        std::vector<int> words;         // index into m_words, lowest lane first
        int letters = 0;                // the words' lengths added up
    };
    static constexpr int kFieldWord = 15; // the longest word a field holds
    int bestDistance(const Word& w, const unsigned char* text, qsizetype size) const;
    int foundLetters(const Lanes& lanes, const unsigned char* text, qsizetype size) const;

    int laneLength(const Lanes& lanes, size_t lane) const;

    FuzzyOptions m_options;
    bool m_backward = false;                  // each word's letters from its last to its first
    std::array<bool, 256> m_letter{};         // a mapped byte some query word holds
    std::array<unsigned char, 256> m_map{};   // byte → byte compared (upper case when letter case is ignored)
    std::array<unsigned char, 2048> m_map2{}; // a character of two UTF-8 bytes (code below U+0800) → byte compared
    std::vector<Word> m_words;
    std::vector<Lanes> m_lanes; // the words packed for a match anywhere in the text
    int m_letters = 0;
};

/// Score of `text` for `query` with the program's options.
int fuzzyMatch(QStringView query, QStringView text);

} // namespace vetcert
