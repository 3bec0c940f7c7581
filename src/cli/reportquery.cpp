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
    QString filter, pdf, xlsx;
    if (!opt.take(u"--filter"_s, &filter, &status) && status)
        return status;
    const bool hasPdf = opt.take(u"--pdf"_s, &pdf, &status);
    if (status)
        return status;
    const bool hasXlsx = opt.take(u"--xlsx"_s, &xlsx, &status);
    if (status)
        return status;
    if (!hasPdf && !hasXlsx)
        return Options::usageError(u"report-query: нужен --pdf ФАЙЛ.pdf или --xlsx ФАЙЛ.xlsx"_s);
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
    int rc = 0;
    if (hasPdf)
        rc = runReportCommand(reports::counterpartyRegisterLayout(reports::zaprosOf(filter)), source, pdf, reporter);
    if (hasXlsx && rc == 0)
        rc = runSheetCommand(reports::counterpartyRegisterSheet(filter), source, xlsx, reporter);
    return rc;
}

} // namespace vetcert::cli
