// SPDX-License-Identifier: GPL-3.0-or-later
// The register window on a database of the tests' private server whose processes stop answering (stopped
// as a hung machine or a cut cable leaves them): the window answers, says that the server is away, keeps what
// was typed, and saves it once the server answers again.
#include "register/updateforma3.h"
#include "registerfixture.h"
#include "support/pgserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <csignal>

using namespace vetcert;
using namespace vetcert::test;
using namespace Qt::StringLiterals;

namespace {

// The server's processes: the postmaster and every process it started.
QList<qint64> serverProcesses(qint64 postmaster)
{
    QList<qint64> out{postmaster};
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid …": the name may hold blanks, so the fields are counted from its end.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1].toLongLong() == postmaster)
            out << pid;
    }
    return out;
}

void signalServer(qint64 postmaster, int signal)
{
    // The postmaster first when stopping, so that it starts nobody new meanwhile.
    for (qint64 pid : serverProcesses(postmaster))
        ::kill(static_cast<pid_t>(pid), signal);
}

} // namespace

class TestServerStopped : public QObject
{
    Q_OBJECT
    std::unique_ptr<RegisterFixture> f;
    qint64 m_stopped = 0;

    void resume()
    {
        if (m_stopped)
            signalServer(m_stopped, SIGCONT);
        m_stopped = 0;
    }

private slots:
    void init()
    {
        VETCERT_REQUIRE_PGSERVER(PgServer::shared());
        QVERIFY(onServer());
        f = std::make_unique<RegisterFixture>();
        clock::setToday(Date(80000));
        QVERIFY(f->counterparty(u"Альфа"_s));
        for (int i = 1; i <= 80; ++i)
            QVERIFY(f->certificate(i, u"Альфа"_s));
    }
    void cleanup()
    {
        resume();
        f.reset();
        settle();
    }

    void theWindowAnswersAndTheTypedSaveWaitsForTheServer()
    {
        Browselicenziy* w = f->openRegister();
        QVERIFY(w);
        QTRY_VERIFY(f->store->changes().isWatching());
        w->findChild<QTabWidget*>(u"CURRENTTAB1"_s)->setCurrentIndex(1); // all, by number
        settle();
        auto* storeText = f->frame->findChild<QLabel*>(u"StoreText"_s);
        QVERIFY(storeText);
        QVERIFY(storeText->text().startsWith(u"База данных на сервере: "_s));
        const qint64 postmaster = PgServer::shared().pid();
        QVERIFY(postmaster > 0);

        // Every process of the server stops: connections stay open and nothing answers on them. A key in the
        // register's list that reads from the server: the window answers within a second and says why.
        m_stopped = postmaster;
        signalServer(m_stopped, SIGSTOP);
        PagedRecordModel& certificates = w->certificates();
        QCOMPARE(certificates.currentRow(), 0);
        auto* view = qobject_cast<PagedListView*>(w->findChild<PagedListView*>(u"LIST"_s));
        QVERIFY(view);
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(view, Qt::Key_End);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(clock.elapsed() > 100); // it did ask the server
        QTRY_VERIFY_WITH_TIMEOUT(storeText->text().startsWith(u"Нет связи с сервером"_s), 1000);
        resume();
        QTRY_VERIFY_WITH_TIMEOUT(storeText->text().startsWith(u"База данных на сервере: "_s), 15000);
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(certificates.currentPosition() != 0, true);
        QCOMPARE(certificates.recordAt(certificates.currentRow()).as<Forma3>().NFORM.integerPart(), 80);

        // A certificate's form with what was typed, saved while the server is stopped: the save is given up
        // within a second, and the form stays with what was typed.
        QTest::keyClick(view, Qt::Key_Home);
        const qint64 pos = certificates.currentPosition();
        QVERIFY(pos);
        w->changeCertificate();
        settle();
        auto* form = f->frame->mdiArea()->findChild<Updateforma3*>();
        QVERIFY(form);
        auto* s13 = qobject_cast<QLineEdit*>(form->control(u"FR3:S13"));
        QVERIFY(s13);
        s13->setFocus();
        typeText(s13, u"введено до остановки"_s);
        m_stopped = postmaster;
        signalServer(m_stopped, SIGSTOP);
        f->reporter.clear();
        f->reporter.answerNext(Button::Cancel);
        clock.restart();
        form->findChild<QToolButton*>(u"OK"_s)->click();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        settle();
        QVERIFY2(f->reporter.texts().join(u'\n').contains(u"нет связи с сервером"_s),
                 qPrintable(f->reporter.texts().join(u'\n')));
        QVERIFY(f->frame->mdiArea()->findChild<Updateforma3*>() == form);
        QCOMPARE(s13->text().trimmed(), u"введено до остановки"_s);
        QTRY_VERIFY_WITH_TIMEOUT(storeText->text().startsWith(u"Нет связи с сервером"_s), 1000);

        // The server goes on: the program finds it by itself, and the same save goes through.
        resume();
        QTRY_VERIFY_WITH_TIMEOUT(storeText->text().startsWith(u"База данных на сервере: "_s), 15000);
        f->reporter.clear();
        form->findChild<QToolButton*>(u"OK"_s)->click();
        settle();
        QVERIFY2(f->reporter.texts().isEmpty(), qPrintable(f->reporter.texts().join(u'\n')));
        QTRY_VERIFY(f->frame->mdiArea()->findChild<Updateforma3*>() == nullptr);
        DataFile& file = f->data->file(FileId::Forma3);
        QCOMPARE(file.read(pos), Status::Ok);
        QCOMPARE(file.record<Forma3>().S13.toString().trimmed(), u"введено до остановки"_s);
    }
};

QTEST_MAIN(TestServerStopped)
#include "tst_serverstopped.moc"
