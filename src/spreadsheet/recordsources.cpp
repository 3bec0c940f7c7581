// SPDX-License-Identifier: GPL-3.0-or-later
#include "spreadsheet/recordsources.h"

#include "data/reporter.h"
#include "query/recordquery.h"
#include "report/querysource.h"

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// Rows fetched per page in ListSource::next. Each fetch after the first starts after the previous
// page's last row, so at most this many rows are held at once.
constexpr int kBatch = 256;

// Column i of the row gets the file field whose index is fields[i]. The loop stops at the shorter
// of the row's columns and the field list, so columns beyond the list are not set here.
void fill(ReportRow& row, const RecordRef& rec, const std::vector<int>& fields)
{
    for (int i = 0; i < row.columnCount() && i < static_cast<int>(fields.size()); ++i)
        row.set(i, reportValue(rec, fields[static_cast<size_t>(i)]));
}

} // namespace

SheetColumn fieldColumn(const FieldDef& field, const QString& title)
{
    // Text falls through to the text column after the switch, as would any type not listed.
    // Decimal keeps the field's places; Long is shown with none.
    switch (field.type) {
    case FieldType::Text:
        break;
    case FieldType::Decimal:
        return SheetColumn::number(title, field.fullName, field.places);
    case FieldType::Date:
        return SheetColumn::date(title, field.fullName);
    case FieldType::Long:
        return SheetColumn::number(title, field.fullName);
    }
    return SheetColumn::text(title, field.fullName);
}

SheetLayout fileSheet(const FileDef& def)
{
    SheetLayout l;
    l.sheetName = def.name;
    for (const FieldDef& f : def.fields)
        l.columns.push_back(fieldColumn(f, f.fullName));
    // An export whose filter passes no record still writes a sheet holding only its header.
    l.writeWhenEmpty = true;
    return l;
}

FileSource::FileSource(Store& store, QString procedure, FileId file, QString filter, QString order)
    : m_store(store), m_procedure(std::move(procedure)), m_def(fileDef(file)), m_filter(std::move(filter)),
      m_order(std::move(order))
{
}

FileSource::~FileSource()
{
    close();
}

QStringList FileSource::columns() const
{
    QStringList names;
    for (const FieldDef& f : m_def.fields)
        names << f.fullName;
    return names;
}

bool FileSource::open()
{
    // Closing first drops any context and query from an earlier open, so a second open starts a
    // fresh run from the first record.
    close();
    m_ctx = std::make_unique<Context>(m_store, m_procedure);
    m_ctx->setOnePass();
    // A failed open leaves no context or query behind, so next() then returns Failed.
    if (!m_ctx->openGroup(m_def.id)) {
        close();
        return false;
    }
    m_query = std::make_unique<RecordQuery>(*m_ctx, m_def.id);
    // Checked by the caller: they parse.
    m_query->setFilter(m_filter);
    m_query->setOrder(m_order);
    m_query->setKeyset(true);
    if (m_query->open() != Status::Ok) {
        close();
        return false;
    }
    // The total is the count of the whole file, not of the records the filter passes. With 1000
    // records and 100 passing, progress stays at the share of 100 against 1000 after the last
    // record, and reaches 1 only once next() meets End.
    m_total = m_ctx->file(m_def.id).count();
    m_read = 0;
    m_done = false;
    return true;
}

RecordSource::Read FileSource::next(ReportRow& row)
{
    if (!m_query)
        return Read::Failed;
    switch (m_query->next()) {
    case Status::Ok:
        break;
    case Status::End:
        m_done = true;
        return Read::End;
    case Status::Failed:
        return Read::Failed;
    }
    ++m_read;
    const RecordRef rec = m_query->record();
    // Column i takes the file's field i, matching columns(), which lists every field in order; a
    // row with fewer columns reads fewer fields.
    for (int i = 0; i < row.columnCount(); ++i)
        row.set(i, reportValue(rec, i));
    return Read::Record;
}

