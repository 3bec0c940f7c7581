// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The seam between the record store and the database engine that holds the data files. Everything
// above it (the store's access rules, queries, lists, exports, reports) speaks to these interfaces;
// only an engine's own files know its API and its SQL.

#include "data/record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QObject;

namespace vetcert {

class Store;
class StoreChanges;

/// Key index meaning "the order in which the records are stored".
inline constexpr int kStoredOrder = -1;

/// How long the store waits: for another writer before a transaction gives up, and for a lock left
/// by a program that ended without releasing it. Tests shorten them through Store::setWaits().
struct StoreWaits
{
    static constexpr int kTransactionMs = 2000;
    static constexpr int kStaleLockMs = 10000;
    int transactionMs = kTransactionMs;
    int staleLockMs = kStaleLockMs;
};

/// What an operation of the store waits for: another program's (or window's) lock, or a backup's snapshot of
/// the files, which a save waits out however long it takes.
enum class StoreWait { OtherProgram, Backup };

/// What an engine reports of an operation; the connection's errorText() tells the details.
enum class EngineStatus { Ok, Busy, Corrupt, NotData, ReadOnly, Failed };

/// A value bound to a statement's parameter or passed to a function of the program.
struct SqlValue
{
    enum class Kind { Null, Int, Real, Text, Blob };
    Kind kind = Kind::Null;
    qint64 i = 0;
    double r = 0;
    QByteArray bytes; // Text as UTF-8, or a Blob

    static SqlValue null() { return {}; }
    static SqlValue integer(qint64 v) { return {Kind::Int, v, 0, {}}; }
    static SqlValue real(double v) { return {Kind::Real, 0, v, {}}; }
    static SqlValue text(const QString& s) { return {Kind::Text, 0, 0, s.toUtf8()}; }
    static SqlValue blob(const QByteArray& b) { return {Kind::Blob, 0, 0, b}; }
};

/// Parts of a statement in the engine's SQL, made by the query layer from a filter or an order, with
/// their parameters numbered from 1 in the order of `params`. The engine numbers its own after them.
struct SqlParts
{
    QString where;   // a condition, or empty
    QString orderBy; // ORDER BY terms, or empty
    std::vector<SqlValue> params;
};

/// An argument of a function of the program called from SQL, valid for the call only.
struct SqlArg
{
    SqlValue::Kind kind = SqlValue::Kind::Null;
    qint64 i = 0;
    double r = 0;
    std::string_view text;
};

/// A function of the program that translated expressions call (upper case in Windows-1251 order,
/// joining, "contains", the fuzzy score). `state` may hold what the function prepared for the
/// arguments it saw last (the fuzzy matcher of one query), per statement.
struct SqlFunction
{
    const char* name;
    int args; // -1: any number
    bool deterministic;
    std::function<SqlValue(const std::vector<SqlArg>& args, std::shared_ptr<void>& state)> call;
};

/// The parts of SQL that differ between engines, for the query layer that writes conditions.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;
    /// The placeholder of parameter n (from 1).
    virtual QString placeholder(int n) const = 0;
    /// An identifier of our own (a column, a table) quoted.
    virtual QString identifier(const QString& name) const = 0;
    /// The column that holds a record's position.
    virtual QString positionColumn() const = 0;
    /// A comparison of two texts with trailing blanks ignored (`op` is =, <>, <, <=, >, >=).
    virtual QString compareTexts(const QString& a, const QString& op, const QString& b) const = 0;
    /// An ORDER BY term of a text with trailing blanks ignored.
    virtual QString orderText(const QString& term) const = 0;
    /// A division that gives a fraction even of whole numbers.
    virtual QString divide(const QString& a, const QString& b) const = 0;
    /// A call of a function of the program by its name in SqlFunction.
    virtual QString call(const char* function, const QStringList& args) const = 0;
    /// The most arguments one call may take.
    virtual int maxArguments() const = 0;
    /// Whether the engine can call the function of the program from its SQL; one it cannot is
    /// computed by the program on the records read.
    virtual bool runsFunction(const char* function) const = 0;
    /// `a op b` (+, - or *) of two whole numbers, whose result may outgrow 64 bits without failing.
    virtual QString wholeArithmetic(const QString& a, const QString& op, const QString& b) const = 0;
    /// A decimal field's column as a fraction: the stored whole number of its last place over `divisor`.
    virtual QString scaled(const QString& column, qint64 divisor) const = 0;
    /// A number used as a condition (true when not zero), and a condition used as a number (1 or 0);
    /// "no value" stays so.
    virtual QString truth(const QString& number) const = 0;
    virtual QString fromTruth(const QString& condition) const = 0;
    /// An ORDER BY term; "no value" sorts before every value, as the program sorts it.
    virtual QString orderTerm(const QString& term, bool descending) const = 0;
};

