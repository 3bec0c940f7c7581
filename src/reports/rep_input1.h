// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/store.h"
#include "widgets/windownames.h"

#include <QString>
#include <memory>

class QWidget;

namespace vetcert {

struct WindowEnv;

/// The period register run: reads D1 and D2 as they are when it starts, shows its progress window
/// and then the preview or "No Records". It opens no window of its own.
class Rep_input1
{
public:
    static inline const QString kProcedure = windowname::Rep_input1;
    static QWidget* start(std::unique_ptr<Context> context, const WindowEnv& env);
};

} // namespace vetcert
