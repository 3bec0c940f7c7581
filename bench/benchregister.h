// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the benchmarks of the register's windows share: the register they run on, filled once with
// demo data, and a toolbar that no frame shows.

#include "cli/demodata.h"
#include "data/store.h"
#include "widgets/toolbar.h"

#include <QDir>
#include <cstdio>

namespace vetcert::bench {

/// $VETCERT_BENCH_CERTS certificates, 1,000,000 by default.
inline qint64 certificateCount()
{
    const QByteArray env = qgetenv("VETCERT_BENCH_CERTS");
    return env.isEmpty() ? 1000000 : env.toLongLong();
}

/// $VETCERT_BENCH_REGISTER, /tmp/vetcert-bench-register-<n> by default.
inline QString dataDir()
{
    const QByteArray env = qgetenv("VETCERT_BENCH_REGISTER");
    return env.isEmpty() ? QStringLiteral("/tmp/vetcert-bench-register-%1").arg(certificateCount())
                         : QString::fromLocal8Bit(env);
}

/// Adds demo certificates (and 20,000 counterparties) until the register holds certificateCount().
inline void fillRegister(Store& store, Context& ctx)
{
    const qint64 have = ctx.file(FileId::Forma3).count();
    if (have >= certificateCount())
        return;
    std::fprintf(stderr, "filling %s with %lld certificates...\n", qPrintable(dataDir()), certificateCount() - have);
    demo::generate(store, certificateCount() - have, 20000, 7);
}

/// The frame's toolbar for a window that runs without a frame.
class NullToolbar : public Toolbar
{
public:
    void setButtonEnabled(ToolButton, bool) override {}
    bool isButtonEnabled(ToolButton) const override { return false; }
    void setButtonTip(ToolButton, const QString&) override {}
    QString buttonTip(ToolButton) const override { return {}; }
    void setStatusText(const QString& text) override { m_text = text; }
    QString statusText() const override { return m_text; }

private:
    QString m_text;
};

} // namespace vetcert::bench
