// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/rep_input1.h"

#include "core/formats.h"
#include "registerreports/periodregister.h"
#include "registerreports/registersheets.h"
#include "report/querysource.h"
#include "widgets/globals.h"
#include "widgets/reportrunner.h"
#include "widgets/windowregistry.h"

using namespace Qt::StringLiterals;

namespace vetcert {

// Reads D1 and D2 once at the start and builds everything from those copies. It returns nullptr,
// so Main::startWindow has nothing to place in the frame; the run shows itself through startRun's
// progress window and preview.
QWidget* Rep_input1::start(std::unique_ptr<Context> /*context*/, const WindowEnv& env)
{
    // The period as it is now: a change in the dialog during a long run does not change that run.
    const Date d1 = env.globals.D1;
    const Date d2 = env.globals.D2;
    // This source feeds the preview's pages. The spreadsheet export below builds its own source
    // later from the same dates.
    auto source = std::make_unique<QuerySource>(env.store, kProcedure, reports::periodRegisterQuery(d1, d2));
    ReportRunOptions options{kProcedure};
    // The period text is built once and goes into the preview title and into both file names, so
    // they always agree on the dates.
    const QString period = u"%1–%2"_s.arg(format::date(d1, false), format::date(d2, false));
    options.previewTitle = u"Отчёт о документах за %1"_s.arg(period);
    options.pdfName = u"Отчёт %1.pdf"_s.arg(period);
    options.sheet =
        SheetExport{reports::periodRegisterSheet(d1, d2),
                    [&store = env.store, d1, d2] {
                        return std::make_unique<QuerySource>(store, kProcedure, reports::periodRegisterQuery(d1, d2));
                    },
                    u"Отчёт %1.xlsx"_s.arg(period), kProcedure};
    startRun(env, reports::periodRegisterLayout(d1, d2, env.globals.COMMENT.toString()), std::move(source),
             std::move(options));
    return nullptr;
}

} // namespace vetcert
