// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "query/querybyexample.h"
#include "widgets/pagedrecordmodel.h"

#include <vector>

/// The columns of the register's three lists and the items of its query window.
namespace vetcert::registercolumns {

/// KAG:NAME under "Наименование".
std::vector<PagedColumn> counterparties();
/// Number, issue date, valid-until date and recipient, each cell with the row's mark (certificatemark.h).
std::vector<PagedColumn> certificates();
/// Permit number, date and quantity.
std::vector<PagedColumn> permits();
/// The query window's items over the certificate list, in their order.
std::vector<QbeItem> queryItems();

} // namespace vetcert::registercolumns
