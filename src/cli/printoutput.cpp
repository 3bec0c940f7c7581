// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/printoutput.h"

#include "report/reportdocument.h"

using namespace Qt::StringLiterals;

namespace vetcert::cli {

bool PrintOutput::take(Options& opt, int* status)
{
    if (!opt.take(u"--pdf"_s, &m_pdf, status)) {
        if (*status == 0)
            *status = Options::usageError(u"нужен --pdf ФАЙЛ.pdf"_s);
        return false;
    }
    if (!opt.args.isEmpty()) {
        *status = Options::usageError(u"лишние аргументы: %1"_s.arg(opt.args.join(u' ')));
        return false;
    }
    return true;
}

bool PrintOutput::write(const ReportDocument& doc) const
{
    QString error;
    if (writePdf(doc, m_pdf, &error))
        return true;
    Options::error(error);
    return false;
}

} // namespace vetcert::cli