/// A record as stored: its position, its revision (bumped by every write), the key value it was read
/// in (folded text, or a number as 8 bytes; empty in stored order) and its fields.
struct StoredRow
{
    explicit StoredRow(FileId id) : record(id) {}
    qint64 position = 0;
    qint64 rev = 0;
    QByteArray key;
    AnyRecord record;
};

/// One page of a keyset read: in a key's order (entries by key value, equal values by position; a
/// record whose key value is blank has no entry) or in stored order, from an edge or from an anchor.
struct PageRequest
{
    enum class From {
        Edge,      // the start (forward) or the end (backward)
        After,     // strictly beyond the anchor (key value and position) in the direction read
        AtOrAfter, // the anchor itself if it is still there, then beyond
        NotLess,   // forward from the first entry whose key value is not less than `anchorKey`
    };
    int key = kStoredOrder;
    bool forward = true;
    From from = From::Edge;
    QByteArray anchorKey; // key bytes of the anchor; empty: compare by position only
    qint64 anchorPosition = 0;
    std::optional<QByteArray> equalTo; // only entries whose key value is this
    const SqlParts* filter = nullptr;  // only records its `where` passes
    qint64 positionsUpTo = 0;          // stored order, forward: no position beyond this (0: no bound)
    bool positionsOnly = false;        // rows carry their position, revision and key, not the fields
    int limit = 32;
    qint64 skip = 0; // entries passed over before the first one read (reads from an edge or NotLess only)
};

/// A selection of positions: the records a filter passes, in an order written by the query layer.
struct PositionRequest
{
    const SqlParts* parts = nullptr; // where and orderBy (the key's column comes first in orderBy when any)
    int key = kStoredOrder;          // records without an entry in this key are left out, unless
    bool includeBlank = false;       // they are wanted too (they come first)
    qint64 limit = 0;                // 0: all
};

/// One read of a page: its text in the engine's SQL, ending with a LIMIT whose parameter follows
/// `params`, and the values of the others.
struct PageQuery
{
    QString text;
    std::vector<SqlValue> params;
};

/// The reads that make a page in the order they run: each is given as its limit what the page still
/// lacks, and the page is done when one fills it. `select` lists the columns read after the position
/// and revision (the fields, or nothing); the key's column follows them when reading in a key's order.
std::vector<PageQuery> pageQueries(const FileDef& def, const PageRequest& request, const SqlDialect& dialect,
                                   const QString& table, const QString& fields);
/// The reads that count the entries a page request would go through, limit and skip aside: each is a
/// "SELECT count(*)" without a LIMIT, and the count is their sum.
std::vector<PageQuery> pageCountQueries(const FileDef& def, const PageRequest& request, const SqlDialect& dialect,
                                        const QString& table);

/// The selection of positions a request asks for, with a LIMIT parameter after the parts' when it has a
/// limit (`limitParam` its number, 0 when none).
QString positionsQuery(const FileDef& def, const PositionRequest& request, const SqlDialect& dialect,
                       const QString& table, int* limitParam);

/// Many new records of one file written within the group's open transaction faster than one insert each: rows
/// are gathered and written in bulk. With recipients checked (certificates), every certificate whose FR3:S2 is not
/// blank must name a counterparty exactly (trailing blanks ignored), and the counterparties named are held until
/// the transaction ends, as findCounterparty() holds them.
class EngineBulkInsert
{
public:
    virtual ~EngineBulkInsert() = default;
    /// Adds a record; `line` names it when it is refused.
    virtual EngineStatus add(const RecordRef& rec, qint64 line) = 0;
    /// Looks whether a record added so far names no counterparty: the first such by line goes to `line` and
    /// `name`, line 0 when none.
    virtual EngineStatus firstUnlinked(qint64* line, QString* name) = 0;
    /// Writes every record added. Refused with `line` and `name` set, writing nothing, when one names no
    /// counterparty; `line` 0 otherwise.
    virtual EngineStatus finish(qint64* line, QString* name) = 0;
};

