// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/pagechecksum.h"

#include "data/sqlite.h"

#include <QFile>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace vetcert::pagecheck {

namespace {

constexpr char kVfsName[] = "vetcert-pagecheck";
constexpr char kMagic[] = "SQLite format 3";

quint64 readWord(const unsigned char* p)
{
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void writeWord(unsigned char* p, quint64 v)
{
    for (int i = 0; i < 8; ++i, v >>= 8)
        p[i] = static_cast<unsigned char>(v);
}

// Two running sums over the page's 64-bit words, seeded with the page's number: a changed byte changes the
// first, words swapped or moved change the second, and a page of zeros or one written at another page's place
// does not match. Little-endian on every platform, so a file moves between machines.
quint64 checksum(const unsigned char* page, int size, qint64 number)
{
    quint64 a = 0x9E3779B97F4A7C15ull ^ static_cast<quint64>(number);
    quint64 b = 0xC2B2AE3D27D4EB4Full;
    const int words = (size - kReservedBytes) / 8;
    for (int i = 0; i < words; ++i) {
        quint64 w;
        std::memcpy(&w, page + i * 8, 8);
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
            w = readWord(page + i * 8);
        a += w;
        b += a;
    }
    return a ^ (b * 0x100000001B3ull);
}

// The page size a database header names, 0 when it names none.
int headerPageSize(const unsigned char* header)
{
    const int v = (header[16] << 8) | header[17];
    const int size = v == 1 ? 65536 : v;
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0 ? size : 0;
}

bool isHeader(const void* data, int amount)
{
    return amount >= 100 && std::memcmp(data, kMagic, 16) == 0;
}

sqlite3_vfs* g_root = nullptr;

// A file opened through the layer: the default layer's own file object follows it in the same allocation.
struct CheckedFile
{
    sqlite3_file base;
    sqlite3_file* real;
    bool mainDb;
    bool known;       // the header has been seen: `checked` and `pageSize` say what it says
    bool checked;     // pages carry checksums
    bool sealedBlind; // pages were sealed before the header was written (a file being made)
    int pageSize;
};

constexpr int kHeadRoom = (sizeof(CheckedFile) + 15) / 16 * 16;

CheckedFile* self(sqlite3_file* f)
{
    return reinterpret_cast<CheckedFile*>(f);
}

void learnHeader(CheckedFile* f, const unsigned char* header)
{
    f->known = true;
    f->checked = header[20] == kReservedBytes;
    f->pageSize = headerPageSize(header);
    if (f->pageSize == 0)
        f->checked = false;
}

int xClose(sqlite3_file* file)
{
    CheckedFile* f = self(file);
    const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    f->real->pMethods = nullptr;
    return rc;
}

int xRead(sqlite3_file* file, void* buf, int amount, sqlite3_int64 offset)
{
    CheckedFile* f = self(file);
    const int rc = f->real->pMethods->xRead(f->real, buf, amount, offset);
    if (!f->mainDb || rc != SQLITE_OK)
        return rc;
    if (offset == 0) {
        // A first page that is no database header is told by SQLite for what it is, not as damage.
        if (!isHeader(buf, amount))
            return rc;
        if (!f->known || !f->checked)
            learnHeader(f, static_cast<const unsigned char*>(buf));
    }
    // Whole pages, one at a time as SQLite reads them or many at once as a backup copies the file.
    if (f->checked && amount % f->pageSize == 0 && offset % f->pageSize == 0) {
        const auto* bytes = static_cast<const unsigned char*>(buf);
        for (int at = 0; at < amount; at += f->pageSize)
            if (!pageSound(bytes + at, f->pageSize, (offset + at) / f->pageSize + 1))
                return SQLITE_IOERR_DATA;
    }
    return rc;
}

int xWrite(sqlite3_file* file, const void* buf, int amount, sqlite3_int64 offset)
{
    CheckedFile* f = self(file);
    if (!f->mainDb)
        return f->real->pMethods->xWrite(f->real, buf, amount, offset);
    if (offset == 0 && isHeader(buf, amount)) {
        const bool wasBlind = !f->known && f->sealedBlind;
        learnHeader(f, static_cast<const unsigned char*>(buf));
        // Pages sealed while the file was being made, for a file that turns out to have no room for checksums,
        // would have lost their last bytes: the write fails rather than leave them so.
        if (wasBlind && !f->checked)
            return SQLITE_IOERR_WRITE;
    }
    // A file being made (no header yet) is taken to carry checksums, as every file the program makes does; its
    // header, written with the first commit, confirms it.
    const bool blind =
        !f->known && amount >= 512 && amount <= 65536 && (amount & (amount - 1)) == 0 && offset % amount == 0;
    const int pageSize = f->known ? f->pageSize : amount;
    if ((f->checked || blind) && amount == pageSize && offset % pageSize == 0) {
        thread_local std::vector<unsigned char> copy;
        copy.assign(static_cast<const unsigned char*>(buf), static_cast<const unsigned char*>(buf) + amount);
        seal(copy.data(), amount, offset / pageSize + 1);
        if (blind)
            f->sealedBlind = true;
        return f->real->pMethods->xWrite(f->real, copy.data(), amount, offset);
    }
    return f->real->pMethods->xWrite(f->real, buf, amount, offset);
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return self(file)->real->pMethods->xTruncate(self(file)->real, size);
}
int xSync(sqlite3_file* file, int flags)
{
    return self(file)->real->pMethods->xSync(self(file)->real, flags);
}
int xFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return self(file)->real->pMethods->xFileSize(self(file)->real, size);
}
int xLock(sqlite3_file* file, int level)
{
    return self(file)->real->pMethods->xLock(self(file)->real, level);
}
int xUnlock(sqlite3_file* file, int level)
{
    return self(file)->real->pMethods->xUnlock(self(file)->real, level);
}
int xCheckReservedLock(sqlite3_file* file, int* out)
{
    return self(file)->real->pMethods->xCheckReservedLock(self(file)->real, out);
}
int xFileControl(sqlite3_file* file, int op, void* arg)
{
    CheckedFile* f = self(file);
    if (op == SQLITE_FCNTL_VFSNAME) {
        // SQLite's own convention: the names of the layers from the top down.
        const int rc = f->real->pMethods->xFileControl(f->real, op, arg);
        if (rc == SQLITE_OK)
            *static_cast<char**>(arg) = sqlite3_mprintf("%s/%z", kVfsName, *static_cast<char**>(arg));
        return rc;
    }
    return f->real->pMethods->xFileControl(f->real, op, arg);
}
int xSectorSize(sqlite3_file* file)
{
    return self(file)->real->pMethods->xSectorSize(self(file)->real);
}
int xDeviceCharacteristics(sqlite3_file* file)
{
    return self(file)->real->pMethods->xDeviceCharacteristics(self(file)->real);
}
int xShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out)
{
    sqlite3_file* r = self(file)->real;
    return r->pMethods->iVersion >= 2 ? r->pMethods->xShmMap(r, page, size, extend, out) : SQLITE_IOERR_SHMMAP;
}
int xShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    sqlite3_file* r = self(file)->real;
    return r->pMethods->iVersion >= 2 ? r->pMethods->xShmLock(r, offset, n, flags) : SQLITE_IOERR_SHMLOCK;
}
void xShmBarrier(sqlite3_file* file)
{
    sqlite3_file* r = self(file)->real;
    if (r->pMethods->iVersion >= 2)
        r->pMethods->xShmBarrier(r);
}
int xShmUnmap(sqlite3_file* file, int deleteFlag)
{
    sqlite3_file* r = self(file)->real;
    return r->pMethods->iVersion >= 2 ? r->pMethods->xShmUnmap(r, deleteFlag) : SQLITE_OK;
}
// Pages read through memory mapping would pass the check by: SQLite reads through xRead instead.
int xFetch(sqlite3_file*, sqlite3_int64, int, void** out)
{
    *out = nullptr;
    return SQLITE_OK;
}
int xUnfetch(sqlite3_file*, sqlite3_int64, void*)
{
    return SQLITE_OK;
}

