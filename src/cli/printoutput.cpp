// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/printoutput.h"

#include "certprint/printqueue.h"
#include "core/settingsfile.h"
#include "report/reportdocument.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vetcert::cli {

bool PrintOutput::take(Options& opt, int* status)
{
    // Each value is taken straight into its member; a nonzero `status` means the value was
    // missing.
    const bool pdf = opt.take(u"--pdf"_s, &m_pdf, status);
    if (*status)
        return false;
    const bool queue = opt.take(u"--printer"_s, &m_queue, status);
    if (*status)
        return false;
    QString named;
    m_profileNamed = opt.take(u"--profile"_s, &named, status);
    if (*status)
        return false;
    // Exactly one destination: both --pdf and --printer, or neither, is a usage error.
    if (pdf == queue) {
        *status = Options::usageError(u"нужен один из --pdf ФАЙЛ.pdf и --printer ОЧЕРЕДЬ"_s);
        return false;
    }
    // These are the last options taken, so leftovers are unknown.
    if (!opt.args.isEmpty()) {
        *status = Options::usageError(u"лишние аргументы: %1"_s.arg(opt.args.join(u' ')));
        return false;
    }
    // The settings file is read only when a profile can apply; with --pdf alone the profile stays
    // default.
    if (m_profileNamed || queue) {
        const SettingsFile settings(opt.settingsFile());
        if (m_profileNamed) {
            const auto kept = printerProfiles(settings);
            // --profile refuses a queue with no kept profile, with exit 1.
            if (std::none_of(kept.begin(), kept.end(), [&](const auto& p) { return p.first == named; })) {
                Options::error(
                    u"--profile: для принтера «%1» поправка не сохранена (vetcert printer-profile --list)"_s.arg(
                        named));
                *status = 1;
                return false;
            }
        }
        // A named profile wins over the queue's own.
        m_profile = printerProfile(settings, m_profileNamed ? named : m_queue);
    }
    return true;
}

bool PrintOutput::write(const ReportDocument& doc, const PageUnderlay& underlay) const
{
    QString error;
    // A queue comes first; a PDF gets the underlay only when the profile is the identity, and a
    // profiled PDF is written without it.
    const bool written = !m_queue.isEmpty()       ? printToQueue(doc, m_queue, &error, m_profile)
                         : m_profile.isIdentity() ? writePdf(doc, m_pdf, &error, underlay)
                                                  : writeProfiledPdf(doc, m_pdf, m_profile, &error);
    if (written)
        return true;
    Options::error(error);
    return false;
}

} // namespace vetcert::cli
