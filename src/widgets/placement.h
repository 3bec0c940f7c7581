// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settingsfile.h"

class QMdiSubWindow;
class QWidget;

namespace vetcert {

/// Window placement in the section named after the window's procedure. `window` is the widget that
/// is moved: a top-level window or the QMdiSubWindow that holds an MDI child.
namespace placement {

/// Applies the stored placement right after the window opens: a window stored as not maximised is
/// first restored, then position and (when `resizable`) size are applied, then it is maximised or
/// minimised as stored. When "Maximize" is missing or neither "Yes" nor "No" the window keeps its
/// designed position and size. A stored placement is brought wholly into sight (the available part
/// of the nearest screen; for a sub-window the MDI area's viewport), a resizable window shrunk to the
/// room; a fixed window (fixedwindow::apply) is never maximised or minimised.
void restore(QWidget* window, SettingsFile& settings, const QString& procedure, bool resizable);

/// Brings the whole window into its room (the available part of the nearest screen; for a
/// sub-window the MDI area's viewport): a resizable window larger than the room is shrunk down to
/// its minimum size, and the window is moved just as far as it must be; when it cannot fit, its
/// top-left corner (the title) shows.
void keepInside(QWidget* window, bool resizable);

/// Grows the frame that holds `sub`'s area (when the frame is neither maximised nor minimised) so
/// that the sub-window fits in the area at its present size, as far as the frame's screen allows.
void makeRoomFor(QMdiSubWindow* sub);

/// Writes the placement when the window closes: "Maximize" and "Minimize" always; position (and size
/// when `resizable`) only while neither maximised nor minimised, removed otherwise.
void save(const QWidget* window, SettingsFile& settings, const QString& procedure, bool resizable);

} // namespace placement
} // namespace vetcert
