// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/date.h"
#include "spreadsheet/sheetlayout.h"

#include <QStringList>

namespace vetcert::reports {

/// The period register as a sheet: the report's rows (read by periodRegisterQuery) and its count, each
/// value of a certificate in a column of its own under the report's column titles, and a title row
/// with the period.
SheetLayout periodRegisterSheet(Date d1, Date d2);
/// The register by counterparty as a sheet: its rows (read by counterpartyRegisterQuery) numbered
/// through the run, each group headed by the counterparty and closed by its count, and a title row
/// with the filter.
SheetLayout counterpartyRegisterSheet(const QString& filter);

/// The register window's certificate list: the columns it shows, and with `allFields` every other
/// field of the certificate after them. `what` says in the title row which list it is.
SheetLayout certificateListSheet(const QString& what, bool allFields);
/// The fields certificateListSheet shows, to read them.
QStringList certificateListFields(bool allFields);

} // namespace vetcert::reports
