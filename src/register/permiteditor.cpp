// SPDX-License-Identifier: GPL-3.0-or-later
#include "register/permiteditor.h"

#include "data/store.h"
#include "widgets/dateentry.h"
#include "widgets/numberentry.h"
#include "widgets/pagedlistview.h"
#include "widgets/pagedrecordmodel.h"
#include "widgets/recordcopy.h"
#include "widgets/recordedit.h"
#include "widgets/textrule.h"
#include "widgets/toolbar.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace vetcert {

// The three entries are children of the list's viewport, so the rects from visualRect can be given
// straight to setGeometry in place(); the editor itself is parented to the list and lives as long
// as it does.
PermitEditor::PermitEditor(Context& context, PagedListView* list, Toolbar* toolbar)
    : QObject(list), m_ctx(context), m_list(list), m_toolbar(toolbar), m_number(new QLineEdit(list->viewport())),
      m_date(new DateEntry(list->viewport())), m_count(new NumberEntry(9, list->viewport()))
{
    m_number->setObjectName(u"LIC:NLIC"_s);
    m_date->setObjectName(u"LIC:DATALIC"_s);
    m_count->setObjectName(u"LIC:KOL"_s);
    attachTextRule(m_number, u"LIC:NLIC");
    m_date->setAlignment(Qt::AlignRight);
    m_count->setAlignment(Qt::AlignRight);
    // Index 0, 1 and 2 follow the list's columns, and open(), place() and eventFilter() all rely
    // on that order.
    m_entries = {m_number, m_date, m_count};
    m_edit = new RecordEdit(context, FileId::Licenziy, list);
    // Whenever the RecordEdit reports a changed buffer, the entries are refilled from the permit
    // now in the Licenziy file's buffer, so a merged result appears in them.
    connect(m_edit, &RecordEdit::bufferChanged, this,
            [this] { showEntries(m_ctx.file(FileId::Licenziy).record<Licenziy>()); });
    // Once a merge has settled, focus goes back to the number entry, but only while the row is
    // still being edited.
    connect(m_edit, &RecordEdit::mergeSettled, this, [this] {
        if (m_editing)
            m_number->setFocus();
    });
    // The entries stay hidden until open() shows them; the filter gives Up, Down, Enter and Esc
    // their row meaning.
    for (QLineEdit* e : m_entries) {
        e->hide();
        e->installEventFilter(this);
    }
}

void PermitEditor::insert()
{
    // Any row already being edited is written first; if that fails, it stays open and no new row
    // is started.
    if (m_editing && !save())
        return;
    m_inserting = true;
    // Position 0 stands for "no stored permit". When m_inserting is set, save() inserts instead of
    // comparing positions.
    m_position = 0;
    m_number->clear();
    m_date->setValue(Date());
    m_count->setValue(0);
    open(0);
}

void PermitEditor::change(int column)
{
    if (m_editing && !save())
        return;
    // With no current record, for example in an empty list, nothing opens.
    const AnyRecord* rec = m_list->pagedModel()->currentRecord();
    if (!rec)
        return;
    m_inserting = false;
    m_position = m_list->pagedModel()->currentPosition();
    // The permit as stored now: what the save is checked against, and what the entries start from.
    DataFile& f = m_ctx.file(FileId::Licenziy);
    // The current row's permit is read again from the file. If the read fails, the list is
    // refreshed and no entries open.
    if (f.read(m_position) != Status::Ok) {
        m_list->pagedModel()->refresh();
        return;
    }
    // begin() runs while the buffer holds the freshly read permit. save() later rebuilds the
    // buffer from m_edit->stored() before the entries are applied.
    m_edit->begin();
    showEntries(f.record<Licenziy>());
    open(column);
}

void PermitEditor::showEntries(const Licenziy& l)
{
    m_number->setText(l.NLIC.toString());
    m_date->setValue(l.DATALIC);
    // Only the integer part of KOL is shown, so the entry never displays a fraction.
    m_count->setValue(l.KOL.integerPart());
}

void PermitEditor::remove()
{
    // An open edit is given up, not saved, before the row is deleted.
    if (m_editing)
        cancel();
    const qint64 pos = m_list->pagedModel()->currentPosition();
    // A position of 0 means there is no current row to delete.
    if (!pos)
        return;
    DataFile& f = m_ctx.file(FileId::Licenziy);
    // Only a permit that can still be read is removed. The list is refreshed, and saved() is
    // emitted, whether or not the read succeeded.
    if (f.read(pos) == Status::Ok)
        f.remove(false);
    m_list->pagedModel()->refresh();
    emit saved();
}

