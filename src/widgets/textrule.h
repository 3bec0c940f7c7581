// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

class QComboBox;
class QLineEdit;

namespace vetcert {

class EntryValidator;

/// Why a text cannot stand in an entry field of `width` characters: a character that Windows-1251
/// cannot hold, a control character (tab, line break), or more characters than the width.
QString textRefusal(QStringView text, int width);

/// Width in characters of a text field of the dictionary ("FR3:S2" gives 80); -1 when the name
/// is unknown or the field is not a text.
int textFieldWidth(QStringView fullName);

/// Gives an entry the rule of every text field: only what Windows-1251 holds, at most `width` characters.
EntryValidator* attachTextRule(QLineEdit* edit, int width);
/// The same for the entry of a dictionary text field; throws std::invalid_argument for a name that
/// is unknown or not a text field.
EntryValidator* attachTextRule(QLineEdit* edit, QStringView fullName);
/// The same for the line edit of an editable combo.
EntryValidator* attachTextRule(QComboBox* combo, int width);
EntryValidator* attachTextRule(QComboBox* combo, QStringView fullName);

} // namespace vetcert
