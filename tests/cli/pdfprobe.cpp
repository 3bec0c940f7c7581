// SPDX-License-Identifier: GPL-3.0-or-later
// Sets up as the commands do and writes a one-page PDF with one text through the report engine:
//   vetcert_pdfprobe FILE.pdf TEXT
// Prints the platform and the face that "Arial CYR" resolves to, one a line.
#include "cli/cli.h"
#include "data/reporter.h"
#include "report/recordsource.h"
#include "report/reportproduction.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace vetcert;

int main(int argc, char** argv)
{
    const std::unique_ptr<QGuiApplication> app = cli::createApplication(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    const QString out = QGuiApplication::platformName() + u'\n' + QFontInfo(QFont(u"Arial CYR"_s)).family() + u'\n';
    std::fputs(out.toUtf8().constData(), stdout);

    ReportLayout layout;
    layout.title = u"probe"_s;
    layout.detail.height = 2970;
    layout.detail.add(ReportControl::text(u"text"_s, DisplayFormat::text(60), {300, 400, 1200, 40},
                                          ReportFont{u"Arial CYR"_s, 9, 0, 400, 204}));
    VectorSource source({u"text"_s}, {{args[2]}});
    StderrReporter reporter;
    return runReportToPdf(layout, source, args[1], reporter).outcome == RunOutcome::Done ? 0 : 1;
}
