// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/backup.h"
#include "widgets/windownames.h"

#include <QWidget>
#include <memory>
#include <vector>

class QPushButton;
class QTableWidget;

namespace vetcert {

class Context;
class Main;
struct WindowEnv;

/// "Восстановить из резервной копии…": the backups beside the data files (or in a folder the operator
/// picks, a USB stick) with their date, size and counts of certificates and counterparties; the chosen
/// one, after a question, replaces the data files (every window closes first, the program opens again).
class RestoreBackup : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kProcedure = windowname::RestoreBackup;
    static QWidget* start(std::unique_ptr<Context> context, const WindowEnv& env);

    RestoreBackup(std::unique_ptr<Context> context, const WindowEnv& env, QWidget* parent = nullptr);
    ~RestoreBackup() override;

    /// Lists the backups of a folder: the folder itself when it is one, else the backups in it.
    void showFolder(const QString& dir);
    const std::vector<BackupSummary>& backups() const { return m_backups; }
    QTableWidget* list() const { return m_list; }
    /// Asks, then restores the selected backup.
    void restoreSelected();
    /// As wide as the list's columns and the title need.
    QSize sizeHint() const override;

private:
    void chooseFolder();
    void selectionChanged();

    std::unique_ptr<Context> m_ctx;
    const WindowEnv& m_env;
    std::vector<BackupSummary> m_backups;
    QTableWidget* m_list = nullptr;
    QPushButton* m_restore = nullptr;
};

} // namespace vetcert
