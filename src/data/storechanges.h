// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/record.h"

#include <QObject>
#include <QString>

namespace vetcert {

/// What the store learns of the world around it while windows are open: data files that other
/// workstations wrote, and a database server that went away and came back. One per store, on the GUI
/// thread; the engine's watcher (Engine::watch) tells it, the windows listen. A store of files has no
/// watcher: nothing is told and the server counts as always there.
class StoreChanges : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// Whether the server can be reached (as far as the watcher knows).
    bool isConnected() const { return m_connected; }
    /// Whether the others' saves are being told now (a watcher is listening on the server).
    bool isWatching() const { return m_watching; }
    /// Why it cannot, in Russian, for the status bar and messages.
    const QString& lostReason() const { return m_lostReason; }

    /// A bit per file (1 << FileId).
    static quint32 bit(FileId id) { return 1u << static_cast<unsigned>(id); }

    // Told by the watcher.
    void tellChanged(quint32 files);
    void tellLost(const QString& reason);
    void tellBack();
    /// The watcher listens: from now on every save is told.
    void tellWatching(bool on) { m_watching = on; }

signals:
    /// Files written by someone, this program included; changes that arrived together come once.
    void filesChanged(quint32 files);
    /// The server went away (`reason` in Russian).
    void connectionLost(const QString& reason);
    /// The server can be reached again: whatever is shown may have changed meanwhile.
    void connectionBack();

private:
    bool m_connected = true;
    bool m_watching = false;
    QString m_lostReason;
};

} // namespace vetcert
