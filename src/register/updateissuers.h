// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/entryform.h"

#include <array>
#include <span>

class QLineEdit;

namespace vetcert {

class Help;
struct FixedItem;

/// The form of one issuer-line set: its six lines, inserted, changed, shown or deleted through the
/// caller's ISSUERS buffer. A delete is done at once without the window.
class UpdateIssuers : public EntryForm
{
    Q_OBJECT
public:
    static inline const QString kProcedure = QStringLiteral("UpdateIssuers");

    UpdateIssuers(Context& context, Request request, Help* help = nullptr, QWidget* parent = nullptr);
    /// The form's controls as laid out, what the form is built from and the fit checks read.
    static std::span<const FixedItem> layoutTable();

    QLineEdit* lineEntry(int i) const { return m_lines[static_cast<size_t>(i)]; }

private:
    std::array<QLineEdit*, 6> m_lines{};
};

} // namespace vetcert
