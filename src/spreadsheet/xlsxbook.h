// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/date.h"

#include <QString>
#include <memory>

namespace vetcert {

/// A workbook written row after row into an .xlsx file, holding only the row being written in memory.
/// Cells are typed: a text is always a text (never a formula, whatever it starts with), a number a number,
/// a date a date shown dd.mm.yyyy. Rows of a sheet are written from the top down; a new sheet may begin
/// at any time, after which the earlier ones are finished. Where the program is built without the
/// library, open() fails with unavailableText().
class XlsxBook
{
public:
    XlsxBook();
    ~XlsxBook();
    Q_DISABLE_COPY_MOVE(XlsxBook)

    /// Whether this build writes .xlsx files at all.
    static bool available();
    /// Why it does not, for the operator.
    static QString unavailableText();
    /// The most rows a sheet holds.
    static constexpr int kMaxRows = 1048576;

    /// Begins the file at `path` (created or overwritten when close() succeeds); false with error() set.
    bool open(const QString& path);
    /// Begins a new sheet and makes it the one written to.
    bool addSheet(const QString& name);

    enum class Style { Plain, Bold, Header, Title };
    /// Writes a text cell; an empty text leaves the cell empty.
    void text(int row, int column, const QString& value, Style style = Style::Plain);
    /// Writes a number shown with `places` decimal places and no digit grouping.
    void number(int row, int column, double value, int places = 0, Style style = Style::Plain);
    /// Writes a date cell; the null date leaves the cell empty, a date before 1 March 1900 (which the
    /// spreadsheet programs cannot hold as a date) is written as its text dd.mm.yyyy.
    void date(int row, int column, Date value, Style style = Style::Plain);

    /// Keeps the rows above `row` in view while the rest scrolls.
    void freezeRowsAbove(int row);
    /// An autofilter over the rows from `headerRow` (its buttons) to `lastRow`, columns 0 to `lastColumn`.
    void autofilter(int headerRow, int lastRow, int lastColumn);
    /// Sets a column's width in characters.
    void columnWidth(int column, double characters);

    /// Finishes and writes the file; false with error() set.
    bool close();
    /// What failed, in Russian, for the operator.
    QString error() const { return m_error; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QString m_error;
};

} // namespace vetcert
