// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ordercounter.h"

#include "data/store.h"

namespace vetcert {

OrderCounter::OrderCounter(Store& store, QString procedure, FileId file, QObject* parent)
    : QObject(parent), m_store(store), m_procedure(std::move(procedure)), m_file(file)
{
}

OrderCounter::~OrderCounter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        m_waiting.reset();
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void OrderCounter::ask(Question question)
{
    {
        const std::lock_guard lock(m_mutex);
        m_waiting = std::move(question);
    }
    m_wake.notify_all();
    if (!m_worker.joinable())
        m_worker = std::thread([this] { run(); });
}

bool OrderCounter::isBusy() const
{
    const std::lock_guard lock(m_mutex);
    return m_counting || m_waiting.has_value();
}

void OrderCounter::run()
{
    // The worker's own context, opened at the first question and kept for the next ones.
    std::optional<Context> ctx;
    bool opened = false;
    for (;;) {
        Question q;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_waiting.has_value(); });
            if (m_stop)
                break;
            q = std::move(*m_waiting);
            m_waiting.reset();
            m_counting = true;
        }
        if (!ctx) {
            ctx.emplace(m_store, m_procedure);
            // A count walks an index once: a small page cache, not the windows' large one.
            ctx->setOnePass();
            opened = ctx->openGroup(m_file);
        }
        Answer a;
        a.ticket = q.ticket;
        if (opened) {
            RecordPager pager(*ctx, m_file);
            if (pager.setSelection(q.selection)) {
                if (q.total)
                    a.total = pager.count();
                if (q.anchor) {
                    a.rank = pager.rank(*q.anchor);
                    a.anchorPosition = q.anchor->pos;
                }
            }
        }
        {
            const std::lock_guard lock(m_mutex);
            m_counting = false;
            if (m_stop)
                break;
            // Handed to the owner's thread; dropped there if the owner is gone by then.
            QMetaObject::invokeMethod(
                this, [this, a] { emit counted(a); }, Qt::QueuedConnection);
        }
    }
    if (ctx && opened)
        ctx->closeGroup(m_file);
}

} // namespace vetcert
