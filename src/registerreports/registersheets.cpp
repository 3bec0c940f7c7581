// SPDX-License-Identifier: GPL-3.0-or-later
#include "registerreports/registersheets.h"

#include "data/dictionary.h"
#include "spreadsheet/recordsources.h"

using namespace Qt::StringLiterals;

namespace vetcert::reports {

namespace {

using C = SheetColumn;

// The lines a report prints one under another in its columns "Кому" and "Кто выдал".
void lines(std::vector<SheetColumn>& columns, const QString& title, const QStringList& fields)
{
    // The first field takes the bare title; each later field is titled "<title>, строка N". For
    // example, the three "Кто выдал" fields give "Кто выдал", "Кто выдал, строка 2" and "Кто
    // выдал, строка 3". An empty list adds no column.
    for (qsizetype i = 0; i < fields.size(); ++i)
        columns.push_back(C::text(i == 0 ? title : u"%1, строка %2"_s.arg(title).arg(i + 1), fields[i]));
}

// Both dates are written with Date::toString, giving "с <d1> по <d2>".
QString period(Date d1, Date d2)
{
    return u"с %1 по %2"_s.arg(d1.toString(), d2.toString());
}

} // namespace

// The sheet has 11 columns: number, issue date and valid-until, then five "Кому" lines, then three
// "Кто выдал" lines.
SheetLayout periodRegisterSheet(Date d1, Date d2)
{
    SheetLayout l;
    l.sheetName = u"Отчёт о документах"_s;
    l.title = u"Отчёт о документах \"Ветеринарное удостоверение\" %1"_s.arg(period(d1, d2));
    l.columns = {C::number(u"№ удостов."_s, u"FR3:NFORM"_s), C::date(u"Дата выдачи"_s, u"FR3:DATAV"_s),
                 C::date(u"Действительно до"_s, u"FR3:DATADST"_s)};
    lines(l.columns, u"Кому"_s, {u"FR3:S2"_s, u"FR3:S7"_s, u"FR3:S141"_s, u"FR3:S151"_s, u"FR3:S121"_s});
    lines(l.columns, u"Кто выдал"_s, {u"FR3:P3"_s, u"FR3:P4"_s, u"FR3:P2"_s});
    // labelColumn equals the number of columns ahead of the first "Кому" line. Here that is 3; in
    // the counterparty sheet it is 4.
    l.labelColumn = 3;
    l.totalLabel = u"Выдано документов:"_s;
    return l;
}

SheetLayout counterpartyRegisterSheet(const QString& filter)
{
    SheetLayout l;
    l.sheetName = u"Отчёт по условию фильтра"_s;
    // Here the filter is trimmed at both ends and never cut. zaprosOf, by contrast, drops only
    // trailing blanks and stops at 60 characters.
    l.title = u"Отчёт о выданных ветеринарных удостоверениях [произвольный по запросу] [%1]"_s.arg(filter.trimmed());
    // The sheet has 14 columns: row number, number and two dates, six "Кому" lines, three "Кто
    // выдал" lines and "Кто получил".
    l.columns = {C::rowNumber(u"№ п/п"_s), C::number(u"№ удостов."_s, u"FR3:NFORM"_s),
                 C::date(u"Дата выдачи"_s, u"FR3:DATAV"_s), C::date(u"Действительно до"_s, u"FR3:DATADST"_s)};
    lines(l.columns, u"Кому выдано [контрагент]"_s,
          {u"FR3:S2"_s, u"FR3:S7"_s, u"FR3:S8"_s, u"FR3:S141"_s, u"FR3:S151"_s, u"FR3:S121"_s});
    lines(l.columns, u"Кто выдал"_s, {u"FR3:P3"_s, u"FR3:P4"_s, u"FR3:P2"_s});
    l.columns.push_back(C::text(u"Кто получил"_s, u"FR3:P1"_s));
    l.groupOn = u"KAG:NAME"_s;
    l.groupHeaderLabel = u"Контрагент:"_s;
    l.groupFooterLabel = u"Всего выдано [по контрагенту]"_s;
    l.labelColumn = 4;
    return l;
}

QStringList certificateListFields(bool allFields)
{
    // These four fields always come first, in the same order as the first four columns of
    // certificateListSheet.
    QStringList fields{u"FR3:NFORM"_s, u"FR3:DATAV"_s, u"FR3:DATADST"_s, u"FR3:S2"_s};
    // Every other FORMA3 field follows in definition order. A field already listed is skipped, so
    // mid(4) yields exactly the extra fields.
    if (allFields)
        for (const FieldDef& f : fileDef(FileId::Forma3).fields)
            if (!fields.contains(f.fullName))
                fields << f.fullName;
    return fields;
}

SheetLayout certificateListSheet(const QString& what, bool allFields)
{
    SheetLayout l;
    l.sheetName = u"Ветеринарные удостоверения"_s;
    l.title = u"Ветеринарные удостоверения: %1"_s.arg(what);
    l.columns = {C::number(u"[№ удостоверения]"_s, u"FR3:NFORM"_s), C::date(u"[Дата выдачи]"_s, u"FR3:DATAV"_s),
                 C::date(u"Действительно до"_s, u"FR3:DATADST"_s), C::text(u"[Кому]"_s, u"FR3:S2"_s)};
    if (allFields) {
        const FileDef& def = fileDef(FileId::Forma3);
        // Each name comes from the FORMA3 definition itself, so fieldIndex finds it.
        for (const QString& name : certificateListFields(true).mid(4))
            l.columns.push_back(fieldColumn(def.field(def.fieldIndex(name)), name));
    }
    // The sheet is written even when no certificate is listed.
    l.writeWhenEmpty = true;
    return l;
}

} // namespace vetcert::reports
