// SPDX-License-Identifier: GPL-3.0-or-later
// The import and export commands: CSV of a data file's fields by their full names.

#include "cli/commands.h"
#include "cli/csv.h"
#include "cli/reportcommand.h"
#include "core/platform.h"
#include "data/messagevalue.h"
#include "data/store.h"
#include "data/storecheck.h"
#include "query/recordquery.h"
#include "spreadsheet/recordsources.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace vetcert::cli {

namespace {

const FileDef* fileArgument(Options& opt, int* status)
{
    QString name;
    if (!opt.take(u"--file"_s, &name, status)) {
        if (*status == 0)
            *status = Options::usageError(u"нужен --file ИМЯ"_s);
        return nullptr;
    }
    const FileDef* def = fileDefByName(name);
    if (!def || name.compare(def->name, Qt::CaseInsensitive) != 0) {
        *status = Options::usageError(u"неизвестный файл данных «%1»"_s.arg(name));
        return nullptr;
    }
    return def;
}

// Whether a recipient names a counterparty: equal to a KAG:NAME, trailing blanks ignored, as the rename
// and the delete of a counterparty find its certificates. Read in the import's transaction, which keeps
// every counterparty found from being renamed or deleted until the import's commit.
class CounterpartyNames
{
public:
    explicit CounterpartyNames(DataFile& kagent) : m_kagent(kagent) {}

    // True when it does, false when it does not; a failure to read (reported) also sets `failed`.
    bool contains(const QString& name, bool* failed)
    {
        if (m_known.contains(name))
            return true;
        qint64 position = 0;
        const Status s = m_kagent.findNamed(name, &position);
        *failed = s == Status::Failed;
        if (s != Status::Ok)
            return false;
        m_known.insert(name);
        return true;
    }

private:
    DataFile& m_kagent;
    QSet<QString> m_known;
};

} // namespace

