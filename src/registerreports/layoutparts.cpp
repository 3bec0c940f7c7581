// SPDX-License-Identifier: GPL-3.0-or-later
#include "registerreports/layoutparts.h"

namespace vetcert::reports {

ReportControl sizedText(const QString& source, DisplayFormat format, Tenths x, Tenths y, ReportFont f,
                        ReportAlign align)
{
    // The box starts as 0×0 at (x, y). sized() gives it its width and height, so callers pass only
    // the position.
    return ReportControl::text(source, format, {x, y, 0, 0}, std::move(f), align).sized();
}

ReportControl sizedFixed(const QString& text, Tenths x, Tenths y, ReportFont f)
{
    // The box is likewise 0×0 until sized() measures the fixed text.
    return ReportControl::fixed(text, {x, y, 0, 0}, std::move(f)).sized();
}

} // namespace vetcert::reports
