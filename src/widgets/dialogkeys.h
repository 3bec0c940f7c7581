// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QAbstractButton;
class QWidget;

namespace vetcert::dialogkeys {

/// Esc in the window (a key no control of it used) closes it: its sub-window in the frame's area, or
/// the window itself; `close` instead, when given.
void closeOnEscape(QWidget* window, std::function<void()> close = {});

/// Enter or Return in the window presses `button` as a dialog's default button does: a key no control
/// used, the focus on no other push button (a focused one is pressed itself). The button is drawn as the
/// default one.
void enterPresses(QWidget* window, QAbstractButton* button);

} // namespace vetcert::dialogkeys
