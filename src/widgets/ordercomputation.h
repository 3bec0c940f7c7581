// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/record.h"
#include "query/expression.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace vetcert {

class Store;

/// Works out a list's order of positions (an order expression over every record passing a filter, such
/// as the text search's score) on a worker thread with a context of its own, so that the window stays
/// responsive meanwhile. One computation at a time: starting another gives up the one running. A
/// computation given up ends without an answer; its worker stops at the next record it scores.
class OrderComputation : public QObject
{
    Q_OBJECT
public:
    /// Reads `file` of `store`; `procedure` names the worker's context in messages.
    OrderComputation(Store& store, QString procedure, FileId file, QObject* parent = nullptr);
    /// Gives up what runs and waits for its worker.
    ~OrderComputation() override;
    Q_DISABLE_COPY_MOVE(OrderComputation)

    /// Starts computing the positions of the records `filter` passes (blank: every record) in `order`'s
    /// order, with the program values `vars`; computed() or failed() follows unless it is given up.
    void start(const QString& order, const QString& filter, const expr::Variables& vars);
    /// Gives up the computation running, if any; neither computed() nor failed() follows for it.
    void cancel();
    bool isRunning() const { return m_current != nullptr; }
    /// How many records the running computation has scored so far.
    qint64 scored() const;
    /// Waits for every worker given up or running (for tests and for closing).
    void waitForWorkers();

signals:
    void computed(const std::vector<qint64>& positions);
    void failed(const QString& error);

private:
    struct Run;
    void finished(const std::shared_ptr<Run>& run);

    Store& m_store;
    QString m_procedure;
    FileId m_file;
    std::shared_ptr<Run> m_current;
    std::vector<std::pair<std::shared_ptr<Run>, QThread*>> m_workers;
};

} // namespace vetcert
