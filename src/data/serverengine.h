// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The record store on a database server. A build without the PostgreSQL client keeps the register in
// SQLite files only: its server engine refuses every connection with one text for the operator.

#include "data/engine.h"

namespace vetcert {

/// The engine of the server's database `conninfo` names (a libpq connection string or a postgresql:// URI).
/// In a build without a server engine, every connection asked of it is refused with serverEngineMissing()'s
/// text, reported as fatal; nothing is created.
std::unique_ptr<Engine> makeServerEngine(const QString& conninfo);

/// Why this build cannot keep the register on a database server, in Russian for the operator; empty when
/// it can.
QString serverEngineMissing();

} // namespace vetcert
