// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/recordmerge.h"

#include "widgets/recordcopy.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace vetcert {

// Each field of each side is compared with base. For example, base 5, mine 7, theirs 5 gives 7 in
// kept; base 5, mine 5, theirs 9 gives 9 in taken; mine 7 and theirs 7 is in no list; mine 7 and
// theirs 9 keeps 7 and lists a conflict.
RecordMerge mergeRecords(const RecordRef& base, const RecordRef& mine, const RecordRef& theirs)
{
    RecordMerge m(base.def().id);
    // Starting from theirs means every field this operator left alone already holds the other
    // save's value.
    copyRecord(m.merged.ref(), theirs);
    for (int f = 0; f < static_cast<int>(base.def().fields.size()); ++f) {
        const bool mineChanged = !mine.sameValue(f, base);
        const bool theirsChanged = !theirs.sameValue(f, base);
        if (!mineChanged) {
            if (theirsChanged)
                m.taken.push_back(f);
            continue;
        }
        // Mine wins by default, conflicts included, until the dialog's choice copies theirs back.
        copyField(m.merged.ref(), mine, f);
        if (!theirsChanged)
            m.kept.push_back(f);
        else if (!mine.sameValue(f, theirs))
            m.conflicts.push_back(f);
    }
    return m;
}

QString fieldList(const FileDef& def, const std::vector<int>& fields)
{
    QStringList names;
    for (int f : fields)
        names << def.field(f).fullName;
    return names.join(u", "_s);
}

QString mergeReport(const FileDef& def, const RecordMerge& merge, const std::vector<int>& chosenTheirs)
{
    QStringList lines;
    lines << u"Запись файла %1 изменена другим пользователем или в другом окне, пока была открыта у вас. "
             u"Ваши изменения пока не сохранены."_s.arg(def.messageName);
    if (!merge.taken.empty())
        lines << u"Взято из записи другого пользователя: %1."_s.arg(fieldList(def, merge.taken));
    if (!merge.kept.empty())
        lines << u"Оставлены ваши изменения: %1."_s.arg(fieldList(def, merge.kept));
    // A conflict counts as this operator's choice unless chosenTheirs names it; with no dialog,
    // chosenTheirs is empty and every conflict lands here.
    std::vector<int> yours;
    for (int f : merge.conflicts)
        if (std::find(chosenTheirs.begin(), chosenTheirs.end(), f) == chosenTheirs.end())
            yours.push_back(f);
    if (!yours.empty())
        lines << u"Изменены обоими, выбрано ваше: %1."_s.arg(fieldList(def, yours));
    if (!chosenTheirs.empty())
        lines << u"Изменены обоими, выбрано записанное другим: %1."_s.arg(fieldList(def, chosenTheirs));
    lines << u"Проверьте форму и сохраните её ещё раз."_s;
    return lines.join(u'\n');
}

namespace {
QString shown(const RecordRef& r, int field)
{
    const QString t = r.displayText(field);
    // An empty display text shows as a marker, so a cleared field reads differently from a blank
    // label.
    return t.isEmpty() ? u"(пусто)"_s : u"«%1»"_s.arg(t);
}
} // namespace

MergeDialog::MergeDialog(const FileDef& def, const RecordRef& mine, const RecordRef& theirs,
                         const std::vector<int>& conflicts, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(u"MergeDialog"_s);
    setWindowTitle(u"Запись изменена другим пользователем"_s);
    // Window-modal blocks only the editing window, so the caller can open() it and wait for
    // finished.
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(u"Пока запись файла %1 была открыта у вас, её изменил и записал другой пользователь. "
                             u"Эти поля изменили и вы, и он: выберите, что записать."_s.arg(def.messageName),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* grid = new QGridLayout;
    int row = 0;
    for (int f : conflicts) {
        const QString name = def.field(f).fullName;
        grid->addWidget(new QLabel(name, this), row, 0);
        auto* own = new QRadioButton(u"ваше: "_s + shown(mine, f), this);
        // Object names carry the field's full name, so each button can be found by name.
        own->setObjectName(u"mine:"_s + name);
        auto* other = new QRadioButton(u"записано другим: "_s + shown(theirs, f), this);
        other->setObjectName(u"theirs:"_s + name);
        auto* group = new QButtonGroup(this);
        group->addButton(own);
        group->addButton(other);
        // Each field's two buttons share an exclusive group, so one is checked at a time; this
        // operator's value is checked first.
        own->setChecked(true);
        grid->addWidget(own, row, 1);
        grid->addWidget(other, row, 2);
        // Keyed by field index, so chosenTheirs returns fields in ascending order whatever the
        // conflict order.
        m_choices[f] = {own, other};
        ++row;
    }
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(u"OK"_s);
    // Only OK is offered; closing the window otherwise leaves the choices as they stand, and
    // chosenTheirs still reads them.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

std::vector<int> MergeDialog::chosenTheirs() const
{
    std::vector<int> out;
    for (const auto& [field, buttons] : m_choices)
        if (buttons.second->isChecked())
            out.push_back(field);
    return out;
}

} // namespace vetcert
