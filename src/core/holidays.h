// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The non-working holidays the calendars show: the fixed ones of the Labour Code (1–8 January, 23 February,
// 8 March, 1 and 9 May, 12 June, 4 November) and the days an office lists in HOLIDAYS.TXT beside its data
// files, for the government's yearly transfers: a date dd.mm.yyyy at the start of each line; lines starting
// with '#' and empty lines are skipped.

#include <QDate>
#include <QSet>
#include <QString>

namespace vetcert {

class Holidays
{
public:
    /// The name of the office's file of further holidays beside the data files.
    static QString fileName();

    /// Reads the office's file in `dataDir` in place of the days read before; a missing file lists none. Lines
    /// that are not a date are skipped and told in `error` ("HOLIDAYS.TXT, строка 3: …"), the rest still read.
    void load(const QString& dataDir, QString* error = nullptr);

    /// Whether `date` is a fixed holiday or one the office's file lists.
    bool contains(const QDate& date) const;

    static bool isFixed(const QDate& date);

    /// The program's holidays, loaded with the data folder.
    static Holidays& program();

private:
    QSet<QDate> m_listed;
};

} // namespace vetcert
