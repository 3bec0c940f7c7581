// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <vector>

namespace vetcert {

/// One column of a sheet: its title in the header row and what its cells show.
struct SheetColumn
{
    enum class Kind {
        Text,      // the source's value as text
        Number,    // a number shown with `places` decimal places
        Date,      // a day number shown dd.mm.yyyy; empty for 0
        RowNumber, // the record's place in the run: 1, 2, 3 …
    };
    QString title;
    QString source; // the source's column ("FR3:NFORM"); none for RowNumber
    Kind kind = Kind::Text;
    int places = 0;

    static SheetColumn text(const QString& title, const QString& source) { return {title, source, Kind::Text, 0}; }
    static SheetColumn number(const QString& title, const QString& source, int places = 0)
    {
        return {title, source, Kind::Number, places};
    }
    static SheetColumn date(const QString& title, const QString& source) { return {title, source, Kind::Date, 0}; }
    static SheetColumn rowNumber(const QString& title) { return {title, QString(), Kind::RowNumber, 0}; }
};

/// A sheet of records: an optional title row, the header row (kept in view, with an autofilter), a row
/// per record, and optionally groups with a header and a count, and a count of the whole run at the end.
struct SheetLayout
{
    QString sheetName; // the sheet's tab
    QString title;     // the first row; none when empty
    std::vector<SheetColumn> columns;

    /// A new group whenever this source column's value changes; no groups when empty.
    QString groupOn;
    /// Before each group: this label in the column before `labelColumn`, the group's value in `labelColumn`.
    QString groupHeaderLabel;
    /// After each group: this label in `labelColumn`, the number of its records in the next column.
    QString groupFooterLabel;
    /// After the last record: this label in `labelColumn`, the number of records in the next column.
    QString totalLabel;
    int labelColumn = 0;

    /// Whether a run that finds no record writes a sheet of its header alone (a list, an export) or
    /// nothing at all (a report: "No Records").
    bool writeWhenEmpty = false;
};

} // namespace vetcert
