// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/record.h"

#include <vector>

namespace vetcert {

/// The records a data file starts with when it is created: LAST gets the print-layout settings
/// record installed with the program (resources/data/LAST.csv, a CSV that `import --file LAST`
/// reads too); every other file starts empty. A file that cannot be read is a fault of the build,
/// told in `error`.
std::vector<AnyRecord> installedRecords(FileId id, QString* error);

} // namespace vetcert
