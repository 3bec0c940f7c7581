// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/calendarbutton.h"

#include "core/clock.h"
#include "widgets/calendardialog.h"
#include "widgets/dateentry.h"

namespace vetcert {

CalendarButton::CalendarButton(DateEntry* entry, const QString& title, QWidget* parent)
    : QToolButton(parent), m_entry(entry), m_title(title)
{
    setIcon(QIcon(QStringLiteral(":/icons/calendarn.ico")));
    setAutoRaise(false);
    connect(this, &QToolButton::clicked, this, &CalendarButton::openCalendar);
}

void CalendarButton::openCalendar()
{
    if (m_dialog)
        return;
    // A date typed but not yet confirmed is taken first; a text that is no date is reported and
    // the calendar opens on the last accepted date instead.
    m_entry->commit();
    const Date start = m_entry->value().isNull() ? clock::today() : m_entry->value();
    m_dialog = new CalendarDialog(m_title, start, this);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialog, &CalendarDialog::datePicked, this, [this](Date date) {
        m_entry->setValue(date);
        emit picked(date);
    });
    m_dialog->open();
}

} // namespace vetcert
