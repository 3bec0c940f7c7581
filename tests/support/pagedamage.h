// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Damage at a known place of a data file: one byte of one page of a b-tree, as a failing disk or
// a cosmic ray leaves it.

#include <QByteArray>
#include <QList>
#include <QString>

namespace vetcert::test {

/// The page size and the root page of a table or index (by its name in sqlite_master); 0 when absent.
qint64 pageSize(const QString& path);
qint64 rootPage(const QString& path, const QString& name);
/// A leaf page of an index: from the root down its right-most children. 0 on failure.
qint64 indexLeafPage(const QString& path, const QString& index);
/// Every leaf page of a table, left to right (a tree walked from its root). Empty on failure.
QList<qint64> tableLeafPages(const QString& path, const QString& table);
/// Lowers the cell count of a b-tree page by one: the page's last entry drops out of sight, as a torn
/// write of the page header leaves it.
bool lowerCellCount(const QString& path, qint64 page);
/// Inverts the bits of `mask` in the byte at `offset` (negative: from the page's end) of a page.
bool flipByte(const QString& path, qint64 page, int offset, quint8 mask = 0x01);

/// The contents of the files, for comparing before and after.
QByteArray fileBytes(const QString& path);

} // namespace vetcert::test
