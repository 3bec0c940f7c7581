// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/date.h"

#include <Qt>

namespace vetcert {

/// How a row of the certificate list is marked for its valid-until date.
struct CertificateMark
{
    enum Icon { NoIcon = 0, Expired = 1, ExpiresSoon = 2 };
    enum Style { Normal = 0, StruckOut = 2 };
    int icon = NoIcon;
    int style = Normal;
    friend bool operator==(const CertificateMark&, const CertificateMark&) = default;
};

/// Roles under which the certificate list gives a row's mark (column 1) and cell style (every column).
inline constexpr int kMarkIconRole = Qt::UserRole + 1;
inline constexpr int kMarkStyleRole = Qt::UserRole + 2;

/// The mark of a certificate valid until `validUntil` on `today`: struck out once the day has passed,
/// the expired icon from the day itself, the "less than 3 days" icon for 1 to 3 days left. A
/// certificate without a valid-until date counts as expired.
CertificateMark certificateMark(Date validUntil, Date today);

} // namespace vetcert
