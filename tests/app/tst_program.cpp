// SPDX-License-Identifier: GPL-3.0-or-later
// The program as its windows make it up: every window it starts by name is registered, and a restore
// from the menu closes the windows and the store, puts the backup in place and opens both again.
#include "app/registerwindows.h"
#include "core/holidays.h"
#include "core/settingsfile.h"
#include "data/backup.h"
#include "register/browselicenziy.h"
#include "shell/mainframe.h"
#include "shell/restorebackup.h"
#include "shell/session.h"
#include "support/storefixture.h"
#include "widgets/globals.h"
#include "widgets/help.h"
#include "widgets/pagedrecordmodel.h"
#include "widgets/windowregistry.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vetcert;
using namespace vetcert::test;
using namespace Qt::StringLiterals;

namespace {

// Runs five rounds because handling one batch of events can post more; each round also delivers
// deferred deletes, so windows closed during a step are really destroyed before the next check
// looks at them.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Counts the Forma3 records through a short-lived context of its own and closes the group before
// returning.
qint64 certificates(Store& store)
{
    Context c(store, u"test"_s);
    c.openGroup(FileId::Forma3);
    const qint64 n = c.file(FileId::Forma3).count();
    c.closeGroup(FileId::Forma3);
    return n;
}

/// The program's session on a temporary data folder, with every window registered.
struct Program
{
    // Members are built in declaration order: `dir` must exist before `settings` takes a path
    // inside it, and `globals` before `help` reads its `helpTopic`.
    QTemporaryDir dir;
    RecordingReporter reporter;
    SettingsFile settings{dir.filePath(u"Tesmar.INI"_s)};
    Globals globals;
    Help help{globals.helpTopic, QStringLiteral(VETCERT_HELP_FILE)};
    WindowRegistry windows;
    // A pointer because the session can only be made in the constructor body, after the registry
    // has been filled.
    std::unique_ptr<Session> session;

    Program()
    {
        // Filled before the session exists, so every procedure name the frame's menu starts can be
        // found in the registry.
        registerWindows(windows);
        session = std::make_unique<Session>(Session::Parts{globals, settings, help, windows, reporter, dir.path(), {}});
        session->open();
    }
    // Asks the session each time instead of keeping a reference, because a restore replaces the
    // frame with a new one.
    Main& frame() const { return *session->frame(); }
    QAction* action(const QString& name) const { return frame().menuBar()->findChild<QAction*>(name); }
    // Only `Level::ProgramError` counts, so ordinary notices the reporter records during a step do
    // not fail a test.
    bool programErrors() const
    {
        for (const Message& m : reporter.messages())
            if (m.level == Level::ProgramError)
                return true;
        return false;
    }
};

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    // Lets windows closed by the test be deleted before the next test starts.
    void cleanup() { settle(); }

    // Needs no session: it checks the name list against a bare registry.
    void everyWindowNameIsRegistered()
    {
        WindowRegistry windows;
        registerWindows(windows);
        for (const QString& name : windowname::all())
            QVERIFY2(windows.contains(name), qPrintable(name));
    }

    void everyWindowTheProgramStartsIsRegistered()
    {
        Program p;
        p.frame().resize(1600, 1000);
        // The frame's menu.
        for (const QString& item : {u"ItemRegister"_s, u"ItemPeriod"_s, u"ItemLayout"_s, u"ItemIssuers"_s,
                                    u"ItemRestore"_s, u"ItemAbout"_s}) {
            QAction* a = p.action(item);
            QVERIFY2(a, qPrintable(item));
            // Each item is checked right after it runs, so a failure names the item together with
            // every text the reporter recorded.
            a->trigger();
            settle();
            QVERIFY2(!p.programErrors(), qPrintable(item + u": "_s + p.reporter.texts().join(u'\n')));
        }
        // The register window's print and report buttons, which start windows of their own.
        p.frame().mdiArea()->closeAllSubWindows();
        settle();
        auto* w = qobject_cast<Browselicenziy*>(p.frame().startWindow(windowname::Browselicenziy));
        QVERIFY(w);
        for (const QString& button : {u"BUTTON10"_s, u"BUTTON13"_s}) {
            w->findChild<QToolButton*>(button)->click();
            // A button may start a report run that is handed to the frame. Waiting up to 20 s for
            // no run to be going keeps the next click from overlapping it.
            QTRY_COMPARE_WITH_TIMEOUT(p.frame().runningCount(), 0, 20000);
            settle();
            QVERIFY2(!p.programErrors(), qPrintable(button + u": "_s + p.reporter.texts().join(u'\n')));
        }
        // Closing the frame cancels and waits for any run still going.
        p.frame().close();
    }

