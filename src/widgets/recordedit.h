// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/record.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QWidget;

namespace vetcert {

class Context;
class DataFile;

/// The save of a record an operator edits while others may save or delete it too, one flow for every
/// window that edits records (the entry forms, the permit list's row editor):
///
/// - A change refused because another operator stored the record meanwhile: the buffer takes the stored
///   record with this operator's changes over it field by field; a field both changed is shown with both
///   values for the operator to choose (MergeDialog); the operator is told which fields came from the
///   other save, and saves again.
/// - A record deleted meanwhile: the operator is asked whether to add it anew with the changes ("Записать
///   её заново?"); a counterparty, whose number the store hands out, is only told about.
/// - A change the operator gave up when asked by the store: given up.
class RecordEdit : public QObject
{
    Q_OBJECT
public:
    /// Edits the buffer of `file` in `context`; `window` parents the merge dialog and titles the messages.
    RecordEdit(Context& context, FileId file, QWidget* window);
    ~RecordEdit() override;

    /// The record in the buffer is the one as stored now: what a later merge compares both sides with.
    void begin();
    /// The record as stored when editing began, or as another operator stored it when a save found out.
    const AnyRecord& stored() const { return *m_stored; }

    enum class Outcome {
        Written, ///< changed, or added anew after being deleted elsewhere
        GivenUp, ///< the operator gave the change up when asked
        Merging, ///< stored meanwhile: the buffer holds the merge, the operator looks and saves again
        Failed   ///< not written, the operator was told; the buffer holds the operator's record
    };
    /// Writes the buffer over the record as stored.
    Outcome change();
    /// The operator is still choosing between the two saves' values.
    bool isChoosing() const { return m_dialog != nullptr; }
    /// Closes the choice without taking it (the window goes away).
    void abandon();

signals:
    /// The buffer holds a different record (the merge, then the operator's choice): show it.
    void bufferChanged();
    /// The merge is settled and told: the operator goes on editing.
    void mergeSettled();

private:
    DataFile& file() const;
    void merge(const AnyRecord& mine);
    Outcome deletedMeanwhile(const AnyRecord& mine);
    void tell(const QString& text) const;

    Context& m_context;
    FileId m_file;
    QWidget* m_window;
    std::optional<AnyRecord> m_stored;
    QPointer<QDialog> m_dialog;
};

} // namespace vetcert
