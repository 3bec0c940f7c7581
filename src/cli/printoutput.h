// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "certprint/printerprofile.h"
#include "cli/commands.h"
#include "report/reportdocument.h"

namespace vetcert::cli {

/// Where a printing command sends its pages: "--pdf FILE" or "--printer QUEUE" (a print queue of the system),
/// through the profile of the queue, or of the one named by "--profile QUEUE" (a PDF only when named).
class PrintOutput
{
public:
    /// Takes the output options out of the arguments and reads the profile; false with `status` set when one
    /// is missing or wrong, or when the profile named was never kept.
    bool take(Options& opt, int* status);
    /// Whether the pages go to a print queue rather than a file.
    bool toPrinter() const { return !m_queue.isEmpty(); }
    /// Whether --profile was given.
    bool profileNamed() const { return m_profileNamed; }
    const PrinterProfile& profile() const { return m_profile; }
    /// Writes the pages, a PDF over the underlay when one is given; false after an error message.
    bool write(const ReportDocument& doc, const PageUnderlay& underlay = {}) const;

private:
    QString m_pdf;
    QString m_queue;
    PrinterProfile m_profile;
    bool m_profileNamed = false;
};

} // namespace vetcert::cli
