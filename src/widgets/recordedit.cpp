// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/recordedit.h"

#include "data/store.h"
#include "widgets/recordcopy.h"
#include "widgets/recordmerge.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
// The title of the window the editing goes on in: the first one up the parents that has one.
QString titleOf(const QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (!w->windowTitle().isEmpty())
            return w->windowTitle();
    return {};
}
} // namespace

RecordEdit::RecordEdit(Context& context, FileId file, QWidget* window)
    : QObject(window), m_context(context), m_file(file), m_window(window)
{
    begin();
}

RecordEdit::~RecordEdit()
{
    // The dialog goes with the window; its choice is no longer wanted.
    if (m_dialog)
        disconnect(m_dialog, nullptr, this, nullptr);
}

DataFile& RecordEdit::file() const
{
    return m_context.file(m_file);
}

void RecordEdit::begin()
{
    m_stored = snapshot(file().buffer());
}

void RecordEdit::abandon()
{
    if (!m_dialog)
        return;
    disconnect(m_dialog, nullptr, this, nullptr);
    m_dialog->close();
}

RecordEdit::Outcome RecordEdit::change()
{
    DataFile& f = file();
    const AnyRecord mine = snapshot(f.buffer());
    // A refusal is merged and told here, not by the store.
    f.setReportsRefusal(false);
    const Status status = f.update();
    f.setReportsRefusal(true);
    if (status == Status::Ok)
        return Outcome::Written;
    if (f.lastAnswer() == Button::No)
        return Outcome::GivenUp;
    switch (f.lastRefusal()) {
    case DataFile::Refusal::Changed:
        merge(mine);
        return Outcome::Merging;
    case DataFile::Refusal::Gone:
        return deletedMeanwhile(mine);
    case DataFile::Refusal::None:
        break;
    }
    return Outcome::Failed;
}

void RecordEdit::merge(const AnyRecord& mine)
{
    // The buffer holds the record as the other operator stored it; it becomes the record a later save is
    // checked against, and the operator's own changes go over it field by field.
    const AnyRecord theirs = snapshot(file().buffer());
    RecordMerge merged = mergeRecords(m_stored->ref(), mine.ref(), theirs.ref());
    m_stored = theirs;
    copyRecord(file().buffer(), merged.merged.ref());
    emit bufferChanged();
    if (merged.conflicts.empty()) {
        tell(mergeReport(fileDef(m_file), merged, {}));
        emit mergeSettled();
        return;
    }
    auto* dialog = new MergeDialog(fileDef(m_file), mine.ref(), theirs.ref(), merged.conflicts, m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog, merged, theirs] {
        const std::vector<int> chosen = dialog->chosenTheirs();
        for (int field : chosen)
            copyField(file().buffer(), theirs.ref(), field);
        emit bufferChanged();
        tell(mergeReport(fileDef(m_file), merged, chosen));
        emit mergeSettled();
    });
    dialog->open();
}

RecordEdit::Outcome RecordEdit::deletedMeanwhile(const AnyRecord& mine)
{
    copyRecord(file().buffer(), mine.ref());
    emit bufferChanged();
    const QString name = fileDef(m_file).messageName;
    Message m;
    m.icon = Icon::Warning;
    m.title = titleOf(m_window);
    if (m_file == FileId::Kagent) {
        // A counterparty's number is handed out by the store: it is added anew only through its form.
        m.level = Level::Notice;
        m.buttons = Button::Ok;
        m.defaultButton = Button::Ok;
        m.text = u"Запись файла %1 удалена другим пользователем или в другом окне, пока была открыта у вас. "
                 u"Ваши изменения не сохранены; они остаются в форме."_s.arg(name);
        m_context.store().reporter().report(m);
        return Outcome::Failed;
    }
    m.level = Level::Question;
    m.buttons = Button::Yes | Button::No;
    m.defaultButton = Button::No;
    m.text = u"Запись файла %1 удалена другим пользователем или в другом окне, пока была открыта у вас. "
             u"Ваши изменения не сохранены.\nЗаписать её заново, с вашими изменениями?"_s.arg(name);
    if (m_context.store().reporter().report(m) == Button::Yes && file().insert() == Status::Ok) {
        begin();
        return Outcome::Written;
    }
    return Outcome::Failed;
}

void RecordEdit::tell(const QString& text) const
{
    Message m;
    m.icon = Icon::Information;
    m.title = titleOf(m_window);
    m.text = text;
    m_context.store().reporter().report(m);
}

} // namespace vetcert
