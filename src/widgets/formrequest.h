// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/toolbar.h"

#include <functional>
#include <optional>

namespace vetcert {

/// What a list window asks of an entry form.
enum class Request { Insert = 1, Change = 2, Delete = 3, View = 6 };

/// How the form answers: the record was written (or deleted), or nothing was.
enum class Response { Completed = 1, Cancelled = 2 };

/// What the caller receives when the form has closed.
struct FormResult
{
    Response response = Response::Cancelled;
    /// Set when the operator saved with a toolbar button that also moves (save, then the next record,
    /// the first, a new one…): the caller carries out that move and opens the form again. Insert
    /// stands for every "save, then a new record".
    std::optional<ToolButton> then;
};

/// The caller's part on closing; called from the event loop once the form's window has closed.
using FormDone = std::function<void(const FormResult& result)>;

} // namespace vetcert
