// SPDX-License-Identifier: GPL-3.0-or-later
#include "register/permiteditor.h"

#include "data/store.h"
#include "widgets/dateentry.h"
#include "widgets/numberentry.h"
#include "widgets/pagedlistview.h"
#include "widgets/pagedrecordmodel.h"
#include "widgets/recordcopy.h"
#include "widgets/recordmerge.h"
#include "widgets/textrule.h"
#include "widgets/toolbar.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace vetcert {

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
    m_entries = {m_number, m_date, m_count};
    for (QLineEdit* e : m_entries) {
        e->hide();
        e->installEventFilter(this);
    }
}

void PermitEditor::insert()
{
    if (m_editing && !save())
        return;
    m_inserting = true;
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
    const AnyRecord* rec = m_list->pagedModel()->currentRecord();
    if (!rec)
        return;
    m_inserting = false;
    m_position = m_list->pagedModel()->currentPosition();
    // The permit as stored now: what the save is checked against, and what the entries start from.
    DataFile& f = m_ctx.file(FileId::Licenziy);
    if (f.read(m_position) != Status::Ok) {
        m_list->pagedModel()->refresh();
        return;
    }
    m_base = snapshot(f.buffer());
    showEntries(f.record<Licenziy>());
    open(column);
}

void PermitEditor::showEntries(const Licenziy& l)
{
    m_number->setText(l.NLIC.toString());
    m_date->setValue(l.DATALIC);
    m_count->setValue(l.KOL.integerPart());
}

void PermitEditor::remove()
{
    if (m_editing)
        cancel();
    const qint64 pos = m_list->pagedModel()->currentPosition();
    if (!pos)
        return;
    DataFile& f = m_ctx.file(FileId::Licenziy);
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
    QLineEdit* e = m_entries[static_cast<size_t>(std::clamp(column, 0, 2))];
    e->setFocus();
    e->selectAll();
}

void PermitEditor::place()
{
    PagedRecordModel* model = m_list->pagedModel();
    const int row = m_inserting || model->isEmpty() ? std::max(0, model->currentRow()) : model->currentRow();
    for (int c = 0; c < 3; ++c) {
        QRect r = m_list->visualRect(model->index(row, c));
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
    m_list->setFocus();
}

bool PermitEditor::save()
{
    if (!m_editing)
        return true;
    if (!m_date->commit())
        return false;
    if (m_mergeDialog)
        return false; // the operator is still choosing between two saves
    DataFile& f = m_ctx.file(FileId::Licenziy);
    if (m_inserting)
        f.buffer().clear();
    else if (f.position() != m_position || !m_base)
        return false; // not the permit whose editing began: nothing to write over
    else
        copyRecord(f.buffer(), m_base->ref());
    Licenziy& l = f.record<Licenziy>();
    if (l.NLIC.set(m_number->text()) != TextError::None) {
        m_number->setFocus();
        return false;
    }
    l.DATALIC = m_date->value();
    l.KOL.setInteger(m_count->value());
    Status st;
    if (m_inserting) {
        st = f.insert();
    } else {
        const AnyRecord mine = snapshot(f.buffer());
        f.setReportsRefusal(false);
        st = f.update();
        f.setReportsRefusal(true);
        if (f.lastRefusal() == DataFile::Refusal::Changed) {
            mergeWithStored(mine);
            return false;
        }
        if (f.lastRefusal() == DataFile::Refusal::Gone) {
            // Deleted elsewhere while it was being edited: kept as a new permit rather than lost.
            copyRecord(f.buffer(), mine.ref());
            m_inserting = true;
            st = f.insert();
        }
    }
    if (st != Status::Ok)
        return false;
    const qint64 pos = f.position();
    close();
    m_list->pagedModel()->showPosition(pos);
    emit saved();
    return true;
}

void PermitEditor::mergeWithStored(const AnyRecord& mine)
{
    // Another operator stored the permit meanwhile: the buffer holds theirs, the new base of the next save.
    DataFile& f = m_ctx.file(FileId::Licenziy);
    const AnyRecord theirs = snapshot(f.buffer());
    RecordMerge merge = mergeRecords(m_base->ref(), mine.ref(), theirs.ref());
    m_base = theirs;
    auto settle = [this, merge, theirs](const std::vector<int>& chosenTheirs) {
        AnyRecord shown = merge.merged;
        for (int field : chosenTheirs)
            copyField(shown.ref(), theirs.ref(), field);
        showEntries(shown.as<Licenziy>());
        Message m;
        m.icon = Icon::Information;
        m.title = m_list->window()->windowTitle();
        m.text = mergeReport(fileDef(FileId::Licenziy), merge, chosenTheirs);
        m_ctx.store().reporter().report(m);
        if (m_editing)
            m_number->setFocus();
    };
    if (merge.conflicts.empty()) {
        settle({});
        return;
    }
    auto* dialog = new MergeDialog(fileDef(FileId::Licenziy), mine.ref(), theirs.ref(), merge.conflicts, m_list);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_mergeDialog = dialog;
    connect(dialog, &QDialog::finished, this, [dialog, settle] { settle(dialog->chosenTheirs()); });
    dialog->open();
}

void PermitEditor::cancel()
{
    close();
}

bool PermitEditor::moveOn(bool down, int column)
{
    if (!save())
        return false;
    PagedRecordModel* model = m_list->pagedModel();
    if (!(down ? model->stepDown() : model->stepUp()))
        return true; // at the end: the row is saved and editing stops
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
            for (int c = 0; c < 3; ++c)
                if (m_entries[static_cast<size_t>(c)] == watched)
                    moveOn(key->key() == Qt::Key_Down, c);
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
    return QObject::eventFilter(watched, event);
}

} // namespace vetcert
