// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/reportlayout.h"

#include "core/formats.h"
#include "report/fonts.h"

namespace vetcert {

QFont ReportFont::toQFont() const
{
    QFont f = fontFromStored(face, points, style);
    // Metrics stay those of the font's design at every size, so widths scale exactly from the
    // layout to a device of any resolution.
    f.setHintingPreference(QFont::PreferNoHinting);
    // Without kerning, a text's width is the plain sum of its characters' advances, which is how
    // PagePainter::drawText places glyphs.
    f.setKerning(false);
    return f;
}

QString DisplayFormat::apply(const QVariant& value) const
{
    switch (kind) {
    case Kind::Text: {
        QString s = value.toString();
        // A text is first cut to `width` when width is positive, then its trailing blanks are
        // removed. For example, "AB  CD" with width 4 becomes "AB  ", then "AB".
        if (width > 0 && s.size() > width)
            s.truncate(width);
        qsizetype end = s.size();
        while (end > 0 && s[end - 1] == u' ')
            --end;
        s.truncate(end);
        return s;
    }
    case Kind::Date:
        // The value is a day number held as an int.
        return format::date(Date(value.toInt()));
    case Kind::Integer:
        return format::integer(value.toLongLong(), width);
    case Kind::TwoDigits:
        return format::twoDigits(value.toLongLong());
    }
    return {};
}

QString DisplayFormat::widest() const
{
    switch (kind) {
    case Kind::Text:
        // A sample of the widest value for measuring a column: `width` copies of 'W', which is
        // empty when width is 0.
        return QString(width, u'W');
    case Kind::Date:
        return QStringLiteral("00.00.0000");
    case Kind::Integer:
        return QString(width, u'0');
    case Kind::TwoDigits:
        return QStringLiteral("00");
    }
    return {};
}

ReportControl ReportControl::text(const QString& source, DisplayFormat format, TenthsRect box, ReportFont font,
                                  ReportAlign align)
{
    ReportControl c;
    c.kind = Kind::Text;
    // The name is the source, so ReportBand::control finds a text control by the field it shows;
    // fixed texts set no name.
    c.name = source;
    c.source = source;
    c.format = format;
    c.box = box;
    c.font = std::move(font);
    c.align = align;
    return c;
}

ReportControl ReportControl::fixed(const QString& text, TenthsRect box, ReportFont font, ReportAlign align)
{
    ReportControl c;
    c.kind = Kind::FixedText;
    c.source = text;
    c.box = box;
    c.font = std::move(font);
    c.align = align;
    return c;
}

ReportControl ReportControl::frame(TenthsRect box)
{
    ReportControl c;
    c.kind = Kind::Frame;
    c.box = box;
    return c;
}

ReportControl ReportControl::hline(Tenths x, Tenths y, Tenths length)
{
    ReportControl c;
    c.kind = Kind::HLine;
    // Height 0: the line runs along the box's top edge.
    c.box = {x, y, length, 0};
    return c;
}

ReportControl* ReportBand::control(QStringView name)
{
    // The first control whose name matches, compared with case; null when none does.
    for (ReportControl& c : controls)
        if (c.name == name)
            return &c;
    return nullptr;
}

QStringList ReportLayout::sourceNames() const
{
    QStringList names;
    auto collect = [&names](const ReportBand* band) {
        if (!band)
            return;
        for (const ReportControl& c : band->controls)
            if (c.kind == ReportControl::Kind::Text && !names.contains(c.source, Qt::CaseInsensitive))
                names << c.source;
    };
    // Collected in the order page header, group header, group footer, detail, then the grouping
    // field. A duplicate is recognised without regard to case, and the first spelling is kept.
    collect(pageHeader ? &*pageHeader : nullptr);
    collect(groupHeader ? &*groupHeader : nullptr);
    collect(groupFooter ? &*groupFooter : nullptr);
    collect(&detail);
    if (!groupOn.isEmpty() && !names.contains(groupOn, Qt::CaseInsensitive))
        names << groupOn;
    return names;
}

} // namespace vetcert
