// SPDX-License-Identifier: GPL-3.0-or-later
// The built program on a machine without a display: what needs no window works, and the windowed
// program says in Russian why it cannot start, instead of the toolkit's abort.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestNoDisplay : public QObject
{
    Q_OBJECT

private slots:
    void run_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("display"); // DISPLAY, unset when empty
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out"); // what stdout starts with
        QTest::addColumn<QString>("err"); // what stderr holds
        const QString noDisplay = u"нет графического экрана"_s;
        QTest::newRow("--version") << QStringList{u"--version"_s} << QString() << 0
                                   << u"vetcert " VETCERT_VERSION "\n"_s << QString();
        QTest::newRow("--help") << QStringList{u"--help"_s} << QString() << 0 << u"Использование:"_s << QString();
        QTest::newRow("windows, DISPLAY unset") << QStringList() << QString() << 1 << QString() << noDisplay;
        QTest::newRow("windows from the menu, DISPLAY unset")
            << QStringList{u"--user-data"_s} << QString() << 1 << QString() << noDisplay;
        // A display named whose server is not there, as after the session ended.
        QTest::newRow("windows, no server at DISPLAY") << QStringList() << u":93"_s << 1 << QString() << noDisplay;
    }
    void run()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, display);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        if (!display.isEmpty() && QFile::exists(u"/tmp/.X11-unix/X"_s + display.mid(1)))
            QSKIP("an X server runs on that display");
        QTemporaryDir home;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"XDG_RUNTIME_DIR"_s})
            env.remove(name);
        if (!display.isEmpty())
            env.insert(u"DISPLAY"_s, display);
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        p.start(QStringLiteral(VETCERT_BINARY), args);
        QVERIFY(p.waitForFinished(60000));
        const QString stdOut = QString::fromUtf8(p.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitStatus() == QProcess::NormalExit, qPrintable(stdErr)); // no abort
        QCOMPARE(p.exitCode(), code);
        QVERIFY2(stdOut.startsWith(out), qPrintable(stdOut));
        if (err.isEmpty()) {
            QCOMPARE(stdErr, QString());
        } else {
            QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
            // Nothing but our own words: no English of the toolkit about its plugins.
            QVERIFY2(!stdErr.contains(u"plugin"_s) && !stdErr.contains(u"xcb"_s), qPrintable(stdErr));
            // Nothing made before the program knew it could not start.
            QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
        }
    }
};

QTEST_GUILESS_MAIN(TestNoDisplay)
#include "tst_nodisplay.moc"
