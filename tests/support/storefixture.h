// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/store.h"

#include <QTemporaryDir>
#include <memory>

struct sqlite3;

namespace vetcert::test {

/// A store on a fresh temporary directory whose messages are recorded.
struct StoreFixture
{
    QTemporaryDir dir;
    RecordingReporter reporter;
    std::unique_ptr<Store> store = std::make_unique<Store>(dir.path(), reporter);

    QString path(const QString& name) const { return dir.filePath(name); }
};

/// A connection of another program to a data file, closed however the test leaves.
struct RawFile
{
    sqlite3* db = nullptr;
    explicit RawFile(const QString& path);
    ~RawFile();
    Q_DISABLE_COPY_MOVE(RawFile)
};

/// Adds a counterparty as the counterparty form does (primed number, then insert).
bool addCounterparty(Context& ctx, const QString& name, qint64* id = nullptr);

/// Adds a certificate as the certificate form does.
bool addCertificate(Context& ctx, qint64 number, const QString& s2, Date issued = Date(77436));

/// Every value of a field as read in a key's order (or stored order).
QStringList readAll(Context& ctx, FileId id, const QString& key, const QString& field);

} // namespace vetcert::test
