// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/messagevalue.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace vetcert {

QString messageValue(QStringView value, int width)
{
    QString out;
    int shown = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Width counts source characters, not output length: an escape or a whole pair counts as
        // one. With width 0, any non-empty value gives "…".
        if (shown >= width) {
            out += u'…';
            break;
        }
        const char16_t c = value[i].unicode();
        if (c == u'\n')
            out += u"\\n"_s;
        else if (c == u'\r')
            out += u"\\r"_s;
        else if (c == u'\t')
            out += u"\\t"_s;
        else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            out += u"\\x"_s + QString::number(c, 16).rightJustified(2, u'0');
        else if (QChar::isHighSurrogate(c) && i + 1 < value.size() && value[i + 1].isLowSurrogate())
            out += value.mid(i++, 2);
        else if (QChar::isSurrogate(c))
            out += u"\\u"_s + QString::number(c, 16); // half of a pair: nothing to show
        else
            out += QChar(c);
        ++shown;
    }
    return out;
}

QString terminalText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    // i runs up to size inclusive, so the text after the last break is escaped too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\n')
            continue;
        out += messageValue(text.mid(from, i - from), std::numeric_limits<int>::max());
        if (i < text.size())
            out += u'\n';
        from = i + 1;
    }
    return out;
}

} // namespace vetcert
