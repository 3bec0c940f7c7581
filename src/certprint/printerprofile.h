// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/reportdocument.h"
#include "report/reportlayout.h"

#include <QPointF>
#include <QString>
#include <QTransform>
#include <array>
#include <utility>
#include <vector>

namespace vetcert {

class SettingsFile;

/// The correction of one printer: every point of the sheet is drawn at x · scaleX + offsetX,
/// y · scaleY + offsetY (millimetres from the sheet's top-left corner), so that what the printer makes
/// of it lands where the layout puts it. The layout itself stays as it is.
struct PrinterProfile
{
    static constexpr int kFullScale = 10000;  ///< 100 % in hundredths of a percent
    static constexpr Tenths kMaxOffset = 500; ///< 50 mm either way
    static constexpr int kMinScale = 9000, kMaxScale = 11000;

    Tenths offsetX = 0, offsetY = 0;              ///< tenths of a millimetre, right and down
    int scaleX = kFullScale, scaleY = kFullScale; ///< hundredths of a percent

    bool isIdentity() const { return *this == PrinterProfile{}; }
    /// Sheet millimetres → sheet millimetres.
    QTransform sheetTransform() const;
    /// The same for a painter whose origin is the sheet's corner and whose units are a device's pixels.
    QTransform deviceTransform(double dpiX, double dpiY) const;
    /// Empty when every value is within its limits; else which field is not, for the operator.
    QString check() const;
    bool operator==(const PrinterProfile&) const = default;
};

/// "сдвиг +1,5 / −0,4 мм, масштаб 100,30 %" (two scales when they differ: "масштаб 100,30 / 99,80 %").
QString describeProfile(const PrinterProfile& profile);
/// "Принтер «Q»: " and the description.
QString printerProfileStatus(const QString& printer, const PrinterProfile& profile);

/// A mark of the calibration sheet that the operator measures with a ruler: a cross whose centre is
/// `at` (mm from the sheet's left and top edges) and a label with its top-left corner on the centre.
struct CalibrationMark
{
    const char16_t* label;
    QPointF at;
};
/// Two marks far apart on both axes: near the top-left and the bottom-right corner.
const std::array<CalibrationMark, 2>& calibrationMarks();

/// The profile computed from where the two marks were measured on a sheet printed with `printedWith`.
struct MeasuredProfile
{
    PrinterProfile profile;
    QString error; ///< why the measurements were refused (for the operator); empty when computed
    bool ok() const { return error.isEmpty(); }
};
/// Fits the printer's feed and stretch on each axis from the two marks and returns the profile that
/// undoes them on top of the one the sheet was printed with. Refused when a measurement is no number,
/// when the marks measure closer than half their distance, or when the result is beyond a profile's limits.
MeasuredProfile profileFromMeasured(const PrinterProfile& printedWith, QPointF first, QPointF second);

/// The profile kept for a print queue; the identity when none is kept.
PrinterProfile printerProfile(const SettingsFile& settings, const QString& queue);
/// Keeps the profile for the queue; the identity removes what was kept.
void setPrinterProfile(SettingsFile& settings, const QString& queue, const PrinterProfile& profile);
/// Every kept profile by queue name, in the names' order.
std::vector<std::pair<QString, PrinterProfile>> printerProfiles(const SettingsFile& settings);

/// Writes the document as a PDF file with every page drawn through the profile; false with `error` set.
bool writeProfiledPdf(const ReportDocument& doc, const QString& path, const PrinterProfile& profile, QString* error);

} // namespace vetcert
