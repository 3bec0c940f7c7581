// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/holidays.h"

#include "core/date.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace vetcert {

QString Holidays::fileName()
{
    return u"HOLIDAYS.TXT"_s;
}

void Holidays::load(const QString& dataDir, QString* error)
{
    // The set is emptied first, so reloading replaces the old days; a missing file leaves only the
    // fixed holidays, without an error.
    m_listed.clear();
    QFile f(QDir(dataDir).filePath(fileName()));
    if (!f.open(QIODevice::ReadOnly))
        return;
    QStringList bad;
    int line = 0;
    // A file of holidays is a few lines; anything longer than a year's worth of days is not one.
    while (!f.atEnd() && line < 10000) {
        ++line;
        const QString text = QString::fromUtf8(f.readLine(1000)).trimmed();
        if (text.isEmpty() || text.startsWith(u'#'))
            continue;
        // Only the first ten characters are parsed, so a note may follow the date on the same
        // line.
        const auto date = Date::parse(QStringView(text).left(10));
        if (!date || date->isNull()) {
            // A bad line is recorded with its number and its text cut to 40 characters, and
            // reading goes on.
            bad << u"%1, строка %2: «%3» не дата дд.мм.гггг"_s.arg(fileName()).arg(line).arg(text.left(40));
            continue;
        }
        m_listed.insert(QDate(date->year(), date->month(), date->day()));
    }
    if (error)
        *error = bad.join(u"; "_s);
}

bool Holidays::isFixed(const QDate& date)
{
    const int d = date.day();
    switch (date.month()) {
    case 1:
        // 1 to 8 January are all holidays.
        return d <= 8;
    case 2:
        return d == 23;
    case 3:
        return d == 8;
    case 5:
        return d == 1 || d == 9;
    case 6:
        return d == 12;
    case 11:
        return d == 4;
    default:
        return false;
    }
}

bool Holidays::contains(const QDate& date) const
{
    // An invalid QDate is never a holiday.
    return date.isValid() && (isFixed(date) || m_listed.contains(date));
}

Holidays& Holidays::program()
{
    // One instance for the whole process, created on first use.
    static Holidays holidays;
    return holidays;
}

} // namespace vetcert
