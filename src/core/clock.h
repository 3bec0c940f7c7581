// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/date.h"

namespace vetcert::clock {

/// Today's date: the system's local date, or the date a test (or a command) has fixed. Every
/// window reads today from here (DATATEC, the register's expired marks, a calendar's first day).
Date today();

/// Fixes today's date for the whole process until useSystemDate(); safe from any thread.
void setToday(Date date);
/// Today follows the system's date again.
void useSystemDate();

} // namespace vetcert::clock
