// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/engine.h"
#include "data/record.h"
#include "data/reporter.h"
#include "data/storechanges.h"

#include <QString>
#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vetcert {

class Context;
class StoreInUse;

/// The data files of one working directory and the reporter their failures go to. One per process;
/// shared by every context. After a fatal failure nothing further is written.
class Store
{
public:
    /// The store of `directory`, its files held by `engine` (SQLite files in the directory when none is given).
    Store(QString directory, Reporter& reporter, std::unique_ptr<Engine> engine = {});
    ~Store();
    Q_DISABLE_COPY_MOVE(Store)

    const QString& directory() const { return m_directory; }
    /// Whether no other store (in this or another program) has the directory's data files open now.
    bool holdsFilesAlone();
    Reporter& reporter() const { return m_reporter; }
    /// Path of a data file: the directory and the file's stored name.
    QString path(FileId id) const;

    Engine& engine() const { return *m_engine; }
    const StoreWaits& waits() const { return m_waits; }
    /// Sets how long the store waits for writers and for stale locks; for connections opened afterwards.
    void setWaits(StoreWaits waits) { m_waits = waits; }
    /// Told when an operation of the store has waited a moment for another program (`file`, the message
    /// name of the file; `why`, what holds it) and again, with an empty name, when that wait is over: the
    /// windows show why nothing moves. Called on the thread that waits.
    void setWaitObserver(std::function<void(const QString& file, StoreWait why)> observer)
    {
        m_waitObserver = std::move(observer);
    }
    const std::function<void(const QString& file, StoreWait why)>& waitObserver() const { return m_waitObserver; }

    /// What the windows learn of others' saves and of the server (told by the engine's watcher).
    StoreChanges& changes() const { return *m_changes; }

    bool isFatal() const { return m_fatal.load(); }
    /// Reports a fatal failure (the note that the application will end is added) and stops all writing.
    void fatal(const QString& title, const QString& text);

private:
    QString m_directory;
    Reporter& m_reporter;
    std::unique_ptr<Engine> m_engine;
    StoreWaits m_waits;
    std::function<void(const QString& file, StoreWait why)> m_waitObserver;
    std::atomic<bool> m_fatal{false};
    std::unique_ptr<StoreChanges> m_changes = std::make_unique<StoreChanges>();
    std::unique_ptr<StoreInUse> m_inUse; // restore refuses while any store of the directory lives
};

/// The message for a file that is not a data file of the program, naming it and where it is.
QString notDataFileText(const Store& store, const FileDef& def);

/// The group a file belongs to: 0 certificate group (FORMA3, KAGENT, LICENZIY), 1 LAST, 2 ISSUERS.
int groupOf(FileId id);

/// The result of a data operation. Failures have been reported already.
enum class Status { Ok, End, Failed };

/// Clears a record and sets the values that a new record of its file starts with (a certificate's
/// FR3:COMMENT "Выдано"). DataFile::prime() does this first; code that adds records without a form
/// (import, demo data) calls it for each record.
void primeRecord(const RecordRef& rec);

/// One data file as one context sees it: its record buffer, open count, access state, order and position.
class DataFile
{
public:
    enum class State { NotOpen, Registered, Open };

    const FileDef& def() const { return *m_def; }
    RecordRef buffer() { return m_buffer.ref(); }
    template <class T> T& record() { return m_buffer.as<T>(); }

    State state() const { return m_state; }
    bool isReadOnly() const { return m_readOnly; }

    /// Chooses a key (or kStoredOrder) and positions before the first entry not less than the
    /// buffer's value of the key's component; Next then reads that entry.
    Status setOrder(int key);
    /// Chooses a key and positions before its first entry (Next) or after its last (Previous).
    Status setOrderStart(int key);
    Status setOrderEnd(int key);
    int order() const { return m_order; }

