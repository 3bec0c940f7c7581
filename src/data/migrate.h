// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Moving a register from one store to another (SQLite files to a PostgreSQL database and back).

#include <QString>
#include <functional>

namespace vetcert {

class Store;

/// Copies every record of every data file of `from` into `to`, which must hold nothing but what a new
/// store is made with. All or nothing across the files: the copies are checked, file by file, by their counts
/// and by reading both stores in stored order and in every key's order, before any is kept. On a server every
/// file is written in one transaction; a folder's files are made and checked in a folder aside and then put in
/// place together, by the intent file with which restore does it (a crash in between is carried through at the
/// next start). Tells its steps to `progress`; false with the reason in `error` (nothing then written to `to`).
bool migrateStore(Store& from, Store& to, QString* error, const std::function<void(const QString&)>& progress = {});

} // namespace vetcert
