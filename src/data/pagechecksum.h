// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A checksum on every page of a data file. The last bytes of each page, which SQLite leaves to its file layer
// when a file is made with reserved bytes, hold a checksum of the rest of the page and of the page's number:
// computed when the page is written and verified whenever it is read, so a page damaged on disk makes the read
// that meets it fail instead of giving a short or wrong answer. Files without those reserved bytes are read and
// written as they are. Only the database files themselves carry checksums: a rollback journal holds copies of
// pages that SQLite checks itself when it plays the journal back, and the pages it puts back are written, and
// so checksummed, anew.

#include <QList>
#include <QString>
#include <QtGlobal>

struct sqlite3;

namespace vetcert::pagecheck {

/// The bytes at the end of every page that hold its checksum.
constexpr int kReservedBytes = 8;

/// Puts the checking layer in front of SQLite's default file layer, for every connection the process opens
/// after it. Safe to call more than once and from several threads.
void install();

/// Whether new files get checksums and files of earlier versions are given them (on unless turned off). Off only
/// to measure what the checksums cost beside files without them; files that carry them are verified either way.
void setAdding(bool on);
bool adding();

/// Whether a whole page as it lies on disk (`size` bytes, page `number` counted from 1) carries its checksum.
bool pageSound(const unsigned char* page, int size, qint64 number);
/// Writes the checksum of a whole page into its last bytes.
void seal(unsigned char* page, int size, qint64 number);

/// The reserved bytes per page of an open database (a schema of the connection), -1 when it cannot be read.
int reservedBytes(sqlite3* db, const QString& schemaName);
/// Asks SQLite to make a database that is still empty with room for the checksums.
void reserveRoom(sqlite3* db, const QString& schemaName);

/// The pages of a data file on disk whose checksum fails (numbers counted from 1), or every page past the end
/// when the file is cut short of a page. Empty for a file without checksums. `error` set when the file cannot
/// be read at all.
QList<qint64> failingPages(const QString& path, QString* error);

} // namespace vetcert::pagecheck
