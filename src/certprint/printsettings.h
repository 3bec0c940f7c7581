// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/decimal.h"
#include "report/reportlayout.h"

#include <array>

namespace vetcert {

struct Last;
class DataFile;

/// A top-left corner on the sheet in tenths of a millimetre.
struct SheetPoint
{
    Tenths x = 0, y = 0;
    bool operator==(const SheetPoint&) const = default;
};

/// One position pair of the settings record that printing uses.
struct SettingsPair
{
    const char16_t* name;  ///< the field the pair places: "Z1", "DAY", "F2" (fields LAS:AXZ1 and LAS:AYZ1)
    const char16_t* value; ///< the certificate's field it places: "FR3:Z1"
    Decimal Last::*x;
    Decimal Last::*y;
    SheetPoint builtIn; ///< where the certificate layout puts the value when no setting says otherwise
};

/// The position pairs in use, in the order of the settings record.
constexpr int kSettingsPairs = 26;
const std::array<SettingsPair, kSettingsPairs>& settingsPairs();
/// Index of a pair by its name ("P3"), -1 when none.
int settingsPairIndex(QStringView name);

/// What printing takes from a settings record: the 26 positions and the print font.
struct PrintSettings
{
    std::array<SheetPoint, kSettingsPairs> at{};
    ReportFont font;

    /// The positions of the certificate layout itself and the font of the installed record
    /// ("Arial Cyr" 9 pt bold, black, Cyrillic).
    static PrintSettings builtIn();
    static PrintSettings fromRecord(const Last& rec);
    /// Writes the positions and the font into a record; its other fields stay as they are.
    void toRecord(Last& rec) const;
    bool operator==(const PrintSettings&) const = default;
};

/// Reads the first record of LAST (its stored order), the record printing is laid out from, into
/// the file's buffer and `settings`; false, `settings` unchanged, when the file holds no record.
bool readFirstSettings(DataFile& last, PrintSettings* settings);

} // namespace vetcert
