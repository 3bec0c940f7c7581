// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QWidget;

namespace vetcert::fittedtext {

/// The texts of a window that do not show whole at its present fonts and sizes: labels, buttons,
/// check boxes, group-box titles, list headers and tabs whose text is wider or taller than the room
/// the control leaves it, and a button that shows its text where it has no icon. Each finding names
/// the control and its text. Hidden controls are left out.
QStringList cutTexts(const QWidget* window);

/// Labels that a control lying over them (a later sibling) covers in part.
QStringList coveredTexts(const QWidget* window);

/// Entries less tall than a line of their own font: their text loses its foot or its top.
QStringList shortEntries(const QWidget* window);

} // namespace vetcert::fittedtext
