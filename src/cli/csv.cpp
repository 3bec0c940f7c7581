// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/csv.h"

#include "data/messagevalue.h"

#include <QIODevice>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace vetcert::csv {

// Drops the bytes already consumed, then appends up to 64 KiB from the device. A failed read is
// kept in m_readError. A failed read or a read of zero bytes sets m_eof, so every later call
// returns false without touching the device.
bool Reader::fill()
{
    if (m_eof)
        return false;
    if (m_pos > 0) {
        m_buf.remove(0, m_pos);
        m_pos = 0;
    }
    const qsizetype have = m_buf.size();
    m_buf.resize(have + (1 << 16));
    const qint64 got = m_device->read(m_buf.data() + have, 1 << 16);
    // The buffer is grown before the read and shrunk to what actually arrived. A negative count
    // leaves it at its old size.
    m_buf.resize(have + std::max<qint64>(got, 0));
    if (got < 0)
        m_readError = u"ошибка чтения файла: %1"_s.arg(m_device->errorString());
    if (got <= 0) {
        m_eof = true;
        return false;
    }
    return true;
}

// Parses one record byte by byte with three flags: inside quotes, the field was quoted, and a
// closing quote was just seen. m_error is reset from m_readError on each call, so after false a
// caller can tell an error from a plain end.
bool Reader::next(QStringList* fields)
{
    fields->clear();
    m_error = m_readError;
    if (!m_error.isEmpty())
        return false;
    if (m_pos >= m_buf.size() && !fill()) {
        m_error = m_readError;
        return false;
    }
    // The mark is skipped only at the start of the first record, so it never becomes part of the
    // first header name.
    if (m_line == 1 && m_pos == 0 && m_buf.startsWith("\xEF\xBB\xBF"))
        m_pos = 3; // byte-order mark
    // UTF-16 with its byte-order mark, or without one: the header's first Latin letter, one of its first two
    // bytes zero and the other not.
    if (m_line == 1 && m_pos == 0 &&
        (m_buf.startsWith("\xFF\xFE") || m_buf.startsWith("\xFE\xFF") ||
         (m_buf.size() >= 2 && (m_buf[0] == '\0') != (m_buf[1] == '\0')))) {
        m_error = u"файл в кодировке UTF-16, а нужна UTF-8: сохраните его в UTF-8 и повторите"_s;
        return false;
    }
    m_recordLine = m_line;
    QByteArray field;
    bool quoted = false, inQuotes = false, afterQuote = false;
    bool notUtf8 = false;
    // The field's bytes are decoded as a whole, so a multibyte character split across two refills
    // still decodes. Decoding errors pile up in notUtf8 until the record ends.
    auto finishField = [&] {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString s = utf8(field);
        notUtf8 = notUtf8 || utf8.hasError();
        fields->append(s);
        field.clear();
        quoted = inQuotes = afterQuote = false;
    };
    // A file in another encoding is said to be one, never read as fields of replacement characters.
    auto wholeUtf8 = [&] {
        if (notUtf8)
            m_error = u"текст не в кодировке UTF-8: сохраните файл в UTF-8 и повторите"_s;
        return !notUtf8;
    };
    // Whether the line has a character at all: only a line without any is empty ("" is one empty field).
    bool any = false;
    // Counts every byte, line ends included. With a limit of 100, reading the 101st byte refuses
    // the record.
    qsizetype taken = 0;
    auto where = [&] { return u"поле %1: "_s.arg(fields->size() + 1); };
    for (;;) {
        if (++taken > m_maxRecordBytes) {
            m_error = u"запись длиннее %1 байт, самой длинной возможной записи файла; чтение прекращено"_s.arg(
                m_maxRecordBytes);
            return false;
        }
        if (m_pos >= m_buf.size() && !fill()) {
            if (!m_readError.isEmpty()) {
                m_error = m_readError; // a record cut short by a failed read is not taken
                return false;
            }
            if (inQuotes) {
                m_error = where() + u"кавычка, открытая в строке %1, не закрыта до конца файла"_s.arg(m_recordLine);
                return false;
            }
            // Nothing after the last line break means the input has ended, not that there is one
            // more record.
            if (!any)
                return false;
            finishField();
            return wholeUtf8();
        }
        const char c = m_buf[m_pos++];
        const bool lineEnd = !inQuotes && (c == '\n' || c == '\r');
        if (!lineEnd)
            any = true;
        if (inQuotes) {
            if (c == '"') {
                // A quote at the very end of the buffer forces a refill before the next byte is
                // checked. Without it, a "" split across two reads would close the field.
                if (m_pos >= m_buf.size())
                    fill();
                if (m_pos < m_buf.size() && m_buf[m_pos] == '"') {
                    field += '"';
                    ++m_pos;
                } else {
                    inQuotes = false;
                    afterQuote = true;
                }
            } else {
                // A line break inside quotes stays in the field but still counts as a line. This
                // keeps line() right for the records that follow.
                if (c == '\n')
                    ++m_line;
                field += c;
            }
            continue;
        }
        if (c == ',') {
            finishField();
        } else if (c == '\n' || c == '\r') {
            // CR LF counts as one line end, and a lone CR also ends a line.
            if (c == '\r') {
                if (m_pos >= m_buf.size())
                    fill();
                if (m_pos < m_buf.size() && m_buf[m_pos] == '\n')
                    ++m_pos;
            }
            ++m_line;
            // A line with no characters returns an empty list, which callers skip as an empty
            // line.
            if (any)
                finishField();
            return wholeUtf8();
        } else if (c == '"' && field.isEmpty() && !quoted && !afterQuote) {
            inQuotes = quoted = true;
        } else if (afterQuote) {
            // The whole character as written (UTF-8 takes up to four bytes), shown escaped when it is a control.
            QByteArray ch(1, c);
            // The character's length comes from its UTF-8 lead byte. For example, 0xD0 matches
            // 110xxxxx, giving 2 bytes.
            const int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
            if (m_pos + length - 1 > m_buf.size())
                fill();
            ch += m_buf.mid(m_pos, length - 1);
            m_error = where() + u"после закрывающей кавычки стоит «%1»"_s.arg(messageValue(QString::fromUtf8(ch)));
            return false;
        } else {
            field += c;
        }
    }
}

QString quote(const QString& field)
{
    // Embedded quotes are doubled, so a"b becomes "a""b".
    const bool needs = field.contains(u',') || field.contains(u'"') || field.contains(u'\n') || field.contains(u'\r') ||
                       field.startsWith(u' ') || field.endsWith(u' ');
    if (!needs)
        return field;
    return u'"' + QString(field).replace(u"\""_s, u"\"\""_s) + u'"';
}

// Adds no line ending; callers append their own.
QString joinRecord(const QStringList& fields)
{
    QString out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            out += u',';
        out += quote(fields[i]);
    }
    return out;
}

} // namespace vetcert::csv
