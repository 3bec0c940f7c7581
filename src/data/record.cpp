// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/record.h"

#include "data/messagevalue.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace vetcert {

// Dispatches on the dictionary's type for the field and asks the value itself: TextSpan::isBlank
// for text, Decimal::isZero, Date::isNull, and a plain zero test for Long.
bool RecordRef::isBlank(int field) const
{
    switch (m_def->field(field).type) {
    case FieldType::Text:
        return text(field).isBlank();
    case FieldType::Decimal:
        return decimal(field).isZero();
    case FieldType::Date:
        return date(field).isNull();
    case FieldType::Long:
        return longValue(field) == 0;
    }
    return true;
}

void RecordRef::clear() const
{
    for (int i = 0; i < static_cast<int>(m_def->fields.size()); ++i) {
        switch (m_def->field(i).type) {
        case FieldType::Text:
            text(i).clear();
            break;
        case FieldType::Decimal:
            // The decimal is zeroed in place rather than assigned a fresh Decimal, so the digits
            // and places it was built with stay.
            decimal(i).setScaled(0);
            break;
        case FieldType::Date:
            date(i) = Date();
            break;
        case FieldType::Long:
            longValue(i) = 0;
            break;
        }
    }
}

QString RecordRef::displayText(int field) const
{
    switch (m_def->field(field).type) {
    case FieldType::Text:
        return text(field).toString();
    case FieldType::Decimal:
        return decimal(field).toString();
    case FieldType::Date:
        return date(field).toString();
    case FieldType::Long:
        return QString::number(longValue(field));
    }
    return {};
}

QString RecordRef::setFromText(int field, QStringView value) const
{
    const FieldDef& f = m_def->field(field);
    switch (f.type) {
    case FieldType::Text: {
        // The text setter stores in where the index of the offending UTF-16 unit; it is read for
        // the code-page and control-character errors.
        qsizetype where = 0;
        switch (this->text(field).set(value, &where)) {
        case TextError::None:
            return {};
        case TextError::TooWide:
            // The count is UTF-16 units of the input against the byte width, e.g. 30 characters
            // into a 25-byte field give 30 and 25.
            return u"текст длиннее поля: %1 символов при ширине %2"_s.arg(value.size()).arg(f.bytes);
        // where may point at the high half of a surrogate pair; the bounds test keeps where + 1
        // inside value before the low half is read.
        case TextError::NotInCodePage: {
            // The whole character, a pair of surrogates too.
            const bool pair =
                value[where].isHighSurrogate() && where + 1 < value.size() && value[where + 1].isLowSurrogate();
            // The code point is rebuilt from both halves, so U+1F600 prints as 1f600, not d83d;
            // shorter values are padded to four hex digits.
            const char32_t code =
                pair ? QChar::surrogateToUcs4(value[where], value[where + 1]) : char32_t(value[where].unicode());
            // The quoted text takes two units for a pair so the character is not split, and the
            // position is one-based.
            return u"символ «%1» (U+%2, позиция %3) не представим в кодировке Windows-1251"_s
                .arg(messageValue(value.mid(where, pair ? 2 : 1)))
                .arg(uint(code), 4, 16, QChar(u'0'))
                .arg(where + 1);
        }
        case TextError::ControlCharacter:
            return u"управляющий символ U+%1 в позиции %2"_s.arg(value[where].unicode(), 4, 16, QChar(u'0'))
                .arg(where + 1);
        }
        return {};
    }
    case FieldType::Decimal: {
        if (value.trimmed().isEmpty()) {
            decimal(field).setScaled(0);
            return {};
        }
        // Parsing into a local Decimal of the field's capacity and assigning only on success
        // leaves the field untouched on any error.
        Decimal d(f.digits(), f.places);
        switch (d.parse(value)) {
        case Decimal::ParseError::None:
            decimal(field) = d;
            return {};
        case Decimal::ParseError::NotANumber:
            return u"не число: «%1»"_s.arg(messageValue(value));
        case Decimal::ParseError::TooManyDigits:
            // The limit before the point is total digits minus places; a field of 7 digits and 2
            // places allows 5.
            return u"число «%1» не помещается в поле: не более %2 цифр до точки"_s.arg(messageValue(value))
                .arg(f.digits() - f.places);
        case Decimal::ParseError::TooManyPlaces:
            return u"в числе «%1» больше знаков после точки, чем %2"_s.arg(messageValue(value)).arg(f.places);
        }
        return {};
    }
    case FieldType::Date: {
        const auto d = Date::parse(value);
        if (!d)
            return u"не дата в виде дд.мм.гггг от 01.01.1801 до 31.12.9999: «%1»"_s.arg(messageValue(value));
        date(field) = *d;
        return {};
    }
    case FieldType::Long: {
        if (value.trimmed().isEmpty()) {
            longValue(field) = 0;
            return {};
        }
        bool ok = false;
        // toInt parses base 10 and clears ok for non-numeric text or anything outside qint32, e.g.
        // "2147483648", so the field stays as it was.
        const qint32 v = value.trimmed().toInt(&ok);
        if (!ok)
            return u"не целое число от -2147483648 до 2147483647: «%1»"_s.arg(messageValue(value));
        longValue(field) = v;
        return {};
    }
    }
    return {};
}

