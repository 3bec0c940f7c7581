// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/storechoice.h"

#include "core/settingsfile.h"
#include "data/servercheck.h"
#include "shell/datafolder.h"

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
// Written under StoreKind. On reading, any value other than kServer, a missing one included, means
// a folder.
const QString kFolder = u"Folder"_s;
const QString kServer = u"Server"_s;
} // namespace

QString StoreChoice::conninfo() const
{
    // A connection string given as it is takes precedence, and the host, port, database and user
    // fields are then ignored.
    if (!conninfoGiven.isEmpty())
        return conninfoGiven;
    return conninfoOf(host, port, database, user, password);
}

StoreChoice rememberedStore(const SettingsFile& settings)
{
    const QString& s = inikey::ConnectionSection;
    StoreChoice c;
    c.kind = settings.value(s, inikey::StoreKind).toString() == kServer ? StoreChoice::Kind::Server
                                                                        : StoreChoice::Kind::Folder;
    c.host = settings.value(s, inikey::ServerHost).toString();
    c.port = settings.value(s, inikey::ServerPort).toInt();
    c.database = settings.value(s, inikey::ServerDatabase).toString();
    c.user = settings.value(s, inikey::ServerUser).toString();
    // A missing key reads as 0; any port outside 1..65535 falls back to 5432, for example 70000
    // becomes 5432.
    if (c.port <= 0 || c.port > 65535)
        c.port = 5432;
    return c;
}

void rememberStore(SettingsFile& settings, const StoreChoice& choice)
{
    const QString& s = inikey::ConnectionSection;
    settings.setValue(s, inikey::StoreKind, choice.isServer() ? kServer : kFolder);
    // Server fields are written only for a server choice; a folder choice leaves the previously
    // kept ones in place. The password is never written.
    if (choice.isServer()) {
        settings.setValue(s, inikey::ServerHost, choice.host);
        settings.setValue(s, inikey::ServerPort, choice.port);
        settings.setValue(s, inikey::ServerDatabase, choice.database);
        settings.setValue(s, inikey::ServerUser, choice.user);
    }
    // Either branch ends in a sync, so the choice reaches the file at once.
    if (!choice.isServer() && !choice.folder.isEmpty())
        rememberDataFolder(settings, choice.folder); // syncs too
    else
        settings.sync();
}

} // namespace vetcert
