// SPDX-License-Identifier: GPL-3.0-or-later
// The register by counterparty written to PDF and read back with pdftotext -bbox: groups, their
// counts, row numbers through the run, the filter in the header, and the filter handed over once.
#include "reports/reporttestsupport.h"
#include "support/storefixture.h"

#include "registerreports/counterpartyregister.h"
#include "report/fonts.h"
#include "report/querysource.h"
#include "report/reportproduction.h"
#include "report/reportrow.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

// Reading order of what the report prints at the left: "Контрагент:" with the name beside it
// ("G:name"), each row as "row/number", each footer as "=count".
QStringList outline(const std::vector<PdfWord>& words)
{
    // Works on a copy sorted by page, then top to bottom. A word counts as higher only when it is
    // more than 0.01 above the other. Words on one line therefore compare equal, and the stable
    // sort keeps them in the order pdftotext gave.
    std::vector<PdfWord> down = words;
    std::stable_sort(down.begin(), down.end(), [](const PdfWord& a, const PdfWord& b) {
        return a.page != b.page ? a.page < b.page : a.y < b.y - 0.01;
    });
    QStringList out;
    for (const PdfWord& w : down) {
        // Words in the top 29.5 mm of a page are skipped, so the page header and its bracketed
        // filter are never read as groups or rows.
        if (w.y < 29.5)
            continue;
        // Every word right of the label makes up the name. A recipient that is not a registered
        // counterparty gives just "G:".
        if (w.text == u"Контрагент:"_s) {
            QStringList name;
            for (const PdfWord& r : wordsRightOf(words, w))
                name << r.text;
            out << u"G:"_s + name.join(u' ');
        } else if (w.text == u"контрагенту]"_s) {
            const auto r = wordsRightOf(words, w);
            out << u"="_s + (r.empty() ? QString() : r.front().text);
        } else if (w.x > 14 && w.xMax < 24.5) { // the row number's box, 15 to 24 mm
            // The row number stands 1 mm above the certificate number.
            const auto r = wordsRightOf(words, w, 1.5);
            out << w.text + u'/' + (r.empty() ? QString() : r.front().text);
        }
    }
    return out;
}

} // namespace

// Each test row gets a new store and context from init(), with Альфа, Бета and Гамма already
// registered as counterparties.
class TestCounterpartyRegister : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreFixture> m_fx;
    std::unique_ptr<Context> m_ctx;

    // A QVERIFY failure here returns from this helper only; the failure is still recorded, so the
    // calling test is reported as failed.
    void add(int number, const QString& issued, const QString& recipient)
    {
        QVERIFY(
            addRecord(*m_ctx, FileId::Forma3,
                      {{u"FR3:NFORM"_s, QString::number(number)}, {u"FR3:DATAV"_s, issued}, {u"FR3:S2"_s, recipient}}));
    }

    // The same filter drives both the query's selection and the header text through zaprosOf, so
    // the two cannot disagree.
    RunResult run(const QString& filter, const QString& pdf)
    {
        QuerySource source(*m_fx->store, u"Rep_input11"_s,
                           reports::counterpartyRegisterQuery(filter, Date(0), Date(0)));
        return runReportToPdf(reports::counterpartyRegisterLayout(reports::zaprosOf(filter)), source, pdf,
                              m_fx->reporter);
    }

