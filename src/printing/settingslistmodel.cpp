// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/settingslistmodel.h"

#include "data/store.h"

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
// Key number of the LAS:K1 order, passed to setOrderStart.
constexpr int kKeyNform = 0; // LAS:K1
}

SettingsListModel::SettingsListModel(DataFile& last, QObject* parent) : QAbstractTableModel(parent), m_last(last)
{
    // The rows are read at once, so the model is full before any view attaches. The DataFile must
    // outlive the model, since only a reference is kept.
    refresh();
}

void SettingsListModel::refresh()
{
    // Resets the whole model. Rows are rebuilt from the start of the key order until next() stops
    // returning Ok, and a failed setOrderStart leaves the list empty.
    beginResetModel();
    m_rows.clear();
    if (m_last.setOrderStart(kKeyNform) == Status::Ok) {
        while (m_last.next() == Status::Ok) {
            const Last& rec = m_last.record<Last>();
            // The record's position is kept so that the row's record can be read again later
            // without a key search.
            m_rows.push_back({rec.NAME.toString().trimmed(), rec.NFORM.integerPart(), m_last.position()});
        }
    }
    endResetModel();
}

qint64 SettingsListModel::position(int row) const
{
    // A row outside the list gives position 0.
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].position : 0;
}

int SettingsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int SettingsListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant SettingsListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& r = m_rows[size_t(index.row())];
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? r.name : QString::number(r.nform);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

QVariant SettingsListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return section == 0 ? u"Наименование настройки"_s : u"№ последней редакт. формы"_s;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

} // namespace vetcert
