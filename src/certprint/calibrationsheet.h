// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "certprint/printsettings.h"
#include "report/reportdocument.h"

namespace vetcert {

/// Arm of a calibration cross, either side of its centre, in tenths of a millimetre.
constexpr Tenths kCrossArm = 20;
/// Arm of a printer's mark (calibrationMarks()), either side of its centre.
constexpr Tenths kMarkArm = 50;

/// One page for laying on a blank against the light: at every position of the settings a small
/// cross whose centre is the position, the short name of the value printed there ("S2") in the print font
/// with its top-left corner on the centre, and millimetre rulers along the top and left edges; and the
/// printer's two marks (a large cross, its label
/// with the top-left corner on the centre) with a line
/// that tells where they belong.
ReportDocument calibrationSheet(const PrintSettings& settings);

} // namespace vetcert
