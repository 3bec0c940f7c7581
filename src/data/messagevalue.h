// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

namespace vetcert {

/// A value from outside (a file, the command line) as a message may show it: control characters
/// written as \xNN (\n, \r, \t), never sent raw to a terminal; at most `width` characters, then "…";
/// a character beyond the Basic Multilingual Plane kept whole.
QString messageValue(QStringView value, int width = 40);

/// A whole message for a terminal: its line breaks kept, every other control character (one in a file name,
/// a filter, a folder given on the command line) written as \xNN, so that nothing from outside moves the
/// cursor, sets the window's title or clears the screen.
QString terminalText(QStringView text);

} // namespace vetcert