/// One connection to a group of data files (certificates with counterparties and permits; the print
/// layout; the issuer lines) as one context uses it: one transaction spans the whole group.
/// Calls return Ok or the kind of failure; nothing is reported from here but the failures of
/// opening, which end the program.
class EngineConnection
{
public:
    virtual ~EngineConnection() = default;

    virtual const SqlDialect& dialect() const = 0;
    /// The engine's text of the last failure.
    virtual QString errorText() const = 0;

    /// Makes a member file of the group usable (creating it when missing), checks that it is a data
    /// file of the program and says whether it can only be read. Failures are reported as fatal.
    virtual bool openFile(FileId id, bool* readOnly) = 0;

    /// Reads one page as the request says, appending to `out`.
    virtual EngineStatus readPage(const FileDef& def, const PageRequest& request, std::vector<StoredRow>* out) = 0;
    /// How many entries the request would read were its limit unbounded (its skip and limit ignored).
    virtual EngineStatus countPage(const FileDef& def, const PageRequest& request, qint64* n) = 0;
    /// Reads the records at `positions`; those no longer stored are left out.
    virtual EngineStatus readRows(const FileDef& def, const std::vector<qint64>& positions,
                                  std::vector<StoredRow>* out) = 0;
    /// The positions of the records a filter passes, in its order.
    virtual EngineStatus selectPositions(const FileDef& def, const PositionRequest& request,
                                         std::vector<qint64>* out) = 0;
    /// Calls `each` with the position and the value of one expression (`value`, in the dialect, with
    /// the parts' parameters) of every record the parts' condition passes; the value is null when empty.
    virtual EngineStatus scanValues(const FileDef& def, const SqlParts& parts, const QString& value,
                                    const std::function<void(qint64, std::optional<double>)>& each) = 0;
    /// Calls `each` with the position and the values of `columns` (names in the dialect) of every record
    /// the parts' condition passes, in the engine's own order; text values hold until `each` returns.
    /// For passes that work a value out in the program faster than the engine calls its functions; an
    /// engine without it says Failed before reading anything.
    virtual EngineStatus scanColumns(const FileDef& def, const SqlParts& parts, const QStringList& columns,
                                     const std::function<void(qint64, const SqlArg*)>& each)
    {
        Q_UNUSED(def);
        Q_UNUSED(parts);
        Q_UNUSED(columns);
        Q_UNUSED(each);
        return EngineStatus::Failed;
    }
    /// The engine's plan for a selection, one line a step (for tests and benchmarks).
    virtual QStringList plan(const FileDef& def, const PositionRequest& request) = 0;

    /// The position of the first record whose text key value (folded) is `folded`; 0 when none.
    virtual EngineStatus findFirst(const FileDef& def, int key, const QByteArray& folded, qint64* position) = 0;
    virtual EngineStatus count(const FileDef& def, qint64* n) = 0;
    /// The highest position in the file, 0 when it is empty.
    virtual EngineStatus lastPosition(const FileDef& def, qint64* position) = 0;
    /// The highest value of a number key, 0 when no record has an entry in it.
    virtual EngineStatus lastKeyValue(const FileDef& def, int key, qint64* value) = 0;

    virtual EngineStatus insert(const RecordRef& rec, qint64* position) = 0;
    /// Writes the record over the one at `position` if that still has revision `rev`; `changed` tells.
    virtual EngineStatus update(const RecordRef& rec, qint64 position, qint64 rev, bool* changed) = 0;
    virtual EngineStatus remove(const FileDef& def, qint64 position) = 0;

    /// KAGENT's name as stored at `position` (empty when the record is gone).
    virtual EngineStatus counterpartyName(qint64 position, QString* name) = 0;
    /// Gives every certificate whose FR3:S2 is exactly `oldName` the name `newS2` (within a transaction).
    virtual EngineStatus renameCounterparty(const QString& oldName, const TextSpan& newS2) = 0;
    /// Whether a certificate names the counterparty exactly.
    virtual EngineStatus isNamedOnCertificate(const QString& name, bool* named) = 0;
    /// The position of the first counterparty (in KAG:K2's order) whose KAG:NAME is exactly `name`, trailing
    /// blanks ignored; 0 when none. Within a transaction that counterparty can be neither renamed nor deleted by
    /// another writer until the transaction ends.
    virtual EngineStatus findCounterparty(const QString& name, qint64* position) = 0;
    /// KAGENT's name as stored at `position` (empty when the record is gone), held as findCounterparty()
    /// holds it.
    virtual EngineStatus holdCounterparty(qint64 position, QString* name) { return counterpartyName(position, name); }

