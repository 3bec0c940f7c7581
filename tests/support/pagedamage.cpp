// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/pagedamage.h"

#include "data/sqlite.h"
#include "support/storefixture.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace vetcert::test {

qint64 pageSize(const QString& path)
{
    RawFile f(path);
    return sql::queryInt(f.db, u"PRAGMA page_size"_s, 0);
}

qint64 rootPage(const QString& path, const QString& name)
{
    RawFile f(path);
    return sql::queryInt(f.db, u"SELECT rootpage FROM sqlite_master WHERE name = '%1'"_s.arg(name), 0);
}

qint64 indexLeafPage(const QString& path, const QString& index)
{
    const qint64 size = pageSize(path);
    qint64 page = rootPage(path, index);
    QFile f(path);
    if (size <= 0 || page <= 1 || !f.open(QIODevice::ReadOnly))
        return 0;
    for (int depth = 0; depth < 10; ++depth) {
        if (!f.seek((page - 1) * size))
            return 0;
        const QByteArray header = f.read(12);
        if (header.size() < 12)
            return 0;
        if (header[0] == 0x0A) // leaf of an index
            return page;
        if (header[0] != 0x02) // not an interior page of an index
            return 0;
        page = (quint32(quint8(header[8])) << 24) | (quint32(quint8(header[9])) << 16) |
               (quint32(quint8(header[10])) << 8) | quint32(quint8(header[11]));
    }
    return 0;
}

namespace {

quint32 bigEndian(const QByteArray& b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

bool collectTableLeaves(QFile& f, qint64 size, qint64 page, int depth, QList<qint64>* out)
{
    if (depth > 10 || !f.seek((page - 1) * size))
        return false;
    const QByteArray p = f.read(size);
    if (p.size() < size)
        return false;
    if (p[0] == 0x0D) { // leaf of a table
        *out << page;
        return true;
    }
    if (p[0] != 0x05) // not an interior page of a table
        return false;
    const int cells = int(bigEndian(p, 3, 2));
    for (int i = 0; i < cells; ++i) {
        const qsizetype cell = bigEndian(p, 12 + 2 * i, 2);
        if (cell + 4 > size || !collectTableLeaves(f, size, bigEndian(p, cell, 4), depth + 1, out))
            return false;
    }
    return collectTableLeaves(f, size, bigEndian(p, 8, 4), depth + 1, out);
}

} // namespace

QList<qint64> tableLeafPages(const QString& path, const QString& table)
{
    const qint64 size = pageSize(path);
    const qint64 root = rootPage(path, table);
    QFile f(path);
    QList<qint64> out;
    if (size <= 0 || root <= 1 || !f.open(QIODevice::ReadOnly) || !collectTableLeaves(f, size, root, 0, &out))
        return {};
    return out;
}

bool lowerCellCount(const QString& path, qint64 page)
{
    const qint64 size = pageSize(path);
    QFile f(path);
    if (size <= 0 || page <= 1 || !f.open(QIODevice::ReadWrite) || !f.seek((page - 1) * size + 3))
        return false;
    QByteArray b = f.read(2);
    const quint32 n = b.size() == 2 ? bigEndian(b, 0, 2) : 0;
    if (n == 0)
        return false;
    b[0] = char((n - 1) >> 8);
    b[1] = char((n - 1) & 0xFF);
    return f.seek((page - 1) * size + 3) && f.write(b) == 2;
}

bool flipByte(const QString& path, qint64 page, int offset, quint8 mask)
{
    const qint64 size = pageSize(path);
    if (size <= 0 || page <= 0)
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const qint64 at = (page - 1) * size + (offset < 0 ? size + offset : offset);
    char c = 0;
    if (!f.seek(at) || !f.getChar(&c))
        return false;
    c = static_cast<char>(c ^ static_cast<char>(mask));
    return f.seek(at) && f.putChar(c);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace vetcert::test
