// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/messageboxreporter.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QThread>

using namespace Qt::StringLiterals;

namespace vetcert {

// By default a QMessageBox is shown, and a fatal message ends the event loop with exit code 1. The
// receiver QObject belongs to the constructing thread, so calls queued to it run in that thread's
// event loop.
MessageBoxReporter::MessageBoxReporter()
    : m_asker(&MessageBoxReporter::showMessageBox), m_onFatal([] { QCoreApplication::exit(1); }),
      m_receiver(std::make_unique<QObject>())
{
}

MessageBoxReporter::~MessageBoxReporter() = default;

Button MessageBoxReporter::report(const Message& message)
{
    QCoreApplication* app = QCoreApplication::instance();
    // With no application, or when already on the application's thread, the box is shown directly;
    // any other thread hands the message over.
    if (!app || QThread::currentThread() == app->thread())
        return reportHere(message);
    return reportFromWorker(message);
}

Button MessageBoxReporter::reportFromWorker(const Message& message)
{
    // The worker waits for the operator's answer, or for the program to start closing.
    struct Pending
    {
        Button answer = Button::None;
        bool done = false;
    };
    // Workers take turns here: a second worker waits until the first one has its answer, so
    // workers show at most one box at a time.
    std::lock_guard one(m_oneAtATime);
    // Once closing has begun, a worker reports to stderr without involving the GUI thread.
    if (isClosing())
        return StderrReporter().report(message);
    // Shared ownership keeps Pending alive for a queued call that runs after the worker has
    // already returned on closing.
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(
        m_receiver.get(),
        [this, pending, message] {
            // The worker was released by releaseWaiting() and has already answered through stderr,
            // so no box is shown.
            if (isClosing())
                return; // the worker went on with the safe answer already
            const Button answer = reportHere(message);
            // The answer is written under the same mutex the worker waits on, so the worker sees
            // `done` and `answer` together.
            std::lock_guard lock(m_mutex);
            pending->answer = answer;
            pending->done = true;
            m_answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_mutex);
    // The predicate guards against spurious wakeups; the worker wakes either for an answer or for
    // releaseWaiting().
    m_answered.wait(lock, [&] { return pending->done || m_closing; });
    if (pending->done)
        return pending->answer;
    lock.unlock();
    // Released without an answer, the worker falls back to the stderr report outside the lock.
    return StderrReporter().report(message);
}

void MessageBoxReporter::releaseWaiting()
{
    std::lock_guard lock(m_mutex);
    // Every waiting worker wakes and goes to stderr, and any later report from a worker does the
    // same.
    m_closing = true;
    m_answered.notify_all();
}

bool MessageBoxReporter::isClosing() const
{
    std::lock_guard lock(m_mutex);
    return m_closing;
}

Button MessageBoxReporter::reportHere(const Message& message)
{
    Message shown = message;
    // Only questions keep their buttons; every other level shows a single OK button as the
    // default.
    if (shown.level != Level::Question) {
        shown.buttons = Button::Ok;
        shown.defaultButton = Button::Ok;
    }
    Button answer = m_asker(shown, m_parent);
    // Non-questions always answer Ok. For a question, an answer outside the offered buttons
    // becomes Cancel if offered, else No: a Yes|No box answered with Button::None gives No.
    if (message.level != Level::Question)
        answer = Button::Ok;
    else if (!shown.buttons.testFlag(answer))
        answer = shown.buttons.testFlag(Button::Cancel) ? Button::Cancel : Button::No;
    // The fatal handler runs only after the box has closed, so the message is read before the
    // program ends; the answer is still returned.
    if (message.level == Level::Fatal && m_onFatal)
        m_onFatal();
    return answer;
}

Button MessageBoxReporter::showMessageBox(const Message& m, QWidget* parent)
{
    QMessageBox box(parent);
    box.setWindowTitle(m.title);
    box.setText(m.text);
    switch (m.icon) {
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    struct Choice
    {
        Button button;
        QMessageBox::ButtonRole role;
        QString text;
    };
    // The fixed order puts buttons in as OK, Yes, No, Cancel. Their roles let the style arrange
    // them.
    const Choice choices[] = {{Button::Ok, QMessageBox::AcceptRole, u"ОК"_s},
                              {Button::Yes, QMessageBox::YesRole, u"Да"_s},
                              {Button::No, QMessageBox::NoRole, u"Нет"_s},
                              {Button::Cancel, QMessageBox::RejectRole, u"Отмена"_s}};
    std::vector<std::pair<QAbstractButton*, Button>> added;
    for (const Choice& c : choices) {
        if (!m.buttons.testFlag(c.button))
            continue;
        QPushButton* b = box.addButton(c.text, c.role);
        added.emplace_back(b, c.button);
        if (c.button == m.defaultButton)
            box.setDefaultButton(b);
        // Escape maps to Cancel when it is offered, otherwise to No; with neither present, no
        // escape button is set here.
        if (c.button == Button::Cancel || (c.button == Button::No && !m.buttons.testFlag(Button::Cancel)))
            box.setEscapeButton(b);
    }
    // As wide as its title needs beside the window's own buttons: "Изменения не сохранены!" whole.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // The title's width gets one fifth more plus 120 px for the icon and frame buttons: a 200
        // px title gives a 360 px spacer in a new row spanning every column.
        const int title = QFontMetrics(QApplication::font()).horizontalAdvance(m.title) * 6 / 5 + 120;
        grid->addItem(new QSpacerItem(title, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    box.exec();
    // The clicked widget is mapped back to the Button it was added for.
    for (const auto& [widget, button] : added)
        if (box.clickedButton() == widget)
            return button;
    // A box closed without one of its buttons answers Cancel if offered, else No if offered, else
    // Ok.
    return m.buttons.testFlag(Button::Cancel) ? Button::Cancel
                                              : (m.buttons.testFlag(Button::No) ? Button::No : Button::Ok);
}

} // namespace vetcert
