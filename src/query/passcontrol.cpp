// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/passcontrol.h"

namespace vetcert {

namespace {
// One pointer per thread; each PassScope keeps the control it replaces and restores it when
// destroyed, so scopes nest.
thread_local PassControl* t_pass = nullptr;
} // namespace

PassScope::PassScope(PassControl& control) : m_previous(t_pass)
{
    t_pass = &control;
}

PassScope::~PassScope()
{
    t_pass = m_previous;
}

PassControl* currentPass()
{
    return t_pass;
}

} // namespace vetcert