    /// Reads the following or preceding record of the current order into the buffer; End at the end.
    Status next();
    Status previous();
    /// Reads the record stored at a position (as given by position()) into the buffer and
    /// positions the current order at it.
    Status read(qint64 position);
    /// Reads the first record (in the key's order) whose value of a text key equals `value` as the key
    /// compares: Windows-1251 upper case, Ё as Е, trailing blanks ignored. Ok with the record in the
    /// buffer and the current order positioned at it; End, the buffer unchanged, when there is none
    /// (a blank value has no entry).
    Status find(int key, QStringView value);
    /// As find(), but the record's field must equal `value` exactly, trailing blanks ignored: of the records
    /// the key takes for equal (letter case, Ё and Е), the first in the key's order that is.
    Status findExact(int key, QStringView value);
    /// KAGENT: the position of the first counterparty (in KAG:K2's order) whose KAG:NAME is exactly `name`,
    /// trailing blanks ignored, 0 when none; the buffer is left as it is. Within a transaction that
    /// counterparty can be neither renamed nor deleted by another program until the transaction ends.
    Status findNamed(QStringView name, qint64* position);
    /// FORMA3: the recipient FR3:S2 now in the buffer is the name of the counterparty at `kagentPosition`
    /// (a new certificate made for the counterparty selected in a list). The next insert holds it to that
    /// counterparty: renamed meanwhile, the certificate is written with the new name and the operator is
    /// told; deleted meanwhile, the insert is refused with the reason. prime() and read() forget it.
    void setRecipientCounterparty(qint64 kagentPosition);
    /// Position of the record in the buffer, 0 when the buffer holds no stored record.
    qint64 position() const { return m_rowid; }

    /// Number of records in the file.
    qint64 count();
    /// The highest value of a number key (a decimal in units of its last place, a date as its day
    /// number); 0 when no record has an entry in it, -1 on a failure (reported).
    qint64 lastKeyValue(int key);
    /// KAGENT: the number a new counterparty gets, the highest KAG:ID plus 1 (1 in an empty file);
    /// -1 on a failure (reported).
    qint64 nextCounterpartyId();

    /// Records read ahead at a time in an order: a window's page by default, more for a pass over the
    /// whole file. Each batch is one short read, so no lock is held between batches.
    void setReadAhead(int records) { m_readAhead = std::max(1, records); }

    /// Clears the buffer and sets the primed values; for KAGENT reserves the next number at once.
    Status prime();
    /// Adds the buffer as a new record (for a primed KAGENT record, writes the reserved record).
    Status insert();
    /// Writes the buffer back over the record it was read from; refused when that record changed
    /// since it was read (the buffer then holds the stored contents). A changed KAG:NAME is carried
    /// over to the certificates in one transaction.
    Status update();
    /// Removes the record in the buffer, asking first when `confirm`. A counterparty that
    /// certificates still name is not deleted.
    Status remove(bool confirm = false);
    /// A writer of many new records in the open transaction of the file's group, when the engine has one that
    /// pays (nullptr: insert() them one by one); see EngineBulkInsert.
    std::unique_ptr<EngineBulkInsert> bulkInsert(bool checksRecipients);
    /// Undoes a priming that reserved a record.
    Status cancelNew();

    /// The operator's answer to the last question a failed write asked (Cancel: back to the first field).
    Button lastAnswer() const { return m_lastAnswer; }

    /// Why the last update() wrote nothing: the record changed since it was read (the buffer then holds
    /// what is stored, with its revision, so that a write over it is checked against that), or it is gone.
    enum class Refusal { None, Changed, Gone };
    Refusal lastRefusal() const { return m_refusal; }
    /// Whether update() tells the operator itself that it was refused (yes unless turned off): a form that
    /// merges the stored record with the operator's edits says what happened itself.
    void setReportsRefusal(bool report) { m_reportsRefusal = report; }

private:
    friend class Context;
    DataFile(Context& ctx, FileId id);

    bool usable();
    EngineConnection& conn();
    Status step(bool forward);
    Status fetchBatch(bool forward);
    void dropCache();
    void positionAt(const QByteArray& key, qint64 rowid);
    bool readRecovering(const std::function<EngineStatus()>& read);
    bool recoverRead(EngineStatus st, bool again);
    Status insertOnce();
    Status insertForCounterparty();
    Status probeKey(int key, QStringView value, QByteArray* folded);
    void takeRow(StoredRow& row);
    Status insertFailed(const QString& error);
    Status updatePlain();
    Status updateKagent();
    Status removeKagent();
    Status reserveKagent();
    Status refreshAfterConflict();
    Status retryable(bool ownTransaction);
    bool beginCounterpartyTransaction();
    static QString busyCounterpartyText();
    Status busyCounterparty();

