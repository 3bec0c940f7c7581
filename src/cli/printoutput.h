// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/commands.h"
#include "report/reportdocument.h"

namespace vetcert::cli {

/// Where a printing command sends its pages: "--pdf FILE" or "--printer QUEUE" (a print queue of the system).
class PrintOutput
{
public:
    /// Takes the output option out of the arguments; false with `status` set when it is missing or wrong.
    bool take(Options& opt, int* status);
    /// Whether the pages go to a print queue rather than a file.
    bool toPrinter() const { return !m_queue.isEmpty(); }
    /// Writes the pages, a PDF over the underlay when one is given; false after an error message.
    bool write(const ReportDocument& doc, const PageUnderlay& underlay = {}) const;

private:
    QString m_pdf;
    QString m_queue;
};

} // namespace vetcert::cli