int runImport(Options& opt)
{
    int status = 0;
    const FileDef* def = fileArgument(opt, &status);
    if (!def)
        return status;
    // Certificates whose recipient is no counterparty are refused unless asked for: a register moved in
    // with its counterparties still to come, or an old one with recipients typed by hand.
    const bool unlinked = opt.args.removeAll(u"--unlinked"_s) > 0;
    if (unlinked && def->id != FileId::Forma3)
        return Options::usageError(u"import: --unlinked - только для файла FORMA3"_s);
    if (opt.args.size() != 1 || opt.args[0].startsWith(u'-'))
        return Options::usageError(u"import: нужен один файл CSV"_s);
    const QString path = opt.args[0];
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        Options::error(u"%1: не удалось открыть: %2"_s.arg(messageValue(path, 200), in.errorString()));
        return 1;
    }
    const QString where = messageValue(QFileInfo(path).fileName(), 80);
    csv::Reader reader(&in);
    // The widest record the file can hold: every text field at its width in three-byte characters, each
    // doubled by quoting, numbers and dates generously; a header of full names is shorter.
    qsizetype widest = 64;
    for (const FieldDef& f : def->fields)
        widest += (f.type == FieldType::Text ? 6 * qsizetype(f.bytes) + 2 : 64) + 1 + 6 * f.fullName.size();
    reader.setMaxRecordBytes(widest);
    QStringList header;
    if (!reader.next(&header) || header.isEmpty()) {
        Options::error(
            u"%1: строка 1: %2"_s.arg(where, reader.error().isEmpty() ? u"нет строки заголовка"_s : reader.error()));
        return 1;
    }
    std::vector<int> columns;
    for (const QString& h : header) {
        const int f = h.contains(u':') ? def->fieldIndex(h.trimmed()) : -1;
        if (f < 0) {
            Options::error(u"%1: строка 1, поле «%2»: в файле %3 нет такого поля (поля называются полностью, "
                           u"например %4)"_s.arg(where, messageValue(h), def->name, def->fields.front().fullName));
            return 1;
        }
        if (std::find(columns.begin(), columns.end(), f) != columns.end()) {
            Options::error(u"%1: строка 1, поле «%2»: поле названо дважды"_s.arg(where, messageValue(h)));
            return 1;
        }
        columns.push_back(f);
    }
    // KAGENT: the column of KAG:ID, when the file gives numbers (a counterparty without one is numbered).
    const qsizetype idColumn =
        def->id == FileId::Kagent
            ? std::find(columns.begin(), columns.end(), def->fieldIndex(u"KAG:ID")) - columns.begin()
            : -1;

    StderrReporter reporter;
    Store store(opt.dataDir, reporter, makeEngine(opt.database));
    Context ctx(store, u"import"_s);
    if (!ctx.openGroup(def->id) || !ctx.beginTransaction(def->id))
        return 1;
    DataFile& file = ctx.file(def->id);
    RecordRef rec = file.buffer();
    const int recipient = def->id == FileId::Forma3 && !unlinked ? def->fieldIndex(u"FR3:S2") : -1;
    const bool checksRecipients = std::find(columns.begin(), columns.end(), recipient) != columns.end();
    CounterpartyNames names(ctx.file(FileId::Kagent));
    // On a server the records go in bulk, their recipients checked together when written.
    std::unique_ptr<EngineBulkInsert> bulk = file.bulkInsert(checksRecipients);
    auto unlinkedText = [&where](qint64 line, const QString& name) {
        return u"%1: строка %2, поле FR3:S2: нет контрагента «%3»; ничего не добавлено (сначала добавьте контрагентов: "
               u"import --file KAGENT; удостоверения без контрагента - import --unlinked)"_s.arg(where)
                   .arg(line)
                   .arg(messageValue(name, 80));
    };
    auto bulkFailedText = [&] {
        const EngineConnection* c = ctx.connection(def->id);
        return u"%1: записи не добавлены: %2; ничего не добавлено"_s.arg(where, c ? c->errorText() : QString());
    };
    // Nothing is added after a refusal; a certificate before it that names no counterparty is told first, as
    // when each record is checked as it comes.
    auto refuse = [&](QString text) {
        if (bulk) {
            qint64 line = 0;
            QString name;
            if (bulk->firstUnlinked(&line, &name) != EngineStatus::Ok)
                text = bulkFailedText();
            else if (line)
                text = unlinkedText(line, name);
            bulk.reset();
        }
        ctx.rollback(def->id);
        if (!text.isEmpty())
            Options::error(text);
        return 1;
    };
    qint64 rows = 0;
    QStringList cells;
    while (reader.next(&cells)) {
        if (cells.isEmpty())
            continue; // an empty line
        if (cells.size() != static_cast<qsizetype>(columns.size()))
            return refuse(u"%1: строка %2: %3 значений при %4 полях в заголовке; ничего не добавлено"_s.arg(where)
                              .arg(reader.line())
                              .arg(cells.size())
                              .arg(columns.size()));
        // A new record starts as it would in a window: cleared and primed.
        primeRecord(rec);
        for (size_t c = 0; c < columns.size(); ++c) {
            const QString reason = rec.setFromText(columns[c], cells[static_cast<qsizetype>(c)]);
            if (!reason.isEmpty())
                return refuse(u"%1: строка %2, поле %3: %4; ничего не добавлено"_s.arg(where)
                                  .arg(reader.line())
                                  .arg(def->field(columns[c]).fullName, reason));
        }
        // Certificates and counterparties are numbered from 1 up: a negative number is a mistake in the file.
        const bool negativeId = def->id == FileId::Kagent && file.record<Kagent>().ID.integerPart() < 0;
        if (negativeId || (def->id == FileId::Forma3 && file.record<Forma3>().NFORM.integerPart() < 0))
            return refuse(u"%1: строка %2, поле %3: номер не может быть отрицательным; ничего не добавлено"_s.arg(where)
                              .arg(reader.line())
                              .arg(negativeId ? u"KAG:ID"_s : u"FR3:NFORM"_s));
        if (def->id == FileId::Kagent &&
            (idColumn >= static_cast<qsizetype>(columns.size()) || cells[idColumn].trimmed().isEmpty())) {
            // Numbered as the counterparty form numbers them, each after the ones this import added.
            const qint64 id = file.nextCounterpartyId();
            if (id < 0)
                return refuse({});
            file.record<Kagent>().ID.setInteger(id);
        }
        if (bulk) {
            if (bulk->add(rec, reader.line()) != EngineStatus::Ok)
                return refuse(bulkFailedText());
            ++rows;
            continue;
        }
        if (checksRecipients) {
            const QString name = file.record<Forma3>().S2.toString();
            bool failed = false;
            if (!name.isEmpty() && !names.contains(name, &failed))
                return refuse(failed ? QString() : unlinkedText(reader.line(), name));
        }
        if (file.insert() != Status::Ok)
            return refuse(u"%1: строка %2: запись не добавлена; ничего не добавлено"_s.arg(where).arg(reader.line()));
        ++rows;
    }
    if (!reader.error().isEmpty())
        return refuse(u"%1: строка %2: %3; ничего не добавлено"_s.arg(where).arg(reader.line()).arg(reader.error()));
    if (bulk) {
        qint64 line = 0;
        QString name;
        const EngineStatus st = bulk->finish(&line, &name);
        bulk.reset();
        if (st != EngineStatus::Ok || line) {
            const QString text = line ? unlinkedText(line, name) : bulkFailedText();
            ctx.rollback(def->id);
            Options::error(text);
            return 1;
        }
    }
    if (!ctx.commit(def->id))
        return 1;
    Options::tell(u"в файл %1 добавлено записей: %2"_s.arg(def->name).arg(rows));
    return 0;
}

