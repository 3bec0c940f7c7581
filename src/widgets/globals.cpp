// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/globals.h"

#include "data/issuers.h"

#include <array>
#include <utility>

namespace vetcert {

Globals::Globals()
{
    const IssuerLines defaults = IssuerLines::defaults();
    // Index i addresses Z(i+1) through issuerLine(), so Z1 takes defaults.z[0] and Z6 takes
    // defaults.z[5].
    for (int i = 0; i < 6; ++i)
        issuerLine(i).setCut(defaults.z[static_cast<size_t>(i)]);
}

void Globals::setReportQueryResult(const QString& filter)
{
    REPORTQUERYRESULT = filter;
}

QString Globals::takeReportQueryResult()
{
    // std::exchange returns the stored filter and leaves REPORTQUERYRESULT empty in one step, so a
    // second take gets an empty string.
    return std::exchange(REPORTQUERYRESULT, QString());
}

Text<Globals::kIssuerWidth>& Globals::issuerLine(int i)
{
    const std::array<Text<kIssuerWidth>*, 6> lines{&Z1, &Z2, &Z3, &Z4, &Z5, &Z6};
    // at() throws std::out_of_range for any index outside 0…5 rather than reading past the six
    // pointers.
    return *lines.at(static_cast<size_t>(i));
}

const Text<Globals::kIssuerWidth>& Globals::issuerLine(int i) const
{
    // The const overload reuses the other one, which only picks a member and writes nothing.
    return const_cast<Globals*>(this)->issuerLine(i);
}

} // namespace vetcert