    // The daily backup at start-up tells in the frame's status bar that it goes, then that it is made
    // and checked; one that cannot be written says why there and to the operator.
    void dailyBackupInTheStatusBar_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("made") << true;
        // With a plain file where the backup folder should be, the backup cannot create its folder
        // and must fail.
        QTest::newRow("a file in place of the backup folder") << false;
    }
    void dailyBackupInTheStatusBar()
    {
        QFETCH(bool, writable);
        Program p;
        {
            Context c(p.session->store(), u"test"_s);
            QVERIFY(c.openGroup(FileId::Forma3));
            QVERIFY(addCertificate(c, 4711, u"ООО Заря"_s));
            c.closeGroup(FileId::Forma3);
        }
        const QString backups = QDir(p.dir.path()).filePath(u"BACKUP"_s);
        if (!writable) {
            QFile file(backups);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
        }
        QStringList shown;
        QObject listening; // goes before `shown`
        // `listening` is the receiver, so the connection ends when it is destroyed. Locals are
        // destroyed in reverse order, so that happens before `shown`, which the lambda captures.
        connect(p.frame().statusBar(), &QStatusBar::messageChanged, &listening, [&](const QString& text) {
            // Clearing the status bar emits an empty text; only real messages are collected.
            if (!text.isEmpty())
                shown << text;
        });
        // Drops the reporter's earlier messages, so the counts below see only what the backup
        // reported.
        p.reporter.clear();
        p.session->startDailyBackup(p.settings.path());
        QTRY_VERIFY_WITH_TIMEOUT(!p.session->isBackingUp(), 30000);
        settle();
        QVERIFY(!shown.isEmpty());
        const QString last = p.frame().statusBar()->currentMessage();
        QCOMPARE(shown.last(), last);
        if (writable) {
            QCOMPARE(last, u"Ежедневная резервная копия сделана и проверена"_s);
            QVERIFY2(shown.size() >= 2 && shown.front().startsWith(u"Ежедневная резервная копия: "_s),
                     qPrintable(shown.join(u" | "_s)));
            QVERIFY(p.reporter.messages().empty());
            const QStringList made = QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            QCOMPARE(made.size(), 1);
            QCOMPARE(describeBackup(QDir(backups).filePath(made.front())).certificates, 1);
        } else {
            QVERIFY2(last.startsWith(u"Ежедневная резервная копия не сделана: "_s), qPrintable(last));
            QCOMPARE(p.reporter.messages().size(), size_t(1));
            // The status bar's reason must reach the operator too. For example, from "…не сделана:
            // X" the text after ": " is "X", which the single message must contain.
            QVERIFY(p.reporter.messages().front().text.contains(last.mid(last.indexOf(u": "_s) + 2)));
        }
    }

    void restoreFromTheMenu()
    {
        Program p;
        {
            Context c(p.session->store(), u"test"_s);
            c.openGroup(FileId::Forma3);
            QVERIFY(addCounterparty(c, u"Альфа"_s));
            QVERIFY(addCertificate(c, 1, u"Альфа"_s));
            c.closeGroup(FileId::Forma3);
        }
        QString error;
        // The backup holds one certificate; a second is added afterwards, so a restore visibly
        // drops the count from 2 to 1.
        const QString backup = backupStore(p.dir.path(), QString(), QDir(p.dir.path()).filePath(u"BACKUP"_s), &error);
        QVERIFY2(!backup.isEmpty(), qPrintable(error));
        {
            Context c(p.session->store(), u"test"_s);
            c.openGroup(FileId::Forma3);
            QVERIFY(addCertificate(c, 2, u"Альфа"_s));
            c.closeGroup(FileId::Forma3);
        }
        QCOMPARE(certificates(p.session->store()), 2);

        // A holiday added to the folder's file while the program runs is read when it opens again.
        {
            QFile holidays(QDir(p.dir.path()).filePath(Holidays::fileName()));
            QVERIFY(holidays.open(QIODevice::WriteOnly));
            holidays.write("15.07.2026\n");
        }
        // Confirms the date is unknown before the restore, so finding it afterwards proves the
        // file was read again.
        QVERIFY(!Holidays::program().contains(QDate(2026, 7, 15)));
        // A QPointer becomes null when its object is deleted, so a null `before` later shows that
        // the old frame was destroyed.
        QPointer<Main> before = p.session->frame();
        // With the register open, the area holds two subwindows once the restore window opens, as
        // checked after the No.
        QVERIFY(p.frame().startWindow(windowname::Browselicenziy));
        p.action(u"ItemRestore"_s)->trigger();
        settle();
        auto* window = p.frame().mdiArea()->findChild<RestoreBackup*>();
        QVERIFY(window);
        QCOMPARE(window->backups().size(), size_t(1));
        QCOMPARE(window->backups().front().certificates, 1);
        QCOMPARE(window->backups().front().counterparties, 1);
        // The list's third column shows the backup's certificate count.
        QCOMPARE(window->list()->item(0, 2)->text(), u"1"_s);
        // A No leaves everything as it is.
        p.reporter.answerNext(Button::No);
        window->findChild<QPushButton*>(u"RESTORE"_s)->click();
        settle();
        QCOMPARE(p.session->frame(), before.data());
        QCOMPARE(p.frame().mdiArea()->subWindowList().size(), 2);
        p.reporter.answerNext(Button::Yes);
        window->findChild<QPushButton*>(u"RESTORE"_s)->click();
        settle();
        // Every window closed with the frame; a new frame over the restored files.
        QVERIFY(!before);
        QVERIFY(p.session->frame());
        QVERIFY(p.frame().isVisible());
        QVERIFY(p.frame().mdiArea()->subWindowList().isEmpty());
        QCOMPARE(certificates(p.session->store()), 1);
        QVERIFY(Holidays::program().contains(QDate(2026, 7, 15)));
        const QString told = p.reporter.texts().last();
        QVERIFY2(told.contains(u"восстановлены из резервной копии"_s) && told.contains(u"удостоверений: 1"_s),
                 qPrintable(told));
        // The replaced files are kept in exactly one `replaced-*` folder, and the message to the
        // operator names it.
        const QStringList kept = QDir(p.dir.path()).entryList({u"replaced-*"_s}, QDir::Dirs);
        QCOMPARE(kept.size(), 1);
        QVERIFY(told.contains(kept.first()));
        // The program goes on: the register window lists the restored certificate.
        auto* w = qobject_cast<Browselicenziy*>(p.frame().startWindow(windowname::Browselicenziy));
        QVERIFY(w);
        settle();
        QCOMPARE(w->counterparties().rowCount(), 1);
        QCOMPARE(w->certificates().rowCount(), 1);
        QVERIFY(!p.programErrors());
    }
};

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
