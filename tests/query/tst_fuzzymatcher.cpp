// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/cp1251.h"
#include "query/fuzzymatcher.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

// Joined as the register joins them: number, issue and valid-until day numbers, recipient.
const QStringList kCertificates = {
    u"1045 77509 77514 ООО «Приволье» г. Тверь"_s,
    u"1046 77510 77515 ООО «Рассвет»"_s,
    u"1047 77511 77516 СПК «Родина»"_s,
    u"1048 77512 77517 ИП Петров А. И."_s,
    u"10450 77513 77518 ЗАО «Привет»"_s,
    u"523418 77436 77441 КФХ «Луговое»"_s,
    u"523419 77437 77442 ООО «Рассвет» г. Тверь"_s,
};

// The score by its definition: for each query word, the fewest edits that turn it into some part of the
// text (edit distance with the match free to start and end anywhere), worked out cell by cell.
int referenceScore(const QString& query, const QString& text, bool ignoreCase)
{
    auto mapped = [&](const QString& s) {
        QByteArray b = cp1251::encodeLossy(s);
        if (ignoreCase)
            for (char& c : b)
                c = static_cast<char>(cp1251::fold(static_cast<unsigned char>(c)));
        return b;
    };
    const QByteArray t = mapped(text);
    int letters = 0, found = 0;
    for (const QString& raw : query.split(QRegularExpression(u"[^\\p{L}\\p{N}]+"_s), Qt::SkipEmptyParts)) {
        const QByteArray w = mapped(raw.left(FuzzyMatcher::kMaxWord));
        std::vector<int> col(static_cast<size_t>(w.size()) + 1);
        for (size_t i = 0; i < col.size(); ++i)
            col[i] = static_cast<int>(i);
        int best = col.back();
        for (char c : t) {
            int diagonal = col[0]; // the top row stays 0
            for (size_t i = 1; i < col.size(); ++i) {
                const int up = col[i];
                col[i] = std::min({up + 1, col[i - 1] + 1, diagonal + (w[static_cast<qsizetype>(i - 1)] == c ? 0 : 1)});
                diagonal = up;
            }
            best = std::min(best, col.back());
        }
        letters += static_cast<int>(w.size());
        found += static_cast<int>(w.size()) - best;
    }
    return letters ? found * 100 / letters : 0;
}

} // namespace