    Context& m_ctx;
    const FileDef* m_def;
    AnyRecord m_buffer;
    State m_state = State::NotOpen;
    int m_openCount = 0;
    bool m_readOnly = false;
    int m_order = kStoredOrder;
    // Position in the current order: the key value (folded text, or a number as 8 bytes) and rowid
    // of the last entry read, or the probe that setOrder placed; m_posEdge marks the start or the end.
    QByteArray m_posKey;
    qint64 m_posRowid = 0;
    enum class Edge { None, Start, End } m_posEdge = Edge::Start;
    qint64 m_rowid = 0;
    qint64 m_rev = 0;
    qint64 m_reservedRowid = 0; // KAGENT: the record written by prime()
    // FORMA3: the counterparty a new certificate was made for, and the recipient it then had.
    qint64 m_recipientPosition = 0;
    QString m_recipientName;
    Button m_lastAnswer = Button::None;
    Refusal m_refusal = Refusal::None;
    bool m_reportsRefusal = true;
    QString m_lastError; // the store's text of the last failed write
    // Read-ahead in the current order, dropped on every write, read by position or change of order.
    std::vector<StoredRow> m_cache;
    size_t m_cachePos = 0;
    int m_readAhead = 32;
    bool m_cacheForward = true;
    bool m_cacheComplete = false; // the batch reached the end of the order
};

/// What a window owns: its own record buffer of every data file, its open counts and access
/// state, and its own connections. Not shared between threads.
class Context
{
public:
    /// `procedure` names the window for messages ("Browselicenziy").
    Context(Store& store, QString procedure);
    ~Context();
    Q_DISABLE_COPY_MOVE(Context)

    Store& store() const { return m_store; }
    const QString& procedure() const { return m_procedure; }

    DataFile& file(FileId id) { return *m_files[static_cast<size_t>(id)]; }
    template <class T> T& record() { return file(T::def().id).template record<T>(); }

    /// Opens a file with its group (counted). The named file is opened at once, the other
    /// members of the group when first used.
    bool openGroup(FileId id);
    /// Matches one openGroup(); the group is closed physically by the last close.
    void closeGroup(FileId id);

    /// The engine's connection of a file's group, opening the file if needed (nullptr on failure).
    /// For the query layer, which reads through it; it must not write.
    EngineConnection* connection(FileId id);

    /// The context reads many records once each (a report run, an export): its connections keep little
    /// of what they have read.
    void setOnePass();

    /// Starts a write transaction over the file's group, waiting at most `waitMs` (the store's
    /// transaction wait when 0) for other writers; reports a notice and returns false when it cannot
    /// start. Every write until commit() or rollback() belongs to it.
    bool beginTransaction(FileId id, int waitMs = 0);
    bool commit(FileId id);
    void rollback(FileId id);
    /// Every group through the connection of the certificate group, so that one transaction spans every data
    /// file (a database on a server holds them all); before any group is opened.
    void useOneConnection() { m_oneConnection = true; }

    /// Whether a transaction begun with beginTransaction() over the file's group is open.
    bool inTransaction(FileId id) const { return m_inTransaction[slotOf(id)]; }

private:
    friend class DataFile;
    EngineConnection* groupConnection(FileId id);
    size_t slotOf(FileId id) const { return m_oneConnection ? 0 : static_cast<size_t>(groupOf(id)); }
    bool physicalOpen(FileId id);

    Store& m_store;
    QString m_procedure;
    std::array<std::unique_ptr<DataFile>, 5> m_files;
    std::array<std::unique_ptr<EngineConnection>, 3> m_groups; // certificate group, print layout, issuers
    std::array<bool, 3> m_inTransaction{};
    bool m_oneConnection = false;
    bool m_onePass = false;
};

/// The first member of a group, and all of them.
FileId groupMain(int group);
std::vector<FileId> groupMembers(int group);

} // namespace vetcert