const sqlite3_io_methods kMethods = {
    3,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    xShmMap,
    xShmLock,
    xShmBarrier,
    xShmUnmap,
    xFetch,
    xUnfetch,
};

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    CheckedFile* f = self(file);
    std::memset(f, 0, sizeof(CheckedFile));
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kHeadRoom);
    f->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int rc = g_root->xOpen(g_root, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        return rc;
    }
    f->base.pMethods = &kMethods;
    if (f->mainDb) {
        sqlite3_int64 size = 0;
        if (f->real->pMethods->xFileSize(f->real, &size) == SQLITE_OK && size >= 100) {
            unsigned char header[100];
            if (f->real->pMethods->xRead(f->real, header, 100, 0) == SQLITE_OK && isHeader(header, 100))
                learnHeader(f, header);
            else
                f->known = true; // not a database: passed through as it is
        }
    }
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    return g_root->xDelete(g_root, name, syncDir);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_root->xAccess(g_root, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return g_root->xFullPathname(g_root, name, n, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name)
{
    return g_root->xDlOpen(g_root, name);
}
void vfsDlError(sqlite3_vfs*, int n, char* out)
{
    g_root->xDlError(g_root, n, out);
}
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return g_root->xDlSym(g_root, handle, symbol);
}
void vfsDlClose(sqlite3_vfs*, void* handle)
{
    g_root->xDlClose(g_root, handle);
}
int vfsRandomness(sqlite3_vfs*, int n, char* out)
{
    return g_root->xRandomness(g_root, n, out);
}
int vfsSleep(sqlite3_vfs*, int micro)
{
    return g_root->xSleep(g_root, micro);
}
int vfsCurrentTime(sqlite3_vfs*, double* out)
{
    return g_root->xCurrentTime(g_root, out);
}
int vfsGetLastError(sqlite3_vfs*, int n, char* out)
{
    return g_root->xGetLastError ? g_root->xGetLastError(g_root, n, out) : 0;
}
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    if (g_root->iVersion >= 2 && g_root->xCurrentTimeInt64)
        return g_root->xCurrentTimeInt64(g_root, out);
    double now = 0;
    const int rc = g_root->xCurrentTime(g_root, &now);
    *out = static_cast<sqlite3_int64>(now * 86400000.0);
    return rc;
}
int vfsSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr ptr)
{
    return g_root->iVersion >= 3 && g_root->xSetSystemCall ? g_root->xSetSystemCall(g_root, name, ptr)
                                                           : SQLITE_NOTFOUND;
}
sqlite3_syscall_ptr vfsGetSystemCall(sqlite3_vfs*, const char* name)
{
    return g_root->iVersion >= 3 && g_root->xGetSystemCall ? g_root->xGetSystemCall(g_root, name) : nullptr;
}
const char* vfsNextSystemCall(sqlite3_vfs*, const char* name)
{
    return g_root->iVersion >= 3 && g_root->xNextSystemCall ? g_root->xNextSystemCall(g_root, name) : nullptr;
}

