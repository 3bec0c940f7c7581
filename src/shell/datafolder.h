// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vetcert {

class SettingsFile;

/// The name of the user's data folder inside the desktop's documents folder.
inline const QString kUserDataFolderName = QStringLiteral("Ветеринарные удостоверения");

/// The data folder of a user who has chosen none: "Ветеринарные удостоверения" in the desktop's
/// documents folder (~/Документы on a Russian desktop, ~/Documents elsewhere), or in the home
/// folder when the desktop names no documents folder.
QString defaultUserDataFolder();

/// The user's data folder: the one last chosen with "Папка с данными…" (kept in the settings
/// file), else the default one.
QString userDataFolder(const SettingsFile& settings);

/// Keeps `folder` as the user's data folder for the next starts from the desktop's menu.
void rememberDataFolder(SettingsFile& settings, const QString& folder);

} // namespace vetcert
