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
