// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Data files kept compressed in backups: one zstd frame per file, carrying the size of the file and a checksum
// of its contents, so that a copy is checked whole when it is read back.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace vetcert {

/// The name a compressed copy of `fileName` has in a backup.
QString compressedName(const QString& fileName);

/// Told how far the work has come, in percent.
using CompressProgress = std::function<void(int percent)>;

/// Writes one compressed copy of `size` bytes given in pieces into a file, which is written through to the disk
/// when finished. A writer destroyed before finish() succeeded removes its file. A disk that fills is told in
/// Russian with about how much room the copy needs.
class CompressedWriter
{
public:
    CompressedWriter(const QString& to, qint64 size);
    ~CompressedWriter();
    Q_DISABLE_COPY_MOVE(CompressedWriter)

    bool open(QString* error);
    bool write(const char* data, qint64 n, QString* error);
    /// Ends the copy; false when fewer or more bytes came than announced.
    bool finish(QString* error);
    /// The bytes written to the file so far.
    qint64 written() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

/// Writes `from` compressed into `to` and reads the result back whole, so that a copy that would not give
/// `from` again is never left as one. False with `error` set on failure (`to` removed).
bool compressFile(const QString& from, const QString& to, QString* error, const CompressProgress& progress = {});

/// The size the file compressed in `path` has, as its header says; -1 (with `error` set) when the file is not
/// such a copy or its size is not told.
qint64 compressedContentSize(const QString& path, QString* error);

/// Writes the file compressed in `from` into `to` (written through to the disk), checking it against its size
/// and checksum; refused, before anything is written, when the disk holding `to` has no room for it. An
/// empty `to` only checks the copy. False with `error` set on failure (`to` removed).
bool decompressFile(const QString& from, const QString& to, QString* error, const CompressProgress& progress = {});

/// The text for a disk that has no room left: where, and about how many megabytes are needed.
QString diskFullText(const QString& path, qint64 neededBytes);

} // namespace vetcert
