// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/compressedfile.h"

#include "core/platform.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <limits>
#include <vector>
#include <zstd.h>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// The level that compresses a data file about tenfold at a few hundred megabytes a second.
constexpr int kLevel = 3;
// Bytes read from the source in each step of compressFile: 1 << 20, one mebibyte. Progress is
// checked once per step.
constexpr qint64 kBlock = qint64(1) << 20;
// Room left free on the disk beside a file written back.
constexpr qint64 kDiskSlack = qint64(64) << 20;
// The longest header a frame has (the format's own limit).
constexpr qint64 kFrameHeaderMax = 18;

// Deleters that let unique_ptr free the library's contexts on every return path, including when a
// writer is destroyed.
struct CCtxFree
{
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree
{
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// Turns a library error code into the library's own name for it, for use in messages.
QString zstdError(size_t rc)
{
    return QString::fromUtf8(ZSTD_getErrorName(rc));
}

// Free bytes on the volume holding `path`, re-read by refresh() at each call; -1 when the volume
// cannot be queried. Callers treat -1 as unknown and do not refuse on it.
qint64 freeBytes(const QString& path)
{
    QStorageInfo disk(QFileInfo(path).absolutePath());
    disk.refresh();
    return disk.isValid() ? disk.bytesAvailable() : -1;
}

// Why a write failed: a full disk in words the operator acts on, else the system's own reason.
QString writeFailure(QFile& f, qint64 stillNeeded)
{
    // The disk counts as full only when its free space is known and below what is still needed
    // plus 1 MiB. The text then asks for that amount plus what the file already holds: with 30 MB
    // written, 20 MB still needed and 10 MB free, it asks for about 50 MB.
    const qint64 free = freeBytes(f.fileName());
    if (free >= 0 && free < stillNeeded + (qint64(1) << 20))
        return diskFullText(f.fileName(), stillNeeded + QFileInfo(f.fileName()).size());
    return u"%1: ошибка записи: %2"_s.arg(f.fileName(), f.errorString());
}

} // namespace

// "FORMA3.DAT" becomes "FORMA3.DAT.zst".
QString compressedName(const QString& fileName)
{
    return fileName + u".zst"_s;
}

QString diskFullText(const QString& path, qint64 neededBytes)
{
    QStorageInfo disk(QFileInfo(path).absolutePath());
    // Names the volume's root when it is known, else the folder itself.
    const QString where = disk.isValid() ? disk.rootPath() : QFileInfo(path).absolutePath();
    // The needed size is rounded up to whole mebibytes and is at least 1; 1,500,000 bytes gives
    // (1500000 + 1048575) >> 20 = 2. Free space is rounded down, and an unknown free space (-1)
    // shows as 0.
    return u"на диске «%1» не хватает места: нужно около %2 МБ (свободно %3 МБ)"_s.arg(where)
        .arg(std::max<qint64>(1, (neededBytes + (qint64(1) << 20) - 1) >> 20))
        .arg(std::max<qint64>(0, freeBytes(path)) >> 20);
}

struct CompressedWriter::Impl
{
    QFile out;
    // `size` is the announced length and `taken` counts the bytes accepted so far. `finished` is
    // set only after finish() succeeds, which tells the destructor to keep the file.
    qint64 size = 0;
    qint64 taken = 0;
    bool finished = false;
    std::unique_ptr<ZSTD_CCtx, CCtxFree> cctx;
    std::vector<char> outBuf;

