// SPDX-License-Identifier: GPL-3.0-or-later
#include "spreadsheet/sheetwriter.h"

#include "data/reporter.h"
#include "report/recordsource.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// Progress is published at most once per slice of this many milliseconds while rows are written,
// and once more after the loop.
constexpr qint64 kSliceMs = 50;
// Column widths in characters: never narrower than a date, never wider than a screen.
constexpr int kMinWidth = 6;
constexpr int kMaxWidth = 80;

// Write failures are told at Notice level, with the error icon, under a fixed title.
void tell(Reporter& reporter, const QString& text)
{
    Message m;
    m.level = Level::Notice;
    m.icon = Icon::Error;
    m.title = u"Ошибка записи"_s;
    m.text = text;
    reporter.report(m);
}

// Writes the rows of a run, opening a further sheet when one is full.
class SheetRows
{
public:
    // maxRows is raised to at least 4, so that after a title and a header a sheet still takes two
    // record rows. Widths start at kMinWidth and are widened to fit each header.
    SheetRows(XlsxBook& book, const SheetLayout& layout, int maxRows)
        : m_book(book), m_layout(layout), m_maxRows(std::max(maxRows, 4)), m_widths(layout.columns.size(), kMinWidth)
    {
        for (size_t c = 0; c < layout.columns.size(); ++c)
            fit(static_cast<int>(c), headerWidth(layout.columns[c].title));
    }

    bool begin() { return startSheet(); }

    // The next row to write, on a new sheet when this one is full.
    bool nextRow()
    {
        // Rows count from 0, so with kMaxRows the last row a sheet takes is 1048575. The full
        // sheet is finished with its filter and widths. The new sheet writes its own title and
        // header, and the row moves to just below them.
        if (m_row + 1 >= m_maxRows) {
            finishSheet();
            if (!startSheet())
                return false;
        }
        ++m_row;
        return true;
    }
    int row() const { return m_row; }

    void text(int column, const QString& value, XlsxBook::Style style = XlsxBook::Style::Plain)
    {
        m_book.text(m_row, column, value, style);
        fit(column, static_cast<int>(value.size()));
    }
    void number(int column, double value, int places, XlsxBook::Style style = XlsxBook::Style::Plain)
    {
        m_book.number(m_row, column, value, places, style);
        // A number's width is its text at the same places: 1234.5 at 2 places is "1234.50", 7
        // characters.
        fit(column, static_cast<int>(QString::number(value, 'f', places).size()));
    }
    void date(int column, Date value, XlsxBook::Style style = XlsxBook::Style::Plain)
    {
        m_book.date(m_row, column, value, style);
        // A dd.mm.yyyy date is 10 characters; a null date leaves the width as it was.
        if (!value.isNull())
            fit(column, 10);
    }
    // Rows up to here fall under the autofilter.
    void markFiltered() { m_lastFiltered = m_row; }
    // Sets the autofilter over the rows marked; rows after it may follow (a count), rows within it not:
    // the library keeps no row once the next has begun.
    void closeFilter()
    {
        // The filter is set once per sheet; startSheet clears the flag for the next one.
        if (m_filtered)
            return;
        m_filtered = true;
        const int lastColumn = static_cast<int>(m_layout.columns.size()) - 1;
        // With no record rows marked, the filter covers the header row alone.
        m_book.autofilter(m_headerRow, std::max(m_lastFiltered, m_headerRow), lastColumn);
    }

    void finishSheet()
    {
        closeFilter();
        // Each column gets one character of margin over the widest value seen.
        for (size_t c = 0; c < m_widths.size(); ++c)
            m_book.columnWidth(static_cast<int>(c), m_widths[c] + 1);
    }

private:
    // A header may wrap at spaces, so its width is its longest word, but at least the whole title
    // up to 16 characters. A 30-character title whose longest word is 12 characters gives 16.
    static int headerWidth(const QString& title)
    {
        int widest = 0;
        for (const QStringView word : QStringView(title).split(u' '))
            widest = std::max(widest, static_cast<int>(word.size()));
        return std::max(widest, std::min(static_cast<int>(title.size()), 16));
    }
    void fit(int column, int characters)
    {
        // Widths only grow and stop at kMaxWidth. A column outside the layout, such as labelColumn
        // + 1 past the last one, leaves the widths alone.
        if (column >= 0 && column < static_cast<int>(m_widths.size()))
            m_widths[static_cast<size_t>(column)] =
                std::clamp(characters, m_widths[static_cast<size_t>(column)], kMaxWidth);
    }

