// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/clock.h"

#include <QDate>
#include <atomic>

namespace vetcert::clock {

namespace {
// The fixed day number; 0 means the system's date.
std::atomic<qint32> g_fixed{0};
} // namespace

Date today()
{
    if (const qint32 fixed = g_fixed.load(std::memory_order_relaxed); fixed != 0)
        return Date(fixed);
    const QDate d = QDate::currentDate();
    return Date::fromDmy(d.day(), d.month(), d.year()).value_or(Date());
}

void setToday(Date date)
{
    g_fixed.store(date.dayNumber(), std::memory_order_relaxed);
}

void useSystemDate()
{
    g_fixed.store(0, std::memory_order_relaxed);
}

} // namespace vetcert::clock
