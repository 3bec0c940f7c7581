// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>

class QWidget;

namespace vetcert {

/// Makes a window show its record without letting it be changed: entries, text boxes and spin boxes
/// become read-only (they still take the focus, so their text can be selected and copied); buttons,
/// check boxes, combos and sliders are disabled; lists stop editing in place. The controls in
/// `exempt`, with whatever they hold, stay as they are; labels, group boxes and sheets are untouched.
void setViewOnly(QWidget* window, const QList<QWidget*>& exempt);

/// True when an operator can change what the control shows: enabled and, for the kinds that have
/// it, not read-only.
bool isEditable(const QWidget* control);

} // namespace vetcert
