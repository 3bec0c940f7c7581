// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/commands.h"

namespace vetcert {
class ReportDocument;
}

namespace vetcert::cli {

/// Where a printing command sends its pages: "--pdf FILE" or "--printer QUEUE" (a print queue of the system).
class PrintOutput
{
public:
    /// Takes the output option out of the arguments; false with `status` set when it is missing or wrong.
    bool take(Options& opt, int* status);
    /// Writes the pages; false after an error message.
    bool write(const ReportDocument& doc) const;

private:
    QString m_pdf;
    QString m_queue;
};

} // namespace vetcert::cli
