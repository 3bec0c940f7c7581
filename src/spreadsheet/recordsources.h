// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/store.h"
#include "query/recordpager.h"
#include "report/recordsource.h"
#include "spreadsheet/sheetlayout.h"

#include <memory>

namespace vetcert {

class RecordQuery;

/// A field's column: a text, a number with the field's decimal places, or a date, under `title`.
SheetColumn fieldColumn(const FieldDef& field, const QString& title);
/// Every field of a data file, by full name under its own name, typed as the field is.
SheetLayout fileSheet(const FileDef& def);

/// The records of a data file a filter passes, in an order, read in short batches so that no read lock
/// lasts the whole run (as the export reads): every field, by full name. Values as QuerySource gives them.
class FileSource : public RecordSource
{
public:
    FileSource(Store& store, QString procedure, FileId file, QString filter, QString order);
    ~FileSource() override;
    Q_DISABLE_COPY_MOVE(FileSource)

    QStringList columns() const override;
    bool open() override;
    Read next(ReportRow& row) override;
    /// The records read against the whole file.
    double progress() const override;
    void close() override;

private:
    Store& m_store;
    QString m_procedure;
    const FileDef& m_def;
    QString m_filter, m_order;
    std::unique_ptr<Context> m_ctx;
    std::unique_ptr<RecordQuery> m_query;
    qint64 m_read = 0, m_total = 0;
    bool m_done = false;
};

/// A list's records as the list shows them (its key or computed order, range and filter), read through
/// a context of its own a page at a time: the named fields (full names), or every field of the file.
class ListSource : public RecordSource
{
public:
    ListSource(Store& store, QString procedure, FileId file, RecordPager::Selection selection, QStringList fields = {});
    ~ListSource() override;
    Q_DISABLE_COPY_MOVE(ListSource)

    QStringList columns() const override { return m_names; }
    bool open() override;
    Read next(ReportRow& row) override;
    double progress() const override;
    void close() override;

private:
    Store& m_store;
    QString m_procedure;
    const FileDef& m_def;
    RecordPager::Selection m_selection;
    QStringList m_names;
    std::vector<int> m_fields;
    std::unique_ptr<Context> m_ctx;
    std::unique_ptr<RecordPager> m_pager;
    std::vector<RecordPager::Row> m_batch;
    size_t m_next = 0;
    std::optional<RecordPager::Row> m_last;
    qint64 m_read = 0, m_total = 0;
    bool m_done = false;
};

} // namespace vetcert
