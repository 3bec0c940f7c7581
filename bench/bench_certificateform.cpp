// SPDX-License-Identifier: GPL-3.0-or-later
// The certificate form over a register of $VETCERT_BENCH_CERTS certificates (default 1,000,000) in
// $VETCERT_BENCH_REGISTER (default /tmp/vetcert-bench-register-<n>), filled on the first run.
//
// Targets: the form opened on a certificate in the middle of the register until drawn under 100 ms;
// saving a change of one text line under 50 ms.

#include "benchregister.h"
#include "core/settingsfile.h"
#include "data/store.h"
#include "register/updateforma3.h"
#include "widgets/globals.h"
#include "widgets/help.h"
#include "widgets/toolbar.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

using bench::certificateCount;
using bench::dataDir;
using bench::NullToolbar;

struct World
{
    StderrReporter reporter;
    std::unique_ptr<Store> store;
    std::unique_ptr<Context> ctx;
    QTemporaryDir settingsDir;
    std::unique_ptr<SettingsFile> settings;
    Globals globals;
    Help help{globals.helpTopic};
    NullToolbar toolbar;
    QMdiArea area;
    QWidget* caller = nullptr;
    qint64 middle = 0; // position of a certificate in the middle of the register

    World()
    {
        QDir().mkpath(dataDir());
        store = std::make_unique<Store>(dataDir(), reporter);
        ctx = std::make_unique<Context>(*store, u"Browselicenziy"_s);
        ctx->openGroup(FileId::Forma3);
        bench::fillRegister(*store, *ctx);
        const qint64 n = ctx->file(FileId::Forma3).count();
        // Stored positions are the records' numbers: take the one halfway.
        middle = std::max<qint64>(1, n / 2);
        settings = std::make_unique<SettingsFile>(settingsDir.filePath(u"Tesmar.INI"_s));
        area.resize(1200, 900);
        area.show();
        caller = new QWidget;
        area.addSubWindow(caller)->show();
        QCoreApplication::processEvents();
    }

    /// Opens the change form on the middle certificate and waits until it is drawn.
    Updateforma3* open(bool* done)
    {
        if (ctx->file(FileId::Forma3).read(middle) != Status::Ok)
            return nullptr;
        auto* form = new Updateforma3(*ctx, Request::Change, globals, &help);
        form->open(&area, *settings, &toolbar, caller, [done](const FormResult&) { *done = true; });
        QCoreApplication::processEvents();
        form->window()->repaint();
        return form;
    }
};

World& world()
{
    static World* w = new World;
    return *w;
}

void closeForm(Updateforma3* form, bool* done)
{
    form->findChild<QToolButton*>(u"CANCEL"_s)->click();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!*done)
        std::fprintf(stderr, "the form did not close\n");
}

void BM_OpenFormToDrawn(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        bool done = false;
        Updateforma3* form = w.open(&done);
        if (!form) {
            state.SkipWithError("no certificate to open");
            return;
        }
        state.PauseTiming();
        closeForm(form, &done);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenFormToDrawn)->Unit(benchmark::kMillisecond);

void BM_SaveChange(benchmark::State& state)
{
    World& w = world();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bool done = false;
        Updateforma3* form = w.open(&done);
        if (!form) {
            state.SkipWithError("no certificate to open");
            return;
        }
        auto* line = qobject_cast<QLineEdit*>(form->control(u"FR3:S9"));
        line->setText(u"Замер %1"_s.arg(++i));
        QToolButton* ok = form->findChild<QToolButton*>(u"OK"_s);
        state.ResumeTiming();
        ok->click();
        QCoreApplication::processEvents();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!done)
            state.SkipWithError("the change was not saved");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveChange)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    world(); // the register is filled and opened before any figure is taken
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
