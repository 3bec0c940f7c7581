// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <atomic>

namespace vetcert {

/// A long pass over a file (an order computed on every record) run on a worker thread: how many
/// records it has scored so far and whether the operator gave it up. The worker's pass reads it
/// per record; any thread may read the counts and set `cancel`.
struct PassControl
{
    std::atomic<bool> cancel{false};
    std::atomic<qint64> done{0};
};

/// While alive, the passes of the current thread report to `control` and stop early when it is
/// cancelled: the scores of the records left are not worked out, and the pass reads as failed.
class PassScope
{
public:
    explicit PassScope(PassControl& control);
    ~PassScope();
    Q_DISABLE_COPY_MOVE(PassScope)

private:
    PassControl* m_previous;
};

/// The control of the current thread's pass; nullptr outside a PassScope.
PassControl* currentPass();

/// Counts one record of the current pass; true when the pass is given up.
inline bool passGivenUp()
{
    PassControl* p = currentPass();
    if (!p)
        return false;
    p->done.store(p->done.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return p->cancel.load(std::memory_order_relaxed);
}

} // namespace vetcert
