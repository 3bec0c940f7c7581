// SPDX-License-Identifier: GPL-3.0-or-later
#include "registerreports/periodregister.h"

#include "registerreports/layoutparts.h"

using namespace Qt::StringLiterals;

namespace vetcert::reports {

namespace {

ReportFont font(double points, bool bold = false)
{
    return ReportFont{u"Arial CYR"_s, points, 0, bold ? 700 : 400, 204};
}

// From the left edge to 1 mm before "Ветеринарное удостоверение", the title nearest to the issuer lines.
constexpr Tenths kIssuerWidth = 630;
// The persons' column, from its frame at 145 mm to the band's right edge; its texts 1 mm inside the frame.
constexpr Tenths kPersonsFrame = 450;
constexpr Tenths kPersonsWidth = kPersonsFrame - 30;

} // namespace

ReportLayout periodRegisterLayout(Date d1, Date d2, const QString& comment)
{
    using F = DisplayFormat;
    ReportLayout l;
    l.title = u"Отчёт о документах"_s;
    l.pageHeaderX = 100;
    l.pageHeaderY = 100;
    l.body = {100, 300, 1900, 2600};
    l.values.insert(u"D1"_s, d1.dayNumber());
    l.values.insert(u"D2"_s, d2.dayNumber());
    l.values.insert(u"COMMENT"_s, comment);
    // The one group of the run: its value never changes, so its footer prints once at the end.
    l.values.insert(u"GROUP"_s, 0);
    l.groupOn = u"GROUP"_s;
    l.counts.push_back({u"KLIST"_s, false});

    ReportBand& h = l.pageHeader.emplace();
    h.height = 190;
    // The issuer lines whole, in the room left of the titles; the persons' column as wide as the band allows,
    // so that "Государственный инспектор" stays inside its frame.
    h.add(ReportControl::text(u"FR3:Z2"_s, F::text(50), {30, 0, kIssuerWidth, 40}, font(7)))
        .add(sizedFixed(u"Отчёт о документах "_s, 750, 10, font(9, true)))
        .add(sizedFixed(u"("_s, 1160, 10, font(9)))
        .add(sizedText(u"COMMENT"_s, F::text(9), 1180, 10, font(8)))
        .add(sizedFixed(u")"_s, 1330, 10, font(9)))
        .add(sizedText(u"D1"_s, F::date(), 1450, 10, font(8), ReportAlign::RightInset))
        .add(sizedText(u"D2"_s, F::date(), 1650, 10, font(8), ReportAlign::RightInset))
        .add(ReportControl::text(u"FR3:Z3"_s, F::text(50), {30, 30, kIssuerWidth, 40}, font(7)))
        .add(ReportControl::frame({20, 90, 420, 100}))
        .add(ReportControl::text(u"FR3:Z4"_s, F::text(50), {30, 60, kIssuerWidth, 40}, font(7)))
        .add(sizedFixed(u"\"Ветеринарное удостоверение\""_s, 670, 40, font(9, true)))
        .add(sizedFixed(u"№ удостов."_s, 30, 90, font(8)))
        .add(sizedFixed(u"Дата выдачи/"_s, 190, 90, font(8)))
        .add(ReportControl::frame({450, 90, 990, 100}))
        .add(sizedFixed(u"Кому"_s, 910, 90, font(8)))
        .add(ReportControl::frame({1450, 90, kPersonsFrame, 100}))
        .add(sizedFixed(u"Кто выдал"_s, 1470, 90, font(8)))
        .add(sizedFixed(u"действительно до"_s, 190, 130, font(8)))
        .add(sizedFixed(u"Кто получил"_s, 1470, 130, font(8)));

    ReportBand& d = l.detail;
    d.height = 190;
    d.add(sizedText(u"FR3:NFORM"_s, F::integer(9), 30, 0, font(8), ReportAlign::Right))
        .add(ReportControl::text(u"FR3:P3"_s, F::text(32), {1470, 0, kPersonsWidth, 50}, font(8)))
        .add(ReportControl::text(u"FR3:S7"_s, F::text(80), {460, 30, 990, 50}, font(7)))
        .add(sizedText(u"FR3:DATAV"_s, F::date(), 280, 0, font(8), ReportAlign::RightInset))
        .add(ReportControl::text(u"FR3:S2"_s, F::text(80), {460, 0, 990, 50}, font(7)))
        .add(ReportControl::text(u"FR3:P4"_s, F::text(32), {1470, 40, kPersonsWidth, 50}, font(8)))
        .add(sizedText(u"FR3:DATADST"_s, F::date(), 280, 70, font(8), ReportAlign::RightInset))
        .add(ReportControl::text(u"FR3:S141"_s, F::text(30), {460, 70, 420, 50}, font(7)))
        .add(ReportControl::text(u"FR3:P2"_s, F::text(32), {1470, 80, kPersonsWidth, 50}, font(8)))
        .add(ReportControl::text(u"FR3:S151"_s, F::text(76), {460, 100, 990, 50}, font(7)))
        .add(ReportControl::hline(20, 180, 1450 + kPersonsFrame - 20))
        .add(ReportControl::text(u"FR3:S121"_s, F::text(85), {460, 140, 990, 50}, font(7)));

    ReportBand& f = l.groupFooter.emplace();
    f.height = 130;
    f.add(ReportControl::fixed(u"Выдано документов:"_s, {1050, 20, 480, 50}, font(8, true)))
        // Seven digits, as the register's own count of certificates has: a million and more print whole.
        .add(sizedText(u"KLIST"_s, F::integer(7), 1610, 20, font(8, true), ReportAlign::RightInset))
        .add(ReportControl::frame({1040, 10, 790, 60}));
    return l;
}

QueryDescription periodRegisterQuery(Date d1, Date d2)
{
    QueryDescription q;
    q.file = FileId::Forma3;
    q.filter = u"(d1<=fr3:datav) and (d2>=fr3:datav)"_s;
    q.order = u"+FR3:datav,+FR3:Nform"_s;
    q.variables.setInt(u"d1"_s, d1.dayNumber());
    q.variables.setInt(u"d2"_s, d2.dayNumber());
    q.fields = {u"FR3:NFORM"_s, u"FR3:DATAV"_s, u"FR3:DATADST"_s, u"FR3:S2"_s, u"FR3:S7"_s,
                u"FR3:S141"_s,  u"FR3:S151"_s,  u"FR3:S121"_s,    u"FR3:P2"_s, u"FR3:P3"_s,
                u"FR3:P4"_s,    u"FR3:Z2"_s,    u"FR3:Z3"_s,      u"FR3:Z4"_s};
    q.progressBy = QueryDescription::Progress::WholeFile;
    return q;
}

} // namespace vetcert::reports
