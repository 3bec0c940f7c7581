// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace vetcert {

/// Fixed dialog-like windows (the about window, the progress window of a run): a title and a close
/// button only, a size of their own that the operator cannot change, never maximised or minimised.
namespace fixedwindow {

/// Makes `window` such a window: a top-level window, or the QMdiSubWindow that holds an MDI child,
/// given before the sub-window joins its area (so that the area's habit of maximising a window
/// activated after a maximised one passes it by); its size is then settled when it is first shown
/// there. `content` is the widget laid out by hand at a fixed size (the window itself when
/// top-level); it is widened, its controls kept centred, where the title would otherwise be cut.
void apply(QWidget* window, QWidget* content);

/// Whether apply() made `window` fixed: placement neither stores nor restores it maximised or minimised.
bool isFixed(const QWidget* window);

/// The width `window` needs for its title to show whole in its title bar.
int titleWidth(const QWidget* window);

} // namespace fixedwindow
} // namespace vetcert
