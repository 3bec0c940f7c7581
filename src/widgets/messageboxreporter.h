// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/reporter.h"

#include <QPointer>
#include <QWidget>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vetcert {

/// Shows every message of the program in a message box on the GUI thread; a message from another
/// thread waits there for the answer. After a fatal message the application ends. Once the program
/// is closing, a message from another thread no longer waits: the GUI thread may be waiting for
/// that very thread to end.
class MessageBoxReporter : public Reporter
{
public:
    /// How a message is put to the operator; tests replace it to answer without a window.
    using Asker = std::function<Button(const Message&, QWidget* parent)>;

    /// Made on the GUI thread.
    MessageBoxReporter();
    ~MessageBoxReporter() override;

    Button report(const Message& message) override;

    /// Message boxes are centred on this window.
    void setParentWindow(QWidget* parent) { m_parent = parent; }
    void setAsker(Asker asker) { m_asker = std::move(asker); }
    /// What ends the application after a fatal message (by default QCoreApplication::exit(1)).
    void setOnFatal(std::function<void()> onFatal) { m_onFatal = std::move(onFatal); }

    /// The program is closing: from now on a message from another thread is written to stderr and
    /// takes its safe answer at once (Cancel or No for a question, never a retry), and one that waits
    /// for the operator now is released with that answer. Messages of the GUI thread still show.
    void releaseWaiting() override;
    bool isClosing() const;

    /// The message box itself, with Russian button texts.
    static Button showMessageBox(const Message& message, QWidget* parent);

private:
    Button reportHere(const Message& message);
    Button reportFromWorker(const Message& message);

    QPointer<QWidget> m_parent;
    Asker m_asker;
    std::function<void()> m_onFatal;
    std::unique_ptr<QObject> m_receiver; // on the GUI thread: workers' messages are shown through it
    std::mutex m_oneAtATime;             // one worker's message box at a time
    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_closing = false;
};

} // namespace vetcert
