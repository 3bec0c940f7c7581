// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/serverengine.h"

#include "data/pgengine.h"

namespace vetcert {

// An empty missing-text tells callers this build keeps registers on a database server.
std::unique_ptr<Engine> makeServerEngine(const QString& conninfo)
{
    return std::make_unique<PgEngine>(conninfo);
}

QString serverEngineMissing()
{
    return {};
}

} // namespace vetcert
