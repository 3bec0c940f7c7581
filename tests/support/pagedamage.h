// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Damage at a known place of a data file: one byte of one page of a b-tree, as a failing disk or
// a cosmic ray leaves it.

#include <QByteArray>
#include <QList>
#include <QString>

namespace vetcert::test {

/// Whether a damaged page still carries its checksum: a faulty writer's damage (the checksum written over the
/// damaged page, as any write through SQLite does), or a disk's (the checksum left as it was).
enum class Checksum { Kept, Broken };

/// The page size and the root page of a table or index (by its name in sqlite_master); 0 when absent.
qint64 pageSize(const QString& path);
qint64 rootPage(const QString& path, const QString& name);
/// A leaf page of an index: from the root down its right-most children. 0 on failure.
qint64 indexLeafPage(const QString& path, const QString& index);
/// Every leaf page of a table, left to right (a tree walked from its root). Empty on failure.
QList<qint64> tableLeafPages(const QString& path, const QString& table);
/// Lowers the cell count of a b-tree page by one: the page's last entry drops out of sight, as a torn
/// write of the page header leaves it.
bool lowerCellCount(const QString& path, qint64 page, Checksum checksum = Checksum::Kept);
/// Inverts the bits of `mask` in the byte at `offset` (negative: from the end of what the page holds) of a page.
bool flipByte(const QString& path, qint64 page, int offset, quint8 mask = 0x01, Checksum checksum = Checksum::Kept);
/// Writes zeros over a whole page.
bool zeroPage(const QString& path, qint64 page);
/// Writes the first cell pointer of a b-tree page over the second: one entry shows twice, its neighbour not.
bool duplicateCellPointer(const QString& path, qint64 page);
/// Cuts the file short of its last page.
bool cutLastPage(const QString& path);
/// The interior pages of a table's b-tree below its root (empty when the root is a leaf or on failure).
QList<qint64> tableInteriorPages(const QString& path, const QString& table);

/// The contents of the files, for comparing before and after.
QByteArray fileBytes(const QString& path);

} // namespace vetcert::test