    bool startSheet()
    {
        ++m_sheets;
        const QString name = m_layout.sheetName.isEmpty() ? u"Лист"_s : m_layout.sheetName;
        // Later sheets cut the name to 24 characters and add " (n)". This keeps names like "Лист
        // (12)" within the 31-character limit on sheet names.
        if (!m_book.addSheet(m_sheets == 1 ? name : u"%1 (%2)"_s.arg(name.left(24)).arg(m_sheets)))
            return false;
        m_row = -1;
        if (!m_layout.title.isEmpty()) {
            ++m_row;
            m_book.text(m_row, 0, m_layout.title, XlsxBook::Style::Title);
        }
        ++m_row;
        m_headerRow = m_row;
        for (size_t c = 0; c < m_layout.columns.size(); ++c)
            m_book.text(m_row, static_cast<int>(c), m_layout.columns[c].title, XlsxBook::Style::Header);
        // The title and header rows stay in view.
        m_book.freezeRowsAbove(m_row + 1);
        m_lastFiltered = m_row;
        m_filtered = false;
        return true;
    }

    XlsxBook& m_book;
    const SheetLayout& m_layout;
    int m_maxRows;
    std::vector<int> m_widths;
    int m_sheets = 0;
    int m_row = -1;
    int m_headerRow = 0;
    int m_lastFiltered = 0;
    bool m_filtered = false;
};

// Progress is stored in ten-thousandths, so 0.4567 becomes 4567. The two values are stored
// separately, so a reader may see one updated before the other.
void publish(RunState& state, const RecordSource& source, qint64 records)
{
    state.progress.store(static_cast<int>(std::lround(source.progress() * 10000)), std::memory_order_relaxed);
    state.records.store(records, std::memory_order_relaxed);
}

// Moves the finished file onto its name, replacing what was there in one step.
bool replaceFile(const QString& from, const QString& to, QString* error)
{
    // std::filesystem::rename replaces an existing file at the target, and the error code keeps it
    // from throwing.
    std::error_code ec;
    std::filesystem::rename(QFileInfo(from).filesystemAbsoluteFilePath(), QFileInfo(to).filesystemAbsoluteFilePath(),
                            ec);
    if (!ec)
        return true;
    *error =
        u"Не удалось записать файл «%1»: %2."_s.arg(QDir::toNativeSeparators(to), QString::fromLocal8Bit(ec.message()));
    return false;
}

} // namespace

