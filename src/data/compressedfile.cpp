// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/compressedfile.h"

#include "core/platform.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <limits>
#include <memory>
#include <vector>
#include <zstd.h>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// The level that compresses a data file about tenfold at a few hundred megabytes a second.
constexpr int kLevel = 3;
constexpr qint64 kBlock = qint64(1) << 20;
// Room left free on the disk beside a file written back.
constexpr qint64 kDiskSlack = qint64(64) << 20;
// The longest header a frame has (the format's own limit).
constexpr qint64 kFrameHeaderMax = 18;

struct CCtxFree
{
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree
{
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

QString zstdError(size_t rc)
{
    return QString::fromUtf8(ZSTD_getErrorName(rc));
}

bool writeAll(QFile& f, const char* data, size_t n)
{
    return n == 0 || f.write(data, qint64(n)) == qint64(n);
}

} // namespace

QString compressedName(const QString& fileName)
{
    return fileName + u".zst"_s;
}

bool compressFile(const QString& from, const QString& to, QString* error, const CompressProgress& progress)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = u"%1: не открывается: %2"_s.arg(from, in.errorString());
        return false;
    }
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = u"%1: не удалось создать: %2"_s.arg(to, out.errorString());
        return false;
    }
    auto failed = [&](const QString& why) {
        *error = why;
        out.close();
        QFile::remove(to);
        return false;
    };
    std::unique_ptr<ZSTD_CCtx, CCtxFree> cctx(ZSTD_createCCtx());
    if (!cctx)
        return failed(u"%1: не хватает памяти для сжатия"_s.arg(from));
    const qint64 size = in.size();
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, kLevel);
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1);
    // Both cores where the library can use them; a library without threads compresses in this one.
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_nbWorkers, 2);
    ZSTD_CCtx_setPledgedSrcSize(cctx.get(), static_cast<unsigned long long>(size));
    std::vector<char> inBuf(kBlock), outBuf(ZSTD_CStreamOutSize());
    qint64 done = 0;
    int shown = -1;
    for (;;) {
        const qint64 n = in.read(inBuf.data(), kBlock);
        if (n < 0)
            return failed(u"%1: ошибка чтения: %2"_s.arg(from, in.errorString()));
        done += n;
        const bool last = done >= size || n == 0;
        ZSTD_inBuffer input{inBuf.data(), static_cast<size_t>(n), 0};
        size_t remaining = 0;
        do {
            ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
            remaining = ZSTD_compressStream2(cctx.get(), &output, &input, last ? ZSTD_e_end : ZSTD_e_continue);
            if (ZSTD_isError(remaining))
                return failed(u"%1: не удалось сжать: %2"_s.arg(from, zstdError(remaining)));
            if (!writeAll(out, outBuf.data(), output.pos))
                return failed(u"%1: ошибка записи: %2"_s.arg(to, out.errorString()));
        } while (last ? remaining != 0 : input.pos < input.size);
        if (progress && size > 0 && int(100 * done / size) / 10 != shown) {
            shown = int(100 * done / size) / 10;
            progress(int(100 * done / size));
        }
        if (last)
            break;
    }
    if (done != size)
        return failed(u"%1: файл изменился во время сжатия"_s.arg(from));
    if (!out.flush())
        return failed(u"%1: ошибка записи: %2"_s.arg(to, out.errorString()));
    out.close();
    QString why;
    if (!decompressFile(to, QString(), &why))
        return failed(u"%1: сжатая копия не читается: %2"_s.arg(to, why));
    if (compressedContentSize(to, &why) != size)
        return failed(u"%1: сжатая копия не того размера"_s.arg(to));
    return true;
}

qint64 compressedContentSize(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = u"%1: не открывается: %2"_s.arg(path, f.errorString());
        return -1;
    }
    const QByteArray head = f.read(kFrameHeaderMax);
    const unsigned long long size = ZSTD_getFrameContentSize(head.constData(), size_t(head.size()));
    if (size == ZSTD_CONTENTSIZE_ERROR) {
        *error = u"%1: не сжатая копия файла данных"_s.arg(path);
        return -1;
    }
    if (size == ZSTD_CONTENTSIZE_UNKNOWN || size > qulonglong(std::numeric_limits<qint64>::max())) {
        *error = u"%1: в сжатой копии не указан её размер"_s.arg(path);
        return -1;
    }
    return qint64(size);
}

bool decompressFile(const QString& from, const QString& to, QString* error, const CompressProgress& progress)
{
    const qint64 size = compressedContentSize(from, error);
    if (size < 0)
        return false;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = u"%1: не открывается: %2"_s.arg(from, in.errorString());
        return false;
    }
    QFile out(to);
    if (!to.isEmpty()) {
        // A copy too big for the disk is refused before it fills it.
        const QStorageInfo disk(QFileInfo(to).absolutePath());
        if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < size + kDiskSlack) {
            *error = u"%1: на диске нет места для файла в %2 МБ (свободно %3 МБ)"_s.arg(to)
                         .arg(size >> 20)
                         .arg(disk.bytesAvailable() >> 20);
            return false;
        }
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = u"%1: не удалось создать: %2"_s.arg(to, out.errorString());
            return false;
        }
    }
    auto failed = [&](const QString& why) {
        *error = why;
        if (!to.isEmpty()) {
            out.close();
            QFile::remove(to);
        }
        return false;
    };
    std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
    if (!dctx)
        return failed(u"%1: не хватает памяти для распаковки"_s.arg(from));
    std::vector<char> inBuf(ZSTD_DStreamInSize()), outBuf(ZSTD_DStreamOutSize());
    qint64 written = 0;
    size_t pending = 1; // 0 once a whole frame has been read
    int shown = -1;
    for (;;) {
        const qint64 n = in.read(inBuf.data(), qint64(inBuf.size()));
        if (n < 0)
            return failed(u"%1: ошибка чтения: %2"_s.arg(from, in.errorString()));
        if (n == 0)
            break;
        ZSTD_inBuffer input{inBuf.data(), static_cast<size_t>(n), 0};
        // A full output buffer may leave more of the file inside the library: called until it is drained.
        bool outputFull = false;
        while (input.pos < input.size || outputFull) {
            if (pending == 0 && input.pos < input.size)
                return failed(u"%1: после сжатой копии лишние данные"_s.arg(from));
            ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
            pending = ZSTD_decompressStream(dctx.get(), &output, &input);
            if (ZSTD_isError(pending))
                return failed(u"%1: сжатая копия повреждена: %2"_s.arg(from, zstdError(pending)));
            written += qint64(output.pos);
            if (written > size)
                return failed(u"%1: сжатая копия больше указанного в ней размера"_s.arg(from));
            if (!to.isEmpty() && !writeAll(out, outBuf.data(), output.pos))
                return failed(u"%1: ошибка записи: %2"_s.arg(to, out.errorString()));
            outputFull = output.pos == output.size;
        }
        if (progress && size > 0 && int(100 * written / size) / 10 != shown) {
            shown = int(100 * written / size) / 10;
            progress(int(100 * written / size));
        }
    }
    if (pending != 0 || written != size)
        return failed(u"%1: сжатая копия оборвана"_s.arg(from));
    if (!to.isEmpty()) {
        if (!out.flush())
            return failed(u"%1: ошибка записи: %2"_s.arg(to, out.errorString()));
        if (!platform::syncToDisk(out.handle()))
            return failed(u"%1: не удалось записать на диск"_s.arg(to));
    }
    return true;
}

} // namespace vetcert
