// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/formhistory.h"

namespace vetcert {

// The caller becomes the Qt parent, so the history is deleted along with the calling window. The
// constructor is private, so of() is the only way to get one.
FormHistory::FormHistory(QObject* caller) : QObject(caller) {}

FormHistory& FormHistory::of(QObject* caller)
{
    Q_ASSERT(caller);
    // Only a direct child counts, so a FormHistory that belongs to a nested child widget is never
    // mistaken for the caller's own. Every later call returns this same object.
    if (auto* h = caller->findChild<FormHistory*>(QString(), Qt::FindDirectChildrenOnly))
        return *h;
    return *new FormHistory(caller);
}

const AnyRecord* FormHistory::last(const QString& procedure) const
{
    const auto it = m_records.find(procedure);
    return it != m_records.end() ? &it->second : nullptr;
}

void FormHistory::keep(const QString& procedure, const AnyRecord& record)
{
    // A later save by the same procedure replaces its earlier record, so only the last one is
    // kept.
    m_records.insert_or_assign(procedure, record);
}

} // namespace vetcert
