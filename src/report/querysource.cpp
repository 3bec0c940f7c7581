// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/querysource.h"

#include "query/recordquery.h"

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

bool isTextKey(const FileDef& def, int key)
{
    // A key index below 0, which keyIndex gives for an unknown key, is never a text key.
    return key >= 0 && def.field(def.keys[static_cast<size_t>(key)].field).type == FieldType::Text;
}

} // namespace

QVariant reportValue(const RecordRef& rec, int i)
{
    // Each field type maps to a value the layout can format. Text gives its display text and Date
    // gives its day number.
    switch (rec.def().field(i).type) {
    case FieldType::Text:
        return rec.displayText(i);
    case FieldType::Decimal: {
        const Decimal& d = rec.decimal(i);
        // A decimal with no places comes back as its integer part; any other decimal comes back as
        // a double. For example, 12.50 with 2 places becomes 12.5.
        return d.places() == 0 ? QVariant(d.integerPart()) : QVariant(d.toDouble());
    }
    case FieldType::Date:
        return rec.date(i).dayNumber();
    case FieldType::Long:
        return rec.longValue(i);
    }
    return {};
}

QueryJoin QueryJoin::counterparty()
{
    // The join looks up the value of FR3:S2 in KAGENT's key KAG:K2.
    return {FileId::Kagent, u"KAG:K2"_s, u"FR3:S2"_s};
}

// The checks run in order, and the first failing one sets `error`. An empty or all-blank filter or
// order is not parsed.
bool QueryDescription::check(QString* error) const
{
    auto refuse = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const FileDef& def = fileDef(file);
    expr::ParseError pe;
    if (!filter.trimmed().isEmpty() &&
        !expr::Expression::parse(filter, def, variables, expr::Expression::Kind::Condition, &pe))
        return refuse(u"Ошибка в условии отбора «%1»: %2"_s.arg(filter, pe.toString()));
    if (!order.trimmed().isEmpty() && !expr::Order::parse(order, def, variables, true, &pe))
        return refuse(u"Ошибка в порядке «%1»: %2"_s.arg(order, pe.toString()));
    const FileDef* joined = join ? &fileDef(join->file) : nullptr;
    if (join) {
        if (!isTextKey(*joined, joined->keyIndex(join->key)))
            return refuse(u"У файла %1 нет текстового ключа %2"_s.arg(joined->messageName, join->key));
        if (def.fieldIndex(join->field) < 0)
            return refuse(u"У файла %1 нет поля %2"_s.arg(def.messageName, join->field));
    }
    if (progressBy == Progress::FieldText && def.fieldIndex(progressField) < 0)
        return refuse(u"У файла %1 нет поля %2"_s.arg(def.messageName, progressField));
    for (const QString& name : fields) {
        // A field of the joined file counts only when its name has a colon and the joined file
        // knows it.
        const bool inJoined = joined && name.contains(u':') && joined->fieldIndex(name) >= 0;
        if (def.fieldIndex(name) < 0 && !inJoined)
            return refuse(u"Неизвестное поле %1"_s.arg(name));
    }
    return true;
}

QuerySource::QuerySource(Store& store, QString procedure, QueryDescription description)
    : m_store(store), m_procedure(std::move(procedure)), m_desc(std::move(description))
{
    const FileDef& def = fileDef(m_desc.file);
    const FileDef* joined = m_desc.join ? &fileDef(m_desc.join->file) : nullptr;
    // With no field list, the columns are every field of the main file and then every field of the
    // joined file.
    if (m_desc.fields.isEmpty()) {
        for (int i = 0; i < static_cast<int>(def.fields.size()); ++i)
            m_columns.push_back({false, i});
        for (int i = 0; joined && i < static_cast<int>(joined->fields.size()); ++i)
            m_columns.push_back({true, i});
    } else {
        // A name that is no field is left out: a layout that shows it is refused before the run reads.
        for (const QString& name : m_desc.fields) {
            // A named field is looked up in the main file first and only then in the joined file.
            // An unknown name adds no column, so later columns move down by one.
            if (const int i = def.fieldIndex(name); i >= 0)
                m_columns.push_back({false, i});
            else if (const int j = joined && name.contains(u':') ? joined->fieldIndex(name) : -1; j >= 0)
                m_columns.push_back({true, j});
        }
    }
    // m_names holds each column's full name, in column order.
    for (const Column& c : m_columns)
        m_names << (c.joined ? joined : &def)->field(c.field).fullName;
    if (joined) {
        m_joinKey = joined->keyIndex(m_desc.join->key);
        m_joinField = def.fieldIndex(m_desc.join->field);
    }
}

QuerySource::~QuerySource()
{
    // Closing in the destructor releases the query and the open file groups.
    close();
}

bool QuerySource::fail(const QString& text)
{
    Message m;
    m.level = Level::ProgramError;
    m.icon = Icon::Error;
    m.title = u"Ошибка программы"_s;
    // The window's procedure name is appended to the message. The source is closed before false is
    // returned.
    m.text = text + u" (окно %1)."_s.arg(m_procedure);
    m_store.reporter().report(m);
    close();
    return false;
}

