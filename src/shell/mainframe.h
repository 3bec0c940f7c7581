// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/toolbar.h"
#include "widgets/windowregistry.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QPrinter;
class QThread;

namespace vetcert {

class Context;
enum class StoreWait;
class Help;
class ReportRunner;
class SettingsFile;
class Store;
class Tooltips;
class WindowRegistry;
struct Globals;
struct StoreChoice;

/// The application frame: the area in which every other window opens, with the menu, the toolbar,
/// the status bar and help. Closing it closes every window started from it.
class Main : public QMainWindow, public Toolbar
{
    Q_OBJECT
public:
    static inline const QString kProcedure = QStringLiteral("Main");

    Main(Globals& globals, Store& store, SettingsFile& settings, Help& help, const WindowRegistry& windows,
         QWidget* parent = nullptr);
    ~Main() override;

    static QString title();

    QMdiArea* mdiArea() const { return m_mdi; }
    const WindowEnv& env() const { return m_env; }
    Tooltips& tooltips() const { return *m_tooltips; }

    /// Starts a new window of the kind named by its procedure (windowname::…); a name the registry
    /// does not hold is reported as a program error.
    QWidget* startWindow(const QString& procedure);
    /// Who closes the store and opens it again around a restore (the session).
    void setRestoreHandler(std::function<void(const QString& folder)> handler)
    {
        m_restoreHandler = std::move(handler);
    }
    /// Restores the data files from a backup folder: closes every window (one that refuses, a form with
    /// changes, say, keeps everything as it is: false) and hands the folder to the restore handler.
    bool restoreFrom(const QString& folder);
    /// Writes a backup of the data files into a new folder of `dir` on a worker; the status bar shows
    /// how far it is, and the operator is told where it went or why it failed.
    void backupTo(const QString& dir);
    bool isBackingUp() const;

    /// A navigation button pressed: passed on to the active window, if any.
    void pressNavigation(ToolButton button);
    /// The tips check box changed.
    void setTips(bool on);
    /// "Папка с данными…": asks for another data folder.
    void chooseDataFolder();
    /// Another data folder chosen: it is remembered for the next starts from the desktop's menu and
    /// handed to the handler, which reopens the program on it.
    void dataFolderChosen(const QString& folder);
    /// "Подключение к базе данных…": the data folder or a database server, checked before it is taken.
    void chooseConnection();
    /// A store chosen in the connection window: remembered (without its password) and handed to the
    /// handler, which reopens the program on it.
    void connectionChosen(const StoreChoice& choice);
    void setConnectionHandler(std::function<void(const StoreChoice& choice)> handler)
    {
        m_connectionHandler = std::move(handler);
    }
    /// What the status bar says of the store in use (the data folder or the server and database).
    QString storeText() const;

    /// Who reopens the program on another data folder; without one the choice is only remembered.
    void setDataFolderHandler(std::function<void(const QString& folder)> handler)
    {
        m_dataFolderHandler = std::move(handler);
    }

    /// Takes a run started from one of the frame's windows (WindowEnv::keepRun).
    void keepRun(ReportRunner* runner);
    /// Ends every run handed to the frame: one still going is cancelled and its worker waited for,
    /// a worker's message gets its safe answer at once meanwhile, and the runs' previews close. Done
    /// when the frame closes, and at the latest when it is destroyed: the store outlives the frame.
    void endRuns();
    /// Runs handed to the frame that are still going.
    int runningCount() const;

    void setButtonEnabled(ToolButton button, bool enabled) override;
    bool isButtonEnabled(ToolButton button) const override;
    void setButtonTip(ToolButton button, const QString& tip) override;
    QString buttonTip(ToolButton button) const override;
    void setStatusText(const QString& text) override;
    QString statusText() const override;
    QAbstractButton* button(ToolButton button) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showStoreWait(const QString& file, StoreWait why);
    void watchStore();
    void buildMenu();
    void buildToolbar();
    void loadIssuerLines();
    void subWindowActivated(QMdiSubWindow* sub);
    void choosePrinter();
    void editFocused(int action);
    void chooseBackupFolder();

    Globals& m_globals;
    Store& m_store;
    SettingsFile& m_settings;
    Help& m_help;
    const WindowRegistry& m_windows;
    QMdiArea* m_mdi;
    WindowEnv m_env;
    std::unique_ptr<Tooltips> m_tooltips;
    std::unique_ptr<QPrinter> m_printer;
    std::map<ToolButton, QAbstractButton*> m_buttons;
    QCheckBox* m_tips = nullptr;
    QLabel* m_statusText = nullptr;
    bool m_storeWaitShown = false; // the busy cursor is set for a wait of the store
    bool m_shown = false;
    QList<QPointer<ReportRunner>> m_runs;
    QList<QPointer<QWidget>> m_previews;
    std::function<void(const QString& folder)> m_dataFolderHandler;
    std::function<void(const QString& folder)> m_restoreHandler;
    std::function<void(const StoreChoice& choice)> m_connectionHandler;
    QLabel* m_storeText = nullptr;
    std::unique_ptr<QObject> m_watch; // tells the windows of the others' saves and of the server
    std::unique_ptr<QThread> m_backup;
};

/// Registers the windows of the shell itself (the about window) with the frame's registry.
void registerShellWindows(WindowRegistry& registry);

} // namespace vetcert
