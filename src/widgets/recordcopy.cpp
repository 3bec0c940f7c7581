// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/recordcopy.h"

namespace vetcert {

void copyField(const RecordRef& to, const RecordRef& from, int field)
{
    // Both refs must share one definition object, not merely equal ones, so a field index means
    // the same field on each side.
    Q_ASSERT(&to.def() == &from.def());
    switch (to.def().field(field).type) {
    case FieldType::Text: {
        const TextSpan t = from.text(field);
        // Text is copied as the source span's raw bytes and size.
        to.text(field).setBytes(t.data, t.size);
        break;
    }
    case FieldType::Decimal:
        to.decimal(field) = from.decimal(field);
        break;
    case FieldType::Date:
        to.date(field) = from.date(field);
        break;
    case FieldType::Long:
        to.longValue(field) = from.longValue(field);
        break;
    }
}

void copyRecord(const RecordRef& to, const RecordRef& from)
{
    // The field count comes from the target's definition; the assert in copyField keeps the source
    // in step.
    for (int i = 0; i < static_cast<int>(to.def().fields.size()); ++i)
        copyField(to, from, i);
}

AnyRecord snapshot(const RecordRef& record)
{
    AnyRecord copy(record.def().id);
    copyRecord(copy.ref(), record);
    return copy;
}

} // namespace vetcert
