// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ordercomputation.h"

#include "data/store.h"
#include "query/passcontrol.h"
#include "query/recordpager.h"

#include <QThread>

namespace vetcert {

// Shared by the GUI thread and one worker: the GUI thread sets control.cancel and reads
// control.done through scored(); positions and error are written by the worker and read only in
// finished(), after the thread has ended.
struct OrderComputation::Run
{
    PassControl control;
    std::optional<std::vector<qint64>> positions;
    QString error;
};

OrderComputation::OrderComputation(Store& store, QString procedure, FileId file, QObject* parent)
    : QObject(parent), m_store(store), m_procedure(std::move(procedure)), m_file(file)
{
}

OrderComputation::~OrderComputation()
{
    // The cancel flag is set first, so the worker stops at its next record instead of scoring the
    // rest of the file while the destructor waits.
    cancel();
    waitForWorkers();
}

void OrderComputation::start(const QString& order, const QString& filter, const expr::Variables& vars)
{
    // The previous run is only flagged and forgotten here; its thread stays in m_workers until its
    // own finished() removes it.
    cancel();
    auto run = std::make_shared<Run>();
    m_current = run;
    Store& store = m_store;
    const FileId file = m_file;
    // The lambda holds its Run by shared_ptr, so the Run outlives m_current.reset() in cancel() or
    // finished().
    QThread* worker = QThread::create([run, &store, procedure = m_procedure, file, order, filter, vars] {
        // A context of the worker's own: its own connection, read in short batches, once through the file
        // with a small page cache, not one filled afresh at every search.
        Context ctx(store, procedure);
        ctx.setOnePass();
        if (!ctx.openGroup(file)) {
            run->error = QStringLiteral("Файл не открыт");
            return;
        }
        {
            PassScope scope(run->control);
            RecordPager pager(ctx, file);
            // If the filter or the order fails, positions stays empty and finished() emits
            // failed() with the error text the pager wrote.
            if (pager.setFilter(filter, vars, &run->error))
                run->positions = pager.computeOrder(order, vars, &run->error);
        }
        ctx.closeGroup(file);
    });
    m_workers.emplace_back(run, worker);
    // QThread::finished is emitted on the worker thread; because `this` is the context, the lambda
    // runs queued on this object's thread.
    connect(worker, &QThread::finished, this, [this, run] { finished(run); });
    worker->start();
}

void OrderComputation::cancel()
{
    if (m_current)
        m_current->control.cancel = true;
    m_current.reset();
}

qint64 OrderComputation::scored() const
{
    return m_current ? m_current->control.done.load() : 0;
}

void OrderComputation::waitForWorkers()
{
    for (auto& [run, worker] : m_workers) {
        worker->wait();
        delete worker;
    }
    m_workers.clear();
}

void OrderComputation::finished(const std::shared_ptr<Run>& run)
{
    for (auto it = m_workers.begin(); it != m_workers.end(); ++it)
        if (it->first == run) {
            // finished is emitted while the thread is still winding down; wait() makes sure it has
            // ended before the QThread is deleted.
            it->second->wait();
            delete it->second;
            m_workers.erase(it);
            break;
        }
    // A run given up meanwhile is still reaped above, but it emits no signal.
    if (run != m_current)
        return; // given up meanwhile
    m_current.reset();
    if (run->positions)
        emit computed(*run->positions);
    else
        emit failed(run->error);
}

} // namespace vetcert
