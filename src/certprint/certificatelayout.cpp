// SPDX-License-Identifier: GPL-3.0-or-later
#include "certprint/certificatelayout.h"

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// Turns whole millimetres into tenths, with a default height of 4 mm; box(24, 34, 92) gives {240,
// 340, 920, 40}.
constexpr TenthsRect box(int xMm, int yMm, int wMm, int hMm = 4)
{
    return {xMm * 10, yMm * 10, wMm * 10, hMm * 10};
}

int pair(const char16_t* name)
{
    return settingsPairIndex(QStringView(name));
}

} // namespace

// Built once and shared; its order is the order of the band's controls, which beforePrint indexes
// by position.
const std::vector<CertificateControl>& certificateControls()
{
    using F = DisplayFormat;
    constexpr auto L = ReportAlign::Left;
    constexpr auto C = ReportAlign::Center;
    constexpr auto R = ReportAlign::Right;
    constexpr auto D = ReportAlign::Decimal;
    // Z5 and Z6 use P3's pair but sit 30 and 60 tenths (3 and 6 mm) below it, at 7 pt whatever the
    // settings' size.
    static const std::vector<CertificateControl> controls{
        {u"FR3:Z1", F::text(50), box(24, 34, 92), false, L, pair(u"Z1"), 0, 0},
        {u"FR3:Z2", F::text(50), box(24, 40, 92), false, L, pair(u"Z2"), 0, 0},
        {u"FR3:Z3", F::text(50), box(24, 45, 92), false, L, pair(u"Z3"), 0, 0},
        {u"FR3:DAY", F::twoDigits(), box(129, 66, 0), true, D, pair(u"DAY"), 0, 0},
        {u"FR3:MES", F::text(8), box(146, 66, 17), false, L, pair(u"MES"), 0, 0},
        {u"FR3:GOD", F::twoDigits(), box(174, 66, 0), true, R, pair(u"GOD"), 0, 0},
        {u"FR3:S1", F::text(17), box(154, 73, 33), false, L, -1, 0, 0},
        {u"FR3:S2", F::text(80), box(41, 79, 149), false, C, pair(u"F2"), 0, 0},
        {u"FR3:S7", F::text(91), box(22, 121, 168), false, L, pair(u"F7"), 0, 0},
        {u"FR3:S8", F::text(69), box(65, 128, 130), false, L, pair(u"F8"), 0, 0},
        {u"FR3:S9", F::text(32), box(136, 134, 53), false, L, pair(u"F9"), 0, 0},
        {u"FR3:S10", F::text(81), box(44, 140, 149), false, L, pair(u"F10"), 0, 0},
        {u"FR3:S11", F::text(76), box(51, 147, 140), false, L, pair(u"F11"), 0, 0},
        {u"FR3:S121", F::text(90), box(29, 160, 165), false, L, pair(u"F121"), 0, 0},
        {u"FR3:S13", F::text(90), box(29, 155, 165), false, L, pair(u"F13"), 0, 0},
        {u"FR3:S141", F::text(30), box(135, 169, 55), false, L, pair(u"F141"), 0, 0},
        {u"FR3:S151", F::text(91), box(26, 175, 167), false, L, pair(u"F151"), 0, 0},
        {u"FR3:S17", F::text(70), box(63, 188, 130), false, L, pair(u"F17"), 0, 0},
        {u"FR3:S18", F::text(91), box(26, 194, 167), false, L, pair(u"F18"), 0, 0},
        {u"FR3:S19", F::text(91), box(26, 200, 167), false, L, pair(u"F19"), 0, 0},
        {u"FR3:DAYDST", F::integer(2), box(115, 208, 0), true, D, pair(u"DAYDST"), 0, 0},
        {u"FR3:MESDST", F::text(8), box(132, 208, 17), false, L, pair(u"MESDST"), 0, 0},
        {u"FR3:GODDST", F::integer(2), box(160, 208, 0), true, R, pair(u"GODDST"), 0, 0},
        {u"FR3:P1", F::text(32), box(96, 215, 77), false, C, pair(u"P1"), 0, 0},
        {u"FR3:P3", F::text(36), box(111, 250, 77), false, C, pair(u"P3"), 0, 0},
        {u"Z5", F::text(48), box(111, 253, 77), false, C, pair(u"P3"), 30, 7},
        {u"Z6", F::text(48), box(111, 256, 77), false, C, pair(u"P3"), 60, 7},
        {u"FR3:P4", F::text(36), box(111, 261, 77), false, C, pair(u"P4"), 0, 0},
        {u"FR3:P2", F::text(32), box(117, 267, 77), false, C, pair(u"P2"), 0, 0},
    };
    return controls;
}

ReportLayout certificateLayout(const CertificateValues& values, SettingsSlot slot)
{
    ReportLayout layout;
    layout.title = u"forma3 Report"_s;
    // The page is A4 in tenths (2100 × 2970), its origin moved by the shift.
    layout.area = {values.shiftX, values.shiftY, 2100, 2970};
    layout.body = {0, 0, 2100, 2970};
    // Z5 and Z6 are run values, not certificate fields, so they are given here by name.
    layout.values.insert(u"Z5"_s, values.z5);
    layout.values.insert(u"Z6"_s, values.z6);
    // The layout's own fonts: the values 9 pt bold, the issuer lines 8 pt bold.
    const ReportFont bold{u"Arial CYR"_s, 9, 0, 700, 204};
    ReportFont issuer = bold;
    // The issuer lines get 8 pt in the layout's own fonts; at printing, beforePrint takes the
    // settings' font and sets their own size instead.
    issuer.points = 8;
    layout.detail.height = 2970;
    // Each control is added in table order, so controls[i] of the band is
    // certificateControls()[i].
    for (const CertificateControl& c : certificateControls()) {
        ReportControl control = ReportControl::text(QString::fromUtf16(c.source), c.format, c.builtIn,
                                                    c.points > 0 ? issuer : bold, c.align);
        if (c.sizedToFormat)
            control.sized();
        layout.detail.add(std::move(control));
    }
    const Tenths shiftX = values.shiftX, shiftY = values.shiftY;
    // Runs before each page; it holds the shared slot, so it sees the settings the source read for
    // this very page.
    layout.detail.beforePrint = [slot, shiftX, shiftY](BandPrinting& p) {
        const PrintSettings& s = *slot;
        const auto& defs = certificateControls();
        for (size_t i = 0; i < defs.size(); ++i) {
            const CertificateControl& def = defs[i];
            if (def.pair < 0)
                continue; // FR3:S1 keeps its place and font; only the shift moves it
            // Indexing by i depends on the band holding the controls in table order; reordering
            // the table or the adding loop misplaces values.
            ReportControl& c = p.band.controls[i];
            const SheetPoint at = s.at[size_t(def.pair)];
            c.box.x = at.x;
            // `below` shifts only Y: Z5 prints 30 tenths under wherever P3's pair stands.
            c.box.y = at.y + def.below;
            // The whole font comes from the settings record, replacing the layout's built-in font.
            c.font = s.font;
            if (c.font.face.isEmpty())
                c.font.face = u"Arial CYR"_s; // a record without a face still prints legibly
            if (def.points > 0)
                c.font.points = def.points;
        }
        // The shift is set again on every page, so the page's placement always follows the run's
        // AX and AY.
        p.layout.area.x = shiftX;
        p.layout.area.y = shiftY;
    };
    return layout;
}

} // namespace vetcert
