// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace vetcert {

class Store;

/// Checks the tables of a store on a database server and mends what it finds wrong, without holding up the
/// workstations: reads and compares first (each key's index by the server's amcheck extension where the role may
/// use it, else its entries counted through the index and through the table; the kept record counts against the
/// records), then rebuilds only an index found wrong or left unfinished, beside the old one (REINDEX
/// CONCURRENTLY), and puts a wrong record count right. A role that may not write is told what is wrong and
/// nothing is written. Also tells the certificates that name no counterparty. Writes what it found to `log`;
/// false when something wrong is left so.
bool checkServerStore(Store& store, QStringList* log);

} // namespace vetcert
