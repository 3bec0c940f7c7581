// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settingsfile.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
// Joins section and key as "section/key", which QSettings reads as a key inside an INI group;
// ("Main", "DataFolder") gives "Main/DataFolder".
QString sectionKey(const QString& section, const QString& key)
{
    return section + u'/' + key;
}
} // namespace

// With an empty path no QSettings is made, so reads give an invalid QVariant, writes and removals
// do nothing, and sync() returns false.
SettingsFile::SettingsFile(const QString& path) : m_path(path)
{
    if (!path.isEmpty())
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// Flushes pending writes, but a failure here goes unreported, unlike sync().
SettingsFile::~SettingsFile()
{
    if (m_settings)
        m_settings->sync();
}

QString SettingsFile::defaultPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // Falls back to the home folder when the platform gives no config location.
    if (dir.isEmpty())
        dir = QDir::homePath();
    // Creates the folder first so that the INI file can later be written inside it.
    QDir().mkpath(dir);
    return QDir(dir).filePath(u"Tesmar.INI"_s);
}

QVariant SettingsFile::value(const QString& section, const QString& key) const
{
    return m_settings ? m_settings->value(sectionKey(section, key)) : QVariant();
}

void SettingsFile::setValue(const QString& section, const QString& key, const QVariant& value)
{
    if (m_settings)
        m_settings->setValue(sectionKey(section, key), value);
}

void SettingsFile::remove(const QString& section, const QString& key)
{
    if (m_settings)
        m_settings->remove(sectionKey(section, key));
}

QStringList SettingsFile::keys(const QString& section) const
{
    if (!m_settings)
        return {};
    // The group is closed again after reading so that later "section/key" paths are not nested
    // under this section.
    m_settings->beginGroup(section);
    const QStringList k = m_settings->childKeys();
    m_settings->endGroup();
    return k;
}

void SettingsFile::removeSection(const QString& section)
{
    if (m_settings)
        m_settings->remove(section);
}

bool SettingsFile::sync()
{
    if (!m_settings)
        return false;
    m_settings->sync();
    // sync() itself returns nothing, so the status is what tells whether the write succeeded.
    return m_settings->status() == QSettings::NoError;
}

} // namespace vetcert
