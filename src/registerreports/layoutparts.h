// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/reportlayout.h"

namespace vetcert::reports {

/// A text control at (x, y) as wide as the widest output of its format in its font.
ReportControl sizedText(const QString& source, DisplayFormat format, Tenths x, Tenths y, ReportFont f,
                        ReportAlign align = ReportAlign::Left);

/// A fixed text at (x, y) as wide as the text in its font.
ReportControl sizedFixed(const QString& text, Tenths x, Tenths y, ReportFont f);

} // namespace vetcert::reports
