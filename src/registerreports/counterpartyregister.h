// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/date.h"
#include "report/querysource.h"
#include "report/reportlayout.h"

namespace vetcert::reports {

/// The register by counterparty (Rep_input11): the certificates a filter passes, grouped by the
/// counterparty of their recipient, rows numbered through the run and counted per group. `zapros`
/// is the filter text shown in the page header.
ReportLayout counterpartyRegisterLayout(const QString& zapros);
/// What it reads: FORMA3 in the order of FR3:K4 then issue date and number, joined to KAGENT by
/// KAG:K2; a blank filter reads every certificate with a recipient. Progress by the recipient's place
/// between the first and the last.
QueryDescription counterpartyRegisterQuery(const QString& filter, Date d1, Date d2);
/// The filter as the header shows it (ZAPROS): trailing blanks removed, cut to 60 characters.
QString zaprosOf(const QString& filter);

} // namespace vetcert::reports
