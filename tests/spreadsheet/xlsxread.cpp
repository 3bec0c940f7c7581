// SPDX-License-Identifier: GPL-3.0-or-later
#include "spreadsheet/xlsxread.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStringList>
#include <QtDebug>

using namespace Qt::StringLiterals;

namespace vetcert::test {

// Runs readxlsx.py under the configured Python. On a timeout of 120 seconds or a nonzero exit it
// warns with the script's stderr and returns an empty object, so a test's later lookups find no
// sheets.
QJsonObject readXlsx(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral(VETCERT_PYTHON), {QStringLiteral(VETCERT_READXLSX), path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning().noquote() << "readxlsx.py" << path << ":" << QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QJsonArray sheetCells(const QJsonObject& book, int sheet)
{
    return book[u"sheets"_s].toArray()[sheet].toObject()[u"cells"_s].toArray();
}

QString cellText(const QJsonValue& cell)
{
    if (cell.isNull())
        return QString();
    const QJsonArray c = cell.toArray();
    const QString type = c[0].toString();
    // Numbers are printed with up to 15 significant digits, with "@" and the format added unless
    // the format is "0": 12 with format "0" gives "12". Other types give type and value, e.g.
    // ["d", "2013-03-15"] gives "d:2013-03-15".
    if (type == u"n"_s)
        return QString::number(c[1].toDouble(), 'g', 15) +
               (c[2].toString() == u"0"_s ? QString() : u"@"_s + c[2].toString());
    return type + u':' + c[1].toVariant().toString();
}

QString rowText(const QJsonArray& cells, int row)
{
    QStringList out;
    // An empty cell gives empty text, so a middle blank reads "a |  | b".
    for (const QJsonValue& c : cells[row].toArray())
        out << cellText(c);
    return out.join(u" | "_s);
}

} // namespace vetcert::test
