// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/startup.h"

#include "core/settingsfile.h"
#include "data/store.h"
#include "query/fuzzyoptions.h"
#include "report/fonts.h"
#include "shell/datafolder.h"
#include "shell/mainframe.h"
#include "shell/session.h"
#include "widgets/dragsetting.h"
#include "widgets/globals.h"
#include "widgets/help.h"
#include "widgets/messageboxreporter.h"
#include "widgets/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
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
        std::fputs(kNoDisplay, stderr);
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

/// One run of the frame on one data folder. Returns the exit code, and in `nextFolder` the data folder
/// the operator chose to go on with (empty when the program ends).
int runFrame(const GuiOptions& options, const QString& dataDir, SettingsFile& settings,
             const std::function<void(WindowRegistry&)>& registerWindows, QString& nextFolder)
{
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
        Session session({globals, settings, help, windows, reporter, dataDir, options.database}, [&](Main* frame) {
            reporter.setParentWindow(frame);
            if (!frame)
                return;
            if (options.exitWhenShown)
                frame->installEventFilter(&exitWhenShown);
            // Another data folder: every window closes with the frame (one that keeps unsaved changes may
            // refuse), then the program opens again on the new folder.
            frame->setDataFolderHandler([frame, &nextFolder](const QString& folder) {
                QTimer::singleShot(0, frame, [frame, &nextFolder, folder] {
                    nextFolder = folder;
                    if (!frame->close()) {
                        nextFolder.clear();
                        frame->setStatusText(u"Папка с данными «%1» запомнена и откроется при следующем запуске"_s.arg(
                            QDir::toNativeSeparators(folder)));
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
            nextFolder.clear();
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
    QTranslator qtRussian;
    if (qtRussian.load(QLocale(QLocale::Russian), u"qtbase"_s, u"_"_s,
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtRussian);
    installFontSubstitutions();

    const GuiOptions options = parseGuiOptions(QApplication::arguments());
    // 1. The shared matcher: ignore case, match inside words too.
    setFuzzyOptions({.ignoreCase = true, .wholeWordsOnly = false});
    // 2. The settings file; one that cannot be opened only means no positions are kept.
    SettingsFile settings(options.settingsPath.isEmpty() ? SettingsFile::defaultPath() : options.settingsPath);
    QString dataDir = startDataFolder(options, settings);
    if (!QDir(dataDir).exists()) {
        MessageBoxReporter::showMessageBox(
            {Level::Fatal, Icon::Error, u"Каталог данных"_s, u"Каталог данных «%1» не существует."_s.arg(dataDir)},
            nullptr);
        return 1;
    }
    // 3. The icon of every window without one of its own.
    QApplication::setWindowIcon(QIcon(u":/icons/vetcert.ico"_s));
    // 4. No full-window dragging while the program runs.
    const std::unique_ptr<DesktopDragSetting> dragSetting = createDesktopDragSetting();
    FullWindowDragOff dragOff(*dragSetting);

    // 5. The frame, until it closes; again on another data folder when the operator chose one.
    int code = 0;
    for (;;) {
        QString nextFolder;
        code = runFrame(options, dataDir, settings, registerWindows, nextFolder);
        settings.sync();
        if (code != 0 || nextFolder.isEmpty())
            break;
        dataDir = nextFolder;
    }
    // 6. Shut-down: the desktop setting back as it was, the settings written.
    dragOff.restore();
    settings.sync();
    setFuzzyOptions({});
    return code;
}

} // namespace vetcert
