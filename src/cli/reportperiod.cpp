// SPDX-License-Identifier: GPL-3.0-or-later
// vetcert report-period --from DD.MM.YYYY --to DD.MM.YYYY --pdf OUT.pdf | --xlsx OUT.xlsx: the period register.
#include "cli/commands.h"
#include "cli/reportcommand.h"

#include "data/reporter.h"
#include "registerreports/periodregister.h"
#include "registerreports/registersheets.h"
#include "report/querysource.h"

using namespace Qt::StringLiterals;

namespace vetcert::cli {

namespace {
// An empty text is no date (0); anything else must be a date.
bool dateArgument(const QString& text, Date* date)
{
    // A blank or all-space text stands for an open end of the period and is stored as the null day
    // number 0, so it is accepted rather than sent to Date::parse.
    if (text.trimmed().isEmpty()) {
        *date = Date(0);
        return true;
    }
    const std::optional<Date> d = Date::parse(text.trimmed());
    if (!d)
        return false;
    *date = *d;
    return true;
}
} // namespace

int runReportPeriod(Options& opt)
{
    int status = 0;
    QString from, to;
    // take reports whether the option was given and sets a nonzero status when it could not be
    // read; that status becomes the exit code before any later check.
    const bool hasFrom = opt.take(u"--from"_s, &from, &status);
    if (status)
        return status;
    const bool hasTo = opt.take(u"--to"_s, &to, &status);
    if (status)
        return status;
    ReportOutputs out;
    // The output options are taken before the leftover check below, so opt.args then holds only
    // words that no option claimed.
    if (const int rc = takeReportOutputs(opt, u"report-period"_s, &out))
        return rc;
    // Both options must appear even when a bound is open, which is then given as an empty text.
    if (!hasFrom || !hasTo)
        return Options::usageError(u"report-period: нужны --from и --to (\"\" - без даты)"_s);
    if (!opt.args.isEmpty())
        return Options::usageError(u"report-period: лишние аргументы: %1"_s.arg(opt.args.join(u' ')));
    Date d1, d2;
    // The first text that is not a date stops the command with exit code 2 and names its option; a
    // 31st of February fails here because fromDmy refuses it.
    for (auto [option, text, date] : {std::tuple{u"--from"_s, from, &d1}, std::tuple{u"--to"_s, to, &d2}})
        if (!dateArgument(text, date)) {
            Options::error(u"%1: «%2» - не дата (нужно ДД.ММ.ГГГГ или \"\")"_s.arg(option, text));
            return 2;
        }
    StderrReporter reporter;
    Store store(opt.dataDir, reporter, makeEngine(opt.database));
    // The same d1 and d2 feed the query, the layout and the sheet, so the headings of the output
    // describe the rows that were selected.
    QuerySource source(store, u"Rep_input1"_s, reports::periodRegisterQuery(d1, d2));
    return runReportOutputs(out, reports::periodRegisterLayout(d1, d2, QString()), reports::periodRegisterSheet(d1, d2),
                            source, reporter);
}

} // namespace vetcert::cli
