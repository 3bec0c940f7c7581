// SPDX-License-Identifier: GPL-3.0-or-later
// The period register written to PDF and read back with pdftotext -bbox: which certificates print,
// in what order, on which page, under which header, cut to what width, and the count at the end.
#include "reports/reporttestsupport.h"
#include "support/storefixture.h"

#include "data/record.h"
#include "query/recordquery.h"
#include "registerreports/periodregister.h"
#include "report/fonts.h"
#include "report/querysource.h"
#include "report/reportdocument.h"
#include "report/reportproduction.h"
#include "report/reportrow.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

Date dateOf(const QString& text)
{
    return text.isEmpty() ? Date(0) : Date::parse(text).value_or(Date(0));
}

// The certificate numbers of the first column (left of the issue date), in reading order.
QStringList numbersOf(const std::vector<PdfWord>& words, int page = 0)
{
    QStringList out;
    for (const PdfWord& w : words)
        if ((page == 0 || w.page == page) && w.y > 29.5 && w.x > 12 && w.xMax < 28.5)
            out << w.text;
    return out;
}

QString countOf(const std::vector<PdfWord>& words)
{
    const PdfWord* label = findWord(words, u"документов:"_s);
    if (!label)
        return u"<no footer>"_s;
    const auto right = wordsRightOf(words, *label);
    return right.empty() ? u"<no count>"_s : right.front().text;
}

} // namespace

class TestPeriodRegister : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreFixture> m_fx;
    std::unique_ptr<Context> m_ctx;

    void add(const QString& number, const QString& issued, std::vector<std::pair<QString, QString>> more = {})
    {
        more.push_back({u"FR3:NFORM"_s, number});
        more.push_back({u"FR3:DATAV"_s, issued});
        more.push_back({u"FR3:S2"_s, u"ООО Заря"_s});
        QVERIFY(addRecord(*m_ctx, FileId::Forma3, more));
    }

    RunResult run(const QString& d1, const QString& d2, const QString& pdf)
    {
        QuerySource source(*m_fx->store, u"Rep_input1"_s, reports::periodRegisterQuery(dateOf(d1), dateOf(d2)));
        return runReportToPdf(reports::periodRegisterLayout(dateOf(d1), dateOf(d2), QString()), source, pdf,
                              m_fx->reporter);
    }

