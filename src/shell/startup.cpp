// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/startup.h"

#include "core/platform.h"
#include "core/settingsfile.h"
#include "data/servercheck.h"
#include "data/serverengine.h"
#include "data/store.h"
#include "query/fuzzyoptions.h"
#include "report/fonts.h"
#include "shell/connectiondialog.h"
#include "shell/datafolder.h"
#include "shell/mainframe.h"
#include "shell/session.h"
#include "shell/storechoice.h"
#include "widgets/dragsetting.h"
#include "widgets/globals.h"
#include "widgets/help.h"
#include "widgets/messageboxreporter.h"
#include "widgets/russianqt.h"
#include "widgets/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace vetcert {

GuiOptions parseGuiOptions(const QStringList& arguments)
{
    GuiOptions o;
    o.database = databaseFromEnvironment();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == u"--data"_s && i + 1 < arguments.size())
            o.dataDir = arguments[++i];
        else if (a == u"--database"_s && i + 1 < arguments.size())
            o.database = arguments[++i];
        else if (a == u"--settings"_s && i + 1 < arguments.size())
            o.settingsPath = arguments[++i];
        else if (a == u"--user-data"_s)
            o.userData = true;
        else if (a == u"--exit-when-shown"_s)
            o.exitWhenShown = true;
    }
    return o;
}

QString startDataFolder(const GuiOptions& options, const SettingsFile& settings)
{
    if (!options.dataDir.isEmpty())
        return options.dataDir;
    if (!options.userData)
        return QDir::currentPath();
    const QString folder = userDataFolder(settings);
    QDir().mkpath(folder);
    return folder;
}

namespace {
// Ends the program right after the frame's first paint.
class ExitWhenShown : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }
};

const char kNoDisplay[] =
    "vetcert: окна программы открыть негде: нет графического экрана (переменная DISPLAY не задана или\n"
    "X-сервер недоступен). Запустите программу в графическом сеансе; команды работают и без экрана:\n"
    "vetcert --help\n";

// While the application connects to the display, the toolkit's messages wait here. Without a display
// the toolkit ends the process with an English message and an abort; the operator gets one Russian line
// and exit code 1 instead. With a display the messages are passed on as they came.
struct HeldMessage
{
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};
QList<HeldMessage> g_held;

void holdWhileConnecting(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        platform::writeText(stderr, QString::fromUtf8(kNoDisplay));
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_held.append({type, context.file, context.function, context.category, context.line, message});
}

