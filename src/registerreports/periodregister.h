// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/date.h"
#include "report/querysource.h"
#include "report/reportlayout.h"

namespace vetcert::reports {

/// The period register (Rep_input1): every certificate issued from d1 to d2, both included, in
/// order of issue date and number, with the number printed at the end.
ReportLayout periodRegisterLayout(Date d1, Date d2, const QString& comment);
/// What the period register reads: FORMA3 through "(d1<=fr3:datav) and (d2>=fr3:datav)" with d1 and d2
/// as they are now; progress as printed against the whole file.
QueryDescription periodRegisterQuery(Date d1, Date d2);

} // namespace vetcert::reports