RunOutcome writeSheet(const SheetLayout& layout, RecordSource& source, RunState& state, Reporter& reporter,
                      const QString& path, int maxRows)
{
    if (!XlsxBook::available()) {
        tell(reporter, XlsxBook::unavailableText());
        return RunOutcome::Failed;
    }
    const QStringList names = source.columns();
    // Layout names match source columns without regard to case; the first match wins.
    auto indexOf = [&names](const QString& name) {
        for (qsizetype i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    };
    std::vector<int> sourceOf;
    QStringList unknown;
    // Every unknown name is gathered before reporting, so one message lists them all; RowNumber
    // columns need no source.
    for (const SheetColumn& c : layout.columns) {
        sourceOf.push_back(c.kind == SheetColumn::Kind::RowNumber ? -1 : indexOf(c.source));
        if (c.kind != SheetColumn::Kind::RowNumber && sourceOf.back() < 0)
            unknown << c.source;
    }
    const int groupColumn = layout.groupOn.isEmpty() ? -1 : indexOf(layout.groupOn);
    if (!layout.groupOn.isEmpty() && groupColumn < 0)
        unknown << layout.groupOn;
    if (!unknown.isEmpty()) {
        Message m;
        m.level = Level::ProgramError;
        m.icon = Icon::Error;
        m.title = u"Ошибка программы"_s;
        m.text = u"Таблица показывает неизвестные значения: %1"_s.arg(unknown.join(u", "_s));
        reporter.report(m);
        return RunOutcome::Failed;
    }

    // The workbook is made beside its file, so that taking the file's name is a rename on one disk.
    const QFileInfo target(path);
    // For "out/report.xlsx" this makes "out/.report.XXXXXX.tmp", with the X's filled in by
    // QTemporaryFile.
    QTemporaryFile temp(target.absoluteDir().filePath(u".%1.XXXXXX.tmp"_s.arg(target.completeBaseName())));
    temp.setAutoRemove(false);
    if (!temp.open()) {
        tell(reporter, u"Не удалось записать файл «%1»: %2."_s.arg(QDir::toNativeSeparators(path), temp.errorString()));
        return RunOutcome::Failed;
    }
    const QString tempPath = temp.fileName();
    temp.close();
    // The name only: the workbook's file is made by the library as any new file is, so that it gets the
    // permissions a file saved here gets, not the temporary file's owner-only ones.
    QFile::remove(tempPath);
    // The guard removes the temporary workbook on every return until keep is set: failures,
    // cancels and "No Records" alike.
    struct RemoveUnlessKept
    {
        QString path;
        bool keep = false;
        ~RemoveUnlessKept()
        {
            if (!keep)
                QFile::remove(path);
        }
    } cleanup{tempPath};

    XlsxBook book;
    if (!book.open(tempPath)) {
        tell(reporter, book.error());
        return RunOutcome::Failed;
    }
    SheetRows rows(book, layout, maxRows);
    // No message is told here when the source fails to open.
    if (!source.open())
        return RunOutcome::Failed;
    if (!rows.begin()) {
        source.close();
        tell(reporter, book.error());
        return RunOutcome::Failed;
    }

    const int label = layout.labelColumn;
    // The label goes in labelColumn and the count in the next column, both bold, on the row
    // nextRow last started.
    auto countRow = [&rows, label](const QString& text, qint64 count) {
        rows.text(label, text, XlsxBook::Style::Bold);
        rows.number(label + 1, static_cast<double>(count), 0, XlsxBook::Style::Bold);
    };
    ReportRow row(names);
    QElapsedTimer slice;
    slice.start();
    qint64 records = 0, inGroup = 0;
    QString group;
    RunOutcome outcome = RunOutcome::Done;
    bool ok = true;
    while (true) {
        // Cancel is checked before each read, so a set flag stops before the next record. The rows
        // already written go with the temporary file.
        if (state.cancel.load(std::memory_order_relaxed)) {
            outcome = RunOutcome::Cancelled;
            break;
        }
        const RecordSource::Read read = source.next(row);
        if (read == RecordSource::Read::End)
            break;
        if (read == RecordSource::Read::Failed) {
            outcome = RunOutcome::Failed;
            break;
        }
        // A new group begins on the first record or when the value changes. For values A, A, B the
        // rows are: header A, two records, footer 2, header B, one record, then footer 1 after the
        // loop.
        if (groupColumn >= 0) {
            const QString value = row.at(groupColumn).toString();
            if (records == 0 || value != group) {
                if (records > 0 && !layout.groupFooterLabel.isEmpty()) {
                    // Once a row cannot be started, ok stays false and no further rows are begun;
                    // the record loop stops at the check below.
                    ok = ok && rows.nextRow();
                    countRow(layout.groupFooterLabel, inGroup);
                }
                if (!layout.groupHeaderLabel.isEmpty()) {
                    ok = ok && rows.nextRow();
                    rows.text(label - 1, layout.groupHeaderLabel, XlsxBook::Style::Bold);
                    rows.text(label, value, XlsxBook::Style::Bold);
                }
                group = value;
                inGroup = 0;
            }
        }
        ++records;
        ++inGroup;
        ok = ok && rows.nextRow();
        if (!ok)
            break;
        for (size_t c = 0; c < layout.columns.size(); ++c) {
            const SheetColumn& col = layout.columns[c];
            const int column = static_cast<int>(c);
            const QVariant& v = sourceOf[c] >= 0 ? row.at(sourceOf[c]) : QVariant();
            switch (col.kind) {
            case SheetColumn::Kind::Text:
                rows.text(column, v.toString());
                break;
            case SheetColumn::Kind::Number:
                rows.number(column, v.toDouble(), col.places);
                break;
            case SheetColumn::Kind::Date:
                // Date columns read the value as a day number.
                rows.date(column, Date(v.toInt()));
                break;
            case SheetColumn::Kind::RowNumber:
                // The row number is the count of records so far, so it runs on across groups and
                // onto "(2)" sheets.
                rows.number(column, static_cast<double>(records), 0);
                break;
            }
        }
        // The filter reaches down to each record written, so group rows between records fall
        // inside it.
        rows.markFiltered();
        if (slice.elapsed() >= kSliceMs) {
            publish(state, source, records);
            slice.restart();
        }
    }
    // The final count is published whatever ended the loop.
    publish(state, source, records);
    // The source is closed before the outcome is acted on, so its context is released on every
    // path below.
    source.close();
    if (!ok) {
        tell(reporter, book.error());
        return RunOutcome::Failed;
    }
    if (outcome != RunOutcome::Done)
        return outcome;
    // Returning here leaves the book unclosed, and the guard removes the temporary file, so a file
    // already at the path stays as it was.
    if (records == 0 && !layout.writeWhenEmpty)
        return RunOutcome::NoRecords;
    // The last group's footer is written here, because the loop writes a footer only when the next
    // group begins.
    if (records > 0 && groupColumn >= 0 && !layout.groupFooterLabel.isEmpty()) {
        if (!rows.nextRow()) {
            tell(reporter, book.error());
            return RunOutcome::Failed;
        }
        countRow(layout.groupFooterLabel, inGroup);
        rows.markFiltered();
    }
    if (!layout.totalLabel.isEmpty()) {
        if (!rows.nextRow()) {
            tell(reporter, book.error());
            return RunOutcome::Failed;
        }
        // Before the count's cells are written: on the rows above, maybe on a sheet of its own.
        rows.closeFilter();
        countRow(layout.totalLabel, records);
    }
    // This finishes the last sheet; earlier sheets were finished when nextRow moved on from them.
    rows.finishSheet();
    if (!book.close()) {
        tell(reporter, book.error());
        return RunOutcome::Failed;
    }
    QString error;
    // The file takes its name only after close() has written it whole.
    if (!replaceFile(tempPath, path, &error)) {
        tell(reporter, error);
        return RunOutcome::Failed;
    }
    // The temporary name no longer exists after the rename; keep stops the guard from removing
    // that path.
    cleanup.keep = true;
    return RunOutcome::Done;
}

} // namespace vetcert
