// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/entryform.h"

#include <span>

class QLineEdit;
class QPushButton;

namespace vetcert {

struct FixedItem;

class Help;
class NumberEntry;

/// The counterparty form: inserts, changes, shows or deletes the counterparty in the caller's KAGENT
/// buffer. A delete is done at once without the window (refused while certificates name the
/// counterparty); a changed name is carried over to the certificates by the store.
class UpdateAgent : public EntryForm
{
    Q_OBJECT
public:
    static inline const QString kProcedure = QStringLiteral("UpdateAgent");

    /// `help`, when given, takes "UpdateAgent" as its current topic while the form is shown.
    UpdateAgent(Context& context, Request request, Help* help = nullptr, QWidget* parent = nullptr);
    /// The form's controls as laid out, what the form is built from and the fit checks read.
    static std::span<const FixedItem> layoutTable();

    NumberEntry* idEntry() const { return m_id; }
    QLineEdit* nameEntry() const { return m_name; }

protected:
    void showField(QWidget* control, int field) override;
    QString takeField(QWidget* control, int field) override;

private:
    NumberEntry* m_id;
    QLineEdit* m_name;
};

} // namespace vetcert
