// SPDX-License-Identifier: GPL-3.0-or-later
// The backup and restore commands.

#include "data/backup.h"
#include "cli/commands.h"
#include "core/settingsfile.h"

#include <QFileInfo>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace vetcert::cli {

namespace {

void progressLine(const QString& line)
{
    std::fprintf(stderr, "%s\n", (u"vetcert: "_s + line).toUtf8().constData());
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
    if (!opt.take(u"--to"_s, &to, &status))
        return status ? status : Options::usageError(u"backup: нужен --to КАТАЛОГ"_s);
    if (!opt.args.isEmpty())
        return Options::usageError(u"backup: лишние аргументы: %1"_s.arg(opt.args.join(u' ')));
    QString error;
    const QString folder = backupStore(opt.dataDir, settingsOf(opt), to, &error, progressLine);
    if (folder.isEmpty()) {
        Options::error(u"backup: резервная копия не сделана: "_s + error);
        return 1;
    }
    std::fprintf(stdout, "%s\n", folder.toUtf8().constData());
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
    if (!QFileInfo(from).isDir()) {
        Options::error(u"restore: каталога «%1» нет"_s.arg(from));
        return 1;
    }
    QString error, kept;
    if (!restoreStore(from, opt.dataDir, settingsOf(opt), &kept, &error, progressLine)) {
        Options::error(u"restore: "_s + error);
        return 1;
    }
    progressLine(u"файлы восстановлены из «%1»; прежние файлы сохранены в «%2»"_s.arg(from, kept));
    return 0;
}

} // namespace vetcert::cli
