// SPDX-License-Identifier: GPL-3.0-or-later
#include "register/registercolumns.h"

#include "core/clock.h"
#include "core/formats.h"
#include "register/certificatemark.h"
#include "register/registericons.h"

#include <QFont>

using namespace Qt::StringLiterals;

namespace vetcert::registercolumns {

namespace {

// The struck-out style of the certificate list.
const QFont& struckOutFont()
{
    // The font is built on the first call and then shared by every struck-out cell: Arial Cyr, 8
    // point, bold.
    static const QFont f = [] {
        QFont font(u"Arial Cyr"_s);
        font.setPointSize(8);
        font.setBold(true);
        font.setStrikeOut(true);
        return font;
    }();
    return f;
}

QString text(const RecordRef& rec, int field)
{
    // The named field's text is converted to a QString for display.
    return rec.text(field).toString();
}

} // namespace

std::vector<PagedColumn> counterparties()
{
    // The field index is looked up once, when the columns are built, and captured by value.
    const int name = fileDef(FileId::Kagent).fieldIndex(u"KAG:NAME");
    return {{u"Наименование"_s, Qt::AlignLeft | Qt::AlignVCenter, [name](const RecordRef& rec, int role) {
                 // Only the display role gets a value; every other role gets an empty QVariant.
                 return role == Qt::DisplayRole ? QVariant(text(rec, name)) : QVariant();
             }}};
}

std::vector<PagedColumn> certificates()
{
    const FileDef& d = fileDef(FileId::Forma3);
    // The four field indices are looked up once per build of the columns, and each cell lambda
    // captures the one it needs.
    const int nform = d.fieldIndex(u"NFORM"), datav = d.fieldIndex(u"DATAV"), datadst = d.fieldIndex(u"DATADST"),
              s2 = d.fieldIndex(u"S2");
    // Every column carries the row's style; column 1 its icon as well.
    auto styled = [datadst](int column, std::function<QString(const RecordRef&)> show) {
        // The returned cell function captures its column index, the show function and datadst by
        // copy.
        return [=](const RecordRef& rec, int role) -> QVariant {
            if (role == Qt::DisplayRole)
                return show(rec);
            // Roles that carry no styling return early, so the mark is only worked out for the
            // four styling roles.
            if (role != Qt::DecorationRole && role != Qt::FontRole && role != kMarkIconRole && role != kMarkStyleRole)
                return {};
            // The mark is worked out on every query from DATADST and today's date; nothing is
            // cached, so a row changes its look once the day passes.
            const CertificateMark m = certificateMark(rec.date(datadst), clock::today());
            switch (role) {
            case kMarkIconRole:
                return m.icon;
            case kMarkStyleRole:
                return m.style;
            case Qt::FontRole:
                // An empty QVariant leaves the view's default font for rows that are not struck
                // out.
                return m.style == CertificateMark::StruckOut ? QVariant(struckOutFont()) : QVariant();
            default:
                // The decoration goes only to index 0, the number column. Other columns, and rows
                // with no icon, get none.
                if (column != 0 || m.icon == CertificateMark::NoIcon)
                    return {};
                return m.icon == CertificateMark::Expired ? registericons::expired() : registericons::expiresSoon();
            }
        };
    };
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment centred = Qt::AlignCenter;
    // Only the two date columns have their titles centred.
    return {
        {u"[№ удостоверения]"_s, right,
         styled(0,
                [nform](const RecordRef& r) { return format::integer(r.decimal(nform).integerPart(), 9).trimmed(); }),
         left},
        {u"[Дата выдачи]"_s, right, styled(1, [datav](const RecordRef& r) { return format::date(r.date(datav)); }),
         centred},
        {u"Действительно до"_s, right,
         styled(2, [datadst](const RecordRef& r) { return format::date(r.date(datadst)); }), centred},
        {u"[Кому]"_s, left, styled(3, [s2](const RecordRef& r) { return text(r, s2); }), left},
    };
}

std::vector<PagedColumn> permits()
{
    const FileDef& d = fileDef(FileId::Licenziy);
    const int nlic = d.fieldIndex(u"NLIC"), datalic = d.fieldIndex(u"DATALIC"), kol = d.fieldIndex(u"KOL");
    // Each permit column answers only the display role, so permit rows carry no mark, font or
    // icon.
    auto shown = [](std::function<QString(const RecordRef&)> f) {
        return [f](const RecordRef& rec, int role) { return role == Qt::DisplayRole ? QVariant(f(rec)) : QVariant(); };
    };
    return {
        {u"[№ разрешения]"_s, Qt::AlignLeft | Qt::AlignVCenter,
         shown([nlic](const RecordRef& r) { return text(r, nlic); })},
        {u"[Дата разрешения]"_s, Qt::AlignRight | Qt::AlignVCenter,
         shown([datalic](const RecordRef& r) { return format::date(r.date(datalic)); })},
        {u"[В количестве]"_s, Qt::AlignRight | Qt::AlignVCenter,
         shown([kol](const RecordRef& r) { return format::integer(r.decimal(kol).integerPart(), 9).trimmed(); })},
    };
}

std::vector<QbeItem> queryItems()
{
    // The issue date appears three times under three labels, in this order. Each expression is
    // wrapped in UPPER, and the last number is the item's width: 9 digits for the number, 91 for
    // the recipient, 0 for dates.
    return {
        {u"UPPER(FR3:Nform)"_s, u"№удостоверения"_s, QbeKind::Integer, 9},
        {u"UPPER(FR3:datav)"_s, u"Дата выдачи"_s, QbeKind::Date, 0},
        {u"UPPER(FR3:datav)"_s, u"Дата выдачи с"_s, QbeKind::Date, 0},
        {u"UPPER(FR3:datav)"_s, u"Дата выдачи по"_s, QbeKind::Date, 0},
        {u"UPPER(FR3:s2)"_s, u"Кому"_s, QbeKind::Text, 91},
        {u"UPPER(FR3:datadst)"_s, u"Действительно до"_s, QbeKind::Date, 0},
    };
}

} // namespace vetcert::registercolumns
