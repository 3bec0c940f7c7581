// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/store.h"
#include "query/expression.h"
#include "report/recordsource.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace vetcert {

class RecordQuery;

/// A second file read beside every record: the first record whose text key equals a field of the
/// record read, compared as the key compares. An outer join: its columns are blank when none is found.
struct QueryJoin
{
    FileId file;
    QString key;   ///< a text key of that file: "KAG:K2"
    QString field; ///< the field of the record read whose value is sought: "FR3:S2"

    /// The counterparty of a certificate: KAGENT through KAG:K2 (KAG:NAME) by FR3:S2.
    static QueryJoin counterparty();
};

/// A field of a record as a report row holds it: texts QString without trailing blanks, whole numbers
/// qint64, decimals with places double, dates day numbers (int).
QVariant reportValue(const RecordRef& rec, int field);

/// What a query source reads, as plain values that a window fills in on the GUI thread.
struct QueryDescription
{
    FileId file = FileId::Forma3;
    QString filter; ///< a condition over the file's fields and the variables; blank: every record
    QString order;  ///< "+FR3:datav,+FR3:Nform", or a key first: "FR3:K4,+FR3:datav,+FR3:Nform"
    /// In a key's order, whether records with a blank key value take part (they come first).
    bool includeBlankKeys = false;
    /// The program values the filter names (d1, d2, nform …), as they were when the run started.
    expr::Variables variables;
    std::optional<QueryJoin> join;
    /// The columns by full name ("FR3:NFORM", "KAG:NAME"); empty: every field of the file, then of the joined file.
    QStringList fields;
    /// What the progress bar follows: the records passed of the selection, the records read against
    /// the whole file, or where a text field's value lies between the selection's first and last.
    enum class Progress { Selection, WholeFile, FieldText };
    Progress progressBy = Progress::Selection;
    QString progressField; ///< for FieldText: "FR3:S2"

    /// Whether the filter, the order, the join and the fields are all sound; the reason otherwise.
    bool check(QString* error = nullptr) const;
};

/// Reads the records a RecordQuery selects, with the joined file's record beside each, as report
/// rows. Made on the GUI thread with copies of everything it needs; open() makes a context of its
/// own on the run's worker thread, and close() ends it there.
///
/// Values: texts QString without trailing blanks, whole numbers qint64, decimals with places double,
/// dates day numbers (int).
class QuerySource : public RecordSource
{
public:
    /// `procedure` names the run in messages ("Rep_input1").
    QuerySource(Store& store, QString procedure, QueryDescription description);
    ~QuerySource() override;
    Q_DISABLE_COPY_MOVE(QuerySource)

    const QueryDescription& description() const { return m_desc; }

    QStringList columns() const override { return m_names; }
    /// Opens the files and selects the records; a description that does not check is a program error.
    bool open() override;
    Read next(ReportRow& row) override;
    /// The share of the selected records passed so far; 1 once the last was read.
    double progress() const override;
    void close() override;

private:
    struct Column
    {
        bool joined;
        int field;
    };
    bool fail(const QString& text);
    Read readJoined();
    bool openTextProgress();

    Store& m_store;
    QString m_procedure;
    QueryDescription m_desc;
    std::vector<Column> m_columns;
    QStringList m_names;
    int m_joinKey = -1;
    int m_joinField = -1;

    std::unique_ptr<Context> m_ctx;
    std::unique_ptr<RecordQuery> m_query;
    std::vector<FileId> m_openGroups;
    QString m_joinedFor; // the value the joined buffer was looked up with
    bool m_joinedValid = false;
    bool m_done = false;
    qint64 m_read = 0;     // records yielded
    qint64 m_fileSize = 0; // for WholeFile
    int m_progressField = -1;
    QString m_firstText, m_lastText, m_currentText; // for FieldText
};

} // namespace vetcert
