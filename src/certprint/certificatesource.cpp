// SPDX-License-Identifier: GPL-3.0-or-later
#include "certprint/certificatesource.h"

using namespace Qt::StringLiterals;

namespace vetcert {

// Selects Forma3 records whose Nform equals the run's nform, in K1 order; only the FR3: sources
// are fetched as fields, since Z5 and Z6 come from the run.
QueryDescription CertificateSource::query(qint64 nform)
{
    QueryDescription d;
    d.file = FileId::Forma3;
    d.filter = u"nform=FR3:Nform"_s;
    d.order = u"FR3:K1"_s;
    d.includeBlankKeys = true;
    d.variables.setInt(u"nform"_s, nform);
    for (const CertificateControl& c : certificateControls())
        if (QStringView(c.source).startsWith(u"FR3:"))
            d.fields << QString::fromUtf16(c.source);
    return d;
}

CertificateSource::CertificateSource(Store& store, QString procedure, qint64 nform, SettingsSlot slot)
    : m_store(store), m_procedure(procedure), m_certificates(store, std::move(procedure), query(nform)),
      m_slot(std::move(slot))
{
}

CertificateSource::~CertificateSource() = default;

// LAST is opened first and kept open for the whole run so each page can reread its settings; any
// failure undoes what was opened.
bool CertificateSource::open()
{
    m_ctx = std::make_unique<Context>(m_store, m_procedure);
    if (!m_ctx->openGroup(FileId::Last)) {
        m_ctx.reset();
        return false;
    }
    if (!m_certificates.open()) {
        close();
        return false;
    }
    return true;
}

RecordSource::Read CertificateSource::next(ReportRow& row)
{
    // End of data or an error is passed through without touching the settings.
    const Read read = m_certificates.next(row);
    if (read != Read::Record)
        return read;
    // Read again for every page: a record saved in the editor meanwhile prints from the next page on.
    if (!readFirstSettings(m_ctx->file(FileId::Last), m_slot.get())) {
        *m_slot = PrintSettings::builtIn();
        m_usedBuiltIn = true;
    }
    return read;
}

// Also undoes a partial open: the context is closed only if it exists.
void CertificateSource::close()
{
    m_certificates.close();
    if (m_ctx) {
        m_ctx->closeGroup(FileId::Last);
        m_ctx.reset();
    }
}

CertificateRun makeCertificateRun(Store& store, const CertificateValues& values, const QString& procedure)
{
    // The one slot shared by layout and source: the source writes each page's settings, the layout
    // reads them; it starts with the built-in settings.
    auto slot = std::make_shared<PrintSettings>(PrintSettings::builtIn());
    CertificateRun run;
    run.layout = certificateLayout(values, slot);
    run.source = std::make_unique<CertificateSource>(store, procedure, values.nform, slot);
    return run;
}

// True only when LAST opens and holds at least one record; the group is closed again before
// returning.
bool hasSettingsRecord(Context& ctx)
{
    if (!ctx.openGroup(FileId::Last))
        return false;
    const bool any = ctx.file(FileId::Last).count() > 0;
    ctx.closeGroup(FileId::Last);
    return any;
}

} // namespace vetcert
