// SPDX-License-Identifier: GPL-3.0-or-later
#include "register/certificatemark.h"

namespace vetcert {

CertificateMark certificateMark(Date validUntil, Date today)
{
    const qint64 d = validUntil.dayNumber();
    const qint64 t = today.dayNumber();
    CertificateMark m;
    // The comparison is strict: a certificate valid until the 10th keeps the normal style on the
    // 10th and is struck out from the 11th.
    m.style = d < t ? CertificateMark::StruckOut : CertificateMark::Normal;
    // The expired icon already shows on the last valid day, while the style is still normal; after
    // that, a gap of 1, 2 or 3 days gives the soon icon and 4 or more gives no icon.
    if (d <= t)
        m.icon = CertificateMark::Expired;
    else if (d - t <= 3)
        m.icon = CertificateMark::ExpiresSoon;
    return m;
}

} // namespace vetcert
