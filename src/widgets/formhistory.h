// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/record.h"

#include <QObject>
#include <QString>
#include <map>

namespace vetcert {

/// The last record each kind of entry form saved for one calling window (the history record that
/// Ctrl+H and the toolbar's history button restore fields from). Kept as a child of the caller, so
/// it lives exactly as long as that window.
class FormHistory : public QObject
{
    Q_OBJECT
public:
    /// The history of a calling window, created on first use.
    static FormHistory& of(QObject* caller);

    /// The record last saved by the form named `procedure`; nullptr before its first save.
    const AnyRecord* last(const QString& procedure) const;
    void keep(const QString& procedure, const AnyRecord& record);

private:
    explicit FormHistory(QObject* caller);

    std::map<QString, AnyRecord> m_records;
};

} // namespace vetcert
