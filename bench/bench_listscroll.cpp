// SPDX-License-Identifier: GPL-3.0-or-later
// The certificate list's scroll bar over a large register: dragging it to places across the order and
// the bar's own count after a move, by number and by name. Run by hand on a register made by
//   vetcert --data DIR demo-data --certificates 1000000
// with build/bench/bench_listscroll DIR (default $VETCERT_BENCH_REGISTER). Target: every drag within
// 150 ms on 1,000,000 certificates.
#include "benchregister.h"
#include "data/store.h"
#include "register/registercolumns.h"
#include "widgets/pagedlistview.h"
#include "widgets/pagedrecordmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace vetcert;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : bench::dataDir();
    StderrReporter reporter;
    Store store(dir, reporter);
    Context ctx(store, u"Browselicenziy"_s);
    if (!ctx.openGroup(FileId::Forma3)) {
        std::fprintf(stderr, "cannot open the register in %s\n", qPrintable(dir));
        return 1;
    }
    {
        PagedRecordModel model(ctx, FileId::Forma3, registercolumns::certificates());
        PagedListView view;
        view.setRowHeight(20);
        view.resize(700, 500);
        view.setPagedModel(&model);
        view.show();
        QCoreApplication::processEvents();
        QScrollBar* bar = view.orderScrollBar();

        for (const QString& key : {u"FR3:K2"_s, u"FR3:K4"_s}) {
            model.setKeyOrder(fileDef(FileId::Forma3).keyIndex(key));
            QElapsedTimer t;
            t.start();
            model.first();
            const qint64 opened = t.elapsed();
            t.restart();
            model.first();
            const qint64 again = t.elapsed();
            std::printf("%s: %lld records, first page with the bar %lld ms (again %lld ms)\n", qPrintable(key),
                        model.totalCount(), opened, again);
            double worst = 0;
            bar->setSliderDown(true);
            for (double at : {0.1, 0.25, 0.5, 0.75, 0.9, 0.999, 0.0, 0.6}) {
                const int value = static_cast<int>(bar->maximum() * at);
                QElapsedTimer d;
                d.start();
                bar->setSliderPosition(value);
                QCoreApplication::processEvents();
                const double ms = static_cast<double>(d.nsecsElapsed()) / 1e6;
                worst = std::max(worst, ms);
                std::printf("  drag to %5.1f %%: %7.1f ms, record %lld of %lld\n", at * 100, ms,
                            model.currentRank() + 1, model.totalCount());
            }
            bar->setSliderDown(false);
            // A step after a drag: the bar follows without counting again; a locate counts the place.
            QElapsedTimer s;
            s.start();
            model.stepDown();
            const double step = static_cast<double>(s.nsecsElapsed()) / 1e6;
            s.restart();
            model.locate(key == u"FR3:K2"_s ? u"500000"_s : u"М"_s);
            QCoreApplication::processEvents();
            const double located = static_cast<double>(s.nsecsElapsed()) / 1e6;
            std::printf("  worst drag %.1f ms (target 150); a step %.1f ms; a locate with its place %.1f ms\n", worst,
                        step, located);
        }
    }
    ctx.closeGroup(FileId::Forma3);
    return 0;
}
