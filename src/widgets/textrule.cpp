// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/textrule.h"

#include "core/cp1251.h"
#include "data/dictionary.h"
#include "widgets/entryvalidator.h"

#include <QComboBox>
#include <QLineEdit>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

QString codePoint(char32_t c)
{
    // 9 gives "U+0009"; toUpper makes the hex digits capitals.
    return u"U+%1"_s.arg(static_cast<uint>(c), 4, 16, QChar(u'0')).toUpper();
}

QString controlRefusal(char32_t c)
{
    // A tab and the line breaks are named in words; any other control character by its code point.
    if (c == u'\t')
        return u"Табуляцию нельзя ввести в поле"_s;
    if (c == u'\n' || c == u'\r')
        return u"Перевод строки нельзя ввести в поле"_s;
    return u"Управляющий символ (%1) нельзя ввести в поле"_s.arg(codePoint(c));
}

} // namespace

QString textRefusal(QStringView text, int width)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        // A surrogate pair is taken as one character, so the message shows it whole with one code
        // point.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        // The C0 controls and DEL.
        if (c < 0x20 || c == 0x7F)
            return controlRefusal(c);
        // Anything beyond the 16-bit range is refused, since encodeChar takes a single UTF-16
        // unit.
        if (c > 0xFFFF || cp1251::encodeChar(static_cast<char16_t>(c)) < 0)
            return u"Символ «%1» (%2) нельзя ввести: его нет в кодировке Windows-1251"_s.arg(text.mid(i, units),
                                                                                             codePoint(c));
        // Skips the low surrogate of a pair already judged.
        i += units - 1;
    }
    // The length is checked only after every character passed, so a bad character is named before
    // the length.
    if (text.size() > width)
        return u"Текст не помещается в поле: не более %1"_s.arg(genitiveCount(width, u"символа"_s, u"символов"_s));
    return {};
}

int textFieldWidth(QStringView fullName)
{
    // A full name is "FILE:FIELD"; the part before the colon finds the file, and the whole name
    // finds the field in it.
    const qsizetype colon = fullName.indexOf(u':');
    if (colon < 0)
        return -1;
    const FileDef* file = fileDefByName(fullName.left(colon));
    if (!file)
        return -1;
    const int i = file->fieldIndex(fullName);
    if (i < 0 || file->field(i).type != FieldType::Text)
        return -1;
    // The field's byte size is its width in characters, since Windows-1251 uses one byte per
    // character.
    return file->field(i).bytes;
}

EntryValidator* attachTextRule(QLineEdit* edit, int width)
{
    // The validator is parented to the edit and goes with it; `width` is captured by value.
    auto* validator = new EntryValidator([width](QStringView text) { return textRefusal(text, width); }, edit);
    validator->attachTo(edit);
    return validator;
}

EntryValidator* attachTextRule(QLineEdit* edit, QStringView fullName)
{
    const int width = textFieldWidth(fullName);
    if (width < 0)
        throw std::invalid_argument("not a text field of the dictionary: " + fullName.toString().toStdString());
    return attachTextRule(edit, width);
}

EntryValidator* attachTextRule(QComboBox* combo, int width)
{
    // A combo that is not editable has no line edit, and that is a program error.
    if (!combo->lineEdit())
        throw std::invalid_argument("the combo box has no line edit: " + combo->objectName().toStdString());
    return attachTextRule(combo->lineEdit(), width);
}

EntryValidator* attachTextRule(QComboBox* combo, QStringView fullName)
{
    if (!combo->lineEdit())
        throw std::invalid_argument("the combo box has no line edit: " + combo->objectName().toStdString());
    return attachTextRule(combo->lineEdit(), fullName);
}

} // namespace vetcert