private slots:
    // Font substitutions are installed once, before any test, because every run below lays out
    // text and every check reads positions.
    void initTestCase() { installFontSubstitutions(); }

    void init()
    {
        m_fx = std::make_unique<StoreFixture>();
        m_ctx = std::make_unique<Context>(*m_fx->store, u"test"_s);
        QVERIFY(m_ctx->openGroup(FileId::Forma3));
        for (const QString& name : {u"Альфа"_s, u"Бета"_s, u"Гамма"_s})
            QVERIFY(addCounterparty(*m_ctx, name));
    }

    void cleanup()
    {
        // The context is released before the fixture because it was built on the fixture's store.
        m_ctx.reset();
        m_fx.reset();
    }

    void groups_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        // Groups come in name order, and the row numbers run on through all groups, from 1 to 8.
        // Within Альфа, 11 (01.03) precedes 10 (02.03). Lower-case "альфа" joins the Альфа group.
        // Гамма prints 30, 31, 32, 33, although they were stored as 32, 30, 33, 31. The
        // unregistered "Ялта без учёта" gets an empty name and comes last.
        QTest::newRow("no query: everything, groups of 2, 1 and 4")
            << QString() << QStringList{u"G:Альфа"_s, u"1/11"_s,    u"2/10"_s, u"=2"_s,   u"G:Бета"_s, u"3/20"_s,
                                        u"=1"_s,      u"G:Гамма"_s, u"4/30"_s, u"5/31"_s, u"6/32"_s,   u"7/33"_s,
                                        u"=4"_s,      u"G:"_s,      u"8/40"_s, u"=1"_s};
        // UPPER on the stored recipient lets the lower-case "альфа" record pass as well.
        QTest::newRow("one counterparty in date order")
            << u"UPPER(FR3:S2) = 'АЛЬФА'"_s << QStringList{u"G:Альфа"_s, u"1/11"_s, u"2/10"_s, u"=2"_s};
        QTest::newRow("an unregistered recipient has no name")
            << u"FR3:NFORM = 40"_s << QStringList{u"G:"_s, u"1/40"_s, u"=1"_s};
        // No record matches, so the run must stop before any PDF is written.
        QTest::newRow("nobody passes") << u"FR3:NFORM > 1000"_s << QStringList{};
    }

    void groups()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        add(10, u"02.03.2013"_s, u"альфа"_s);
        add(11, u"01.03.2013"_s, u"Альфа"_s);
        add(32, u"05.03.2013"_s, u"Гамма"_s);
        add(20, u"01.03.2013"_s, u"Бета"_s);
        add(30, u"01.03.2013"_s, u"Гамма"_s);
        add(33, u"05.03.2013"_s, u"Гамма"_s);
        add(31, u"01.03.2013"_s, u"Гамма"_s);
        add(40, u"01.03.2013"_s, u"Ялта без учёта"_s);
        // A blank recipient has no place in the recipient key: the register leaves it out.
        add(50, u"01.03.2013"_s, QString());
        const QString pdf = m_fx->path(u"groups.pdf"_s);
        const RunResult r = run(filter, pdf);
        // An empty expectation stands for the no-records path: no file, and a "No Records" message
        // as the last one reported.
        if (expected.isEmpty()) {
            QCOMPARE(r.outcome, RunOutcome::NoRecords);
            QVERIFY(!QFile::exists(pdf));
            QCOMPARE(m_fx->reporter.messages().back().title, u"No Records"_s);
            return;
        }
        QCOMPARE(r.outcome, RunOutcome::Done);
        const auto words = pdfWords(pdf);
        QCOMPARE(outline(words), expected);
        // The brackets enclose the filter, or nothing.
        const PdfWord* open = findWord(words, u"["_s);
        QVERIFY(open);
        const auto right = wordsRightOf(words, *open);
        QVERIFY(!right.empty());
        // Without a filter the closing bracket follows at once. Otherwise the first word of the
        // filter does, e.g. "UPPER(FR3:S2)" or "FR3:NFORM".
        QCOMPARE(right.front().text, filter.isEmpty() ? u"]"_s : filter.section(u' ', 0, 0));
    }

    // The bar follows the recipient's place between the first and the last of the selection.
    void progressByRecipient()
    {
        add(1, u"01.03.2013"_s, u"Альфа"_s);
        add(2, u"01.03.2013"_s, u"Бета"_s);
        add(3, u"01.03.2013"_s, u"Бета"_s);
        add(4, u"01.03.2013"_s, u"Яшма"_s);
        QuerySource source(*m_fx->store, u"Rep_input11"_s,
                           reports::counterpartyRegisterQuery(QString(), Date(0), Date(0)));
        QVERIFY(source.open());
        ReportRow row(source.columns());
        QList<double> seen;
        while (source.next(row) == RecordSource::Read::Record)
            seen << source.progress();
        source.close();
        // The two Бета records share one recipient, so they report the same place. Альфа is first
        // (0.0) and Яшма last (1.0).
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen.front(), 0.0);
        QVERIFY(seen[1] > 0 && seen[1] < 0.5);
        QCOMPARE(seen[2], seen[1]);
        QCOMPARE(seen.back(), 1.0);
    }

    // The header shows the first 60 characters; the filter itself is the whole text.
    void longFilterCutInTheHeader()
    {
        add(10, u"01.03.2013"_s, u"Альфа"_s);
        add(20, u"01.03.2013"_s, u"Бета"_s);
        QString filter = u"fr3:nform  = 20"_s;
        // The 15-character start grows by 17 per pass: 32, 49, 66, 83. The final clause then
        // brings it to exactly 100.
        while (filter.size() < 83)
            filter += u" or fr3:nform = 0"_s;
        filter += u" or fr3:nform = 7"_s; // 100 characters: the condition past 60 matters
        QCOMPARE(filter.size(), 100);
        QCOMPARE(reports::zaprosOf(filter + u"   "_s), filter.left(60));
        QVERIFY(!filter.left(60).contains(u'7'));
        // Certificate 7 passes only through the clause beyond character 60. That shows the query
        // runs on the whole filter and not on the cut header text.
        add(7, u"02.03.2013"_s, u"Альфа"_s);
        const QString pdf = m_fx->path(u"long.pdf"_s);
        QCOMPARE(run(filter, pdf).outcome, RunOutcome::Done);
        const auto words = pdfWords(pdf);
        QCOMPARE(outline(words), (QStringList{u"G:Альфа"_s, u"1/7"_s, u"=1"_s, u"G:Бета"_s, u"2/20"_s, u"=1"_s}));
        const PdfWord* open = findWord(words, u"["_s);
        QVERIFY(open);
        QStringList shown;
        for (const PdfWord& w : wordsRightOf(words, *open))
            if (w.text != u"]"_s)
                shown << w.text;
        // The filter's double space becomes separate words in the PDF, so the cut text is
        // simplified before the comparison.
        QCOMPARE(shown.join(u' '), filter.left(60).simplified());
    }
};

QTEST_MAIN(TestCounterpartyRegister)
#include "tst_counterpartyregister.moc"
