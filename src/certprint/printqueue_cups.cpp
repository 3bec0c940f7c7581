// SPDX-License-Identifier: GPL-3.0-or-later
#include "certprint/printqueue.h"

#include "report/reportdocument.h"

#include <QTemporaryDir>
#include <cups/cups.h>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// Sends a PDF file as one job; the job's number, or 0 with `error` set.
int submit(const QString& queueName, const QString& pdfPath, const QString& title, QString* error)
{
    cups_option_t* options = nullptr;
    int count = 0;
    // The page as laid out: no fitting into the printable area, which would move every value.
    count = cupsAddOption("print-scaling", "none", count, &options);
    count = cupsAddOption("fit-to-page", "false", count, &options);
    count = cupsAddOption("media", "iso_a4_210x297mm", count, &options);
    const QByteArray queue = queueName.toUtf8();
    const QByteArray file = QFile::encodeName(pdfPath);
    const QByteArray name = title.toUtf8();
    const int job = cupsPrintFile(queue.constData(), file.constData(), name.constData(), count, options);
    cupsFreeOptions(count, options);
    if (job == 0 && error)
        *error = u"Не удалось отправить задание в очередь печати «%1»: %2"_s.arg(
            queueName, QString::fromUtf8(cupsLastErrorString()));
    return job;
}

} // namespace

bool printToQueue(const ReportDocument& doc, const QString& queue, QString* error, const PrinterProfile& profile)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = u"Не удалось создать временный каталог для задания печати"_s;
        return false;
    }
    const QString pdf = dir.filePath(u"job.pdf"_s);
    if (profile.isIdentity() ? !writePdf(doc, pdf, error) : !writeProfiledPdf(doc, pdf, profile, error))
        return false;
    // CUPS copies the file into its spool before cupsPrintFile returns, so the folder may go then.
    return submit(queue, pdf, doc.title, error) != 0;
}

} // namespace vetcert
