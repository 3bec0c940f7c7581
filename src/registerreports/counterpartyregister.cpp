// SPDX-License-Identifier: GPL-3.0-or-later
#include "registerreports/counterpartyregister.h"

#include "registerreports/layoutparts.h"

using namespace Qt::StringLiterals;

namespace vetcert::reports {

namespace {

// All three bytes are equal, so this is the same grey whichever byte is read as red.
constexpr qint32 kGrey = 0x808080;
constexpr qint32 kBold = 700;
// This is the same value as FontStyleBits::kUnderline. It lies outside the 0x7FF weight mask, so
// kBold + kUnderline = 8892 still reads back as weight 700 with underline set.
constexpr qint32 kUnderline = 8192;

// The face is "Arial CYR", which installFontSubstitutions maps to a font present on the system. By
// default the weight is 400 (normal) and the colour is 0 (black).
ReportFont font(double points, qint32 style = 400, qint32 color = 0)
{
    return ReportFont{u"Arial CYR"_s, points, color, style, 204};
}

} // namespace

// Only trailing whitespace is dropped; leading blanks stay. For example, "  a=1   " gives "  a=1",
// a 75-character filter keeps its first 60 characters, and an empty or all-blank filter gives an
// empty string.
QString zaprosOf(const QString& filter)
{
    qsizetype end = filter.size();
    while (end > 0 && filter.at(end - 1).isSpace())
        --end;
    return filter.left(std::min<qsizetype>(end, 60));
}

// The report is built from four bands. The page header holds the issuer lines and the column
// titles. The group header is tied to KAG:NAME. The detail band has one block per certificate, and
// the group footer carries GROUPCOUNT. ROWNUMBER is registered with the flag false and GROUPCOUNT
// with true.
ReportLayout counterpartyRegisterLayout(const QString& zapros)
{
    using F = DisplayFormat;
    ReportLayout l;
    l.title = u"Отчёт по условию фильтра"_s;
    l.pageHeaderX = 100;
    l.pageHeaderY = 100;
    l.body = {100, 300, 1900, 2450};
    l.values.insert(u"ZAPROS"_s, zapros);
    l.groupOn = u"KAG:NAME"_s;
    l.counts.push_back({u"ROWNUMBER"_s, false});
    l.counts.push_back({u"GROUPCOUNT"_s, true});

    // The three issuer lines sit at y 0, 30 and 60, each 40 high, so each overlaps the next by 10.
    // ZAPROS is centred in the 790 between the grey "[" at 950 and the "]" at 1750. Its text(60)
    // format matches the 60-character cut made by zaprosOf.
    ReportBand& h = l.pageHeader.emplace();
    h.height = 190;
    h.add(ReportControl::text(u"FR3:Z2"_s, F::text(47), {30, 0, 590, 40}, font(7)))
        .add(sizedFixed(u"Отчёт о выданных ветеринарных удостоверениях"_s, 750, 0, font(8, kBold)))
        .add(ReportControl::text(u"FR3:Z3"_s, F::text(47), {30, 30, 590, 40}, font(7)))
        .add(ReportControl::frame({20, 90, 420, 100}))
        .add(sizedFixed(u"№ п/п"_s, 50, 100, font(8)))
        .add(ReportControl::text(u"FR3:Z4"_s, F::text(47), {30, 60, 590, 40}, font(7)))
        .add(sizedFixed(u"[произвольный по запросу]"_s, 630, 40, font(7)))
        .add(sizedFixed(u"["_s, 950, 40, font(7, 400, kGrey)))
        .add(
            ReportControl::text(u"ZAPROS"_s, F::text(60), {960, 40, 790, 40}, font(7, 400, kGrey), ReportAlign::Center))
        .add(sizedFixed(u"]"_s, 1750, 40, font(7, 400, kGrey)))
        .add(ReportControl::frame({460, 90, 980, 100}))
        .add(sizedFixed(u"Кому выдано [контрагент]"_s, 820, 90, font(8)))
        .add(ReportControl::frame({1460, 90, 380, 100}))
        .add(sizedFixed(u"Кто выдал/получил"_s, 1520, 90, font(8)))
        .add(sizedFixed(u"№ и дата выдачи/"_s, 170, 90, font(8)))
        .add(sizedFixed(u"действительно до"_s, 170, 130, font(8)));

    // This band is printed when KAG:NAME changes. The label and the name both use bold plus
    // underline, 8892 as a style.
    ReportBand& g = l.groupHeader.emplace();
    g.height = 40;
    g.add(sizedFixed(u"Контрагент:"_s, 310, 0, font(7, kBold + kUnderline)))
        .add(ReportControl::text(u"KAG:NAME"_s, F::text(91), {460, 0, 1200, 40}, font(7, kBold + kUnderline)));

    // Each certificate takes 190 tenths. The line at y 180 separates one certificate from the
    // next. ROWNUMBER starts at y −10, so it rises slightly above the band's top, level with the
    // first text line.
    ReportBand& d = l.detail;
    d.height = 190;
    d.add(sizedText(u"FR3:NFORM"_s, F::integer(7), 140, 0, font(7, kBold), ReportAlign::Right))
        .add(ReportControl::text(u"FR3:P3"_s, F::text(32), {1470, 0, 370, 50}, font(7)))
        .add(sizedText(u"FR3:DATADST"_s, F::date(), 270, 50, font(7), ReportAlign::RightInset))
        .add(ReportControl::text(u"FR3:S7"_s, F::text(85), {460, 30, 990, 50}, font(7, kBold)))
        .add(sizedText(u"FR3:DATAV"_s, F::date(), 270, 0, font(7), ReportAlign::RightInset))
        .add(ReportControl::text(u"FR3:S2"_s, F::text(80), {460, 0, 990, 50}, font(7)))
        .add(ReportControl::text(u"FR3:P4"_s, F::text(32), {1470, 30, 370, 50}, font(7)))
        .add(ReportControl::text(u"ROWNUMBER"_s, F::integer(6), {50, -10, 90, 50}, font(8), ReportAlign::RightInset))
        .add(ReportControl::text(u"FR3:S8"_s, F::text(81), {460, 60, 990, 50}, font(7)))
        .add(ReportControl::text(u"FR3:S141"_s, F::text(30), {460, 90, 410, 50}, font(7)))
        .add(ReportControl::text(u"FR3:S151"_s, F::text(85), {460, 120, 990, 50}, font(7)))
        .add(ReportControl::text(u"FR3:P1"_s, F::text(32), {1470, 90, 370, 50}, font(7)))
        .add(ReportControl::text(u"FR3:P2"_s, F::text(32), {1470, 60, 370, 50}, font(7)))
        .add(ReportControl::hline(20, 180, 1820))
        .add(ReportControl::text(u"FR3:S121"_s, F::text(85), {460, 150, 990, 50}, font(7)));

    // The footer closes each counterparty group. It shows that group's GROUPCOUNT to the right of
    // the label.
    ReportBand& f = l.groupFooter.emplace();
    f.height = 50;
    f.add(sizedFixed(u"Всего выдано [по контрагенту]"_s, 1140, 10, font(7, kBold)))
        .add(sizedText(u"GROUPCOUNT"_s, F::integer(5), 1550, 10, font(7, kBold), ReportAlign::RightInset));
    return l;
}

// Rows come in FR3:K4 order, then by issue date and number. The filter can use d1 and d2 because
// they are set here as variables. Each row is joined to KAGENT through FR3:S2, which supplies
// KAG:NAME for grouping.
QueryDescription counterpartyRegisterQuery(const QString& filter, Date d1, Date d2)
{
    QueryDescription q;
    q.file = FileId::Forma3;
    q.filter = filter;
    q.order = u"FR3:K4,+FR3:datav,+FR3:Nform"_s;
    // A certificate with a blank recipient has no entry in FR3:K4, so the register leaves it out.
    q.includeBlankKeys = false;
    q.variables.setInt(u"d1"_s, d1.dayNumber());
    q.variables.setInt(u"d2"_s, d2.dayNumber());
    q.join = QueryJoin::counterparty();
    q.fields = {u"FR3:NFORM"_s, u"FR3:DATAV"_s, u"FR3:DATADST"_s, u"FR3:S2"_s, u"FR3:S7"_s,  u"FR3:S8"_s,
                u"FR3:S141"_s,  u"FR3:S151"_s,  u"FR3:S121"_s,    u"FR3:P1"_s, u"FR3:P2"_s,  u"FR3:P3"_s,
                u"FR3:P4"_s,    u"FR3:Z2"_s,    u"FR3:Z3"_s,      u"FR3:Z4"_s, u"KAG:NAME"_s};
    // With FieldText, QuerySource reads the FR3:S2 text of the first and last selected records. It
    // then places each row's text between those two.
    q.progressBy = QueryDescription::Progress::FieldText;
    q.progressField = u"FR3:S2"_s;
    return q;
}

} // namespace vetcert::reports
