// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/numberentry.h"

#include "core/decimal.h"
#include "widgets/entryvalidator.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vetcert {

// The digit count is clamped to 1..18, so any accepted text fits a qint64 and toLongLong never
// overflows; NumberEntry(25) holds 18 digits and NumberEntry(0) holds 1.
NumberEntry::NumberEntry(int maxDigits, QWidget* parent) : QLineEdit(parent), m_maxDigits(std::clamp(maxDigits, 1, 18))
{
    const int digits = m_maxDigits;
    auto* validator = new EntryValidator(
        [digits](QStringView text) -> QString {
            // A single character outside 0–9 refuses the whole text, so a minus sign, a space or a
            // decimal point is refused too.
            for (QChar c : text)
                if (c < u'0' || c > u'9')
                    return u"Здесь вводятся только цифры"_s;
            if (text.size() > digits)
                return u"Число не помещается в поле: не более %1"_s.arg(genitiveCount(digits, u"цифры"_s, u"цифр"_s));
            return {};
        },
        this);
    validator->attachTo(this);
    connect(validator, &EntryValidator::refused, this, &NumberEntry::refused);
    connect(this, &QLineEdit::textChanged, this, &NumberEntry::textToValue);
    // Leading zeros typed by the operator are dropped (or made the padding) once the edit ends.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        // The text is rebuilt from m_value: unpadded, "007" becomes "7"; padded with 3 digits, "7"
        // becomes "007"; "000" becomes blank because 0 shows as nothing.
        if (text() != display(m_value))
            setText(display(m_value));
    });
}

void NumberEntry::setZeroPadded(bool padded)
{
    m_padded = padded;
    setText(display(m_value));
}

void NumberEntry::setValue(qint64 value)
{
    const qint64 limit = Decimal::pow10(m_maxDigits);
    // C++ % keeps the dividend's sign: -1234 with 3 digits gives -234, which is shown as 234.
    // m_value is not set here; setText fires textChanged, and textToValue stores the value and
    // emits valueChanged.
    const qint64 low = value % limit;
    setText(display(low < 0 ? -low : low));
}

QString NumberEntry::display(qint64 value) const
{
    if (value == 0)
        return {};
    return m_padded ? u"%1"_s.arg(value, m_maxDigits, 10, QChar(u'0')) : QString::number(value);
}

void NumberEntry::textToValue()
{
    // Blank text gives 0, the same value display() shows as blank; valueChanged fires only on a
    // real change.
    const qint64 value = text().toLongLong();
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(value);
}

} // namespace vetcert
