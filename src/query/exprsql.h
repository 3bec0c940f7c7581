// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Translation of expressions into the SQL of the store's engine. Column names come from the
// dictionary; every value, typed by the operator or held by the program, is a bound parameter,
// so the text of an expression never becomes SQL text.

#include "data/engine.h"
#include "query/expression.h"

#include <QStringList>

namespace vetcert::expr {

/// The functions that translated expressions call (FuzzyMatch and the vetcert_* helpers), with
/// the same rules as Expression::evaluate.
const std::vector<SqlFunction>& programFunctions();
/// Makes them callable on a connection; false when the engine refuses.
bool defineProgramFunctions(EngineConnection& connection);

/// Builds the SQL of filters and orders over one table, collecting the parameters as it goes.
class SqlBuilder
{
public:
    /// Expressions over `file` in an engine's dialect; `vars` gives the program values bound as
    /// parameters (read now, not when the SQL runs).
    SqlBuilder(const FileDef& file, const Variables& vars, const SqlDialect& dialect)
        : m_vars(vars), m_file(&file), m_dialect(&dialect)
    {
    }

    /// The filter as an SQL condition (a record passes when it is true).
    QString condition(const Expression& filter);
    /// Conditions implied by the filter that let SQLite use a key: for a field that is the
    /// component of a key, once the filter rules out the field's blank value (say FR3:DATAV >= d1
    /// with d1 > 0), every comparison on the field is restated on the key column. Empty when the
    /// filter allows no such thing with the program values as they are now.
    /// `keys` receives the keys the conditions are on.
    QStringList keyConditions(const Expression& filter, std::vector<int>* keys = nullptr);
    /// ORDER BY terms: the key (if any), the items, then rowid so that equal records keep their stored order.
    /// `keysInForce`: keys whose every record the filter passes holds its field's value (keyConditions()
    /// gives them): a leading order on the field of such a number key is made on the key's column, in the
    /// same order, so that the engine reads the key's index in order instead of sorting the whole selection.
    QString orderBy(const Order& order, const std::vector<int>& keysInForce = {});

    /// The SQL of one expression, as a value.
    QString translate(const Node& node);
    /// The SQL of one expression as a condition.
    QString truth(const Node& node);
    /// Adds a parameter and returns its placeholder ("?3").
    QString param(const Value& v);
    QString blobParam(const QByteArray& bytes);

    int paramCount() const { return static_cast<int>(m_params.size()); }
    /// A condition and an order written by this builder, with the parameters collected so far.
    SqlParts parts(const QString& where, const QString& orderBy = {}) const { return {where, orderBy, m_params}; }

private:
    const Variables& m_vars;
    const FileDef* m_file = nullptr;
    const SqlDialect* m_dialect = nullptr;
    std::vector<SqlValue> m_params;
};

} // namespace vetcert::expr
