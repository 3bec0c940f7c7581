// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/printoutput.h"

#include "certprint/printqueue.h"
#include "report/reportdocument.h"

using namespace Qt::StringLiterals;

namespace vetcert::cli {

bool PrintOutput::take(Options& opt, int* status)
{
    const bool pdf = opt.take(u"--pdf"_s, &m_pdf, status);
    if (*status)
        return false;
    const bool queue = opt.take(u"--printer"_s, &m_queue, status);
    if (*status)
        return false;
    if (pdf == queue) {
        *status = Options::usageError(u"нужен один из --pdf ФАЙЛ.pdf и --printer ОЧЕРЕДЬ"_s);
        return false;
    }
    if (!opt.args.isEmpty()) {
        *status = Options::usageError(u"лишние аргументы: %1"_s.arg(opt.args.join(u' ')));
        return false;
    }
    return true;
}

bool PrintOutput::write(const ReportDocument& doc, const PageUnderlay& underlay) const
{
    QString error;
    if (m_queue.isEmpty() ? writePdf(doc, m_pdf, &error, underlay) : printToQueue(doc, m_queue, &error))
        return true;
    Options::error(error);
    return false;
}

} // namespace vetcert::cli
