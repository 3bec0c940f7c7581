// SPDX-License-Identifier: GPL-3.0-or-later
// The print-certificate command: the certificates of one number onto blanks, to PDF or a print queue.

#include "certprint/blankpicture.h"
#include "certprint/certificatesource.h"
#include "cli/commands.h"
#include "cli/printoutput.h"
#include "core/decimal.h"
#include "data/issuers.h"
#include "data/store.h"
#include "report/reportproduction.h"

using namespace Qt::StringLiterals;

namespace vetcert::cli {

namespace {

// A shift in millimetres with at most one decimal place, as the certificate form takes it.
bool parseShift(Options& opt, const QString& name, Tenths* tenths, int* status)
{
    QString text;
    if (!opt.take(name, &text, status))
        return *status == 0;
    Decimal d(5, 1);
    if (d.parse(text.trimmed()) != Decimal::ParseError::None) {
        *status = Options::usageError(u"%1: «%2» - не число миллиметров с одним знаком после точки"_s.arg(name, text));
        return false;
    }
    *tenths = static_cast<Tenths>(d.scaled());
    return true;
}

} // namespace

int runPrintCertificate(Options& opt)
{
    int status = 0;
    QString number;
    if (!opt.take(u"--number"_s, &number, &status))
        return status ? status : Options::usageError(u"print-certificate: нужен --number N"_s);
    bool ok = false;
    CertificateValues values;
    values.nform = number.toLongLong(&ok);
    if (!ok || values.nform < 0 || values.nform > 999999999)
        return Options::usageError(u"--number: «%1» - не номер удостоверения"_s.arg(number));
    if (!parseShift(opt, u"--shift-x"_s, &values.shiftX, &status) ||
        !parseShift(opt, u"--shift-y"_s, &values.shiftY, &status))
        return status;
    // A proof shows the blank's picture under the values: for the eye, never for blanks in a printer.
    const bool proof = opt.args.removeAll(u"--proof"_s) > 0;
    PrintOutput out;
    if (!out.take(opt, &status))
        return status;
    if (proof && out.toPrinter())
        return Options::usageError(u"--proof: пробный лист пишется только в PDF (--pdf), не на принтер"_s);
    if (proof && out.profileNamed())
        return Options::usageError(
            u"--proof: пробный лист показывает значения на бланке как они есть, без --profile"_s);

    StderrReporter reporter;
    Store store(opt.dataDir, reporter, makeEngine(opt.database));
    BlankPicture blank;
    if (proof) {
        Context ctx(store, u"print-certificate"_s);
        QString notice;
        if (loadBlankInForce(ctx, &blank, &notice) != BlankPicture::Load::Loaded) {
            Options::error(u"--proof: "_s + notice);
            return 1;
        }
    }
    {
        // The issuer lines under the inspector are the ones the program starts with.
        Context ctx(store, u"print-certificate"_s);
        const IssuerLines lines = loadIssuerLines(ctx);
        values.z5 = lines.z[4];
        values.z6 = lines.z[5];
    }
    CertificateRun run = makeCertificateRun(store, values, u"print-certificate"_s);
    RunState state;
    const RunResult result = produceReport(std::move(run.layout), *run.source, state, reporter);
    if (result.outcome == RunOutcome::NoRecords) {
        reportNoRecords(reporter);
        return 3;
    }
    if (result.outcome != RunOutcome::Done)
        return 1;
    if (run.source->usedBuiltIn())
        Options::error(u"в файле LAST нет записи настройки: напечатано по встроенным позициям и шрифту"_s);
    return out.write(*result.document, proof ? blank.underlay() : PageUnderlay()) ? 0 : 1;
}

} // namespace vetcert::cli
