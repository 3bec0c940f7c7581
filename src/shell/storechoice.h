// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vetcert {

class SettingsFile;

/// Where the program keeps its data: the files of a folder on this computer, or a database on the
/// office's server. The password never leaves memory: the settings file keeps the rest, and without a
/// password libpq's ~/.pgpass or pg_service.conf supply one, or the program asks at start.
struct StoreChoice
{
    enum class Kind { Folder, Server };
    Kind kind = Kind::Folder;
    QString folder;
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    /// A connection string given as it is (--database), instead of the fields above.
    QString conninfoGiven;

    bool isServer() const { return kind == Kind::Server; }
    /// The libpq connection string of the server, with the password when one was typed.
    QString conninfo() const;
};

/// The choice kept in the settings file; a folder (empty) when none was made.
StoreChoice rememberedStore(const SettingsFile& settings);
/// Keeps the choice for the next starts; the password is not written. A folder is also kept as the
/// user's data folder.
void rememberStore(SettingsFile& settings, const StoreChoice& choice);

} // namespace vetcert
