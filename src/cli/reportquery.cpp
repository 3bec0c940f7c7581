// SPDX-License-Identifier: GPL-3.0-or-later
// vetcert report-query [--filter EXPR] --pdf OUT.pdf | --xlsx OUT.xlsx: the register by counterparty.
#include "cli/commands.h"
#include "cli/reportcommand.h"

#include "data/reporter.h"
#include "registerreports/counterpartyregister.h"
#include "registerreports/registersheets.h"
#include "report/querysource.h"

using namespace Qt::StringLiterals;

namespace vetcert::cli {

int runReportQuery(Options& opt)
{
    int status = 0;
    QString filter;
    if (!opt.take(u"--filter"_s, &filter, &status) && status)
        return status;
    ReportOutputs out;
    if (const int rc = takeReportOutputs(opt, u"report-query"_s, &out))
        return rc;
    if (!opt.args.isEmpty())
        return Options::usageError(u"report-query: лишние аргументы: %1"_s.arg(opt.args.join(u' ')));
    const QueryDescription query = reports::counterpartyRegisterQuery(filter, Date(0), Date(0));
    QString error;
    // Refused before anything is read or written, with the position named.
    if (!query.check(&error)) {
        Options::error(u"--filter: "_s + error);
        return 1;
    }
    StderrReporter reporter;
    Store store(opt.dataDir, reporter, makeEngine(opt.database));
    QuerySource source(store, u"Rep_input11"_s, query);
    return runReportOutputs(out, reports::counterpartyRegisterLayout(reports::zaprosOf(filter)),
                            reports::counterpartyRegisterSheet(filter), source, reporter);
}

} // namespace vetcert::cli
