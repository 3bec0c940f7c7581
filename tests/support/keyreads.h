// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace vetcert {
class Store;
}

namespace vetcert::test {

/// Every key of every data file read through DataFile, one line a reading: forward and backward from
/// the edges, from a value placed with setOrder(), with a read-ahead of two so that batches resume
/// inside runs of equal values, and last (it changes the store) resuming after an entry that another
/// context deleted. Lines name records by position. The text is the same for any build that keeps the
/// store's rules of reading, so a register written by one build reads alike in the next.
QStringList keyReads(Store& store);

} // namespace vetcert::test
