// SPDX-License-Identifier: GPL-3.0-or-later
// The floor under the register reports: raw QPdfWriter drawing as many pages and texts as the
// period register prints for 100,000 certificates (about 7,700 A4 pages of 160 texts, 13 blocks of
// 11 lines under a header of 16). bench_reports.sh times the commands themselves beside it.
// Run by hand: build/bench/bench_registerfloor (VETCERT_FLOOR_PAGES=N for another number of pages)
#include "report/fonts.h"
#include "report/reportlayout.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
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

// Texts about as long as a certificate's lines, at the register's places and sizes.
void BM_RawRegisterFloor(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    const int texts = static_cast<int>(state.range(1));
    QTemporaryDir dir;
    const QFont small = ReportFont{u"Arial CYR"_s, 7, 0, 400, 204}.toQFont();
    const QFont normal = ReportFont{u"Arial CYR"_s, 8, 0, 400, 204}.toQFont();
    for (auto _ : state) {
        QPdfWriter writer(dir.filePath(u"floor.pdf"_s));
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter p(&writer);
        const double scale = 1200 / 25.4;
        for (int page = 0; page < pages; ++page) {
            if (page)
                writer.newPage();
            for (int i = 0; i < texts; ++i) {
                p.setFont(i % 3 ? small : normal);
                const double x = 13 + (i % 3) * 60, y = 10 + (i / 3) * 5;
                p.drawText(QRectF(x * scale, y * scale, 99 * scale, 5 * scale),
                           Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine,
                           u"ООО «Заря» г. Тверь, строка %1 страницы %2"_s.arg(i).arg(page));
            }
        }
    }
    state.counters["pages_per_s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = peakRssMb();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installFontSubstitutions();
    // As many pages as the report measured beside it: $VETCERT_FLOOR_PAGES, 7,700 by default.
    const int pages =
        qEnvironmentVariableIsSet("VETCERT_FLOOR_PAGES") ? qEnvironmentVariableIntValue("VETCERT_FLOOR_PAGES") : 7700;
    benchmark::RegisterBenchmark("BM_RawRegisterFloor", BM_RawRegisterFloor)
        ->Args({pages, 160})
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