bool RecordRef::sameValue(int field, const RecordRef& other) const
{
    // Checked only in debug builds; sameValues tests the same condition itself before calling
    // here.
    Q_ASSERT(&other.def() == m_def);
    switch (m_def->field(field).type) {
    case FieldType::Text: {
        const TextSpan a = text(field);
        // Compares the full byte width of the field, which is the same for both records as they
        // share one dictionary.
        return std::memcmp(a.data, other.text(field).data, static_cast<size_t>(a.size)) == 0;
    }
    case FieldType::Decimal:
        return decimal(field) == other.decimal(field);
    case FieldType::Date:
        return date(field) == other.date(field);
    case FieldType::Long:
        return longValue(field) == other.longValue(field);
    }
    return false;
}

bool RecordRef::sameValues(const RecordRef& other) const
{
    // Dictionaries are compared by address, so records of different files never compare equal.
    if (&other.def() != m_def)
        return false;
    for (int i = 0; i < static_cast<int>(m_def->fields.size()); ++i) {
        if (!sameValue(i, other))
            return false;
    }
    return true;
}

namespace {
// Allocates the struct that matches id and hands it out untyped; an id outside the five gives
// nullptr.
void* newRecord(FileId id)
{
    switch (id) {
    case FileId::Forma3:
        return new Forma3;
    case FileId::Licenziy:
        return new Licenziy;
    case FileId::Kagent:
        return new Kagent;
    case FileId::Last:
        return new Last;
    case FileId::Issuers:
        return new Issuers;
    }
    return nullptr;
}

// Uses the struct's own copy assignment; to and from must both hold records of the type id names.
void copyRecord(FileId id, void* to, const void* from)
{
    switch (id) {
    case FileId::Forma3:
        *static_cast<Forma3*>(to) = *static_cast<const Forma3*>(from);
        break;
    case FileId::Licenziy:
        *static_cast<Licenziy*>(to) = *static_cast<const Licenziy*>(from);
        break;
    case FileId::Kagent:
        *static_cast<Kagent*>(to) = *static_cast<const Kagent*>(from);
        break;
    case FileId::Last:
        *static_cast<Last*>(to) = *static_cast<const Last*>(from);
        break;
    case FileId::Issuers:
        *static_cast<Issuers*>(to) = *static_cast<const Issuers*>(from);
        break;
    }
}

// Deletes through the matching type so the right destructor runs.
void deleteRecord(FileId id, void* r)
{
    switch (id) {
    case FileId::Forma3:
        delete static_cast<Forma3*>(r);
        break;
    case FileId::Licenziy:
        delete static_cast<Licenziy*>(r);
        break;
    case FileId::Kagent:
        delete static_cast<Kagent*>(r);
        break;
    case FileId::Last:
        delete static_cast<Last*>(r);
        break;
    case FileId::Issuers:
        delete static_cast<Issuers*>(r);
        break;
    }
}
} // namespace

AnyRecord::AnyRecord(FileId id) : m_id(id), m_rec(newRecord(id)) {}
AnyRecord::~AnyRecord()
{
    deleteRecord(m_id, m_rec);
}
AnyRecord::AnyRecord(const AnyRecord& other) : m_id(other.m_id), m_rec(newRecord(other.m_id))
{
    copyRecord(m_id, m_rec, other.m_rec);
}
AnyRecord& AnyRecord::operator=(const AnyRecord& other)
{
    if (this != &other) {
        // copyRecord needs both sides of one type, so on differing ids the old record is freed and
        // one of the other's type made first.
        if (m_id != other.m_id) {
            deleteRecord(m_id, m_rec);
            m_id = other.m_id;
            m_rec = newRecord(m_id);
        }
        copyRecord(m_id, m_rec, other.m_rec);
    }
    return *this;
}

} // namespace vetcert
