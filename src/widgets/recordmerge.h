// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/record.h"

#include <QDialog>
#include <QString>
#include <map>
#include <vector>

class QRadioButton;

namespace vetcert {

/// Two operators on one record: `base` as this operator read it, `mine` as this operator wants it
/// written, `theirs` as another operator (another program or window) stored it meanwhile. Field by
/// field, a change of one side wins over a field the other left alone.
struct RecordMerge
{
    explicit RecordMerge(FileId id) : merged(id) {}
    /// Theirs with this operator's changes over it; a field both changed holds this operator's value
    /// until chosen otherwise.
    AnyRecord merged;
    std::vector<int> taken;     ///< fields only the other side changed: their value
    std::vector<int> kept;      ///< fields only this operator changed: this operator's value
    std::vector<int> conflicts; ///< fields both changed, to different values
};

RecordMerge mergeRecords(const RecordRef& base, const RecordRef& mine, const RecordRef& theirs);

/// The fields named as messages name them ("FR3:S13, FR3:S151").
QString fieldList(const FileDef& def, const std::vector<int>& fields);

/// What the operator is told after a merge: the record changed meanwhile, which fields were taken from
/// the other save, which of this operator's changes stay, how the fields both changed were settled, and
/// that nothing is written yet.
QString mergeReport(const FileDef& def, const RecordMerge& merge, const std::vector<int>& chosenTheirs);

/// Shows the fields that both operators changed, each with both values ("ваше" / "записано другим"),
/// for the operator to choose; "ваше" is chosen at first. Opened window-modal (open()); however it
/// closes, chosenTheirs() then tells the choice.
class MergeDialog : public QDialog
{
    Q_OBJECT
public:
    MergeDialog(const FileDef& def, const RecordRef& mine, const RecordRef& theirs, const std::vector<int>& conflicts,
                QWidget* parent);

    /// The choice of one field: "ваше" (mine) or "записано другим" (theirs).
    QRadioButton* mineButton(int field) const { return m_choices.at(field).first; }
    QRadioButton* theirsButton(int field) const { return m_choices.at(field).second; }
    /// The fields for which the other operator's value is chosen.
    std::vector<int> chosenTheirs() const;

private:
    std::map<int, std::pair<QRadioButton*, QRadioButton*>> m_choices;
};

} // namespace vetcert