    // Compresses what `input` holds (all of it, or the frame's end); false with `error` set on failure.
    bool pump(ZSTD_inBuffer& input, ZSTD_EndDirective mode, QString* error)
    {
        // With ZSTD_e_continue, the loop runs until all of `input` is consumed. With ZSTD_e_end,
        // it runs until the library reports 0 bytes left to flush, which means the frame is
        // complete. Each pass writes whatever landed in outBuf.
        size_t remaining = 0;
        do {
            ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
            remaining = ZSTD_compressStream2(cctx.get(), &output, &input, mode);
            if (ZSTD_isError(remaining)) {
                *error = u"%1: не удалось сжать: %2"_s.arg(out.fileName(), zstdError(remaining));
                return false;
            }
            if (output.pos > 0 && out.write(outBuf.data(), qint64(output.pos)) != qint64(output.pos)) {
                // What is still to come, at the ratio reached so far.
                const qint64 written = QFileInfo(out.fileName()).size();
                // Estimates the remaining output at the ratio reached so far. With 100 MB taken,
                // 10 MB written and a size of 300 MB, the estimate is 10 × 200 / 100 = 20 MB.
                // Before any input has come, it guesses size / 8.
                const qint64 rest =
                    taken > 0 ? qint64(double(written) * double(size - taken) / double(taken)) : size / 8;
                *error = writeFailure(out, rest + qint64(output.pos));
                return false;
            }
        } while (mode == ZSTD_e_end ? remaining != 0 : input.pos < input.size);
        return true;
    }
};

CompressedWriter::CompressedWriter(const QString& to, qint64 size) : m(std::make_unique<Impl>())
{
    // Only records the name and size; nothing is created until open().
    m->out.setFileName(to);
    m->size = size;
}

CompressedWriter::~CompressedWriter()
{
    // A writer that was opened but never finished removes its partial file. This also covers an
    // open() that failed after the file was created.
    if (!m->finished && m->out.isOpen()) {
        m->out.close();
        QFile::remove(m->out.fileName());
    }
}

bool CompressedWriter::open(QString* error)
{
    // Unbuffered: a write that fails says so at once, with the system's reason.
    if (!m->out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        *error = u"%1: не удалось создать: %2"_s.arg(m->out.fileName(), m->out.errorString());
        return false;
    }
    // The context is created after the file, so a failure here leaves an open file that the
    // destructor removes.
    m->cctx.reset(ZSTD_createCCtx());
    if (!m->cctx) {
        *error = u"%1: не хватает памяти для сжатия"_s.arg(m->out.fileName());
        return false;
    }
    ZSTD_CCtx_setParameter(m->cctx.get(), ZSTD_c_compressionLevel, kLevel);
    // The frame then carries a checksum of the contents, which decompression verifies when it
    // reaches the frame's end.
    ZSTD_CCtx_setParameter(m->cctx.get(), ZSTD_c_checksumFlag, 1);
    // Both cores where the library can use them; a library without threads compresses in this one.
    ZSTD_CCtx_setParameter(m->cctx.get(), ZSTD_c_nbWorkers, 2);
    // The pledged size goes into the frame header; compressedContentSize reads it back from there.
    ZSTD_CCtx_setPledgedSrcSize(m->cctx.get(), static_cast<unsigned long long>(m->size));
    m->outBuf.resize(ZSTD_CStreamOutSize());
    return true;
}

bool CompressedWriter::write(const char* data, qint64 n, QString* error)
{
    // The check runs before `taken` grows, so nothing beyond the announced size reaches the
    // stream. With size 10, taken 8 and n 4, the write is refused.
    if (m->taken + n > m->size) {
        *error = u"%1: файл изменился во время сжатия"_s.arg(m->out.fileName());
        return false;
    }
    m->taken += n;
    ZSTD_inBuffer input{data, static_cast<size_t>(n), 0};
    return m->pump(input, ZSTD_e_continue, error);
}

bool CompressedWriter::finish(QString* error)
{
    // Fewer bytes than announced means the source shrank while it was being read.
    if (m->taken != m->size) {
        *error = u"%1: файл изменился во время сжатия"_s.arg(m->out.fileName());
        return false;
    }
    ZSTD_inBuffer input{nullptr, 0, 0};
    if (!m->pump(input, ZSTD_e_end, error))
        return false;
    // The copy is synced before it is closed, and `finished` is set last, so a successful finish
    // means the bytes are on the disk.
    if (!platform::syncToDisk(m->out.handle())) {
        *error = writeFailure(m->out, 0);
        return false;
    }
    m->out.close();
    m->finished = true;
    return true;
}

qint64 CompressedWriter::written() const
{
    // While the file is open this is its position; after finish it is the file's size on disk.
    return m->out.isOpen() ? m->out.pos() : QFileInfo(m->out.fileName()).size();
}

bool compressFile(const QString& from, const QString& to, QString* error, const CompressProgress& progress)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = u"%1: не открывается: %2"_s.arg(from, in.errorString());
        return false;
    }
    const qint64 size = in.size();
    // The size is taken once, at open, and the writer holds the copy to it: a source that ends
    // early hits n == 0 below, and finish() then refuses.
    CompressedWriter out(to, size);
    if (!out.open(error))
        return false;
    std::vector<char> buf(kBlock);
    qint64 done = 0;
    int shown = -1;
    while (done < size) {
        // Reads no more than the announced size, so bytes added after open are never read.
        const qint64 n = in.read(buf.data(), std::min(kBlock, size - done));
        if (n < 0) {
            *error = u"%1: ошибка чтения: %2"_s.arg(from, in.errorString());
            return false;
        }
        if (n == 0)
            break;
        if (!out.write(buf.data(), n, error))
            return false;
        done += n;
        // Progress is reported only when the tens digit of the percentage changes. For 50 MiB read
        // in 1 MiB steps, the percentages are 2, 4, 6, …, and the callback fires at 2, 10, 20, …,
        // 100.
        if (progress && int(100 * done / size) / 10 != shown) {
            shown = int(100 * done / size) / 10;
            progress(int(100 * done / size));
        }
    }
    if (!out.finish(error))
        return false;
    QString why;
    // The finished copy is decoded with no target, which only checks it, and its header size is
    // compared with the bytes read. The writer no longer removes a finished file, so a failed
    // check removes it here.
    if (!decompressFile(to, QString(), &why) || compressedContentSize(to, &why) != size) {
        QFile::remove(to);
        *error = u"%1: сжатая копия не читается: %2"_s.arg(to, why);
        return false;
    }
    return true;
}

