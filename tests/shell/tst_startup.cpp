// SPDX-License-Identifier: GPL-3.0-or-later
// Where the windowed program opens: the data folder of each kind of start, and the switch to another
// folder chosen from the frame's menu, through the program's own start-up (runGui).
#include "core/settingsfile.h"
#include "data/store.h"
#include "shell/datafolder.h"
#include "shell/mainframe.h"
#include "shell/startup.h"
#include "widgets/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

// A home folder of its own, its desktop naming the documents folder as a Russian desktop does (or
// naming none).
struct Home
{
    QTemporaryDir dir;
    QString documents;

    explicit Home(const QString& documentsName)
    {
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(u".config"_s)));
        QDir(dir.path()).mkpath(u".config"_s);
        documents = dir.filePath(documentsName.isEmpty() ? u"Documents"_s : documentsName);
        if (!documentsName.isEmpty()) {
            QFile dirs(dir.filePath(u".config/user-dirs.dirs"_s));
            dirs.open(QIODevice::WriteOnly);
            dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/" + documentsName.toUtf8() + "\"\n");
        }
    }
};

// Runs the program as main() does, with `args`; `onFrame` is called on each frame once it is shown.
int runProgram(QStringList args, const std::function<void(Main&)>& onFrame)
{
    args.prepend(u"vetcert"_s);
    QList<QByteArray> bytes;
    for (const QString& a : args)
        bytes << a.toUtf8();
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    int argc = int(bytes.size());
    return runGui(argc, argv.data(), [&](WindowRegistry&) {
        // Called as each frame is built: it is there once the event loop runs.
        QTimer::singleShot(0, qApp, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* frame = qobject_cast<Main*>(w); frame && frame->isVisible())
                    return onFrame(*frame);
            QApplication::exit(99); // no frame
        });
    });
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

    // The data folder of each kind of start: --data wins, --user-data takes the folder kept in the
    // settings file or makes the default one, and a start without either keeps the working directory.
    void startDataFolder_data()
    {
        QTest::addColumn<QString>("documentsName"); // what the desktop calls the documents folder
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("kept");        // a folder chosen earlier is in the settings file
        QTest::addColumn<QString>("expected"); // HOME/…, DOCS/…, KEPT or CWD
        const QString folder = u"DOCS/Ветеринарные удостоверения"_s;
        QTest::newRow("command line") << u"Документы"_s << QStringList() << true << u"CWD"_s;
        QTest::newRow("--data") << u"Документы"_s << QStringList{u"--data"_s, u"HOME/x"_s} << false << u"HOME/x"_s;
        QTest::newRow("--data wins over the menu's")
            << u"Документы"_s << QStringList{u"--user-data"_s, u"--data"_s, u"HOME/x"_s} << true << u"HOME/x"_s;
        QTest::newRow("menu, Russian desktop") << u"Документы"_s << QStringList{u"--user-data"_s} << false << folder;
        QTest::newRow("menu, no documents folder named")
            << QString() << QStringList{u"--user-data"_s} << false << folder;
        QTest::newRow("menu, a folder chosen earlier")
            << u"Документы"_s << QStringList{u"--user-data"_s} << true << u"KEPT"_s;
    }
    void startDataFolder()
    {
        QFETCH(QString, documentsName);
        QFETCH(QStringList, args);
        QFETCH(bool, kept);
        QFETCH(QString, expected);
        Home home(documentsName);
        const QString keptFolder = home.dir.filePath(u"Мои данные"_s);
        SettingsFile settings(home.dir.filePath(u"Tesmar.INI"_s));
        if (kept)
            rememberDataFolder(settings, keptFolder);
        args.prepend(u"vetcert"_s);
        args.replaceInStrings(u"HOME"_s, home.dir.path());
        expected.replace(u"DOCS"_s, home.documents).replace(u"HOME"_s, home.dir.path());
        expected = expected == u"KEPT"_s ? keptFolder : expected == u"CWD"_s ? QDir::currentPath() : expected;

        const QString folder = vetcert::startDataFolder(parseGuiOptions(args), settings);
        QCOMPARE(folder, expected);
        // The menu's folder is made when missing; nothing is made for a folder the command line names.
        const bool menuFolder = args.contains(u"--user-data"_s) && !args.contains(u"--data"_s);
        QCOMPARE(QFileInfo(folder).isDir(), menuFolder || folder == QDir::currentPath());
    }

    // Choosing another data folder closes the frame and opens it again on that folder; a later start
    // from the menu opens that folder too, while --data still wins.
    void anotherFolderReopensTheProgramAndIsKept()
    {
        Home home(u"Документы"_s);
        const QString ini = home.dir.filePath(u"Tesmar.INI"_s);
        const QString other = home.dir.filePath(u"Другая папка"_s);
        QVERIFY(QDir().mkpath(other));
        QStringList opened;
        int frames = 0;
        const int code = runProgram({u"--user-data"_s, u"--settings"_s, ini}, [&](Main& frame) {
            opened << frame.env().store.directory();
            if (++frames == 1)
                frame.dataFolderChosen(other);
            else
                frame.close();
        });
        QCOMPARE(code, 0);
        QCOMPARE(opened, (QStringList{home.documents + u"/Ветеринарные удостоверения"_s, other}));
        // Each folder got the files the frame opens.
        QVERIFY(QFileInfo::exists(QDir(other).filePath(u"ISSUERS.DAT"_s)));
        QCOMPARE(QSettings(ini, QSettings::IniFormat).value(u"Main/DataFolder"_s).toString(), other);

        const auto openedBy = [&](const QStringList& args) {
            QString folder;
            runProgram(args, [&](Main& frame) {
                folder = frame.env().store.directory();
                frame.close();
            });
            return folder;
        };
        QCOMPARE(openedBy({u"--user-data"_s, u"--settings"_s, ini}), other);
        QCOMPARE(openedBy({u"--user-data"_s, u"--settings"_s, ini, u"--data"_s, home.dir.path()}), home.dir.path());
    }
};

QTEST_APPLESS_MAIN(TestStartup)
#include "tst_startup.moc"
