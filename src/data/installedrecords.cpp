// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/installedrecords.h"

#include "data/store.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace vetcert {

// Builds the records a data file starts with. For Last it reads the bundled CSV resource: the
// first line names the field each column fills, and every later line becomes one primed record
// with each cell set from its text. Any other id gets an empty list. A missing resource, a cell
// beyond the named columns or under an unknown name, or a cell the record rejects sets `error` and
// yields no records at all.
std::vector<AnyRecord> installedRecords(FileId id, QString* error)
{
    std::vector<AnyRecord> records;
    if (id != FileId::Last)
        return records;
    const FileDef& def = fileDef(id);
    QFile in(u":/data/LAST.csv"_s);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = u"нет записи настройки печати, поставляемой с программой"_s;
        return records;
    }
    // The installed file is plain CSV: no field of it needs quotes.
    const QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // columns[c] is the field index for column c. A negative index marks a header name with no
    // field.
    std::vector<int> columns;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QStringList cells = lines[n].trimmed().split(u',');
        if (n == 0) {
            for (const QString& name : cells)
                columns.push_back(def.fieldIndex(name));
            continue;
        }
        AnyRecord rec(id);
        primeRecord(rec.ref());
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const QString reason = c < static_cast<qsizetype>(columns.size()) && columns[size_t(c)] >= 0
                                       ? rec.ref().setFromText(columns[size_t(c)], cells[c])
                                       : u"лишнее поле"_s;
            if (!reason.isEmpty()) {
                *error = u"LAST.csv, строка %1, поле %2: %3"_s.arg(n + 1).arg(c + 1).arg(reason);
                // Records already read are dropped, so the caller gets the whole file or nothing.
                return {};
            }
        }
        records.push_back(std::move(rec));
    }
    return records;
}

} // namespace vetcert
