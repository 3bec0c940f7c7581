// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class QSettings;

namespace vetcert {

/// The settings file Tesmar.INI: window positions, print-preview settings and saved queries, in
/// sections named after the windows. A file that cannot be opened only means that nothing is kept.
class SettingsFile
{
public:
    /// Opens the file at `path`; an empty path keeps nothing.
    explicit SettingsFile(const QString& path);
    ~SettingsFile();
    Q_DISABLE_COPY_MOVE(SettingsFile)

    /// Tesmar.INI in the user's settings directory.
    static QString defaultPath();

    const QString& path() const { return m_path; }
    QVariant value(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QVariant& value);
    void remove(const QString& section, const QString& key);
    QStringList keys(const QString& section) const;
    void removeSection(const QString& section);
    /// Writes pending changes to disk; false when the file cannot be written.
    bool sync();

private:
    QString m_path;
    std::unique_ptr<QSettings> m_settings;
};

/// The keys of a window's section, named once.
namespace inikey {
inline const QString Maximize = QStringLiteral("Maximize");
inline const QString Minimize = QStringLiteral("Minimize");
inline const QString XPos = QStringLiteral("XPos");
inline const QString YPos = QStringLiteral("YPos");
inline const QString Width = QStringLiteral("Width");
inline const QString Height = QStringLiteral("Height");
/// The named queries of a list's query window, in the list's window section.
inline const QString SavedQueries = QStringLiteral("SavedQueries");
/// The data folder chosen with the frame's "Папка с данными…", in the section Main.
inline const QString DataFolder = QStringLiteral("DataFolder");
/// The store chosen with "Подключение к базе данных…", in the section Connection: "Folder" or "Server",
/// and the server's address, database and user (never a password).
inline const QString ConnectionSection = QStringLiteral("Connection");
inline const QString StoreKind = QStringLiteral("Store");
inline const QString ServerHost = QStringLiteral("Host");
inline const QString ServerPort = QStringLiteral("Port");
inline const QString ServerDatabase = QStringLiteral("Database");
inline const QString ServerUser = QStringLiteral("User");
/// The printers' corrections of offset and scale, one key per print queue (its name percent-encoded).
inline const QString PrinterProfilesSection = QStringLiteral("PrinterProfiles");
} // namespace inikey

} // namespace vetcert
