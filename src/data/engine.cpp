// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/engine.h"

#include "core/cp1251.h"

#include <cstring>

namespace vetcert {

QByteArray foldKey(const TextSpan& text)
{
    QByteArray b = text.trimmedBytes();
    for (char& c : b)
        c = static_cast<char>(cp1251::fold(static_cast<unsigned char>(c)));
    return b;
}

QByteArray foldKey(const QString& text)
{
    QByteArray b = cp1251::encodeLossy(text);
    while (b.endsWith(' '))
        b.chop(1);
    for (char& c : b)
        c = static_cast<char>(cp1251::fold(static_cast<unsigned char>(c)));
    return b;
}

QByteArray numberBytes(qint64 n)
{
    return QByteArray(reinterpret_cast<const char*>(&n), sizeof n);
}

qint64 keyNumber(const QByteArray& b)
{
    qint64 n = 0;
    if (b.size() == sizeof n)
        std::memcpy(&n, b.constData(), sizeof n);
    return n;
}

QByteArray keyBytes(const RecordRef& rec, const KeyDef& key)
{
    const FieldDef& f = rec.def().field(key.field);
    switch (f.type) {
    case FieldType::Text:
        return foldKey(rec.text(key.field));
    case FieldType::Decimal:
        return rec.decimal(key.field).isZero() ? QByteArray() : numberBytes(rec.decimal(key.field).scaled());
    case FieldType::Date:
        return rec.date(key.field).isNull() ? QByteArray() : numberBytes(rec.date(key.field).dayNumber());
    case FieldType::Long:
        return rec.longValue(key.field) == 0 ? QByteArray() : numberBytes(rec.longValue(key.field));
    }
    return {};
}

} // namespace vetcert