sqlite3_vfs g_vfs;
std::atomic<bool> g_adding{true};

} // namespace

void setAdding(bool on)
{
    g_adding = on;
}

bool adding()
{
    return g_adding;
}

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        g_root = sqlite3_vfs_find(nullptr);
        g_vfs.iVersion = 3;
        g_vfs.szOsFile = kHeadRoom + g_root->szOsFile;
        g_vfs.mxPathname = g_root->mxPathname;
        g_vfs.zName = kVfsName;
        g_vfs.xOpen = vfsOpen;
        g_vfs.xDelete = vfsDelete;
        g_vfs.xAccess = vfsAccess;
        g_vfs.xFullPathname = vfsFullPathname;
        g_vfs.xDlOpen = vfsDlOpen;
        g_vfs.xDlError = vfsDlError;
        g_vfs.xDlSym = vfsDlSym;
        g_vfs.xDlClose = vfsDlClose;
        g_vfs.xRandomness = vfsRandomness;
        g_vfs.xSleep = vfsSleep;
        g_vfs.xCurrentTime = vfsCurrentTime;
        g_vfs.xGetLastError = vfsGetLastError;
        g_vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
        g_vfs.xSetSystemCall = vfsSetSystemCall;
        g_vfs.xGetSystemCall = vfsGetSystemCall;
        g_vfs.xNextSystemCall = vfsNextSystemCall;
        sqlite3_vfs_register(&g_vfs, 1);
    });
}

bool pageSound(const unsigned char* page, int size, qint64 number)
{
    return readWord(page + size - kReservedBytes) == checksum(page, size, number);
}

void seal(unsigned char* page, int size, qint64 number)
{
    writeWord(page + size - kReservedBytes, checksum(page, size, number));
}

int reservedBytes(sqlite3* db, const QString& schemaName)
{
    int n = -1;
    return sqlite3_file_control(db, schemaName.toUtf8().constData(), SQLITE_FCNTL_RESERVE_BYTES, &n) == SQLITE_OK ? n
                                                                                                                  : -1;
}

void reserveRoom(sqlite3* db, const QString& schemaName)
{
    if (!g_adding)
        return;
    int n = kReservedBytes;
    sqlite3_file_control(db, schemaName.toUtf8().constData(), SQLITE_FCNTL_RESERVE_BYTES, &n);
}

QList<qint64> failingPages(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    const QByteArray head = file.read(100);
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    if (!isHeader(head.constData(), static_cast<int>(head.size())) || h[20] != kReservedBytes || headerPageSize(h) == 0)
        return {};
    const int pageSize = headerPageSize(h);
    // The header's own count of pages, big-endian at offset 28: a file cut short misses the pages past its end.
    const qint64 counted = (qint64(h[28]) << 24) | (h[29] << 16) | (h[30] << 8) | h[31];
    QList<qint64> out;
    file.seek(0);
    std::vector<unsigned char> page(static_cast<size_t>(pageSize));
    // The page that holds SQLite's lock bytes is never written.
    const qint64 lockPage = (qint64(1) << 30) / pageSize + 1;
    qint64 number = 0;
    for (;;) {
        const qint64 got = file.read(reinterpret_cast<char*>(page.data()), pageSize);
        if (got <= 0)
            break;
        ++number;
        if (number != lockPage && (got < pageSize || !pageSound(page.data(), pageSize, number)))
            out << number;
    }
    for (qint64 missing = number + 1; missing <= counted; ++missing)
        out << missing;
    return out;
}

} // namespace vetcert::pagecheck
