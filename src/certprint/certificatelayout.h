// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "certprint/printsettings.h"
#include "report/reportlayout.h"

#include <memory>
#include <vector>

namespace vetcert {

/// One printed value of the certificate layout.
struct CertificateControl
{
    const char16_t* source; ///< the certificate's field ("FR3:S8") or the run's value ("Z5")
    DisplayFormat format;
    TenthsRect builtIn; ///< position and box of the layout itself
    bool sizedToFormat;
    ReportAlign align;
    int pair;      ///< the settings pair that places it, -1 for FR3:S1 (always at its own place)
    Tenths below;  ///< added to the pair's Y: the issuer lines 3 and 6 mm under FR3:P3
    double points; ///< a size of its own whatever the settings say (the issuer lines: 7), 0 for none
};

/// The 29 printed values in the layout's order.
const std::vector<CertificateControl>& certificateControls();

/// What a certificate run takes from the program when it starts.
struct CertificateValues
{
    qint64 nform = 0;              ///< the number of the certificates printed
    Tenths shiftX = 0, shiftY = 0; ///< AX / AY: the whole page moved right / down
    QString z5, z6;                ///< the issuer lines printed under the inspector
};

/// The settings each page is laid out with; the certificate source replaces them before each page.
using SettingsSlot = std::shared_ptr<PrintSettings>;

/// The certificate layout: one A4 page for each certificate read, every value placed from the
/// settings in `slot` as they are when its page is laid out, the page moved by the shift.
ReportLayout certificateLayout(const CertificateValues& values, SettingsSlot slot);

} // namespace vetcert
