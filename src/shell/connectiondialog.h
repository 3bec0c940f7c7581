// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/servercheck.h"
#include "shell/storechoice.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QThread;

namespace vetcert {

/// "Подключение к базе данных…": the data folder on this computer or a database on a server (server,
/// port, database, user, password), with "Проверить", which tells whether the program can work there.
/// "Подключиться" checks too and closes only on a store that can be used.
class ConnectionDialog : public QDialog
{
    Q_OBJECT
public:
    ConnectionDialog(const StoreChoice& current, QWidget* parent = nullptr);
    ~ConnectionDialog() override;

    /// The choice as the fields show it.
    StoreChoice choice() const;
    /// Starts the check of what the fields name; the result shows under them (checked()).
    void check();
    bool isChecking() const;
    /// The text of the last check's result.
    QString resultText() const;

signals:
    /// A check ended; `usable` when the program can work with what was checked.
    void checked(bool usable, const QString& text);

private:
    void kindChanged();
    void showResult(bool usable, const QString& text);
    void connectPressed();

    QRadioButton* m_folderKind;
    QRadioButton* m_serverKind;
    QLineEdit* m_folder;
    QPushButton* m_browse;
    QLineEdit* m_host;
    QSpinBox* m_port;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QPushButton* m_check;
    QPushButton* m_connect;
    QLabel* m_result;
    std::unique_ptr<QThread> m_worker;
    bool m_acceptWhenUsable = false;
};

} // namespace vetcert
