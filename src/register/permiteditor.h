// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/record.h"

#include <QObject>
#include <array>

class QLineEdit;

namespace vetcert {

class Context;
class DateEntry;
class NumberEntry;
class PagedListView;
class RecordEdit;
class Toolbar;
struct Licenziy;

/// Edits the permit list in the list itself: an entry over each column of the row; Up and Down save
/// the row and go on editing the row above or below in the same column; Enter saves, Esc gives up.
/// Deleting removes the permit at once, without a question. A save that finds the permit stored or
/// deleted by another operator meanwhile goes the entry forms' way (RecordEdit): the changes of both
/// merged field by field and the row left open to be saved again, or the question whether to add the
/// permit anew.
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
    RecordEdit* m_edit = nullptr; // the save against the permit as stored when its editing began
};

} // namespace vetcert