void PermitEditor::open(int column)
{
    m_editing = true;
    place();
    for (QLineEdit* e : m_entries)
        e->show();
    // An out-of-range column goes to the nearest entry: -1 focuses the number and 5 focuses the
    // quantity.
    QLineEdit* e = m_entries[static_cast<size_t>(std::clamp(column, 0, 2))];
    e->setFocus();
    e->selectAll();
}

void PermitEditor::place()
{
    PagedRecordModel* model = m_list->pagedModel();
    // When inserting, or when the list is empty, a current row of -1 becomes row 0. In other cases
    // the current row is used as it is.
    const int row = m_inserting || model->isEmpty() ? std::max(0, model->currentRow()) : model->currentRow();
    for (int c = 0; c < 3; ++c) {
        QRect r = m_list->visualRect(model->index(row, c));
        // Row 0 of an empty list has no rect, so one is built from the column's position and width
        // and the default row height at the top of the viewport.
        if (!r.isValid()) // an empty list: the first row's place
            r = QRect(m_list->columnViewportPosition(c), 0, m_list->columnWidth(c),
                      m_list->verticalHeader()->defaultSectionSize());
        m_entries[static_cast<size_t>(c)]->setGeometry(r);
    }
}

void PermitEditor::close()
{
    m_editing = false;
    for (QLineEdit* e : m_entries)
        e->hide();
    // Focus goes back to the list so that the keyboard keeps driving it once the entries are
    // hidden.
    m_list->setFocus();
}

bool PermitEditor::save()
{
    if (!m_editing)
        return true;
    // A date that cannot be committed keeps the row open.
    if (!m_date->commit())
        return false;
    if (m_edit->isChoosing())
        return false; // the operator is still choosing between two saves
    DataFile& f = m_ctx.file(FileId::Licenziy);
    // A new permit starts from a cleared buffer. A changed one must still be at the position where
    // editing began, and it starts from the stored copy, so fields without an entry keep their
    // stored values.
    if (m_inserting)
        f.buffer().clear();
    else if (f.position() != m_position)
        return false; // not the permit whose editing began: nothing to write over
    else
        copyRecord(f.buffer(), m_edit->stored().ref());
    Licenziy& l = f.record<Licenziy>();
    // Text that NLIC refuses leaves the row open with focus on the number.
    if (l.NLIC.set(m_number->text()) != TextError::None) {
        m_number->setFocus();
        return false;
    }
    l.DATALIC = m_date->value();
    // The quantity is written as a whole number.
    l.KOL.setInteger(m_count->value());
    if (m_inserting) {
        // A failed insert leaves the entries open so the row can be saved again.
        if (f.insert() != Status::Ok)
            return false;
    } else {
        // Stored or deleted by another operator meanwhile: the same merge and question as the entry forms.
        switch (m_edit->change()) {
        case RecordEdit::Outcome::Written:
            break;
        // GivenUp closes the entries without writing and refreshes the list.
        case RecordEdit::Outcome::GivenUp:
            cancel();
            m_list->pagedModel()->refresh();
            return false;
        // Merging and Failed both keep the row open; after a merge, the mergeSettled handler puts
        // focus back on the number.
        case RecordEdit::Outcome::Merging:
        case RecordEdit::Outcome::Failed:
            return false;
        }
    }
    // The position is taken before close() so that the list can be moved onto the written row.
    const qint64 pos = f.position();
    close();
    m_list->pagedModel()->showPosition(pos);
    emit saved();
    return true;
}

void PermitEditor::cancel()
{
    m_edit->abandon();
    close();
}

bool PermitEditor::moveOn(bool down, int column)
{
    // If the save fails, the edit stays on the current row and the list does not move.
    if (!save())
        return false;
    PagedRecordModel* model = m_list->pagedModel();
    if (!(down ? model->stepDown() : model->stepUp()))
        return true; // at the end: the row is saved and editing stops
    // Because save() has already closed the entries, the save() inside change() returns true at
    // once and the next row opens in the same column.
    change(column);
    return true;
}

bool PermitEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_editing) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            // The loop finds the entry that received the key, and that entry's index becomes the
            // column on the next row.
            for (int c = 0; c < 3; ++c)
                if (m_entries[static_cast<size_t>(c)] == watched)
                    moveOn(key->key() == Qt::Key_Down, c);
            // Arrow, Enter and Esc keys are consumed even when the save fails, so the entries
            // never handle them.
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            save();
            return true;
        case Qt::Key_Escape:
            cancel();
            return true;
        default:
            break;
        }
    }
    // Other keys, and every key while not editing, pass on unchanged.
    return QObject::eventFilter(watched, event);
}

} // namespace vetcert
