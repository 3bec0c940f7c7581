// SPDX-License-Identifier: GPL-3.0-or-later
#include "certprint/printsettings.h"

#include "data/store.h"

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// Turns whole millimetres into tenths: mm(24, 34) is {240, 340}.
constexpr SheetPoint mm(int x, int y)
{
    return {x * 10, y * 10};
}

// Every position field in use has one decimal place: its scaled value is in tenths.
Tenths tenths(const Decimal& d)
{
    // A field with another number of places is rounded to the nearest tenth through a double, so
    // 12.34 with two places becomes 123.
    return d.places() == 1 ? static_cast<Tenths>(d.scaled()) : static_cast<Tenths>(qRound(d.toDouble() * 10));
}

void setTenths(Decimal& d, Tenths t)
{
    // The reverse of tenths(): with one place the tenths are stored as they are. With two places,
    // 123 tenths become 1230 scaled, that is 12.30. With no places, qRound64 drops the tenth and
    // 123 becomes 12.
    d.setScaled(d.places() == 1 ? t : qRound64(t * static_cast<double>(Decimal::pow10(d.places())) / 10));
}

} // namespace

const std::array<SettingsPair, kSettingsPairs>& settingsPairs()
{
    // A function-local static, built once on first call. The order of its entries is the index
    // order of PrintSettings::at, so fromRecord, toRecord and settingsPairIndex agree on which
    // slot each pair fills.
    static const std::array<SettingsPair, kSettingsPairs> pairs{{
        {u"Z1", u"FR3:Z1", &Last::AXZ1, &Last::AYZ1, mm(24, 34)},
        {u"Z2", u"FR3:Z2", &Last::AXZ2, &Last::AYZ2, mm(24, 40)},
        {u"Z3", u"FR3:Z3", &Last::AXZ3, &Last::AYZ3, mm(24, 45)},
        {u"DAY", u"FR3:DAY", &Last::AXDAY, &Last::AYDAY, mm(129, 66)},
        {u"MES", u"FR3:MES", &Last::AXMES, &Last::AYMES, mm(146, 66)},
        {u"GOD", u"FR3:GOD", &Last::AXGOD, &Last::AYGOD, mm(174, 66)},
        {u"F2", u"FR3:S2", &Last::AXF2, &Last::AYF2, mm(41, 79)},
        {u"F7", u"FR3:S7", &Last::AXF7, &Last::AYF7, mm(22, 121)},
        {u"F8", u"FR3:S8", &Last::AXF8, &Last::AYF8, mm(65, 128)},
        {u"F9", u"FR3:S9", &Last::AXF9, &Last::AYF9, mm(136, 134)},
        {u"F10", u"FR3:S10", &Last::AXF10, &Last::AYF10, mm(44, 140)},
        {u"F11", u"FR3:S11", &Last::AXF11, &Last::AYF11, mm(51, 147)},
        {u"F13", u"FR3:S13", &Last::AXF13, &Last::AYF13, mm(29, 155)},
        {u"F121", u"FR3:S121", &Last::AXF121, &Last::AYF121, mm(29, 160)},
        {u"F141", u"FR3:S141", &Last::AXF141, &Last::AYF141, mm(135, 169)},
        {u"F151", u"FR3:S151", &Last::AXF151, &Last::AYF151, mm(26, 175)},
        {u"F17", u"FR3:S17", &Last::AXF17, &Last::AYF17, mm(63, 188)},
        {u"F18", u"FR3:S18", &Last::AXF18, &Last::AYF18, mm(26, 194)},
        {u"F19", u"FR3:S19", &Last::AXF19, &Last::AYF19, mm(26, 200)},
        {u"DAYDST", u"FR3:DAYDST", &Last::AXDAYDST, &Last::AYDAYDST, mm(115, 208)},
        {u"MESDST", u"FR3:MESDST", &Last::AXMESDST, &Last::AYMESDST, mm(132, 208)},
        {u"GODDST", u"FR3:GODDST", &Last::AXGODDST, &Last::AYGODDST, mm(160, 208)},
        {u"P1", u"FR3:P1", &Last::AXP1, &Last::AYP1, mm(96, 215)},
        {u"P3", u"FR3:P3", &Last::AXP3, &Last::AYP3, mm(111, 250)},
        {u"P4", u"FR3:P4", &Last::AXP4, &Last::AYP4, mm(111, 261)},
        {u"P2", u"FR3:P2", &Last::AXP2, &Last::AYP2, mm(117, 267)},
    }};
    return pairs;
}

int settingsPairIndex(QStringView name)
{
    const auto& pairs = settingsPairs();
    // A linear search that ignores case, so "p3" finds P3 at index 23; any unknown name gives −1.
    for (int i = 0; i < kSettingsPairs; ++i)
        if (name.compare(QStringView(pairs[size_t(i)].name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

PrintSettings PrintSettings::builtIn()
{
    PrintSettings s;
    // Every slot gets the built-in position of the pair with the same index.
    for (int i = 0; i < kSettingsPairs; ++i)
        s.at[size_t(i)] = settingsPairs()[size_t(i)].builtIn;
    s.font = ReportFont{u"Arial Cyr"_s, 9, 0, 700, 204};
    return s;
}

PrintSettings PrintSettings::fromRecord(const Last& rec)
{
    PrintSettings s;
    for (int i = 0; i < kSettingsPairs; ++i) {
        const SettingsPair& p = settingsPairs()[size_t(i)];
        // Each pair's member pointers pick the record's X and Y fields, which are read into the
        // slot with the same index.
        s.at[size_t(i)] = {tenths(rec.*p.x), tenths(rec.*p.y)};
    }
    s.font =
        ReportFont{rec.TYPEFACE.toString().trimmed(), double(rec.FONTSIZE), rec.FONTCOLOR, rec.FONTSTYLE, rec.CHARSET};
    return s;
}

void PrintSettings::toRecord(Last& rec) const
{
    for (int i = 0; i < kSettingsPairs; ++i) {
        const SettingsPair& p = settingsPairs()[size_t(i)];
        setTenths(rec.*p.x, at[size_t(i)].x);
        setTenths(rec.*p.y, at[size_t(i)].y);
    }
    rec.TYPEFACE.setCut(font.face);
    // The point size is truncated to a whole number for the record, so 9.5 is stored as 9.
    rec.FONTSIZE = static_cast<qint32>(font.points);
    rec.FONTCOLOR = font.color;
    rec.FONTSTYLE = font.style;
    rec.CHARSET = font.charset;
}

bool readFirstSettings(DataFile& last, PrintSettings* settings)
{
    // Both steps must succeed. && stops before next() when the order cannot be set, and only a
    // found record overwrites *settings.
    const bool found = last.setOrderStart(kStoredOrder) == Status::Ok && last.next() == Status::Ok;
    if (found)
        *settings = PrintSettings::fromRecord(last.record<Last>());
    return found;
}

} // namespace vetcert
