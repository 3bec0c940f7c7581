// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <vector>

namespace vetcert {

class DataFile;

/// The settings records of LAST in LAS:K1 order, read whole: the file holds a handful of records,
/// so the paged list model of the register is not needed here.
class SettingsListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit SettingsListModel(DataFile& last, QObject* parent = nullptr);

    /// Reads the list again.
    void refresh();
    /// The stored position of a row's record (for DataFile::read).
    qint64 position(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row
    {
        QString name;
        qint64 nform;
        qint64 position;
    };
    DataFile& m_last;
    std::vector<Row> m_rows;
};

} // namespace vetcert
