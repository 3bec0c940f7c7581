// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/messageboxreporter.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace vetcert;

// Each test replaces the real box through setAsker with a lambda, so questions can be answered and
// counted without showing anything.
class TestMessageBoxReporter : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the level, the buttons offered, the asker's answer and what report must
    // return. Button::None stands for a box closed without a choice: it becomes Cancel when Cancel
    // is offered, No for a yes/no question, and Ok for a notice.
    void answers_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("expected");
        const int yesNo = int(Button::Yes) | int(Button::No);
        const int yesNoCancel = yesNo | int(Button::Cancel);
        QTest::newRow("question yes") << int(Level::Question) << yesNo << int(Button::Yes) << int(Button::Yes);
        QTest::newRow("question no") << int(Level::Question) << yesNo << int(Button::No) << int(Button::No);
        QTest::newRow("closed box, cancel offered")
            << int(Level::Question) << yesNoCancel << int(Button::None) << int(Button::Cancel);
        QTest::newRow("closed box, yes/no") << int(Level::Question) << yesNo << int(Button::None) << int(Button::No);
        QTest::newRow("notice") << int(Level::Notice) << int(Button::Ok) << int(Button::None) << int(Button::Ok);
    }
    void answers()
    {
        QFETCH(int, level);
        QFETCH(int, buttons);
        QFETCH(int, given);
        QFETCH(int, expected);
        MessageBoxReporter reporter;
        int asked = 0;
        reporter.setAsker([&](const Message&, QWidget*) {
            ++asked;
            return Button(given);
        });
        // The fields are, in order, level, icon, title, text, buttons and default button. A closed
        // box does not yield the default Yes.
        Message m{Level(level),     Icon::Question, u"Изменения не сохранены!"_s, u"Не сохранять изменения?"_s,
                  Buttons(buttons), Button::Yes};
        QCOMPARE(int(reporter.report(m)), expected);
        // report asks exactly once per message, whatever the answer.
        QCOMPARE(asked, 1);
    }

    // The box is as wide as its title needs: "Изменения не сохранены!" is not cut in the title bar.
    void boxHoldsItsTitle()
    {
        const Message m{Level::Question,
                        Icon::Question,
                        u"Изменения не сохранены!"_s,
                        u"Нет?"_s,
                        Buttons(int(Button::Yes) | int(Button::No)),
                        Button::No};
        int width = 0;
        // showMessageBox blocks in the modal box's own event loop. The timer fires inside that
        // loop, reads the box's width and rejects it, which a yes/no question turns into No.
        QTimer::singleShot(100, this, [&width] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                width = box->width();
                box->reject();
            }
        });
        QCOMPARE(int(MessageBoxReporter::showMessageBox(m, nullptr)), int(Button::No));
        // The box must be at least the title's width in the application font plus 100 pixels. The
        // message shows the measured width on failure.
        QVERIFY2(width >= QFontMetrics(QApplication::font()).horizontalAdvance(m.title) + 100,
                 qPrintable(QString::number(width)));
    }

    // A fatal message is first shown through the asker, and the fatal handler is called only
    // afterwards. A notice never calls the handler.
    void fatalEndsAfterTheMessage()
    {
        MessageBoxReporter reporter;
        QStringList order;
        reporter.setAsker([&](const Message& m, QWidget*) {
            order << u"message: "_s + m.text;
            return Button::Ok;
        });
        reporter.setOnFatal([&] { order << u"end"_s; });
        reporter.report({Level::Notice, Icon::Information, u"t"_s, u"заметка"_s});
        QCOMPARE(order, QStringList{u"message: заметка"_s});
        reporter.report({Level::Fatal, Icon::Error, u"t"_s, u"конец"_s});
        QCOMPARE(order, (QStringList{u"message: заметка"_s, u"message: конец"_s, u"end"_s}));
    }

    // A worker's report hands the question to the GUI thread and blocks until it is answered.
    // QTRY_VERIFY keeps the GUI event loop running meanwhile, which is what lets the asker run
    // there.
    void workerWaitsForTheGuiThread()
    {
        MessageBoxReporter reporter;
        QThread* askedOn = nullptr;
        reporter.setAsker([&](const Message&, QWidget*) {
            askedOn = QThread::currentThread();
            return Button::Yes;
        });
        Button answer = Button::None;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            answer = reporter.report(
                {Level::Question, Icon::Question, u"t"_s, u"?"_s, Button::Yes | Button::No, Button::No});
        }));
        worker->start();
        QTRY_VERIFY(worker->isFinished());
        QCOMPARE(askedOn, qApp->thread());
        QCOMPARE(answer, Button::Yes);
    }

    // Once the reporter is closing, a worker's report returns without asking. A question gets
    // Cancel when offered and otherwise No, even with Yes as the default. Notices and fatal
    // messages get Ok.
    void workerAnsweredAtOnceWhileClosing_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<int>("expected");
        const int yesNo = int(Button::Yes) | int(Button::No);
        // "Try again?" with Yes preselected must not become a retry that never ends.
        QTest::newRow("retry question") << int(Level::Question) << yesNo << int(Button::Yes) << int(Button::No);
        QTest::newRow("cancel offered") << int(Level::Question) << (yesNo | int(Button::Cancel)) << int(Button::Yes)
                                        << int(Button::Cancel);
        QTest::newRow("notice") << int(Level::Notice) << int(Button::Ok) << int(Button::Ok) << int(Button::Ok);
        QTest::newRow("fatal") << int(Level::Fatal) << int(Button::Ok) << int(Button::Ok) << int(Button::Ok);
    }

    void workerAnsweredAtOnceWhileClosing()
    {
        QFETCH(int, level);
        QFETCH(int, buttons);
        QFETCH(int, defaultButton);
        QFETCH(int, expected);
        MessageBoxReporter reporter;
        int asked = 0;
        int ended = 0;
        reporter.setAsker([&](const Message&, QWidget*) {
            ++asked;
            return Button::Yes;
        });
        reporter.setOnFatal([&] { ++ended; });
        // releaseWaiting switches the reporter into its closing state before any worker asks.
        reporter.releaseWaiting();
        QVERIFY(reporter.isClosing());
        Button answer = Button::None;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            answer = reporter.report({Level(level), Icon::Question, u"Файл kagent"_s, u"Попробовать ещё раз?"_s,
                                      Buttons(buttons), Button(defaultButton)});
        }));
        worker->start();
        // The GUI thread runs no event loop here, as when it waits for the worker to end.
        QVERIFY(worker->wait(QDeadlineTimer(5000)));
        QCOMPARE(int(answer), expected);
        // Running events after the worker ends shows that no queued question surfaces later. A
        // fatal message sent while closing does not call the fatal handler.
        QCoreApplication::processEvents();
        QCOMPARE(asked, 0);
        QCOMPARE(ended, 0);
    }

    // A worker already blocked on a question is released by releaseWaiting with No, although Yes
    // is the default.
    void closingReleasesAWaitingWorker()
    {
        MessageBoxReporter reporter;
        int asked = 0;
        reporter.setAsker([&](const Message&, QWidget*) {
            ++asked;
            return Button::Yes;
        });
        Button answer = Button::None;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            answer = reporter.report(
                {Level::Question, Icon::Question, u"t"_s, u"?"_s, Button::Yes | Button::No, Button::Yes});
        }));
        worker->start();
        // The question is on its way to the GUI thread, which is busy and then starts closing.
        QTest::qSleep(100);
        // After 100 ms the worker must still be waiting, because qSleep runs no events on the GUI
        // thread.
        QVERIFY(!worker->isFinished());
        reporter.releaseWaiting();
        QVERIFY(worker->wait(QDeadlineTimer(5000)));
        QCOMPARE(answer, Button::No);
        // The question it no longer waits for is never shown.
        QCoreApplication::processEvents();
        // No question reached the asker. The GUI thread's own report just below still goes to the
        // asker and gets its Yes.
        QCOMPARE(asked, 0);

        // Messages of the GUI thread itself still reach the operator.
        QCOMPARE(
            reporter.report({Level::Question, Icon::Question, u"t"_s, u"?"_s, Button::Yes | Button::No, Button::No}),
            Button::Yes);
        QCOMPARE(asked, 1);
    }
};

// Creates the application and runs each private slot with its data rows.
QTEST_MAIN(TestMessageBoxReporter)
#include "tst_messageboxreporter.moc"
