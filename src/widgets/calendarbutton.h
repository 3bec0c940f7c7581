// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/date.h"
#include "widgets/calendardialog.h"

#include <QPointer>
#include <QToolButton>

namespace vetcert {

class DateEntry;

/// The small button beside a date entry that opens a month calendar titled `title`. It first
/// commits the entry, then opens on the entry's date, or on today when the entry holds 0; a day
/// picked in the calendar is written into the entry, a cancelled calendar leaves the entry as it is.
class CalendarButton : public QToolButton
{
    Q_OBJECT
public:
    CalendarButton(DateEntry* entry, const QString& title, QWidget* parent = nullptr);

    DateEntry* entry() const { return m_entry; }
    QString title() const { return m_title; }
    /// The calendar open now, or nullptr.
    CalendarDialog* dialog() const { return m_dialog; }
    /// Opens the calendar (what a click does).
    void openCalendar();

signals:
    /// After a picked day was written into the entry.
    void picked(vetcert::Date date);

private:
    DateEntry* m_entry;
    QString m_title;
    QPointer<CalendarDialog> m_dialog;
};

} // namespace vetcert
