// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/servercheck.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace vetcert {

QString conninfoOf(const QString& host, int port, const QString& database, const QString& user, const QString& password)
{
    auto quotedValue = [](QString v) {
        // Backslashes are doubled before quotes are escaped, so O'Neil becomes 'O\'Neil' and the
        // inserted backslash is not doubled again.
        v.replace(u'\\', u"\\\\"_s).replace(u'\'', u"\\'"_s);
        return u'\'' + v + u'\'';
    };
    QStringList parts;
    // Keys keep this order; a port of 0 or below is left out, and only the password is not
    // trimmed: ("srv", 5432, "", "me") gives host='srv' port='5432' user='me'.
    const std::pair<const char16_t*, QString> pairs[] = {
        {u"host", host.trimmed()},       {u"port", port > 0 ? QString::number(port) : QString()},
        {u"dbname", database.trimmed()}, {u"user", user.trimmed()},
        {u"password", password},
    };
    for (const auto& [key, value] : pairs)
        if (!value.isEmpty())
            parts << QString::fromUtf16(key) + u'=' + quotedValue(value);
    return parts.join(u' ');
}

} // namespace vetcert