private slots:
    void initTestCase() { installFontSubstitutions(); }

    void init()
    {
        m_fx = std::make_unique<StoreFixture>();
        m_ctx = std::make_unique<Context>(*m_fx->store, u"test"_s);
        QVERIFY(m_ctx->openGroup(FileId::Forma3));
    }

    void cleanup()
    {
        m_ctx.reset();
        m_fx.reset();
    }

    void period_data()
    {
        QTest::addColumn<QString>("d1");
        QTest::addColumn<QString>("d2");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("one day, by number")
            << u"15.03.2013"_s << u"15.03.2013"_s << QStringList{u"3"_s, u"7"_s, u"12"_s};
        QTest::newRow("first after last") << u"16.03.2013"_s << u"15.03.2013"_s << QStringList{};
        QTest::newRow("both blank: no issue date only") << QString() << QString() << QStringList{u"30"_s};
        QTest::newRow("first blank") << QString() << u"31.12.2013"_s << QStringList{u"30"_s, u"50"_s, u"20"_s, u"3"_s,
                                                                                    u"7"_s,  u"12"_s, u"21"_s, u"40"_s};
        QTest::newRow("last day included, next year out")
            << u"16.03.2013"_s << u"31.12.2013"_s << QStringList{u"21"_s, u"40"_s};
    }

    void period()
    {
        QFETCH(QString, d1);
        QFETCH(QString, d2);
        QFETCH(QStringList, numbers);
        // Stored out of order, so the order printed is the report's own.
        add(u"12"_s, u"15.03.2013"_s);
        add(u"40"_s, u"31.12.2013"_s);
        add(u"3"_s, u"15.03.2013"_s);
        add(u"41"_s, u"01.01.2014"_s);
        add(u"20"_s, u"14.03.2013"_s);
        add(u"30"_s, QString());
        add(u"7"_s, u"15.03.2013"_s);
        add(u"21"_s, u"16.03.2013"_s);
        add(u"50"_s, u"01.01.2013"_s);
        const QString pdf = m_fx->path(u"period.pdf"_s);
        const RunResult r = run(d1, d2, pdf);
        if (numbers.isEmpty()) {
            QCOMPARE(r.outcome, RunOutcome::NoRecords);
            QVERIFY(!QFile::exists(pdf));
            QVERIFY(!m_fx->reporter.messages().empty());
            QCOMPARE(m_fx->reporter.messages().back().title, u"No Records"_s);
            QCOMPARE(m_fx->reporter.messages().back().text, u"There are no records available to process."_s);
            return;
        }
        QCOMPARE(r.outcome, RunOutcome::Done);
        const auto words = pdfWords(pdf);
        QCOMPARE(numbersOf(words), numbers);
        QCOMPARE(countOf(words), QString::number(numbers.size()));
    }

    // Thirteen fit a page; the fourteenth begins page 2 under a header of its own issuer lines,
    // and the footer follows it.
    void fourteenMakeTwoPages()
    {
        for (int i = 1; i <= 14; ++i)
            add(QString::number(i), u"15.03.2013"_s, {{u"FR3:Z2"_s, u"Район%1"_s.arg(i, 2, 10, QChar(u'0'))}});
        const QString pdf = m_fx->path(u"two.pdf"_s);
        QCOMPARE(run(u"15.03.2013"_s, u"15.03.2013"_s, pdf).outcome, RunOutcome::Done);
        const auto words = pdfWords(pdf);
        QStringList first;
        for (int i = 1; i <= 13; ++i)
            first << QString::number(i);
        QCOMPARE(numbersOf(words, 1), first);
        QCOMPARE(numbersOf(words, 2), QStringList{u"14"_s});
        QCOMPARE(words.back().page, 2);

        const PdfWord* z1 = findWord(words, u"Район01"_s);
        const PdfWord* z14 = findWord(words, u"Район14"_s);
        QVERIFY(z1 && z14);
        QCOMPARE(z1->page, 1);
        QCOMPARE(z14->page, 2);
        for (const PdfWord* z : {z1, z14}) {
            QCOMPARE(qRound(z->x * 10), 130); // the header at 10 mm, the line 3 mm in
            QVERIFY(qAbs(z->y - 10) < 0.5);
        }
        int headers = 0;
        for (const PdfWord& w : words)
            headers += w.text == u"документах"_s;
        QCOMPARE(headers, 2);
        QVERIFY(!findWord(words, u"Район02"_s));

        const PdfWord* footer = findWord(words, u"документов:"_s);
        QVERIFY(footer);
        QCOMPARE(footer->page, 2);
        QCOMPARE(countOf(words), u"14"_s);
        // The period in the header and the parentheses with nothing between them.
        const PdfWord* open = findWord(words, u"("_s);
        QVERIFY(open);
        const auto right = wordsRightOf(words, *open);
        QVERIFY(right.size() >= 3);
        QCOMPARE(right[0].text, u")"_s);
        QCOMPARE(right[1].text, u"15.03.2013"_s);
        QCOMPARE(right[2].text, u"15.03.2013"_s);
    }

    // Nothing of a short certificate is clipped by its box: dates and counts "right, 1 mm in" in a
    // box sized to their format keep their first digit.
    void everyTextFitsItsBox()
    {
        add(u"123456789"_s, u"28.08.2013"_s,
            {{u"FR3:DATADST"_s, u"08.09.2013"_s}, {u"FR3:P3"_s, u"Иванов И. И."_s}, {u"FR3:Z2"_s, u"Район"_s}});
        // Laid out in memory: a run to PDF keeps no page.
        QuerySource source(*m_fx->store, u"Rep_input1"_s,
                           reports::periodRegisterQuery(dateOf(u"28.08.2013"_s), dateOf(u"28.08.2013"_s)));
        RunState state;
        const RunResult r =
            produceReport(reports::periodRegisterLayout(dateOf(u"28.08.2013"_s), dateOf(u"28.08.2013"_s), QString()),
                          source, state, m_fx->reporter);
        QCOMPARE(r.outcome, RunOutcome::Done);
        QImage device(1, 1, QImage::Format_RGB32);
        device.setDotsPerMeterX(qRound(1200 / 0.0254));
        device.setDotsPerMeterY(qRound(1200 / 0.0254));
        int dates = 0;
        for (const PageItem& item : r.document->pages.front().items) {
            if (item.kind != PageItem::Kind::Text)
                continue;
            const double width =
                QFontMetricsF(r.document->font(item.font), &device).horizontalAdvance(item.text) * 25.4 / 1200;
            QVERIFY2(width <= item.box.width() + 0.01,
                     qPrintable(u"«%1»: %2 mm in %3 mm"_s.arg(item.text).arg(width).arg(item.box.width())));
            dates += item.text.endsWith(u".2013"_s);
        }
        QCOMPARE(dates, 4); // the period twice, the issue and the valid-until date
    }

    // The header's issuer lines print whole as an office writes them, and the inspector's lines stay inside
    // the persons' frame: nothing cut at a box's edge, nothing running into or past a frame.
    void issuerLinesAndPersonsFit()
    {
        const std::pair<QString, QString> lines[] = {{u"FR3:Z2"_s, u"Калининский район Тверской области"_s},
                                                     {u"FR3:Z3"_s, u"ГБУ Тверской области «Калининская СББЖ»"_s},
                                                     {u"FR3:Z4"_s, u"Государственная ветеринарная служба"_s},
                                                     {u"FR3:P3"_s, u"Государственный инспектор"_s},
                                                     {u"FR3:P4"_s, u"Константинопольский В. В."_s},
                                                     {u"FR3:P2"_s, u"Ветеринарный врач"_s}};
        add(u"7"_s, u"28.08.2013"_s, {std::begin(lines), std::end(lines)});
        QuerySource source(*m_fx->store, u"Rep_input1"_s,
                           reports::periodRegisterQuery(dateOf(u"28.08.2013"_s), dateOf(u"28.08.2013"_s)));
        RunState state;
        const RunResult r =
            produceReport(reports::periodRegisterLayout(dateOf(u"28.08.2013"_s), dateOf(u"28.08.2013"_s), QString()),
                          source, state, m_fx->reporter);
        QCOMPARE(r.outcome, RunOutcome::Done);
        QImage device(1, 1, QImage::Format_RGB32);
        device.setDotsPerMeterX(qRound(1200 / 0.0254));
        device.setDotsPerMeterY(qRound(1200 / 0.0254));
        const auto& items = r.document->pages.front().items;
        // The persons' frame in the header: the rightmost frame.
        QRectF persons;
        for (const PageItem& item : items)
            if (item.kind == PageItem::Kind::Frame && item.box.right() > persons.right())
                persons = item.box;
        QVERIFY(!persons.isEmpty());
        for (const auto& [field, value] : lines) {
            const auto it = std::find_if(items.begin(), items.end(), [&](const PageItem& i) {
                return i.kind == PageItem::Kind::Text && i.text.trimmed() == value;
            });
            QVERIFY2(it != items.end(), qPrintable(field + u" not printed whole: "_s + value));
            const double width =
                QFontMetricsF(r.document->font(it->font), &device).horizontalAdvance(it->text) * 25.4 / 1200;
            QVERIFY2(width <= it->box.width() + 0.01,
                     qPrintable(u"%1 «%2»: %3 mm in %4 mm"_s.arg(field, value).arg(width).arg(it->box.width())));
            if (field.startsWith(u"FR3:P"_s))
                QVERIFY2(it->box.left() > persons.left() && it->box.left() + width < persons.right() - 0.5,
                         qPrintable(u"%1 ends at %2 mm, the frame at %3 mm"_s.arg(field)
                                        .arg(it->box.left() + width)
                                        .arg(persons.right())));
        }
        // The frame lies on the page, inside the band's width.
        QVERIFY(persons.right() <= 200.01);
    }

    // A period of a million certificates: the footer's count prints whole in its box. The details are left
    // out of the layout (a million of them make seventy thousand pages); the page header and the footer
    // are the report's own.
    void aMillionIsCountedWhole()
    {
        class Million : public RecordSource
        {
        public:
            QStringList columns() const override { return reports::periodRegisterQuery(Date(), Date()).fields; }
            Read next(ReportRow&) override { return m_n++ < 1'000'000 ? Read::Record : Read::End; }
            double progress() const override { return m_n / 1e6; }

        private:
            qint64 m_n = 0;
        } source;
        ReportLayout layout =
            reports::periodRegisterLayout(dateOf(u"01.01.2013"_s), dateOf(u"31.12.2013"_s), QString());
        layout.detail.controls.clear();
        layout.detail.height = 1;
        RunState state;
        const RunResult r = produceReport(layout, source, state, m_fx->reporter);
        QCOMPARE(r.outcome, RunOutcome::Done);
        QImage device(1, 1, QImage::Format_RGB32);
        device.setDotsPerMeterX(qRound(1200 / 0.0254));
        device.setDotsPerMeterY(qRound(1200 / 0.0254));
        const PageItem* count = nullptr;
        for (const PageItem& item : r.document->pages.back().items)
            if (item.kind == PageItem::Kind::Text && item.text.trimmed() == u"1000000"_s)
                count = &item;
        QVERIFY(count);
        const double width =
            QFontMetricsF(r.document->font(count->font), &device).horizontalAdvance(count->text) * 25.4 / 1200;
        QVERIFY2(width <= count->box.width() + 0.01,
                 qPrintable(u"%1 mm in %2 mm"_s.arg(width).arg(count->box.width())));
        // Inside the footer's frame, clear of "Выдано документов:".
        QVERIFY2(count->box.right() < 183.0, qPrintable(QString::number(count->box.right())));
    }

    void cutsToTheirWidths()
    {
        // Narrow letters, so that the cut and not the box decides what prints.
        add(u"1"_s, u"15.03.2013"_s,
            {{u"FR3:Z4"_s, u"ABCDEFGHIJKLMNOPQRSTUVWXY"_s},
             {u"FR3:S7"_s, QString(78, u'i') + u"ABCDEFG"_s},
             {u"FR3:S151"_s, QString(74, u'i') + u"ABCDEFGHIJK"_s}});
        const QString pdf = m_fx->path(u"cuts.pdf"_s);
        QCOMPARE(run(u"15.03.2013"_s, u"15.03.2013"_s, pdf).outcome, RunOutcome::Done);
        const auto words = pdfWords(pdf);
        QVERIFY(findWord(words, u"ABCDEFGHIJKLMNOPQRSTUVWXY"_s)); // an issuer line prints whole
        QVERIFY(findWord(words, QString(78, u'i') + u"AB"_s));
        QVERIFY(findWord(words, QString(74, u'i') + u"AB"_s));
    }

    // The same data printed twice gives the same pages: every word on the same page at the same place
    // (the file itself carries the time it was written). Thirty certificates make three pages, each
    // written as it is laid out.
    void twoRunsGiveTheSamePages()
    {
        for (int i = 1; i <= 30; ++i)
            add(QString::number(1000 + i), u"%1.03.2013"_s.arg(1 + i % 28, 2, 10, QChar(u'0')),
                {{u"FR3:S7"_s, u"ул. Садовая, д. %1"_s.arg(i)},
                 {u"FR3:P3"_s, u"Иванов И. И."_s},
                 {u"FR3:Z2"_s, u"Район %1"_s.arg(i % 3)}});
        const QString first = m_fx->path(u"first.pdf"_s), second = m_fx->path(u"second.pdf"_s);
        const RunResult a = run(u"01.03.2013"_s, u"31.03.2013"_s, first);
        const RunResult b = run(u"01.03.2013"_s, u"31.03.2013"_s, second);
        QCOMPARE(a.outcome, RunOutcome::Done);
        QCOMPARE(b.outcome, RunOutcome::Done);
        QCOMPARE(a.pages, 3);
        QVERIFY2(a.document && a.document->pages.empty(), "a run to PDF keeps no page");
        const auto wordsA = pdfWords(first), wordsB = pdfWords(second);
        QCOMPARE(wordsA.back().page, 3);
        QCOMPARE(wordsA.size(), wordsB.size());
        for (size_t i = 0; i < wordsA.size(); ++i) {
            const PdfWord &x = wordsA[i], &y = wordsB[i];
            QVERIFY2(x.page == y.page && x.text == y.text && x.x == y.x && x.y == y.y && x.xMax == y.xMax &&
                         x.yMax == y.yMax,
                     qPrintable(u"«%1» p.%2 (%3, %4) / «%5» p.%6 (%7, %8)"_s.arg(x.text)
                                    .arg(x.page)
                                    .arg(x.x)
                                    .arg(x.y)
                                    .arg(y.text)
                                    .arg(y.page)
                                    .arg(y.x)
                                    .arg(y.y)));
        }
    }

    // A file that cannot be written fails the run, and a run that fails leaves no file behind.
    void unwritableFileFailsTheRun()
    {
        add(u"1"_s, u"15.03.2013"_s);
        const QString pdf = m_fx->path(u"no-such-folder/report.pdf"_s);
        QCOMPARE(run(u"15.03.2013"_s, u"15.03.2013"_s, pdf).outcome, RunOutcome::Failed);
        QVERIFY(!m_fx->reporter.messages().empty());
        QCOMPARE(m_fx->reporter.messages().back().title, u"Ошибка записи"_s);
        QVERIFY(!QFile::exists(pdf));
    }

    // The bar shows the certificates printed against the whole file, so a narrow period stops short.
    void progressAgainstTheWholeFile()
    {
        add(u"1"_s, u"14.03.2013"_s);
        add(u"2"_s, u"15.03.2013"_s);
        add(u"3"_s, u"16.03.2013"_s);
        add(u"4"_s, u"17.03.2013"_s);
        QuerySource source(*m_fx->store, u"Rep_input1"_s,
                           reports::periodRegisterQuery(dateOf(u"15.03.2013"_s), dateOf(u"15.03.2013"_s)));
        QVERIFY(source.open());
        ReportRow row(source.columns());
        QCOMPARE(source.next(row), RecordSource::Read::Record);
        QCOMPARE(source.progress(), 0.25);
        QCOMPARE(source.next(row), RecordSource::Read::End);
        source.close();
    }

    // With both dates set the selection goes through the issue-date key instead of the whole file.
    void periodUsesTheDateKey()
    {
        const QueryDescription d = reports::periodRegisterQuery(dateOf(u"01.03.2013"_s), dateOf(u"31.03.2013"_s));
        RecordQuery q(*m_ctx, FileId::Forma3);
        q.variables() = d.variables;
        QVERIFY(q.setFilter(d.filter));
        QVERIFY(q.setOrder(d.order));
        const QString plan = q.queryPlan().join(u'\n');
        QVERIFY2(plan.contains(u"SEARCH forma3 USING INDEX forma3_key_k3"_s), qPrintable(plan));
        QVERIFY2(!plan.contains(u"SCAN forma3"_s), qPrintable(plan));
    }
};

QTEST_MAIN(TestPeriodRegister)
#include "tst_periodregister.moc"
