// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/startup.h"

#include "core/settingsfile.h"
#include "data/store.h"
#include "query/fuzzyoptions.h"
#include "report/fonts.h"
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

using namespace Qt::StringLiterals;

namespace vetcert {

GuiOptions parseGuiOptions(const QStringList& arguments)
{
    GuiOptions o;
    o.dataDir = QDir::currentPath();
    o.database = databaseFromEnvironment();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == u"--data"_s && i + 1 < arguments.size())
            o.dataDir = arguments[++i];
        else if (a == u"--database"_s && i + 1 < arguments.size())
            o.database = arguments[++i];
        else if (a == u"--settings"_s && i + 1 < arguments.size())
            o.settingsPath = arguments[++i];
        else if (a == u"--exit-when-shown"_s)
            o.exitWhenShown = true;
    }
    return o;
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
} // namespace

int runGui(int& argc, char** argv, const std::function<void(WindowRegistry&)>& registerWindows)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"vetcert"_s);
    QTranslator qtRussian;
    if (qtRussian.load(QLocale(QLocale::Russian), u"qtbase"_s, u"_"_s,
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtRussian);
    installFontSubstitutions();

    const GuiOptions options = parseGuiOptions(QApplication::arguments());
    if (!QDir(options.dataDir).exists()) {
        MessageBoxReporter::showMessageBox({Level::Fatal, Icon::Error, u"Каталог данных"_s,
                                            u"Каталог данных «%1» не существует."_s.arg(options.dataDir)},
                                           nullptr);
        return 1;
    }

    // Every process-wide value starts at its initial value.
    Globals globals;
    // 1. The shared matcher: ignore case, match inside words too.
    setFuzzyOptions({.ignoreCase = true, .wholeWordsOnly = false});
    // 2. The settings file; one that cannot be opened only means no positions are kept.
    SettingsFile settings(options.settingsPath.isEmpty() ? SettingsFile::defaultPath() : options.settingsPath);
    // 3. The icon of every window without one of its own.
    QApplication::setWindowIcon(QIcon(u":/icons/vetcert.ico"_s));
    // 4. No full-window dragging while the program runs.
    const std::unique_ptr<DesktopDragSetting> dragSetting = createDesktopDragSetting();
    FullWindowDragOff dragOff(*dragSetting);

    MessageBoxReporter reporter;
    Help help(globals.helpTopic);
    WindowRegistry windows;
    registerWindows(windows);

    // 5. The store and the frame, until the frame closes; a restore from a backup opens both again.
    // Closing (or at the latest destroying) the frame cancels the report runs handed to it and waits for
    // their workers, so no worker reads the store after this block.
    int code = 0;
    {
        ExitWhenShown exitWhenShown;
        Session session({globals, settings, help, windows, reporter, options.dataDir, options.database},
                        [&](Main* frame) {
                            reporter.setParentWindow(frame);
                            if (frame && options.exitWhenShown)
                                frame->installEventFilter(&exitWhenShown);
                        });
        session.open();
        // The daily backup, into a folder beside the data files (the last 10 kept), on a worker so the frame
        // opens at once; its progress shows in the status bar, and a failure never keeps the program from
        // starting.
        session.startDailyBackup(options.settingsPath.isEmpty() ? SettingsFile::defaultPath() : options.settingsPath);
        code = QApplication::exec();
        if (session.frame() && session.frame()->isVisible())
            session.frame()->close(); // ended by a fatal message: the windows still close and save their places
        reporter.setParentWindow(nullptr);
    }
    // 6. Shut-down: the desktop setting back as it was, the settings written.
    dragOff.restore();
    settings.sync();
    setFuzzyOptions({});
    return code;
}

} // namespace vetcert
