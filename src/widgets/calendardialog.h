// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/date.h"

#include <QColor>
#include <QDate>
#include <QDialog>
#include <QList>

class QCalendarWidget;

namespace vetcert {

/// A month calendar to pick a day: Saturdays and Sundays in red, other days in black. A click on a
/// day, Enter or a double click on it, or the OK button completes it with that day (datePicked,
/// then accepted); Esc, Cancel or closing the window cancels it. Open it with open(), never exec().
class CalendarDialog : public QDialog
{
    Q_OBJECT
public:
    static inline const QColor kWeekendColor{255, 0, 0};
    /// Holidays (Holidays::program()) in green, over a weekend's red.
    static inline const QColor kHolidayColor{0, 128, 0};

    /// A calendar titled `title`, showing and highlighting `start` (a null date shows today).
    CalendarDialog(const QString& title, Date start, QWidget* parent = nullptr);

    /// The day highlighted now.
    Date highlighted() const;
    QCalendarWidget* calendar() const { return m_calendar; }

    static QDate toQDate(Date date);
    static Date fromQDate(const QDate& date);

signals:
    void datePicked(vetcert::Date date);

private:
    void pick(const QDate& date);
    void markHolidays(int year, int month);

    QCalendarWidget* m_calendar;
    bool m_done = false;
    QList<QDate> m_marked;
};

} // namespace vetcert