qint64 compressedContentSize(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = u"%1: не открывается: %2"_s.arg(path, f.errorString());
        return -1;
    }
    // Only the longest possible header is read; a file shorter than its header is reported as not
    // a copy.
    const QByteArray head = f.read(kFrameHeaderMax);
    const unsigned long long size = ZSTD_getFrameContentSize(head.constData(), size_t(head.size()));
    if (size == ZSTD_CONTENTSIZE_ERROR) {
        *error = u"%1: не сжатая копия файла данных"_s.arg(path);
        return -1;
    }
    // The writer always pledges a size, so a frame without one, or with a size beyond qint64, is
    // refused.
    if (size == ZSTD_CONTENTSIZE_UNKNOWN || size > qulonglong(std::numeric_limits<qint64>::max())) {
        *error = u"%1: в сжатой копии не указан её размер"_s.arg(path);
        return -1;
    }
    return qint64(size);
}

bool decompressFile(const QString& from, const QString& to, QString* error, const CompressProgress& progress)
{
    // The size is read first, so the disk check below happens before any output file exists.
    const qint64 size = compressedContentSize(from, error);
    if (size < 0)
        return false;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = u"%1: не открывается: %2"_s.arg(from, in.errorString());
        return false;
    }
    QFile out(to);
    // An empty `to` only checks the copy: `out` is never opened and nothing is written.
    if (!to.isEmpty()) {
        // A copy too big for the disk is refused before it fills it.
        const qint64 free = freeBytes(to);
        // Needs the content size plus 64 MiB of slack; an unknown free space (-1) lets the decode
        // proceed.
        if (free >= 0 && free < size + kDiskSlack) {
            *error = diskFullText(to, size + kDiskSlack);
            return false;
        }
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            *error = u"%1: не удалось создать: %2"_s.arg(to, out.errorString());
            return false;
        }
    }
    // Used on every error path from here on; it removes a partly written output so that nothing is
    // left under `to`.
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
    ZSTD_inBuffer input{inBuf.data(), 0, 0};
    qint64 written = 0;
    bool endOfFile = false;
    bool frameEnded = false;
    int shown = -1;
    // The decoder is called until the file is read whole and a call leaves room in the output: a call that
    // fills the output may keep more of the file inside, whether or not input is left.
    for (;;) {
        // Refills the input only when it is used up and the file has not yet ended.
        if (input.pos == input.size && !endOfFile) {
            const qint64 n = in.read(inBuf.data(), qint64(inBuf.size()));
            if (n < 0)
                return failed(u"%1: ошибка чтения: %2"_s.arg(from, in.errorString()));
            endOfFile = n == 0;
            input = {inBuf.data(), static_cast<size_t>(n), 0};
        }
        // After the frame's end, any remaining byte is trailing data. Reading continues until end
        // of file confirms that nothing follows.
        if (frameEnded) {
            if (input.pos < input.size)
                return failed(u"%1: после сжатой копии лишние данные"_s.arg(from));
            if (endOfFile)
                break;
            continue;
        }
        ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
        const size_t hint = ZSTD_decompressStream(dctx.get(), &output, &input);
        if (ZSTD_isError(hint))
            return failed(u"%1: сжатая копия повреждена: %2"_s.arg(from, zstdError(hint)));
        written += qint64(output.pos);
        // Bytes are counted against the header's size before they are written, so a copy larger
        // than it claims stops here.
        if (written > size)
            return failed(u"%1: сжатая копия больше указанного в ней размера"_s.arg(from));
        if (!to.isEmpty() && output.pos > 0 && out.write(outBuf.data(), qint64(output.pos)) != qint64(output.pos))
            return failed(writeFailure(out, size - written + qint64(output.pos)));
        // A hint of 0 means the frame has ended and its checksum matched.
        frameEnded = hint == 0;
        // The copy is cut short when the frame is open, the file and the buffer are exhausted, and
        // the output was not filled. A full output could still mean the decoder holds more data
        // inside.
        if (!frameEnded && endOfFile && input.pos == input.size && output.pos < output.size)
            return failed(u"%1: сжатая копия оборвана"_s.arg(from));
        // A size of 0 never reports progress, which avoids dividing by zero.
        if (progress && size > 0 && int(100 * written / size) / 10 != shown) {
            shown = int(100 * written / size) / 10;
            progress(int(100 * written / size));
        }
    }
    // The bytes produced must equal the header's size exactly.
    if (written != size)
        return failed(u"%1: сжатая копия оборвана"_s.arg(from));
    if (!to.isEmpty() && !platform::syncToDisk(out.handle()))
        return failed(u"%1: не удалось записать на диск"_s.arg(to));
    return true;
}

} // namespace vetcert
