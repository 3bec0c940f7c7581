// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/store.h"
#include "widgets/windownames.h"
#include "widgets/windowregistry.h"

namespace vetcert {

/// Printing the certificates of the number in NFORM onto blanks: a run on a worker with its
/// progress window, then the preview, maximised at 100 %. Opens no window of its own.
class Print_F3
{
public:
    static inline const QString kProcedure = windowname::Print_F3;
    static QWidget* start(std::unique_ptr<Context> context, const WindowEnv& env);
};

} // namespace vetcert
