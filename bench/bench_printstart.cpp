// SPDX-License-Identifier: GPL-3.0-or-later
// The GUI thread at the start of a certificate's printing, with a 300 dpi picture of the blank kept for
// the settings record in force: the time "Печать" keeps the GUI thread before the run goes to its
// worker, and the time the preview's switch "Бланк под текстом" keeps it when first turned on.
//
// Target: each under 50 ms. Run with QT_QPA_PLATFORM=offscreen (or under Xvfb).

#include "certprint/blankpicture.h"
#include "printing/printingfixture.h"
#include "printing/syntheticblank.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

// The frame over a store holding certificate 321 and the blank of the settings record in force.
std::unique_ptr<test::PrintingFixture> printingFrame()
{
    auto f = std::make_unique<test::PrintingFixture>();
    const QString png = f->dir.filePath(u"scan.png"_s);
    BlankPicture blank(f->dir.path(), f->storedInForce().NFORM.integerPart());
    QString error;
    if (!test::writeSyntheticBlankPng(png, 300) || !blank.import(png, &error))
        qFatal("the blank could not be imported: %s", qPrintable(error));
    Context ctx(*f->store, u"bench"_s);
    if (!ctx.openGroup(FileId::Forma3) || !test::addCertificate(ctx, 321, u"ООО Заря"_s))
        qFatal("the certificate could not be added");
    ctx.closeGroup(FileId::Forma3);
    f->globals.NFORM.setInteger(321);
    f->open();
    return f;
}

ReportPreview* waitForPreview()
{
    QElapsedTimer wait;
    wait.start();
    ReportPreview* preview = nullptr;
    while (!(preview = test::PrintingFixture::shownPreview()) && wait.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return preview;
}

void PrintStartOnGuiThread(benchmark::State& state)
{
    auto f = printingFrame();
    for (auto _ : state) {
        QElapsedTimer gui;
        gui.start();
        f->frame->startWindow(u"Print_F3"_s);
        state.SetIterationTime(double(gui.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        ReportPreview* preview = waitForPreview();
        if (!preview) {
            state.SkipWithError("no preview");
            break;
        }
        preview->close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(PrintStartOnGuiThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The switch's toggle handler on the GUI thread, and the wait until the picture shows in the preview.
void SwitchOnGuiThread(benchmark::State& state)
{
    auto f = printingFrame();
    double shownMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f->frame->startWindow(u"Print_F3"_s);
        ReportPreview* preview = waitForPreview();
        QAction* under = preview ? preview->underlayAction() : nullptr;
        if (!under || !under->isEnabled()) {
            state.SkipWithError("no switch");
            break;
        }
        QApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer gui;
        gui.start();
        under->setChecked(true);
        state.SetIterationTime(double(gui.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        while (under->isEnabled() && under->toolTip().contains(u"читается"_s) && gui.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        shownMs += double(gui.nsecsElapsed()) / 1e6;
        preview->close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["until_shown_ms"] = shownMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(SwitchOnGuiThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
