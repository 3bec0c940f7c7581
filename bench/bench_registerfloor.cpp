// SPDX-License-Identifier: GPL-3.0-or-later
// The floor under the register reports: raw QPdfWriter drawing as many pages as a register prints,
// each with as many texts of the same mean length as the register's pages hold. bench_reports.sh
// first asks for the register's shape on its data, then times the command and this floor beside it.
//
//   bench_registerfloor shape DIR period|query   lays the register out on DIR's data without drawing
//                                                 and prints "PAGES TEXTS_PER_PAGE CHARS_PER_TEXT"
//   bench_registerfloor PAGES TEXTS CHARS        draws the floor (7,700 pages of 157 texts of 25
//                                                 characters without arguments)
#include "data/engine.h"
#include "data/reporter.h"
#include "data/store.h"
#include "registerreports/counterpartyregister.h"
#include "registerreports/periodregister.h"
#include "report/fonts.h"
#include "report/querysource.h"
#include "report/reportlayout.h"
#include "report/reportproduction.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

double peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

int g_pages = 7700, g_texts = 157, g_chars = 25;

// Texts of the given length, each different, of the letters and figures of a certificate's lines.
void BM_RawRegisterFloor(benchmark::State& state)
{
    QTemporaryDir dir;
    const QFont small = ReportFont{u"Arial CYR"_s, 7, 0, 400, 204}.toQFont();
    const QFont normal = ReportFont{u"Arial CYR"_s, 8, 0, 400, 204}.toQFont();
    const QString filler = u" ООО «Заря» г. Тверь, ул. Садовая, д. 12, кв. 3, говядина охлаждённая"_s;
    for (auto _ : state) {
        QPdfWriter writer(dir.filePath(u"floor.pdf"_s));
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter p(&writer);
        const double scale = 1200 / 25.4;
        for (int page = 0; page < g_pages; ++page) {
            if (page)
                writer.newPage();
            for (int i = 0; i < g_texts; ++i) {
                p.setFont(i % 3 ? small : normal);
                const double x = 13 + (i % 3) * 60, y = 10 + (i / 3) * 5;
                QString text = QString::number(page * g_texts + i);
                text += QStringView(filler).left(std::max<qsizetype>(0, g_chars - text.size()));
                p.drawText(QRectF(x * scale, y * scale, 99 * scale, 5 * scale),
                           Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine, text);
            }
        }
    }
    state.counters["pages"] = g_pages;
    state.counters["texts_per_page"] = g_texts;
    state.counters["chars_per_text"] = g_chars;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(g_pages) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = peakRssMb();
}

// The shape of a register on the data of a folder: its pages, texts a page and characters a text.
int shape(const QString& dir, const QString& which)
{
    StderrReporter reporter;
    Store store(dir, reporter, makeEngine(QString()));
    const bool period = which == u"period"_s;
    const Date d1 = *Date::parse(u"01.01.1900"_s), d2 = *Date::parse(u"31.12.2099"_s);
    QuerySource source(store, period ? u"Rep_input1"_s : u"Rep_input11"_s,
                       period ? reports::periodRegisterQuery(d1, d2)
                              : reports::counterpartyRegisterQuery(QString(), Date(0), Date(0)));
    ReportLayout layout =
        period ? reports::periodRegisterLayout(d1, d2, QString()) : reports::counterpartyRegisterLayout(QString());
    qint64 texts = 0, chars = 0;
    RunState state;
    const RunResult r =
        produceReport(std::move(layout), source, state, reporter, [&](const ReportDocument&, const ReportPage& page) {
            for (const PageItem& item : page.items)
                if (item.kind == PageItem::Kind::Text) {
                    ++texts;
                    chars += item.text.size();
                }
            return true;
        });
    if (r.outcome != RunOutcome::Done || r.pages == 0)
        return 1;
    std::printf("%lld %lld %lld\n", static_cast<long long>(r.pages), std::llround(double(texts) / double(r.pages)),
                std::llround(double(chars) / double(texts)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installFontSubstitutions();
    if (argc == 4 && QByteArrayView(argv[1]) == "shape")
        return shape(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc >= 4 && argv[1][0] != '-') {
        g_pages = std::atoi(argv[1]);
        g_texts = std::atoi(argv[2]);
        g_chars = std::atoi(argv[3]);
        argc -= 3;
        argv += 3;
    }
    benchmark::RegisterBenchmark("BM_RawRegisterFloor", BM_RawRegisterFloor)->Unit(benchmark::kSecond)->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