std::unique_ptr<QApplication> connectToDisplay(int& argc, char** argv)
{
    const QtMessageHandler previous = qInstallMessageHandler(holdWhileConnecting);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    for (const HeldMessage& m : std::exchange(g_held, {})) {
        const QMessageLogContext context(m.file.isNull() ? nullptr : m.file.constData(), m.line,
                                         m.function.isNull() ? nullptr : m.function.constData(),
                                         m.category.isNull() ? nullptr : m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
    return app;
}

/// Makes sure the chosen server can be used before the frame opens: asks for the password that neither
/// the settings nor ~/.pgpass give (kept in memory only), and when the server cannot be used says why in
/// the connection window, where the operator may choose again. False when the operator gave up.
bool readyStore(StoreChoice& choice)
{
    for (;;) {
        if (!choice.isServer())
            return true;
        const ServerCheck found = checkServer(choice.conninfo());
        if (found.usable())
            return true;
        if (found.outcome == ServerCheck::Outcome::NeedsPassword ||
            (found.outcome == ServerCheck::Outcome::WrongPassword && !choice.user.isEmpty())) {
            QInputDialog ask;
            ask.setObjectName(u"PasswordDialog"_s);
            ask.setWindowTitle(u"Подключение к базе данных"_s);
            ask.setLabelText(
                (found.outcome == ServerCheck::Outcome::WrongPassword ? found.text + u"\n\n"_s : QString()) +
                u"Пароль пользователя «%1» для базы данных «%2» на сервере «%3»:"_s.arg(
                    choice.user, choice.database, choice.host.isEmpty() ? u"localhost"_s : choice.host));
            ask.setTextEchoMode(QLineEdit::Password);
            ask.setOkButtonText(u"Подключиться"_s);
            ask.setCancelButtonText(u"Другое подключение…"_s);
            if (ask.exec() == QDialog::Accepted) {
                choice.password = ask.textValue();
                continue;
            }
        }
        ConnectionDialog dialog(choice);
        dialog.check();
        if (dialog.exec() != QDialog::Accepted)
            return false;
        choice = dialog.choice();
    }
}

/// One run of the frame on one store. Returns the exit code, and in `next` the store the operator chose
/// to go on with (nothing when the program ends).
int runFrame(const GuiOptions& options, const StoreChoice& current, SettingsFile& settings,
             const std::function<void(WindowRegistry&)>& registerWindows, std::optional<StoreChoice>& next)
{
    const QString& dataDir = current.folder;
    // Every process-wide value starts at its initial value.
    Globals globals;
    MessageBoxReporter reporter;
    Help help(globals.helpTopic);
    WindowRegistry windows;
    registerWindows(windows);

    // The store and the frame, until the frame closes; a restore from a backup opens both again.
    // Closing (or at the latest destroying) the frame cancels the report runs handed to it and waits for
    // their workers, so no worker reads the store after this block.
    int code = 0;
    {
        ExitWhenShown exitWhenShown;
        Session session(
            {globals, settings, help, windows, reporter, dataDir, current.isServer() ? current.conninfo() : QString()},
            [&](Main* frame) {
                reporter.setParentWindow(frame);
                if (!frame)
                    return;
                if (options.exitWhenShown)
                    frame->installEventFilter(&exitWhenShown);
                // Another data folder: every window closes with the frame (one that keeps unsaved changes may
                // refuse), then the program opens again on the new folder.
                frame->setDataFolderHandler([frame, &next](const QString& folder) {
                    QTimer::singleShot(0, frame, [frame, &next, folder] {
                        StoreChoice chosen;
                        chosen.folder = folder;
                        next = chosen;
                        if (!frame->close()) {
                            next.reset();
                            frame->setStatusText(
                                u"Папка с данными «%1» запомнена и откроется при следующем запуске"_s.arg(
                                    QDir::toNativeSeparators(folder)));
                        }
                    });
                });
                // Another store chosen in the connection window: the same, with the server's password kept.
                frame->setConnectionHandler([frame, &next](const StoreChoice& chosen) {
                    QTimer::singleShot(0, frame, [frame, &next, chosen] {
                        next = chosen;
                        if (!frame->close()) {
                            next.reset();
                            frame->setStatusText(u"Подключение запомнено и будет использовано при следующем запуске"_s);
                        }
                    });
                });
            });
        session.open();
        // The daily backup, into a folder beside the data files (the last 10 kept), on a worker so the frame
        // opens at once; its progress shows in the status bar, and a failure never keeps the program from
        // starting.
        session.startDailyBackup(settings.path());
        code = QApplication::exec();
        if (session.frame() && session.frame()->isVisible()) {
            session.frame()->close(); // ended by a fatal message: the windows still close and save their places
            next.reset();
        }
        reporter.setParentWindow(nullptr);
    }
    return code;
}
} // namespace

int runGui(int& argc, char** argv, const std::function<void(WindowRegistry&)>& registerWindows)
{
    const std::unique_ptr<QApplication> app = connectToDisplay(argc, argv);
    QApplication::setApplicationName(u"vetcert"_s);
    // The desktop matches the windows to the menu entry, its icon and name by this.
    QGuiApplication::setDesktopFileName(QStringLiteral(VETCERT_APP_ID));
    installRussianQt(app.get());
    installFontSubstitutions();

    const GuiOptions options = parseGuiOptions(QApplication::arguments());
    // 1. The shared matcher: ignore case, match inside words too.
    setFuzzyOptions({.ignoreCase = true, .wholeWordsOnly = false});
    // 2. The settings file; one that cannot be opened only means no positions are kept.
    SettingsFile settings(options.settingsPath.isEmpty() ? SettingsFile::defaultPath() : options.settingsPath);
    StoreChoice store;
    store.folder = startDataFolder(options, settings);
    if (!options.database.isEmpty()) {
        store.kind = StoreChoice::Kind::Server;
        store.conninfoGiven = options.database;
    } else if (options.dataDir.isEmpty()) {
        // The server chosen in the connection window, unless a data folder is given on the command line.
        const StoreChoice remembered = rememberedStore(settings);
        if (remembered.isServer()) {
            const QString folder = store.folder;
            store = remembered;
            store.folder = folder;
        }
    }
    // A server named on the command line in a build that keeps its register in files only: said, and nothing
    // opened (a server remembered from the connection window leads to that window instead).
    if (!store.conninfoGiven.isEmpty() && !serverEngineMissing().isEmpty()) {
        MessageBoxReporter::showMessageBox(
            {Level::Fatal, Icon::Error, u"База данных"_s,
             serverEngineMissing() + u"\n\nСтрока подключения к базе данных задана параметром --database или "
                                     u"переменной VETCERT_DATABASE: запустите программу без неё."_s},
            nullptr);
        return 1;
    }
    if (!store.isServer() && !QDir(store.folder).exists()) {
        MessageBoxReporter::showMessageBox(
            {Level::Fatal, Icon::Error, u"Каталог данных"_s, u"Каталог данных «%1» не существует."_s.arg(store.folder)},
            nullptr);
        return 1;
    }
    if (store.conninfoGiven.isEmpty() && !readyStore(store))
        return 0;
    // 3. The icon of every window without one of its own.
    QApplication::setWindowIcon(QIcon(u":/icons/vetcert.ico"_s));
    // 4. No full-window dragging while the program runs.
    const std::unique_ptr<DesktopDragSetting> dragSetting = createDesktopDragSetting();
    FullWindowDragOff dragOff(*dragSetting);

    // 5. The frame, until it closes; again on another data folder when the operator chose one.
    int code = 0;
    for (;;) {
        std::optional<StoreChoice> next;
        code = runFrame(options, store, settings, registerWindows, next);
        settings.sync();
        if (code != 0 || !next)
            break;
        if (next->folder.isEmpty())
            next->folder = store.folder;
        if (!readyStore(*next))
            break;
        store = *next;
    }
    // 6. Shut-down: the desktop setting back as it was, the settings written.
    dragOff.restore();
    settings.sync();
    setFuzzyOptions({});
    return code;
}

} // namespace vetcert
