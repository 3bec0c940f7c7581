// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "query/recordpager.h"

#include <QObject>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace vetcert {

class Store;

/// Counts a list's entries and a record's place among them on a worker thread with a context of its own:
/// over a million records a count takes tens of milliseconds that the window's thread does not wait for.
/// Only the latest question is worked on (one asked while another is counted replaces any waiting); the
/// answer comes back on the owner's thread through counted().
class OrderCounter : public QObject
{
    Q_OBJECT
public:
    /// Reads `file` of `store`; `procedure` names the worker's context in messages.
    OrderCounter(Store& store, QString procedure, FileId file, QObject* parent = nullptr);
    /// Waits for the count running, if any; no answer follows.
    ~OrderCounter() override;
    Q_DISABLE_COPY_MOVE(OrderCounter)

    struct Question
    {
        quint64 ticket = 0; // handed back with the answer
        RecordPager::Selection selection;
        bool total = false;                     // how many entries the list holds
        std::optional<RecordPager::Row> anchor; // how many come before this record
    };
    struct Answer
    {
        quint64 ticket = 0;
        std::optional<qint64> total;
        std::optional<qint64> rank;
        qint64 anchorPosition = 0;
    };

    void ask(Question question);
    /// True while a question waits or is counted.
    bool isBusy() const;

signals:
    void counted(const vetcert::OrderCounter::Answer& answer);

private:
    void run();

    Store& m_store;
    QString m_procedure;
    FileId m_file;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Question> m_waiting;
    bool m_counting = false;
    bool m_stop = false;
    std::thread m_worker;
};

} // namespace vetcert
