// SPDX-License-Identifier: GPL-3.0-or-later
// Dragging a value over a 300 dpi A4 picture of the blank in the layout editor's sheet.
//
// Target: each step of a drag is drawn in under 16 ms (one frame at 60 Hz), at 100 % and at 200 %.
// Run under Xvfb (or QT_QPA_PLATFORM=offscreen): the sheet is shown and every step is painted
// before the next one starts.

#include "certprint/blankpicture.h"
#include "printing/blanksheetview.h"
#include "printing/syntheticblank.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Counts the sheet's paint events: a step that painted nothing measured nothing.
struct PaintCounter : QObject
{
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        count += e->type() == QEvent::Paint;
        return false;
    }
};

struct Sheet
{
    PaintCounter paints;
    QScrollArea scroll;
    BlankSheetView* view = new BlankSheetView;

    explicit Sheet(double zoom)
    {
        // Taken in as the editor takes it: written as a 300 dpi PNG and imported beside the data.
        QTemporaryDir dir;
        const QString png = dir.filePath(u"scan.png"_s);
        test::writeSyntheticBlankPng(png, 300);
        BlankPicture blank(dir.path(), 1);
        QString error;
        if (!blank.import(png, &error))
            qFatal("%s", qPrintable(error));
        view->setPicture(blank.image(), blank.toSheet());
        // Every value printed, as in the editor.
        QHash<QString, QString> texts;
        for (const CertificateControl& c : certificateControls())
            texts.insert(QString::fromUtf16(c.source), u"12 Образец текста"_s);
        for (const char16_t* number : {u"FR3:DAY", u"FR3:GOD", u"FR3:DAYDST", u"FR3:GODDST"})
            texts.insert(QString::fromUtf16(number), u"12"_s);
        view->setSampleTexts(texts);
        view->setZoom(zoom);
        scroll.setWidget(view);
        scroll.resize(900, 1000);
        scroll.show();
        // Nothing is painted before the window is on the screen.
        QElapsedTimer wait;
        wait.start();
        while (!(scroll.windowHandle() && scroll.windowHandle()->isExposed()) && wait.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        view->installEventFilter(&paints);
        // The first paint scales the picture once for this zoom.
        QApplication::processEvents();
        view->repaint();
    }
};

void dragSteps(benchmark::State& state, double zoom)
{
    Sheet sheet(zoom);
    BlankSheetView* view = sheet.view;
    const int pair = settingsPairIndex(u"F2");
    // F2 lies in the visible part at every zoom measured.
    const QPointF grab = view->pairRect(pair).center();
    send(view, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    int step = 0;
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Back and forth over 40 pixels, a few pixels at a time, as a hand drags.
        const double dx = (step % 20 < 10 ? step % 10 : 10 - step % 10) * 4.0;
        ++step;
        send(view, QEvent::MouseMove, grab + QPointF(dx, dx / 2), Qt::LeftButton);
        // Drawn now, as the next frame would draw it.
        QApplication::processEvents();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    send(view, QEvent::MouseButtonRelease, grab, Qt::NoButton);
    // The first step draws texts in fonts not yet cached; every step after is what a drag costs.
    state.counters["first_ms"] = times.front();
    std::sort(times.begin(), times.end());
    state.counters["p99_ms"] = times[times.size() * 99 / 100];
    state.counters["worst_ms"] = times.back();
    state.counters["paints"] = sheet.paints.count;
}

void BM_DragAt100(benchmark::State& state)
{
    dragSteps(state, 1.0);
}
BENCHMARK(BM_DragAt100)->Unit(benchmark::kMillisecond)->Iterations(400);

void BM_DragAt200(benchmark::State& state)
{
    dragSteps(state, 2.0);
}
BENCHMARK(BM_DragAt200)->Unit(benchmark::kMillisecond)->Iterations(400);

// What the picture's first drawing at a zoom costs (once per zoom change, not per step).
void BM_ZoomChange(benchmark::State& state)
{
    Sheet sheet(1.0);
    double zoom = 1.0;
    for (auto _ : state) {
        zoom = zoom == 1.0 ? 1.5 : 1.0;
        sheet.view->setZoom(zoom);
        sheet.view->repaint();
    }
}
BENCHMARK(BM_ZoomChange)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