bool QuerySource::open()
{
    // Closing first lets open() be called again on the same source.
    close();
    m_done = false;
    QString error;
    // The description is checked before any file is opened. A bad filter or order is reported as a
    // program error instead of failing later in the query.
    if (!m_desc.check(&error))
        return fail(error);
    m_ctx = std::make_unique<Context>(m_store, m_procedure);
    m_ctx->setOnePass();
    // The group is recorded before it is opened, so close() also closes a group whose open failed.
    m_openGroups.push_back(m_desc.file);
    if (!m_ctx->openGroup(m_desc.file)) {
        close();
        return false;
    }
    if (m_desc.join) {
        m_openGroups.push_back(m_desc.join->file);
        if (!m_ctx->openGroup(m_desc.join->file)) {
            close();
            return false;
        }
    }
    m_query = std::make_unique<RecordQuery>(*m_ctx, m_desc.file);
    // The variables are copied before setFilter and setOrder, so parsing sees d1 and d2.
    m_query->variables() = m_desc.variables;
    // Checked above: they parse.
    m_query->setFilter(m_desc.filter);
    m_query->setOrder(m_desc.order);
    m_query->setIncludeBlankKeys(m_desc.includeBlankKeys);
    if (m_query->open() != Status::Ok) {
        close();
        return false;
    }
    m_read = 0;
    // WholeFile progress measures records read against all records in the file.
    if (m_desc.progressBy == QueryDescription::Progress::WholeFile)
        m_fileSize = m_ctx->file(m_desc.file).count();
    if (m_desc.progressBy == QueryDescription::Progress::FieldText)
        return openTextProgress();
    return true;
}

bool QuerySource::openTextProgress()
{
    m_progressField = fileDef(m_desc.file).fieldIndex(m_desc.progressField);
    m_firstText.clear();
    m_lastText.clear();
    m_currentText.clear();
    const qint64 size = m_query->size();
    // When nothing is selected, the first and last texts stay empty.
    if (size <= 0)
        return true;
    DataFile& file = m_ctx->file(m_desc.file);
    for (QString* text : {&m_firstText, &m_lastText}) {
        // Selection position 0 is the first record and size − 1 is the last. For each, the
        // record's FR3:S2 text is read into m_firstText or m_lastText.
        const qint64 at = m_query->positionAt(text == &m_firstText ? 0 : size - 1);
        if (at < 0)
            continue;
        const Status s = file.read(at);
        if (s == Status::Failed) {
            close();
            return false;
        }
        // Any status other than Ok or Failed leaves that text empty.
        if (s == Status::Ok)
            *text = file.buffer().displayText(m_progressField);
    }
    return true;
}

RecordSource::Read QuerySource::readJoined()
{
    DataFile& file = m_ctx->file(m_desc.join->file);
    // The join value is the main record's text in the join field, for example FR3:S2.
    const QString value = m_query->record().displayText(m_joinField);
    // Records in the order of the sought field meet the same value one after another.
    if (m_joinedValid && value == m_joinedFor)
        return Read::Record;
    m_joinedValid = false;
    switch (file.find(m_joinKey, value)) {
    case Status::Ok:
        break;
    case Status::End:
        // When no joined record matches, the buffer is cleared, so the joined columns read blank
        // instead of holding the previous match.
        file.buffer().clear();
        break;
    case Status::Failed:
        return Read::Failed;
    }
    // The value is cached even when nothing was found, so later rows with the same value skip the
    // lookup.
    m_joinedFor = value;
    m_joinedValid = true;
    return Read::Record;
}

RecordSource::Read QuerySource::next(ReportRow& row)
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
    // The joined record is read before any value is taken, so the joined columns belong to this
    // row.
    if (m_desc.join && readJoined() != Read::Record)
        return Read::Failed;
    const RecordRef rec = m_query->record();
    ++m_read;
    if (m_progressField >= 0)
        m_currentText = rec.displayText(m_progressField);
    const std::optional<RecordRef> joined =
        m_desc.join ? std::optional<RecordRef>(m_ctx->file(m_desc.join->file).buffer()) : std::nullopt;
    // The number of columns filled is the smaller of the row's size and the source's column count.
    for (int i = 0; i < row.columnCount() && i < static_cast<int>(m_columns.size()); ++i) {
        const Column& c = m_columns[static_cast<size_t>(i)];
        row.set(i, reportValue(c.joined ? *joined : rec, c.field));
    }
    return Read::Record;
}

double QuerySource::progress() const
{
    // Once the query has reported End, progress is 1 whatever the measure.
    if (m_done)
        return 1;
    switch (m_desc.progressBy) {
    case QueryDescription::Progress::WholeFile:
        return progress::fraction(m_read, m_fileSize);
    case QueryDescription::Progress::FieldText:
        // Progress is 0 before the first row. After that, the current FR3:S2 text is placed
        // between the first and last texts.
        return m_read == 0 ? 0 : progress::textPosition(m_currentText, m_firstText, m_lastText);
    case QueryDescription::Progress::Selection:
        break;
    }
    // Selection progress comes from the query itself, or 0 when no query is open.
    return m_query ? m_query->progress() : 0;
}

void QuerySource::close()
{
    // The query is released before its file groups are closed.
    m_query.reset();
    if (m_ctx)
        for (FileId id : m_openGroups)
            m_ctx->closeGroup(id);
    m_openGroups.clear();
    m_ctx.reset();
    m_joinedValid = false;
    // Resetting the progress field stops next() from tracking text until openTextProgress sets the
    // field again.
    m_progressField = -1;
}

} // namespace vetcert
