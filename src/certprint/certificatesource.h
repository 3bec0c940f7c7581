// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "certprint/certificatelayout.h"
#include "report/querysource.h"

#include <atomic>

namespace vetcert {

/// The certificates of one number in permit-number order (blank permit numbers first), and before
/// each of them the first settings record read again into the layout's settings slot. With no
/// settings record the built-in positions and font are used, and usedBuiltIn() says so.
class CertificateSource : public RecordSource
{
public:
    CertificateSource(Store& store, QString procedure, qint64 nform, SettingsSlot slot);
    ~CertificateSource() override;
    Q_DISABLE_COPY_MOVE(CertificateSource)

    /// The query that selects the certificates of a number.
    static QueryDescription query(qint64 nform);

    QStringList columns() const override { return m_certificates.columns(); }
    bool open() override;
    Read next(ReportRow& row) override;
    double progress() const override { return m_certificates.progress(); }
    void close() override;

    /// Whether a page was laid out from the built-in settings because LAST held no record.
    bool usedBuiltIn() const { return m_usedBuiltIn.load(); }

private:
    Store& m_store;
    QString m_procedure;
    QuerySource m_certificates;
    SettingsSlot m_slot;
    std::unique_ptr<Context> m_ctx;
    std::atomic<bool> m_usedBuiltIn{false};
};

/// A certificate run as the windows and the command line start it.
struct CertificateRun
{
    ReportLayout layout;
    std::unique_ptr<CertificateSource> source;
};
CertificateRun makeCertificateRun(Store& store, const CertificateValues& values,
                                  const QString& procedure = QStringLiteral("Print_F3"));

/// Whether LAST holds a settings record; when it holds none, printing uses the built-in positions.
bool hasSettingsRecord(Context& ctx);

} // namespace vetcert
