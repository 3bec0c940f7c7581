// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Workbooks read back by a reader of their own (openpyxl, readxlsx.py), not by our code.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace vetcert::test {

/// The workbook as readxlsx.py describes it; an empty object when it cannot be read (the reason is warned).
QJsonObject readXlsx(const QString& path);
/// The cells of a sheet, row by row: each [type, value, number format] or null.
QJsonArray sheetCells(const QJsonObject& book, int sheet = 0);
/// A cell as the tests write it down: a number 12, a text "s:Заря", a date "d:2013-03-15", an empty one "".
QString cellText(const QJsonValue& cell);
/// A row's cells so written, joined by " | ".
QString rowText(const QJsonArray& cells, int row);

} // namespace vetcert::test
