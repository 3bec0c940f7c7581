// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/store.h"
#include "widgets/windownames.h"

#include <QString>
#include <memory>

class QWidget;

namespace vetcert {

struct WindowEnv;

/// The register by counterparty run: takes the register's filter (REPORTQUERYRESULT, left blank),
/// sets ZAPROS from it and starts the run; a filter that does not parse is refused before the run,
/// with the position named. It opens no window of its own.
class Rep_input11
{
public:
    static inline const QString kProcedure = windowname::Rep_input11;
    static QWidget* start(std::unique_ptr<Context> context, const WindowEnv& env);
};

} // namespace vetcert
