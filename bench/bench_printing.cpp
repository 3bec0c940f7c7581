// SPDX-License-Identifier: GPL-3.0-or-later
// Certificate printing: one certificate to PDF from the command line (start-up included), and a run
// over 1,000 certificates that share one number, read, laid out and written in-process.
#include "certprint/certificatesource.h"
#include "data/reporter.h"
#include "data/store.h"
#include "report/fonts.h"
#include "report/reportproduction.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

// Measures certificate printing by running the vetcert binary, whose path is given by
// VETCERT_BINARY, as a child process, and by laying certificates out in-process. vetcert()
// succeeds only if that process ends within 600,000 ms with a normal exit and code 0.
// sharedNumberDir() imports 1,000 certificates numbered 777 once, and both benchmarks depend on
// it. The command-line case also builds its own directory of 2,000 demo certificates and times
// print-certificate of number 1 to PDF. The in-process case reads the shared store with
// makeCertificateRun and writes every page with runReportToPdf.
bool vetcert(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VETCERT_BINARY), args);
    return p.waitForFinished(600'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// 1,000 certificates numbered 777 with permit numbers and full text lines, imported once.
QTemporaryDir* sharedNumberDir()
{
    static QTemporaryDir dir;
    // The lambda runs once, so a failed write or import stays recorded and every later call
    // returns nullptr. QString::arg fills every %1 with the same value, so row i carries 1000 − i
    // in the permit, recipient and lot: i = 0 gives "1000/2013", and i = 999 gives "1/2013".
    static const bool filled = [] {
        QFile csv(dir.filePath(u"in.csv"_s));
        if (!csv.open(QIODevice::WriteOnly))
            return false;
        csv.write("FR3:NFORM,FR3:NLIC,FR3:DAY,FR3:MES,FR3:GOD,FR3:S2,FR3:S7,FR3:S8,FR3:S10,FR3:P1,FR3:P3\n");
        for (int i = 0; i < 1000; ++i)
            csv.write(QStringLiteral("777,%1/2013,5,марта,13,ООО Получатель %1,мёд натуральный партия %1,"
                                     "в количестве 1447 кг упаковано в 193 места,и направляется г. Калуга,"
                                     "Петров Н. С.,Семёнов Е. А.\n")
                          .arg(1000 - i)
                          .toUtf8());
        csv.close();
        return vetcert(
            {u"--data"_s, dir.path(), u"import"_s, u"--file"_s, u"FORMA3"_s, u"--unlinked"_s, csv.fileName()});
    }();
    return filled ? &dir : nullptr;
}

void CommandLineOneCertificateToPdf(benchmark::State& state)
{
    QTemporaryDir* dir = sharedNumberDir();
    static QTemporaryDir single;
    // Made once per process, so only the print-certificate call is timed on each iteration.
    static const bool made = vetcert({u"--data"_s, single.path(), u"demo-data"_s, u"--certificates"_s, u"2000"_s});
    if (!dir || !made) {
        state.SkipWithError("data could not be made");
        return;
    }
    const QString pdf = single.filePath(u"one.pdf"_s);
    for (auto _ : state) {
        if (!vetcert({u"--data"_s, single.path(), u"print-certificate"_s, u"--number"_s, u"1"_s, u"--pdf"_s, pdf})) {
            state.SkipWithError("print-certificate failed");
            return;
        }
    }
}
BENCHMARK(CommandLineOneCertificateToPdf)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void RunOverThousandCertificatesOfOneNumber(benchmark::State& state)
{
    QTemporaryDir* dir = sharedNumberDir();
    if (!dir) {
        state.SkipWithError("data could not be made");
        return;
    }
    StderrReporter reporter;
    Store store(dir->path(), reporter);
    CertificateValues values;
    values.nform = 777;
    qint64 pages = 0;
    for (auto _ : state) {
        CertificateRun run = makeCertificateRun(store, values);
        // The layout is moved into the run, so a new run is built on each iteration; pages keeps
        // the last run's count for the counter.
        const RunResult r = runReportToPdf(std::move(run.layout), *run.source, dir->filePath(u"all.pdf"_s), reporter);
        if (r.outcome != RunOutcome::Done) {
            state.SkipWithError("the run failed");
            return;
        }
        pages = r.pages;
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(RunOverThousandCertificatesOfOneNumber)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Set before QGuiApplication is built so no display is needed, and the font substitutions are
    // installed before any layout is measured.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
