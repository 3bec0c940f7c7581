// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of the period register over all years, as the period dialog opens it: the run to the
// preview, then moving to the last page and back, each with the time it took and the memory. Run by
// hand on a directory made by
//   vetcert --data DIR demo-data --certificates 1000000
// with build/bench/bench_reportpreview DIR (about 77,000 pages). Target: memory flat, the same as for
// one month within 20 %, and moving to any page at once.
#include "core/settingsfile.h"
#include "data/engine.h"
#include "data/reporter.h"
#include "data/store.h"
#include "registerreports/periodregister.h"
#include "report/fonts.h"
#include "report/pagestore.h"
#include "report/querysource.h"
#include "widgets/pageview.h"
#include "widgets/reportpreview.h"
#include "widgets/reportrunner.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

double peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

double residentMb()
{
    QFile f(u"/proc/self/statm"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096 / (1024 * 1024) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFontSubstitutions();
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_reportpreview DATADIR [FROM TO]\n");
        return 2;
    }
    const Date d1 = *Date::parse(argc > 3 ? QString::fromLocal8Bit(argv[2]) : u"01.01.1900"_s);
    const Date d2 = *Date::parse(argc > 3 ? QString::fromLocal8Bit(argv[3]) : u"31.12.2099"_s);
    QTemporaryDir dir;
    SettingsFile settings(dir.filePath(u"Tesmar.INI"_s));
    StderrReporter reporter;
    Store store(QString::fromLocal8Bit(argv[1]), reporter, makeEngine(QString()));

    QElapsedTimer clock;
    clock.start();
    ReportPreview* preview = nullptr;
    std::shared_ptr<const PageStore> pages;
    bool done = false;
    ReportRunner* runner =
        ReportRunner::start(reports::periodRegisterLayout(d1, d2, QString()),
                            std::make_unique<QuerySource>(store, u"Rep_input1"_s, reports::periodRegisterQuery(d1, d2)),
                            ReportRunOptions{u"Rep_input1"_s}, reporter, settings);
    // When the progress window went: never before the preview is on the screen.
    qint64 progressGone = -1;
    QObject::connect(runner->progressWindow(), &QObject::destroyed, &app, [&] { progressGone = clock.elapsed(); });
    qint64 previewShown = -1;
    QObject::connect(runner, &ReportRunner::finished, &app,
                     [&](RunOutcome, std::shared_ptr<const PageStore> p, ReportPreview* shown) {
                         pages = std::move(p);
                         preview = shown;
                         previewShown = clock.elapsed();
                         done = true;
                     });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!preview || !pages) {
        std::fprintf(stderr, "no preview\n");
        return 1;
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::printf("preview open at %.1f s, progress window gone at %.1f s\n", previewShown / 1000.0,
                progressGone / 1000.0);
    preview->view()->grab();
    std::printf("run to preview shown: %.1f s, %d pages (%.0f MB on disk), resident %.0f MB, peak %.0f MB\n",
                clock.elapsed() / 1000.0, pages->pageCount(), pages->diskBytes() / 1048576.0, residentMb(), peakMb());

    auto move = [&](const char* what, const QString& action) {
        QElapsedTimer t;
        t.start();
        preview->findChild<QAction*>(action)->trigger();
        preview->view()->grab(); // drawn as the operator sees it
        std::printf("%s: page %d in %.1f ms, resident %.0f MB, peak %.0f MB\n", what, preview->view()->currentPage(),
                    t.nsecsElapsed() / 1e6, residentMb(), peakMb());
    };
    move("to the last page", u"lastPage"_s);
    move("back to the first page", u"firstPage"_s);
    move("to the last page again", u"lastPage"_s);
    preview->close();
    QCoreApplication::processEvents();
    return 0;
}
