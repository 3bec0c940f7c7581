// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace vetcert {

class Store;

/// Verifies every data file of the store's directory and rebuilds damaged keys; writes what it
/// found to `log`. Returns false when a file could not be mended.
bool checkAndRepair(Store& store, QStringList* log);

} // namespace vetcert
