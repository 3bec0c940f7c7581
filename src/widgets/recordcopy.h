// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/record.h"

namespace vetcert {

/// Copies one field's value between two records of the same file.
void copyField(const RecordRef& to, const RecordRef& from, int field);
/// Copies every field between two records of the same file.
void copyRecord(const RecordRef& to, const RecordRef& from);
/// An owned copy of a record (a data file's buffer, say).
AnyRecord snapshot(const RecordRef& record);

} // namespace vetcert
