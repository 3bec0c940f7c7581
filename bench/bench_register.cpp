// SPDX-License-Identifier: GPL-3.0-or-later
// The register window over a register made by demo-data with 20,000 counterparties: $VETCERT_BENCH_CERTS
// certificates (default 1,000,000) in $VETCERT_BENCH_REGISTER (default /tmp/vetcert-bench-register-<n>),
// filled on the first run; or the database of a PostgreSQL server that $VETCERT_DATABASE names
// (bench_workstations.sh fills one and runs this on both).
//
// Targets: the window open to its first page under 150 ms; the last record under 150 ms; a page down
// under 20 ms; locating a name on tab 3 under 50 ms; tab 1 on a counterparty with 10,000 certificates
// under 100 ms; the text search to its first page under 1 s; the window's extra memory under 50 MB and
// not growing with the file.

#include "benchregister.h"
#include "core/settingsfile.h"
#include "data/store.h"
#include "register/browselicenziy.h"
#include "widgets/globals.h"
#include "widgets/help.h"
#include "widgets/pagedlistview.h"
#include "widgets/pagedrecordmodel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

using bench::certificateCount;
using bench::dataDir;
using bench::NullToolbar;

// Resident memory in bytes.
qint64 residentBytes()
{
    QFile f(u"/proc/self/statm"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

struct World
{
    StderrReporter reporter;
    std::unique_ptr<Store> store;
    QTemporaryDir settingsDir;
    std::unique_ptr<SettingsFile> settings;
    Globals globals;
    Help help{globals.helpTopic};
    NullToolbar toolbar;
    QMdiArea area;
    std::unique_ptr<WindowEnv> env;
    QString bigParty; // the counterparty with the most certificates

    World()
    {
        QDir().mkpath(dataDir());
        // VETCERT_DATABASE names a PostgreSQL database to run on instead of the files of the folder.
        store = std::make_unique<Store>(dataDir(), reporter, makeEngine(databaseFromEnvironment()));
        {
            Context ctx(*store, u"bench"_s);
            ctx.openGroup(FileId::Forma3);
            bench::fillRegister(*store, ctx);
            // A counterparty with 10,000 certificates, added once, for tab 1.
            bigParty = u"ООО «Контрагент для замера»"_s;
            DataFile& named0 = ctx.file(FileId::Forma3);
            const int k4 = fileDef(FileId::Forma3).keyIndex(u"FR3:K4");
            qint64 named = 0;
            if (named0.findExact(k4, bigParty) == Status::Ok) {
                named0.setReadAhead(1000);
                do
                    ++named;
                while (named < 10000 && named0.next() == Status::Ok &&
                       named0.record<Forma3>().S2.toString().trimmed() == bigParty);
            }
            if (named < 10000) {
                DataFile& f = ctx.file(FileId::Forma3);
                ctx.beginTransaction(FileId::Forma3);
                for (qint64 i = named; i < 10000; ++i) {
                    f.prime();
                    f.record<Forma3>().NFORM.setInteger(2000000 + i);
                    f.record<Forma3>().S2.setCut(bigParty);
                    f.insert();
                }
                ctx.commit(FileId::Forma3);
            }
        }
        settings = std::make_unique<SettingsFile>(settingsDir.filePath(u"Tesmar.INI"_s));
        env = std::make_unique<WindowEnv>(WindowEnv{globals, *store, *settings, help, toolbar, &area,
                                                    [](const QString&) { return static_cast<QWidget*>(nullptr); },
                                                    [](ReportRunner*) {}});
        area.resize(1200, 800);
        area.show();
    }

    Browselicenziy* open()
    {
        auto* w = new Browselicenziy(std::make_unique<Context>(*store, u"Browselicenziy"_s), *env);
        area.addSubWindow(w)->show();
        QCoreApplication::processEvents();
        return w;
    }
};

World& world()
{
    static World* w = new World;
    return *w;
}

void close(Browselicenziy* w)
{
    delete w->parentWidget();
    QCoreApplication::processEvents();
}

void BM_WindowMemory(benchmark::State& state);
BENCHMARK(BM_WindowMemory)->Iterations(1);

void BM_OpenToFirstPage(benchmark::State& state)
{
    for (auto _ : state) {
        Browselicenziy* w = world().open();
        w->grab(); // the first page drawn
        state.PauseTiming();
        close(w);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstPage)->Unit(benchmark::kMillisecond);

void BM_JumpToLast(benchmark::State& state)
{
    Browselicenziy* w = world().open();
    w->findChild<QTabWidget*>(u"CURRENTTAB1"_s)->setCurrentIndex(1);
    for (auto _ : state) {
        w->certificates().last();
        state.PauseTiming();
        w->certificates().first();
        state.ResumeTiming();
    }
    close(w);
}
BENCHMARK(BM_JumpToLast)->Unit(benchmark::kMillisecond);

void BM_PageDown(benchmark::State& state)
{
    Browselicenziy* w = world().open();
    w->findChild<QTabWidget*>(u"CURRENTTAB1"_s)->setCurrentIndex(1);
    for (auto _ : state)
        w->certificates().pageDown();
    close(w);
}
BENCHMARK(BM_PageDown)->Unit(benchmark::kMillisecond);

void BM_LocateOnTab3(benchmark::State& state)
{
    Browselicenziy* w = world().open();
    w->findChild<QTabWidget*>(u"CURRENTTAB1"_s)->setCurrentIndex(2);
    const QString names[] = {u"ООО"_s, u"ИП"_s, u"Зар"_s, u"Колх"_s, u"Т"_s};
    size_t i = 0;
    for (auto _ : state)
        w->certificates().locate(names[i++ % std::size(names)]);
    close(w);
}
BENCHMARK(BM_LocateOnTab3)->Unit(benchmark::kMillisecond);

void BM_Tab1OnTheBiggestCounterparty(benchmark::State& state)
{
    Browselicenziy* w = world().open();
    PagedRecordModel& c = w->certificates();
    for (auto _ : state) {
        // What the tab does when the counterparty list raises its event.
        c.setRange(world().bigParty);
        c.first();
    }
    state.SetLabel(world().bigParty.toStdString());
    close(w);
}
BENCHMARK(BM_Tab1OnTheBiggestCounterparty)->Unit(benchmark::kMillisecond);

// Runs the event loop until the search order is there; the longest the GUI thread went without taking
// an event meanwhile (a timer asks every 5 ms), in milliseconds.
double waitForSearch(Browselicenziy* w)
{
    QElapsedTimer since;
    since.start();
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        longest = std::max(longest, since.nsecsElapsed());
        since.restart();
    });
    tick.start();
    while (w->isSearching())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    longest = std::max(longest, since.nsecsElapsed());
    return double(longest) / 1e6;
}

void BM_TextSearchToFirstPage(benchmark::State& state)
{
    Browselicenziy* w = world().open();
    double stall = 0;
    for (auto _ : state) {
        // Typed anew each round: clearing the search empties the field, and an empty search does nothing.
        state.PauseTiming();
        w->findChild<QLineEdit*>(u"FUZZYQUERY"_s)->setText(u"Ромашка 4711"_s);
        state.ResumeTiming();
        w->findText();
        stall = std::max(stall, waitForSearch(w));
        state.PauseTiming();
        w->clearText();
        state.ResumeTiming();
    }
    // The order is worked out on a worker: the window takes events all the while.
    state.counters["gui_longest_stall_ms"] = stall;
    close(w);
}
BENCHMARK(BM_TextSearchToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(3);

// The text search with a click in the list while it is worked out: the search's order is taken all the
// same (the label says whether it was, the click having come while the search ran).
void BM_TextSearchWithAClick(benchmark::State& state)
{
    Browselicenziy* w = world().open();
    w->findChild<QTabWidget*>(u"CURRENTTAB1"_s)->setCurrentIndex(1);
    auto* list = w->findChild<PagedListView*>(u"LIST"_s);
    bool taken = true;
    for (auto _ : state) {
        // Cleared with the search after each round.
        w->findChild<QLineEdit*>(u"FUZZYQUERY"_s)->setText(u"Ромашка 4711"_s);
        w->findText();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const QPoint at = list->visualRect(list->model()->index(2, 0)).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(at), list->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &e);
        }
        const bool during = w->isSearching();
        waitForSearch(w);
        taken = taken && during && w->sortOrder() == Browselicenziy::SortOrder::Fuzzy;
        state.PauseTiming();
        w->clearText();
        state.ResumeTiming();
    }
    state.SetLabel(taken ? "search order taken" : "SEARCH DROPPED");
    close(w);
}
BENCHMARK(BM_TextSearchWithAClick)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WindowMemory(benchmark::State& state)
{
    for (auto _ : state) {
        // The first window also pays for what the toolkit sets up once (fonts, styles); a second window
        // beside it shows what each window holds.
        const qint64 before = residentBytes();
        Browselicenziy* first = world().open();
        first->grab();
        const qint64 mid = residentBytes();
        Browselicenziy* w = world().open();
        w->grab();
        w->findChild<QTabWidget*>(u"CURRENTTAB1"_s)->setCurrentIndex(1);
        w->certificates().last();
        w->certificates().first();
        const qint64 after = residentBytes();
        // The text search keeps one position per certificate: 8 bytes each.
        w->findChild<QLineEdit*>(u"FUZZYQUERY"_s)->setText(u"Ромашка"_s);
        w->findText();
        waitForSearch(w);
        const qint64 searching = residentBytes();
        w->clearText(); // the search flag outlives the window: the next windows open in key order
        state.counters["first_window_MB"] = double(mid - before) / (1024.0 * 1024.0);
        state.counters["window_MB"] = double(after - mid) / (1024.0 * 1024.0);
        state.counters["search_order_MB"] = double(searching - after) / (1024.0 * 1024.0);
        close(w);
        close(first);
    }
}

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