    /// A writer of many new records of `def` in the open transaction, when the engine has one that pays
    /// (nullptr: insert them one at a time). `checksRecipients` for certificates that must name counterparties.
    virtual std::unique_ptr<EngineBulkInsert> bulkInsert(const FileDef& def, bool checksRecipients)
    {
        Q_UNUSED(def);
        Q_UNUSED(checksRecipients);
        return {};
    }

    /// Starts a write transaction over the group, waiting at most `waitMs` for other writers (Busy then).
    virtual EngineStatus begin(int waitMs) = 0;
    virtual EngineStatus commit() = 0;
    virtual void rollback() = 0;

    /// Rebuilds every key of the file.
    virtual EngineStatus rebuildKeys(const FileDef& def) = 0;
    /// Whether a key's index names every record with a value of the key (counted in one snapshot of the file,
    /// once through the index and once through the records): a damaged page of the index passes over
    /// records without a sign. Reads the whole file.
    virtual EngineStatus keyEntriesWhole(const FileDef& def, int key, bool* whole) = 0;

    /// Makes the program's functions callable from this connection's SQL (once per connection).
    virtual bool defineFunctions(const std::vector<SqlFunction>& functions) = 0;

    /// The connection reads many records once each (a report run, an export): it keeps little of what it
    /// has read, so that its memory stays the same however many records go by.
    virtual void setOnePass() {}
};

/// A kind of store: makes connections to the groups of data files of one store.
class Engine
{
public:
    virtual ~Engine() = default;
    /// A connection to group `group` (0 certificates, 1 print layout, 2 issuer lines); nullptr after
    /// a failure, which has been reported as fatal.
    virtual std::unique_ptr<EngineConnection> connect(Store& store, int group) = 0;
    /// Where the data files are, for messages: empty for files in the store's directory.
    virtual QString location() const { return {}; }
    /// Which server and database hold the files, for the operator (the status bar, the about window):
    /// empty for files in the store's directory.
    virtual QString description() const { return {}; }
    /// Whether the files are tables on a database server, where checking and copying them is the
    /// server's own business.
    virtual bool isServer() const { return false; }
    /// Starts watching the store for the GUI: files others write and the server's coming and going are
    /// told to `changes` while the returned object lives (on the calling thread, with its event loop).
    /// nullptr when the engine has nothing to tell (files: other programs' saves show at the next read).
    virtual std::unique_ptr<QObject> watch(StoreChanges& changes);
};

/// The engine a store is opened with: the PostgreSQL database `database` names (a connection string or
/// a postgresql:// URI), or the SQLite files of the store's directory when it is empty.
/// A build without the PostgreSQL engine refuses a database (serverengine.h).
std::unique_ptr<Engine> makeEngine(const QString& database);
/// What names the database when no option does: the environment's VETCERT_DATABASE.
QString databaseFromEnvironment();

/// Whether a key's values are folded texts (else numbers).
bool isTextKey(const FileDef& def, const KeyDef& key);

/// How a field and a key are stored, the same on every engine: a text without its trailing blanks as
/// UTF-8, a number (a decimal in units of its last place, a date as its day number) as a whole number;
/// a key as its folded bytes or its number, NULL (no entry) when blank.
SqlValue storedValue(const RecordRef& rec, int field);
SqlValue storedKey(const RecordRef& rec, const KeyDef& key);
/// Sets a field from its stored text (UTF-8) or number.
void setStoredText(const RecordRef& rec, int field, const char* utf8, qsizetype size);
void setStoredNumber(const RecordRef& rec, int field, qint64 value);

/// The statements every engine writes records with, in its dialect: the column list of the fields;
/// an INSERT of every field and then every key, in parameters from 1; an UPDATE of them that bumps the
/// revision, WHERE the position and the revision are the two parameters after them.
QString fieldColumns(const FileDef& def, const SqlDialect& dialect);
QString insertStatement(const FileDef& def, const SqlDialect& dialect);
QString updateStatement(const FileDef& def, const SqlDialect& dialect);

/// Folded value of a text for a key: Windows-1251 upper case, Ё as Е, trailing blanks removed.
QByteArray foldKey(const TextSpan& text);
QByteArray foldKey(const QString& text);
/// The key bytes of a record (folded text, or a number as 8 bytes); empty when the value is blank.
QByteArray keyBytes(const RecordRef& rec, const KeyDef& key);
QByteArray numberBytes(qint64 n);
qint64 keyNumber(const QByteArray& b);

} // namespace vetcert
