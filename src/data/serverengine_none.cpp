// SPDX-License-Identifier: GPL-3.0-or-later
// The build without the PostgreSQL client: the register is kept in SQLite files only, and every way to a
// server's database (a connection string, the connection window's check, a server's backup) is refused with
// one text, before anything is created.
#include "data/serverengine.h"

#include "data/backup.h"
#include "data/pgcheck.h"
#include "data/servercheck.h"
#include "data/store.h"

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

class NoServerEngine : public Engine
{
public:
    std::unique_ptr<EngineConnection> connect(Store& store, int) override
    {
        store.fatal(u"База данных"_s, serverEngineMissing());
        return nullptr;
    }
    QString location() const override { return u"базе данных на сервере"_s; }
    bool isServer() const override { return true; }
};

} // namespace

std::unique_ptr<Engine> makeServerEngine(const QString&)
{
    return std::make_unique<NoServerEngine>();
}

QString serverEngineMissing()
{
    return u"В этой сборке программы нет работы с сервером PostgreSQL: реестр хранится только в файлах SQLite "
           u"(папка с данными на этом компьютере)."_s;
}

ServerCheck checkServer(const QString&)
{
    return {ServerCheck::Outcome::NoServer, serverEngineMissing()};
}

QString backupServerStore(const QString&, const QString&, const QString&, const QString&, QString* error,
                          const BackupProgress&)
{
    *error = serverEngineMissing();
    return {};
}

bool restoreServerStore(const QString&, const QString&, const QString&, const QString&, QString* keptIn, QString* error,
                        const BackupProgress&)
{
    keptIn->clear();
    *error = serverEngineMissing();
    return false;
}

bool checkServerStore(Store&, QStringList* log)
{
    *log << serverEngineMissing();
    return false;
}

} // namespace vetcert