class TestFuzzyMatcher : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setFuzzyOptions({}); }

    void score_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<bool>("wholeWords");
        QTest::addColumn<int>("score");
        QTest::newRow("exact") << u"Рассвет"_s << kCertificates[1] << true << false << 100;
        QTest::newRow("letter case ignored") << u"рАССВЕТ"_s << kCertificates[1] << true << false << 100;
        QTest::newRow("letter case kept") << u"рассвет"_s << kCertificates[1] << false << false << 85;
        QTest::newRow("ё as е") << u"елочка"_s << u"ЗАО «Ёлочка»"_s << true << false << 100;
        QTest::newRow("inside a longer word") << u"свет"_s << kCertificates[1] << true << false << 100;
        QTest::newRow("whole words only") << u"свет"_s << kCertificates[1] << true << true << 25;
        QTest::newRow("whole word found") << u"рассвет"_s << kCertificates[1] << true << true << 100;
        QTest::newRow("one letter missing") << u"Расвет"_s << kCertificates[1] << true << false << 83;
        QTest::newRow("one letter wrong") << u"Приволъе"_s << kCertificates[0] << true << false << 87;
        QTest::newRow("number among fields") << u"523418"_s << kCertificates[5] << true << false << 100;
        QTest::newRow("date as day number") << u"77509"_s << kCertificates[0] << true << false << 100;
        QTest::newRow("two words, one found") << u"Петров Рассвет"_s << kCertificates[3] << true << false << 61;
        QTest::newRow("punctuation is no word") << u"  «Рассвет», "_s << kCertificates[1] << true << false << 100;
        QTest::newRow("nothing alike") << u"ЖЖЖЖ"_s << kCertificates[1] << true << false << 0;
        QTest::newRow("empty query") << QString() << kCertificates[1] << true << false << 0;
        QTest::newRow("query without words") << u" ,.« "_s << kCertificates[1] << true << false << 0;
        QTest::newRow("empty text") << u"Рассвет"_s << QString() << true << false << 0;
    }

    void score()
    {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(bool, ignoreCase);
        QFETCH(bool, wholeWords);
        QFETCH(int, score);
        const FuzzyMatcher m(query, {ignoreCase, wholeWords});
        QCOMPARE(m.score(text), score);
        // The UTF-8 path that SQLite uses gives the same.
        const QByteArray utf8 = text.toUtf8();
        QCOMPARE(m.scoreUtf8(utf8.constData(), utf8.size()), score);
    }

    // The best-scoring certificate is the one meant, also when the query is misspelt.
    void ranking_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("best");
        QTest::newRow("misspelt name") << u"Расвет"_s << 1;
        QTest::newRow("misspelt name and town") << u"расвет тверь"_s << 6;
        QTest::newRow("misspelt with a wrong letter") << u"Привольн"_s << 0;
        QTest::newRow("number") << u"523418"_s << 5;
        QTest::newRow("number inside a longer one loses to itself") << u"1045"_s << 0;
        QTest::newRow("surname") << u"петров"_s << 3;
    }

    void ranking()
    {
        QFETCH(QString, query);
        QFETCH(int, best);
        const FuzzyMatcher m(query);
        int top = -1, topScore = -1;
        for (int i = 0; i < kCertificates.size(); ++i) {
            const int s = m.score(kCertificates[i]);
            QVERIFY(s >= 0 && s <= 100);
            if (s > topScore) {
                top = i;
                topScore = s;
            }
        }
        QCOMPARE(top, best);
    }

    // The program-wide options set at start-up are the ones a matcher takes.
    void programOptions()
    {
        setFuzzyOptions({false, true});
        QCOMPARE(FuzzyMatcher(u"рассвет"_s).options().ignoreCase, false);
        QVERIFY(fuzzyMatch(u"свет"_s, kCertificates[1]) < 100);
        setFuzzyOptions({true, false});
        QCOMPARE(fuzzyMatch(u"свет"_s, kCertificates[1]), 100);
    }

    // Several words are matched side by side in one machine word: every word scores as it would alone,
    // however the words fill the word (one letter, 64 letters, more than fit together), and texts matched
    // backward in pieces, two side by side, as each alone forward. Texts are drawn from letters of both cases, ё,
    // digits and punctuation.
    void manyWordsScoreAsAlone()
    {
        const QString alphabet =
            u"абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ0123456789 «».,-№"_s;
        QRandomGenerator rng(20261213);
        auto draw = [&](int n, const QString& from) {
            QString s;
            for (int i = 0; i < n; ++i)
                s += from[rng.bounded(static_cast<int>(from.size()))];
            return s;
        };
        const QString small = u"абвгеоАБВГЕО12 "_s; // few letters, so that words come close to the texts
        for (int round = 0; round < 400; ++round) {
            QStringList words;
            const int count = 1 + rng.bounded(6);
            for (int k = 0; k < count; ++k)
                words << draw(round % 50 == 0 ? 64 - k : 1 + rng.bounded(round % 7 == 0 ? 40 : 9), small.trimmed());
            const QString query = words.join(u' ');
            const QString text = draw(rng.bounded(80), round % 2 ? small : alphabet);
            const QString other = draw(rng.bounded(80), round % 3 ? small : alphabet);
            for (bool ignoreCase : {true, false}) {
                const FuzzyMatcher m(query, {ignoreCase, false});
                const int expected = referenceScore(query, text, ignoreCase);
                QCOMPARE(m.score(text), expected);
                const QByteArray utf8 = text.toUtf8();
                QCOMPARE(m.scoreUtf8(utf8.constData(), utf8.size()), expected);
                // Matched backward in pieces: the state after the text's last characters is taken up again
                // for another text followed by them, and both are stepped side by side, the shorter first or
                // second.
                const QByteArray utf8Other = other.toUtf8();
                std::vector<unsigned char> a(size_t(utf8.size()) + 1), b(size_t(utf8Other.size()) + 1);
                const qsizetype na = m.mapUtf8(utf8.constData(), utf8.size(), a.data());
                const qsizetype nb = m.mapUtf8(utf8Other.constData(), utf8Other.size(), b.data());
                const FuzzyMatcher back(query, {ignoreCase, false}, FuzzyMatcher::Direction::Backward);
                QVERIFY(back.matchesInPieces());
                const qsizetype cut = rng.bounded(static_cast<int>(na) + 1);
                std::vector<quint64> tail(back.stateSize()), stateA(back.stateSize());
                back.startState(tail.data());
                back.stepBack(tail.data(), a.data() + cut, na - cut);
                stateA = tail;
                back.stepBack(stateA.data(), a.data(), cut);
                QCOMPARE(back.stateScore(stateA.data()), expected);
                std::vector<quint64> stateB = tail;
                stateA = tail;
                back.stepBackPair(stateA.data(), a.data(), cut, stateB.data(), b.data(), nb);
                QCOMPARE(back.stateScore(stateA.data()), expected);
                QCOMPARE(back.stateScore(stateB.data()), referenceScore(query, other + text.mid(cut), ignoreCase));
                // A piece with no letter of the query cannot better what the pieces after it scored.
                if (!back.touches(a.data(), cut))
                    QCOMPARE(back.stateScore(tail.data()), expected);
            }
        }
    }

    // Bytes that are not UTF-8 (stray continuation bytes, a character cut at the end, characters outside
    // Windows-1251) score as the decoder of the rest of the program reads them.
    void brokenUtf8ScoresAsDecoded()
    {
        const FuzzyMatcher m(u"рассвет ё"_s);
        const QList<QByteArray> texts = {
            QByteArray("\x80\xbf\xd0\xa0\xd0\xb0\xd1\x81\xd1\x81"),        // stray bytes, then "Расс"
            QByteArray("\xd0\xa0\xd0\xb0\xd1\x81\xd1\x81\xd0"),            // cut after a lead byte
            QByteArray("\xe2\x84\x96 \xf0\x9f\x98\x80 \xd1\x91 \xe2\x80"), // №, an emoji, ё, a cut one
            QByteArray("\xc0\x80\xc1\xbf\xf8\xff рассвет"),                // overlong and invalid leads
        };
        for (const QByteArray& t : texts) {
            QByteArray cp(t.size(), Qt::Uninitialized);
            cp.truncate(cp1251::fromUtf8(t.constData(), t.size(), cp.data(), cp.size()));
            QCOMPARE(m.scoreUtf8(t.constData(), t.size()), m.scoreCp1251(cp.constData(), cp.size()));
        }
    }

    void longWords()
    {
        const QString word(200, u'я');
        const FuzzyMatcher m(word);
        QCOMPARE(m.score(word), 100);
        QCOMPARE(m.score(u"я"_s), 1);
        QCOMPARE(m.score(QString(500, u'а') + word), 100);
    }
};

QTEST_GUILESS_MAIN(TestFuzzyMatcher)
#include "tst_fuzzymatcher.moc"
