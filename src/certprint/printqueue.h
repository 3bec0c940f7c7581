// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

namespace vetcert {

class ReportDocument;

/// A print queue of the system that takes the program's own PDF as it is: the sheet's corner is
/// the origin, nothing is scaled to the printer's printable area. CUPS on Linux.
class PrintQueue
{
public:
    virtual ~PrintQueue() = default;
    /// Sends a PDF file as one job; the job's number, or 0 with `error` set.
    virtual int submit(const QString& pdfPath, const QString& title, QString* error) = 0;

    /// The queue of that name on the print server of the system (CUPS_SERVER when set).
    static std::unique_ptr<PrintQueue> named(const QString& queue);
};

/// Writes the document as PDF into a temporary file and sends it to the queue; false with `error` set.
bool printToQueue(const ReportDocument& doc, const QString& queue, QString* error);

} // namespace vetcert
