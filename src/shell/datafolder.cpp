// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/datafolder.h"

#include "core/settingsfile.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
// The frame's section holds the choice: the frame's menu makes it.
const QString kSection = u"Main"_s;
} // namespace

// If Qt reports no documents location, the home folder is used instead. The folder is only named
// here, not created.
QString defaultUserDataFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return QDir(documents).filePath(kUserDataFolderName);
}

QString userDataFolder(const SettingsFile& settings)
{
    const QString chosen = settings.value(kSection, inikey::DataFolder).toString();
    // An empty stored value selects the default. A stored one is normalised by cleanPath, so
    // "/home/u/Data/" and "/home/u/x/../Data" both become "/home/u/Data".
    return chosen.isEmpty() ? defaultUserDataFolder() : QDir::cleanPath(chosen);
}

void rememberDataFolder(SettingsFile& settings, const QString& folder)
{
    // The absolute path is stored, so a relative folder is resolved against the current directory
    // now; sync writes the settings file at once.
    settings.setValue(kSection, inikey::DataFolder, QDir(folder).absolutePath());
    settings.sync();
}

} // namespace vetcert
