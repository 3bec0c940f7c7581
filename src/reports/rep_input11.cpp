// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/rep_input11.h"

#include "data/reporter.h"
#include "registerreports/counterpartyregister.h"
#include "registerreports/registersheets.h"
#include "report/querysource.h"
#include "widgets/globals.h"
#include "widgets/reportrunner.h"
#include "widgets/windowregistry.h"

using namespace Qt::StringLiterals;

namespace vetcert {

QWidget* Rep_input11::start(std::unique_ptr<Context> /*context*/, const WindowEnv& env)
{
    // The filter is taken untrimmed: zaprosOf and the sheet see it as typed, and only the query
    // gets the trimmed text.
    const QString filter = env.globals.takeReportQueryResult();
    const QString zapros = reports::zaprosOf(filter);
    env.globals.ZAPROS.setCut(zapros);
    // The query is built once, from the current D1 and D2. The preview source and the export
    // factory both use this same description.
    const QueryDescription query = reports::counterpartyRegisterQuery(filter.trimmed(), env.globals.D1, env.globals.D2);
    QString error;
    // A filter that fails the check stops here. A notice carrying the checker's error text is
    // reported and nothing runs, though ZAPROS has already been set.
    if (!query.check(&error)) {
        Message m;
        m.level = Level::Notice;
        m.icon = Icon::Error;
        m.title = u"Отчёт по условию фильтра"_s;
        m.text = error;
        env.store.reporter().report(m);
        return nullptr;
    }
    // The header shows this run's own filter text, whatever a later run puts into ZAPROS.
    ReportRunOptions options{kProcedure};
    options.previewTitle = u"Отчёт по условию фильтра"_s;
    options.pdfName = u"Отчёт по условию фильтра.pdf"_s;
    options.sheet =
        SheetExport{reports::counterpartyRegisterSheet(filter),
                    [&store = env.store, query] { return std::make_unique<QuerySource>(store, kProcedure, query); },
                    u"Отчёт по условию фильтра.xlsx"_s, kProcedure};
    startRun(env, reports::counterpartyRegisterLayout(zapros),
             std::make_unique<QuerySource>(env.store, kProcedure, query), std::move(options));
    // The runner opens its own windows, so nothing is returned for the frame to place.
    return nullptr;
}

} // namespace vetcert
