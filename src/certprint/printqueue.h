// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "certprint/printerprofile.h"

#include <QString>

namespace vetcert {

/// Prints the document on a print queue of the system as one job, as laid out: the sheet's corner is
/// the origin, nothing is scaled to the printer's printable area; false with `error` set.
/// On Linux the queue is one of the print server's (CUPS_SERVER when set), sent the program's own PDF;
/// on Windows it names a printer, which the pages are drawn on through Qt Print Support. Every page is
/// drawn through the printer's profile.
bool printToQueue(const ReportDocument& doc, const QString& queue, QString* error, const PrinterProfile& profile = {});

} // namespace vetcert
