// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/record.h"

#include <QObject>
#include <QPointer>
#include <array>
#include <optional>

class QDialog;
class QLineEdit;

namespace vetcert {

class Context;
class DateEntry;
class NumberEntry;
class PagedListView;
class Toolbar;
struct Licenziy;

/// Edits the permit list in the list itself: an entry over each column of the row; Up and Down save
/// the row and go on editing the row above or below in the same column; Enter saves, Esc gives up.
/// Deleting removes the permit at once, without a question. A save that finds the permit stored by
/// another operator meanwhile keeps that operator's changes and this one's, field by field, as the entry
/// forms do, and leaves the row open to be saved again.
class PermitEditor : public QObject
{
    Q_OBJECT
public:
    PermitEditor(Context& context, PagedListView* list, Toolbar* toolbar);

    bool isEditing() const { return m_editing; }
    /// Opens the entries over a new row (insert) or the current row (change), at a column.
    void insert();
    void change(int column = 0);
    void remove();
    /// Writes the row being edited; false (entries stay open) when it cannot be written.
    bool save();
    void cancel();
    /// The entries of the three columns (LIC:NLIC, LIC:DATALIC, LIC:KOL).
    QLineEdit* entry(int column) const { return m_entries[static_cast<size_t>(column)]; }

signals:
    void saved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open(int column);
    void close();
    void place();
    bool moveOn(bool down, int column);
    void showEntries(const Licenziy& permit);
    void mergeWithStored(const AnyRecord& mine);

    Context& m_ctx;
    PagedListView* m_list;
    Toolbar* m_toolbar;
    QLineEdit* m_number;
    DateEntry* m_date;
    NumberEntry* m_count;
    std::array<QLineEdit*, 3> m_entries{};
    bool m_editing = false;
    bool m_inserting = false;
    qint64 m_position = 0;
    std::optional<AnyRecord> m_base; // the permit as stored when its editing began, or as last merged
    QPointer<QDialog> m_mergeDialog;
};

} // namespace vetcert
