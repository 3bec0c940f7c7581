// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/pagedamage.h"

#include "data/pagechecksum.h"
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
    // Zero is the fallback when no schema entry has that name.
    return sql::queryInt(f.db, u"SELECT rootpage FROM sqlite_master WHERE name = '%1'"_s.arg(name), 0);
}

qint64 indexLeafPage(const QString& path, const QString& index)
{
    // Page numbers count from 1, so page n starts at byte (n - 1) * size; page 4 of 4096-byte
    // pages starts at 12288. Page 1 is refused because its page header comes after the 100-byte
    // file header.
    const qint64 size = pageSize(path);
    qint64 page = rootPage(path, index);
    QFile f(path);
    if (size <= 0 || page <= 1 || !f.open(QIODevice::ReadOnly))
        return 0;
    // Follows the right-most child pointer, bytes 8–11 big-endian, down at most 10 levels, so the
    // result is the right-most leaf of the index. Anything but an index page gives 0.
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

// Writes a page's checksum anew over whatever the page now holds, when the file carries checksums.
bool reseal(const QString& path, qint64 page, Checksum checksum)
{
    const qint64 size = pageSize(path);
    QFile f(path);
    // In Broken mode the page keeps its old checksum, which no longer matches the changed bytes.
    // Files whose header byte 20 (reserved bytes per page) differs from pagecheck::kReservedBytes
    // carry no checksums and are left as they are.
    if (checksum == Checksum::Broken)
        return true;
    if (size <= 0 || !f.open(QIODevice::ReadWrite))
        return false;
    const QByteArray head = f.read(100);
    if (head.size() < 100 || quint8(head[20]) != pagecheck::kReservedBytes)
        return true;
    if (!f.seek((page - 1) * size))
        return false;
    QByteArray p = f.read(size);
    if (p.size() != size)
        return false;
    // The whole page is read, sealed in memory and written back in place.
    pagecheck::seal(reinterpret_cast<unsigned char*>(p.data()), int(size), page);
    return f.seek((page - 1) * size) && f.write(p) == size;
}

quint32 bigEndian(const QByteArray& b, qsizetype at, int bytes)
{
    // Reads `bytes` bytes from `at` high byte first, e.g. 0x01 0x02 gives 258. Up to 4 bytes fit
    // in quint32.
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

bool collectTableLeaves(QFile& f, qint64 size, qint64 page, int depth, QList<qint64>* out)
{
    // Depth is limited to 10 levels.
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
    // Interior table pages have a 12-byte header, so the cell pointers start at byte 12 and each
    // cell begins with its 4-byte left child. Children are visited in cell order and the
    // right-most pointer last, so leaves come out left to right. A page that is not a table page,
    // or a cell pointer past the page, fails the whole walk.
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
    // Any failure gives an empty list rather than the leaves found so far.
    if (size <= 0 || root <= 1 || !f.open(QIODevice::ReadOnly) || !collectTableLeaves(f, size, root, 0, &out))
        return {};
    return out;
}

bool lowerCellCount(const QString& path, qint64 page, Checksum checksum)
{
    const qint64 size = pageSize(path);
    QFile f(path);
    if (size <= 0 || page <= 1 || !f.open(QIODevice::ReadWrite) || !f.seek((page - 1) * size + 3))
        return false;
    QByteArray b = f.read(2);
    // The cell count sits at bytes 3–4. Lowering it, e.g. 0x00 0x05 to 0x00 0x04, drops the last
    // cell from the page. A count of 0 or an unreadable count fails.
    const quint32 n = b.size() == 2 ? bigEndian(b, 0, 2) : 0;
    if (n == 0)
        return false;
    b[0] = char((n - 1) >> 8);
    b[1] = char((n - 1) & 0xFF);
    const bool written = f.seek((page - 1) * size + 3) && f.write(b) == 2;
    // Closing flushes the write before reseal opens the file again and reads the page.
    f.close();
    return written && reseal(path, page, checksum);
}

bool flipByte(const QString& path, qint64 page, int offset, quint8 mask, Checksum checksum)
{
    const qint64 size = pageSize(path);
    if (size <= 0 || page <= 0)
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    // From the end of what the page holds: the bytes reserved for its checksum come after it.
    const QByteArray head = f.read(100);
    const int reserved = head.size() == 100 ? quint8(head[20]) : 0;
    // A negative offset counts back from the end of the page's usable area. With 4096-byte pages
    // and 8 reserved bytes, offset -1 is byte 4087 of the page. A file shorter than its header
    // counts as having no reserved bytes.
    const qint64 at = (page - 1) * size + (offset < 0 ? size - reserved + offset : offset);
    char c = 0;
    if (!f.seek(at) || !f.getChar(&c))
        return false;
    // XOR with the mask flips exactly the mask's bits, so flipping twice restores the byte.
    c = static_cast<char>(c ^ static_cast<char>(mask));
    const bool written = f.seek(at) && f.putChar(c);
    f.close();
    return written && reseal(path, page, checksum);
}

bool zeroPage(const QString& path, qint64 page)
{
    const qint64 size = pageSize(path);
    QFile f(path);
    if (size <= 0 || page <= 0 || !f.open(QIODevice::ReadWrite) || !f.seek((page - 1) * size))
        return false;
    // Page 1 is accepted, and no checksum is rewritten.
    return f.write(QByteArray(size, '\0')) == size;
}

bool duplicateCellPointer(const QString& path, qint64 page)
{
    const qint64 size = pageSize(path);
    QFile f(path);
    if (size <= 0 || page <= 1 || !f.open(QIODevice::ReadWrite) || !f.seek((page - 1) * size))
        return false;
    const QByteArray p = f.read(12);
    // Leaf pages (0x0D, 0x0A) have an 8-byte header and interior pages 12, so the pointer array
    // starts there. The first pointer is copied over the second, so two cells point at the same
    // content. At least two cells are needed.
    const int header = p.size() == 12 && (p[0] == 0x0D || p[0] == 0x0A) ? 8 : 12;
    if (p.size() < 12 || bigEndian(p, 3, 2) < 2 || !f.seek((page - 1) * size + header))
        return false;
    const QByteArray first = f.read(2);
    const bool written = first.size() == 2 && f.seek((page - 1) * size + header + 2) && f.write(first) == 2;
    f.close();
    return written;
}

bool cutLastPage(const QString& path)
{
    const qint64 size = pageSize(path);
    QFile f(path);
    // Removes exactly one page from the end and fails when the file holds one page or less.
    return size > 0 && f.size() > size && f.resize(f.size() - size);
}

QList<qint64> tableInteriorPages(const QString& path, const QString& table)
{
    const qint64 size = pageSize(path);
    const qint64 root = rootPage(path, table);
    QFile f(path);
    if (size <= 0 || root <= 1 || !f.open(QIODevice::ReadOnly) || !f.seek((root - 1) * size))
        return {};
    const QByteArray p = f.read(size);
    if (p.size() < size || p[0] != 0x05)
        return {};
    QList<qint64> out;
    // The loop runs one step more than the cell count. The last step takes the right-most pointer
    // at byte 8, and the others take each cell's left child. Only children that are interior table
    // pages themselves (0x05) are kept, one level below the root. A root that is a leaf gives an
    // empty list.
    for (int i = 0, cells = int(bigEndian(p, 3, 2)); i <= cells; ++i) {
        const qint64 child = i < cells ? bigEndian(p, bigEndian(p, 12 + 2 * i, 2), 4) : bigEndian(p, 8, 4);
        if (!f.seek((child - 1) * size))
            return {};
        if (f.read(1) == QByteArray(1, 0x05))
            out << child;
    }
    return out;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives "<missing>", so it never compares equal to an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace vetcert::test
