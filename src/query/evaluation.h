// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Selections the program works out itself, on records read in short batches, for expressions that
// call a function the engine cannot run in its SQL (the fuzzy matcher on a database server).

#include "query/expression.h"

#include <optional>
#include <vector>

namespace vetcert {

class EngineConnection;
class SqlDialect;

namespace expr {

/// Whether every function the expression (or order) calls runs in the engine's SQL.
bool runsIn(const SqlDialect& dialect, const Expression& e);
bool runsIn(const SqlDialect& dialect, const Order& order);

/// The positions of the records of `def` that `filter` passes (every record when it is null), in
/// `order`: the key's entries (a blank value has none unless `includeBlank`, then it comes first), then
/// the items, equal records in stored order; at most `limit` when it is above 0. Nothing on a failure
/// of the engine, whose text the connection tells.
std::optional<std::vector<qint64>> evaluatedPositions(EngineConnection& c, const FileDef& def, const Expression* filter,
                                                      const Order& order, const Variables& vars, bool includeBlank,
                                                      qint64 limit = 0);

} // namespace expr
} // namespace vetcert
