// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/storechanges.h"

namespace vetcert {

void StoreChanges::tellChanged(quint32 files)
{
    // A zero mask is not emitted; e.g. bit(id) for two files gives one signal carrying both bits.
    if (files)
        emit filesChanged(files);
}

void StoreChanges::tellLost(const QString& reason)
{
    const bool was = m_connected;
    m_connected = false;
    m_lostReason = reason;
    // Only the step from connected to lost is signalled; a repeated loss just replaces the reason.
    if (was)
        emit connectionLost(reason);
}

void StoreChanges::tellBack()
{
    // Already connected: no repeated connectionBack.
    if (m_connected)
        return;
    m_connected = true;
    m_lostReason.clear();
    emit connectionBack();
}

} // namespace vetcert
