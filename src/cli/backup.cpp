// SPDX-License-Identifier: GPL-3.0-or-later
// The backup and restore commands.

#include "cli/commands.h"
#include "core/platform.h"
#include "core/settingsfile.h"
#include "data/messagevalue.h"
#include "data/migrate.h"
#include "data/serverengine.h"
#include "data/store.h"
#include "data/storekeeping.h"

#include <QFileInfo>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace vetcert::cli {

namespace {

// Progress and notices go to stderr with the program's prefix, leaving stdout to the backup
// folder's name so a script can capture it.
void progressLine(const QString& line)
{
    platform::writeText(stderr, terminalText(u"vetcert: "_s + line) + u'\n');
}

QString settingsOf(const Options& opt)
{
    return opt.settingsPath.isEmpty() ? SettingsFile::defaultPath() : opt.settingsPath;
}

} // namespace

int runBackup(Options& opt)
{
    int status = 0;
    QString to;
    // take() returns false both when --to is absent and when it has no value. Only in the second
    // case has it already printed a message and set status to 2, which is then returned as is.
    if (!opt.take(u"--to"_s, &to, &status))
        return status ? status : Options::usageError(u"backup: нужен --to КАТАЛОГ"_s);
    // Checked after take(), because take() removes the option and its value; anything still in
    // args is unknown.
    if (!opt.args.isEmpty())
        return Options::usageError(u"backup: лишние аргументы: %1"_s.arg(opt.args.join(u' ')));
    QString error;
    const QString folder = storeKeeping(opt.database, opt.dataDir, settingsOf(opt))->backup(to, &error, progressLine);
    // An empty folder name signals failure, and error then holds the reason.
    if (folder.isEmpty()) {
        Options::error(u"backup: резервная копия не сделана: "_s + error);
        return 1;
    }
    platform::writeText(stdout, folder + u'\n');
    progressLine(u"резервная копия сделана и проверена: "_s + folder);
    return 0;
}

int runRestore(Options& opt)
{
    int status = 0;
    QString from;
    if (!opt.take(u"--from"_s, &from, &status))
        return status ? status : Options::usageError(u"restore: нужен --from КАТАЛОГ"_s);
    if (!opt.args.isEmpty())
        return Options::usageError(u"restore: лишние аргументы: %1"_s.arg(opt.args.join(u' ')));
    // The source folder is checked before storeKeeping is asked for anything, so a mistyped path
    // ends here with exit code 1.
    if (!QFileInfo(from).isDir()) {
        Options::error(u"restore: каталога «%1» нет"_s.arg(from));
        return 1;
    }
    QString error, kept;
    const std::unique_ptr<StoreKeeping> keeping = storeKeeping(opt.database, opt.dataDir, settingsOf(opt));
    if (!keeping->restore(from, &kept, &error, progressLine)) {
        Options::error(u"restore: "_s + error);
        return 1;
    }
    progressLine(keeping->restoredText(from, kept));
    return 0;
}

namespace {

// Whether a store named on the command line is a database's connection string (else a folder of data files).
bool namesDatabase(const QString& name)
{
    // An existing folder wins even when its name contains '='. Otherwise a key=value connection
    // string or a name starting with "postgres" counts as a database.
    return !QFileInfo(name).isDir() && (name.contains(u'=') || name.startsWith(u"postgres"_s));
}

// A store named on the command line: a folder of data files, or a database's connection string.
std::unique_ptr<Store> namedStore(const QString& name, const Options& opt, Reporter& reporter, QString* error)
{
    if (QFileInfo(name).isDir())
        return std::make_unique<Store>(name, reporter, makeEngine({}));
    // A database store still takes opt.dataDir as its folder, while the connection string goes to
    // the engine.
    if (namesDatabase(name))
        return std::make_unique<Store>(opt.dataDir, reporter, makeEngine(name));
    *error = u"«%1» - не каталог и не строка подключения к базе данных"_s.arg(name);
    return nullptr;
}

} // namespace

int runMigrate(Options& opt)
{
    int status = 0;
    QString from, to;
    if (!opt.take(u"--from"_s, &from, &status))
        return status ? status : Options::usageError(u"migrate: нужен --from ОТКУДА"_s);
    if (!opt.take(u"--to"_s, &to, &status))
        return status ? status : Options::usageError(u"migrate: нужен --to КУДА"_s);
    if (!opt.args.isEmpty())
        return Options::usageError(u"migrate: лишние аргументы: %1"_s.arg(opt.args.join(u' ')));
    // Refused before either store is opened: a build without a server engine leaves the folder untouched.
    if ((namesDatabase(from) || namesDatabase(to)) && !serverEngineMissing().isEmpty()) {
        Options::error(u"migrate: "_s + serverEngineMissing());
        return 2;
    }
    StderrReporter reporter;
    QString error;
    const std::unique_ptr<Store> source = namedStore(from, opt, reporter, &error);
    // The target is only opened when the source was, so error holds the reason for the first
    // failure.
    const std::unique_ptr<Store> target = source ? namedStore(to, opt, reporter, &error) : nullptr;
    if (!source || !target) {
        Options::error(u"migrate: "_s + error);
        return 2;
    }
    // Problems naming a store exit with 2, like usage errors; a failed transfer exits with 1.
    if (!migrateStore(*source, *target, &error, progressLine)) {
        Options::error(u"migrate: записи не перенесены: "_s + error);
        return 1;
    }
    progressLine(u"все записи перенесены и проверены"_s);
    return 0;
}

} // namespace vetcert::cli
