// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/calendardialog.h"

#include "core/clock.h"
#include "core/holidays.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace vetcert {

// Builds the calendar, limits it to the days a Date can hold, colours weekdays and weekends, opens
// it on `start` and wires clicks, Enter and the buttons to pick().
CalendarDialog::CalendarDialog(const QString& title, Date start, QWidget* parent)
    : QDialog(parent), m_calendar(new QCalendarWidget(this))
{
    setWindowTitle(title);
    m_calendar->setObjectName(QStringLiteral("calendar"));
    m_calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // With this range every day the calendar offers converts back through fromQDate() to a
    // non-null Date.
    m_calendar->setDateRange(toQDate(Date(Date::kFirst)), toQDate(Date(Date::kLast)));
    QTextCharFormat weekday;
    weekday.setForeground(QColor(Qt::black));
    QTextCharFormat weekend;
    weekend.setForeground(kWeekendColor);
    // Qt::Monday is 1 and Qt::Sunday 7, so only Saturday (6) and Sunday (7) get the weekend
    // colour.
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        m_calendar->setWeekdayTextFormat(static_cast<Qt::DayOfWeek>(day), day >= Qt::Saturday ? weekend : weekday);
    const QDate shown = toQDate(start.isNull() ? clock::today() : start);
    m_calendar->setSelectedDate(shown);
    m_calendar->setCurrentPage(shown.year(), shown.month());
    // Only the page in view carries the holidays' colour: the calendar spans eight thousand years.
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, &CalendarDialog::markHolidays);
    // The currentPageChanged connection is made after setCurrentPage(), so the first page is
    // marked here by hand.
    markHolidays(shown.year(), shown.month());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    layout->addWidget(buttons);

    // A single click already completes the dialog; activated covers Enter and a double click on a
    // day.
    connect(m_calendar, &QCalendarWidget::clicked, this, &CalendarDialog::pick);
    connect(m_calendar, &QCalendarWidget::activated, this, &CalendarDialog::pick);
    // OK takes the highlighted day, which pick() drops if Enter already completed the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { pick(m_calendar->selectedDate()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_calendar->setFocus();
}

// Resets the days marked for the previous page to the plain format, then colours the holidays of
// the page now shown.
void CalendarDialog::markHolidays(int year, int month)
{
    for (const QDate& day : std::as_const(m_marked))
        m_calendar->setDateTextFormat(day, QTextCharFormat());
    m_marked.clear();
    QTextCharFormat holiday;
    holiday.setForeground(kHolidayColor);
    // The page shows the ends of the months before and after too.
    const QDate first = QDate(year, month, 1).addDays(-7);
    const QDate last = QDate(year, month, 1).addMonths(1).addDays(13);
    for (QDate day = first; day <= last; day = day.addDays(1))
        if (Holidays::program().contains(day)) {
            m_calendar->setDateTextFormat(day, holiday);
            // Remembered so the next page change resets exactly these days and nothing else.
            m_marked << day;
        }
}

Date CalendarDialog::highlighted() const
{
    return fromQDate(m_calendar->selectedDate());
}

void CalendarDialog::pick(const QDate& date)
{
    // A QDate that Date cannot represent becomes the null date and is ignored.
    const Date picked = fromQDate(date);
    // Enter reaches both the calendar and the OK button: the first completes, the second is late.
    if (picked.isNull() || m_done)
        return;
    // Set before emitting, so a second pick() during the signal or after it does nothing.
    m_done = true;
    emit datePicked(picked);
    accept();
}

QDate CalendarDialog::toQDate(Date date)
{
    // A null Date maps to an invalid QDate.
    return date.isNull() ? QDate() : QDate(date.year(), date.month(), date.day());
}

Date CalendarDialog::fromQDate(const QDate& date)
{
    if (!date.isValid())
        return {};
    // fromDmy() fails for a day outside the Date range, which yields the null date.
    return Date::fromDmy(date.day(), date.month(), date.year()).value_or(Date());
}

} // namespace vetcert