double FileSource::progress() const
{
    return m_done ? 1 : progress::fraction(m_read, m_total);
}

void FileSource::close()
{
    // The query is built on the context, so it is dropped before the group is closed and the
    // context is released.
    m_query.reset();
    if (m_ctx)
        m_ctx->closeGroup(m_def.id);
    m_ctx.reset();
}

ListSource::ListSource(Store& store, QString procedure, FileId file, RecordPager::Selection selection,
                       QStringList fields)
    : m_store(store), m_procedure(std::move(procedure)), m_def(fileDef(file)), m_selection(std::move(selection))
{
    // An empty field list means every field, in the file's order.
    if (fields.isEmpty())
        for (const FieldDef& f : m_def.fields)
            fields << f.fullName;
    // A name that is no field is left out: a sheet that shows it is refused before the run reads.
    for (const QString& name : fields)
        if (const int i = m_def.fieldIndex(name); i >= 0) {
            // m_fields and m_names grow together, so row column k is filled from field m_fields[k]
            // and named m_names[k]. Names are stored as the definition spells them.
            m_fields.push_back(i);
            m_names << m_def.field(i).fullName;
        }
}

ListSource::~ListSource()
{
    close();
}

bool ListSource::open()
{
    close();
    m_ctx = std::make_unique<Context>(m_store, m_procedure);
    m_ctx->setOnePass();
    if (!m_ctx->openGroup(m_def.id)) {
        close();
        return false;
    }
    m_pager = std::make_unique<RecordPager>(*m_ctx, m_def.id);
    QString error;
    // A selection the pager refuses is reported as a program error naming the filter, the pager's
    // message and the window, and the open fails.
    if (!m_pager->setSelection(m_selection, &error)) {
        Message m;
        m.level = Level::ProgramError;
        m.icon = Icon::Error;
        m.title = u"Ошибка программы"_s;
        m.text = u"Ошибка в условии отбора «%1»: %2 (окно %3)."_s.arg(m_selection.filter, error, m_procedure);
        m_store.reporter().report(m);
        close();
        return false;
    }
    m_total = m_pager->count();
    m_read = 0;
    m_done = false;
    // Paging state is reset so that a reopened source fetches again from the start.
    m_batch.clear();
    m_next = 0;
    m_last.reset();
    return true;
}

RecordSource::Read ListSource::next(ReportRow& row)
{
    if (!m_pager)
        return Read::Failed;
    // When the page is used up, the next one is fetched: from the start on the first fetch,
    // otherwise after the last row already read. With 600 rows this gives pages of 256, 256 and
    // 88, then an empty fetch that ends the run.
    if (m_next >= m_batch.size()) {
        if (m_done)
            return Read::End;
        m_batch = m_last ? m_pager->fetch(RecordPager::From::After, &*m_last, kBatch)
                         : m_pager->fetch(RecordPager::From::Start, nullptr, kBatch);
        m_next = 0;
        // The store's fatal state is checked before the page is looked at, so a fatal error reads
        // as Failed and not as the End of an empty page.
        if (m_store.isFatal())
            return Read::Failed;
        if (m_batch.empty()) {
            m_done = true;
            return Read::End;
        }
        // The last row is copied out because the next fetch replaces m_batch and the fetch needs
        // it as its starting point.
        m_last = m_batch.back();
    }
    const RecordPager::Row& r = m_batch[m_next++];
    ++m_read;
    fill(row, r.rec.ref(), m_fields);
    return Read::Record;
}

double ListSource::progress() const
{
    return m_done ? 1 : progress::fraction(m_read, m_total);
}

void ListSource::close()
{
    // The pager is dropped before its context's group is closed.
    m_pager.reset();
    m_batch.clear();
    m_last.reset();
    if (m_ctx)
        m_ctx->closeGroup(m_def.id);
    m_ctx.reset();
}

} // namespace vetcert
