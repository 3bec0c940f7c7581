// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How records and keys map onto SQLite tables: the SQLite engine's own business, used by it, the
// key check and the backup. Not for anything above the store.

#include "data/engine.h"
#include "data/sqlite.h"

namespace vetcert {

class Store;

namespace schema {

constexpr int kVersion = 1;
/// The mark of the program's data files (PRAGMA application_id): "VETC".
constexpr qint64 kApplicationId = 0x56455443;

/// Whether the file under `schemaName` is a data file of this version of the program or an earlier one, judged
/// by reading only.
bool isDataFile(sqlite3* db, const QString& schemaName, const FileDef& def);
/// The member of a file's group that does not read on a connection of its own (SQLite reads the schemas of every
/// file of a connection at once, so a damaged member fails the others' opening); the file itself when each reads.
FileId damagedMember(Store& store, FileId id);
/// Checks, before anything is written, that the file under `schemaName` is a data file of ours; warns
/// when it is read-only or held in WAL mode by another program (then it is read only). `creating`: the
/// file is new and not yet in place, and its table and keys are made. Fatal failures are reported.
bool prepare(sqlite3* db, const QString& schemaName, const FileDef& def, Store* store, bool* readOnly,
             bool creating = false);

/// The table name as SQL (tables are unique across a group's attached files).
QString qualified(const FileDef& def);

/// The table that holds the number of records of the file.
QString countTable(const FileDef& def);
/// The index of a key.
QString indexName(const FileDef& def, const KeyDef& k);

/// The SQL type and definition of the table and its key indexes, for creating a file.
QStringList createStatements(const QString& schemaName, const FileDef& def);
/// Indexes beyond the keys that queries of the program rely on; made at opening when missing.
QStringList extraIndexStatements(const QString& schemaName, const FileDef& def);

QString columnList(const FileDef& def);
/// Reads the fields of a row, starting at column `first`, into the record.
void readRow(const sql::Statement& s, int first, const RecordRef& rec);
/// Binds every field and then every key column, starting at parameter `first`; the next parameter's number.
int bindRecord(sql::Statement& s, int first, const RecordRef& rec);
/// INSERT of every field and key; UPDATE of them, bumping the revision, WHERE rowid and rev are the two
/// parameters after them.
QString insertSql(const FileDef& def);
QString updateSql(const FileDef& def);

/// Whether the file under `schemaName` is in WAL mode now: its header asks for it, or SQLite follows it.
bool inWalMode(sqlite3* db, const QString& schemaName);

/// Rebuilds every index of the file (REINDEX).
bool rebuildKeys(sqlite3* db, const QString& schemaName, const FileDef& def);

} // namespace schema
} // namespace vetcert
