// SPDX-License-Identifier: GPL-3.0-or-later
#include "certprint/printqueue.h"

#include "report/reportdocument.h"

#include <QTemporaryDir>
#include <cups/cups.h>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

class CupsQueue : public PrintQueue
{
public:
    explicit CupsQueue(QString queue) : m_queue(std::move(queue)) {}

    int submit(const QString& pdfPath, const QString& title, QString* error) override
    {
        cups_option_t* options = nullptr;
        int count = 0;
        // The page as laid out: no fitting into the printable area, which would move every value.
        count = cupsAddOption("print-scaling", "none", count, &options);
        count = cupsAddOption("fit-to-page", "false", count, &options);
        count = cupsAddOption("media", "iso_a4_210x297mm", count, &options);
        const QByteArray queue = m_queue.toUtf8();
        const QByteArray file = QFile::encodeName(pdfPath);
        const QByteArray name = title.toUtf8();
        const int job = cupsPrintFile(queue.constData(), file.constData(), name.constData(), count, options);
        cupsFreeOptions(count, options);
        if (job == 0 && error)
            *error = u"Не удалось отправить задание в очередь печати «%1»: %2"_s.arg(
                m_queue, QString::fromUtf8(cupsLastErrorString()));
        return job;
    }

private:
    QString m_queue;
};

} // namespace

std::unique_ptr<PrintQueue> PrintQueue::named(const QString& queue)
{
    return std::make_unique<CupsQueue>(queue);
}

bool printToQueue(const ReportDocument& doc, const QString& queue, QString* error)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = u"Не удалось создать временный каталог для задания печати"_s;
        return false;
    }
    const QString pdf = dir.filePath(u"job.pdf"_s);
    if (!writePdf(doc, pdf, error))
        return false;
    // CUPS copies the file into its spool before cupsPrintFile returns, so the folder may go then.
    return PrintQueue::named(queue)->submit(pdf, doc.title, error) != 0;
}

} // namespace vetcert
