// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A picture of an empty blank drawn by the tests themselves: its title, writing lines under the printed
// values, the printed captions and two alignment marks at known places.

#include <QImage>
#include <QPointF>
#include <QString>

namespace vetcert::test {

/// The alignment marks' centres on the sheet, mm from its top-left corner.
inline constexpr QPointF kSyntheticMarkA{10, 10};
inline constexpr QPointF kSyntheticMarkB{200, 287};

/// An A4 page at `dpi` (its dots per metre set): white paper, the printed parts in grey and black.
QImage syntheticBlank(int dpi = 300);

/// Writes the blank as a PNG that records its resolution; false when it cannot be written.
bool writeSyntheticBlankPng(const QString& path, int dpi = 300);
/// Writes the blank as a one-page A4 PDF, the picture drawn at true size.
bool writeSyntheticBlankPdf(const QString& path, int dpi = 150);

} // namespace vetcert::test