namespace {

// An expression refused: the message with its position, the text and a mark under the place.
void expressionError(const QString& option, const QString& text, const expr::ParseError& e, const QString& hint = {})
{
    Options::error(
        u"%1: %2%3\n  %4\n  %5^"_s.arg(option, e.toString(), hint, text, QString(std::max(0, e.position - 1), u' ')));
}

} // namespace

int runExport(Options& opt)
{
    int status = 0;
    const FileDef* def = fileArgument(opt, &status);
    if (!def)
        return status;
    QString order, filter, xlsx;
    if (!opt.take(u"--order"_s, &order, &status) && status)
        return status;
    if (!opt.take(u"--filter"_s, &filter, &status) && status)
        return status;
    const bool toXlsx = opt.take(u"--xlsx"_s, &xlsx, &status);
    if (status)
        return status;
    if (!opt.args.isEmpty())
        return Options::usageError(u"export: лишние аргументы: %1"_s.arg(opt.args.join(u' ')));
    StderrReporter reporter;
    Store store(opt.dataDir, reporter, makeEngine(opt.database));
    Context ctx(store, u"export"_s);
    RecordQuery query(ctx, def->id);
    expr::ParseError err;
    if (!query.setFilter(filter, &err)) {
        expressionError(u"--filter"_s, filter, err);
        return 1;
    }
    if (!query.setOrder(order, &err)) {
        QStringList keys;
        for (const KeyDef& k : def->keys)
            keys << k.name;
        expressionError(u"--order"_s, order, err,
                        keys.isEmpty() ? QString()
                                       : u" (порядок: ключ %1 и/или поля со знаками + и -)"_s.arg(keys.join(u", "_s)));
        return 1;
    }
    if (toXlsx) {
        // The same records in the same order, typed cells in a workbook.
        FileSource source(store, u"export"_s, def->id, filter, order);
        return runSheetCommand(fileSheet(*def), source, xlsx, reporter);
    }
    if (!ctx.openGroup(def->id))
        return 1;
    QFile out;
    // The records' own CR LF, and no second CR from a Windows C library.
    platform::setBinaryStdout();
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    QStringList cells;
    for (const FieldDef& f : def->fields)
        cells << f.fullName;
    QByteArray chunk = (csv::joinRecord(cells) + u"\r\n"_s).toUtf8();
    // No read lock lasts the whole export, so a save in another program waits for one short read at most:
    // in a key's order (or stored order) batches resume after the last key value and position read, with
    // the filter applied by the engine; an order of expressions selects and sorts the positions in one
    // read, then reads the records by position in batches.
    query.setKeyset(true);
    if (query.open() != Status::Ok)
        return 1;
    const RecordRef rec = query.record();
    auto next = [&query] { return query.next(); };
    auto written = [&out](const QByteArray& bytes) {
        if (out.write(bytes) == bytes.size())
            return true;
        Options::error(u"export: не удалось записать в стандартный вывод: %1"_s.arg(out.errorString()));
        return false;
    };
    Status s;
    while ((s = next()) == Status::Ok) {
        cells.clear();
        for (int i = 0; i < static_cast<int>(def->fields.size()); ++i)
            cells << rec.displayText(i);
        chunk += (csv::joinRecord(cells) + u"\r\n"_s).toUtf8();
        if (chunk.size() > (1 << 20)) {
            if (!written(chunk))
                return 1;
            chunk.clear();
        }
    }
    if (!written(chunk))
        return 1;
    if (!out.flush()) {
        Options::error(u"export: не удалось записать в стандартный вывод: %1"_s.arg(out.errorString()));
        return 1;
    }
    return s == Status::End && !store.isFatal() ? 0 : 1;
}

int runCheck(Options& opt)
{
    if (!opt.args.isEmpty())
        return Options::usageError(u"check: лишние аргументы: %1"_s.arg(opt.args.join(u' ')));
    StderrReporter reporter;
    Store store(opt.dataDir, reporter, makeEngine(opt.database));
    QStringList log;
    const bool sound = checkAndRepair(store, &log);
    for (const QString& line : log)
        platform::writeText(stdout, line + u'\n');
    return sound ? 0 : 1;
}

} // namespace vetcert::cli
