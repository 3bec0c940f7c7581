// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/store.h"

#include "data/backup.h"
#include "data/sqliteengine.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// Every notice and question about a data file uses this as its title: the file's messageName after
// a fixed prefix word.
QString titleFor(const FileDef& def)
{
    return u"Файл "_s + def.messageName;
}

} // namespace

// Group 0 has Forma3 as its first file, group 1 has Last, and any other number falls to Issuers,
// so 2 and out-of-range values both give Issuers.
FileId groupMain(int group)
{
    return group == 0 ? FileId::Forma3 : (group == 1 ? FileId::Last : FileId::Issuers);
}

// Only group 0 has more than one file. Forma3 comes first, which matches groupMain(0). Every other
// group is the single file that groupMain names, so groupMembers(7) gives {Issuers}.
std::vector<FileId> groupMembers(int group)
{
    if (group == 0)
        return {FileId::Forma3, FileId::Kagent, FileId::Licenziy};
    return {groupMain(group)};
}

// This is the inverse of groupMembers for the five ids listed. The return after the switch gives 0
// for a value outside the enum, because a switch over an enum class can fall through.
int groupOf(FileId id)
{
    switch (id) {
    case FileId::Forma3:
    case FileId::Kagent:
    case FileId::Licenziy:
        return 0;
    case FileId::Last:
        return 1;
    case FileId::Issuers:
        return 2;
    }
    return 0;
}

// A blank record is cleared in full, and a new Forma3 record also gets its COMMENT preset. prime()
// relies on this before the operator fills a form.
void primeRecord(const RecordRef& rec)
{
    rec.clear();
    if (rec.def().id == FileId::Forma3)
        static_cast<Forma3*>(rec.data())->COMMENT.set(u"Выдано");
}

// ---------------------------------------------------------------------------------------------

Store::Store(QString directory, Reporter& reporter, std::unique_ptr<Engine> engine)
    : m_directory(std::move(directory)), m_reporter(reporter),
      m_engine(engine ? std::move(engine) : std::make_unique<SqliteEngine>()),
      m_inUse(std::make_unique<StoreInUse>(m_directory))
{
    // The in-use guard hands back a text when a restore from backup was completed. The operator
    // sees it once, as a warning notice, when the store is built.
    if (!m_inUse->finishedRestore().isEmpty())
        m_reporter.report(
            {Level::Notice, Icon::Warning, u"Восстановление из резервной копии"_s, m_inUse->finishedRestore()});
}

Store::~Store() = default;

bool Store::holdsFilesAlone()
{
    return m_inUse->heldAlone();
}

// The path is the store's directory joined with the file name that fileDef gives for the id. No
// check is made that the file exists.
QString Store::path(FileId id) const
{
    return QDir(m_directory).filePath(fileDef(id).fileName());
}

// This is the text for a file that is not one of the program's data files. recoverRead shows it
// with a NotData read as a fatal message. %1 is the file's messageName and %2 its full path.
QString notDataFileText(const Store& store, const FileDef& def)
{
    return u"Файл %1 (%2) не является файлом данных программы. Файл не изменён. Если это файл данных, испорченный "
           u"или усечённый, восстановите его из резервной копии (vetcert restore); если это чужой файл, перенесите его "
           u"из каталога данных, и программа создаст на его месте новый пустой файл."_s.arg(def.messageName,
                                                                                            store.path(def.id));
}

// The exchange makes the first call the only one that reports. Later fatal calls, including ones
// from other threads, return silently, so the operator sees the first cause only. The text always
// ends with the line saying the program will close.
void Store::fatal(const QString& title, const QString& text)
{
    const bool first = !m_fatal.exchange(true);
    if (!first)
        return;
    Message m;
    m.level = Level::Fatal;
    m.icon = Icon::Error;
    m.title = title;
    m.text = text + u"\n\nРабота программы будет завершена."_s;
    m_reporter.report(m);
}

namespace {
// This is declared early so that Context and DataFile can use it before the Writing section
// defines it. The Warning default is given here only, so calls that leave out the icon get
// Warning.
Status notice(Store& store, const FileDef& def, const QString& text, Icon icon = Icon::Warning);
} // namespace

// ---------------------------------------------------------------------------------------------

Context::Context(Store& store, QString procedure) : m_store(store), m_procedure(std::move(procedure))
{
    // One DataFile is made for every id in kAllFiles, stored at the index of the enum's value.
    // This is why file(id) can index m_files directly.
    for (FileId id : kAllFiles)
        m_files[static_cast<size_t>(id)].reset(new DataFile(*this, id));
}

Context::~Context()
{
    // Every group connection is released here, before any other member of the context is
    // destroyed.
    m_groups = {};
}

// Opening one file registers every file of its group. A member whose count goes from 0 to 1
// becomes Registered, which means allowed but not yet open. Only `id` is opened at once; the
// others open on their first use through usable() or beginTransaction. The counts pair with
// closeGroup calls.
bool Context::openGroup(FileId id)
{
    const int g = groupOf(id);
    for (FileId m : groupMembers(g)) {
        DataFile& f = file(m);
        if (f.m_openCount++ == 0)
            f.m_state = DataFile::State::Registered;
    }
    return physicalOpen(id);
}

void Context::closeGroup(FileId id)
{
    const int g = groupOf(id);
    bool anyOpen = false;
    for (FileId m : groupMembers(g)) {
        DataFile& f = file(m);
        // The greater-than-zero test keeps an extra closeGroup from taking a count below zero.
        if (f.m_openCount > 0 && --f.m_openCount == 0) {
            f.m_state = DataFile::State::NotOpen;
            f.dropCache();
        }
        anyOpen = anyOpen || f.m_openCount > 0;
    }
    // With one connection for the whole context, a file still open in any of the three groups
    // keeps the connection alive.
    if (m_oneConnection)
        for (int other = 0; other < 3; ++other)
            for (FileId m : groupMembers(other))
                anyOpen = anyOpen || file(m).m_openCount > 0;
    // Only when no member is open is the connection dropped and the read-only flags cleared. The
    // next openFile then learns afresh whether each file can be written.
    if (!anyOpen) {
        m_groups[slotOf(id)].reset();
        for (FileId m : groupMembers(g))
            file(m).m_readOnly = false;
    }
}

EngineConnection* Context::groupConnection(FileId id)
{
    // The connection is made on first need. If connect fails, the slot stays empty and the next
    // call tries again. A connection made after setOnePass() still gets one-pass mode, because
    // m_onePass is remembered.
    auto& slot = m_groups[slotOf(id)];
    if (!slot) {
        slot = m_store.engine().connect(m_store, groupOf(id));
        if (slot && m_onePass)
            slot->setOnePass();
    }
    return slot.get();
}

void Context::setOnePass()
{
    // The flag covers connections made later, and the loop covers those that already exist.
    m_onePass = true;
    for (auto& conn : m_groups)
        if (conn)
            conn->setOnePass();
}

// The file is really opened through the group's connection, and openFile fills m_readOnly. It
// returns true at once for a file already Open, even after a fatal error. Otherwise a fatal store
// refuses the open.
bool Context::physicalOpen(FileId id)
{
    DataFile& f = file(id);
    if (f.m_state == DataFile::State::Open)
        return true;
    if (m_store.isFatal())
        return false;
    EngineConnection* c = groupConnection(id);
    if (!c || !c->openFile(id, &f.m_readOnly))
        return false;
    f.m_state = DataFile::State::Open;
    return true;
}

// A transaction is refused for a read-only file with a notice. Before begin, every member of the
// group that was registered is opened, so that all of them are in the connection when the
// transaction starts. Members never registered (NotOpen) are left alone.
bool Context::beginTransaction(FileId id, int waitMs)
{
    DataFile& f = file(id);
    if (!f.usable())
        return false;
    if (f.m_readOnly) {
        notice(m_store, f.def(), u"Файл %1 открыт только для чтения."_s.arg(f.def().messageName));
        return false;
    }
    for (FileId m : groupMembers(groupOf(id)))
        if (file(m).m_state != DataFile::State::NotOpen && !physicalOpen(m))
            return false;
    // A waitMs of zero or less means the store's default. A failed begin is reported in seconds,
    // so a wait of 2500 ms shows as 2.5.
    if (waitMs <= 0)
        waitMs = m_store.waits().transactionMs;
    const EngineStatus begun = f.conn().begin(waitMs);
    if (begun == EngineStatus::ReadOnly) {
        notice(m_store, f.def(), f.conn().errorText());
        return false;
    }
    if (begun != EngineStatus::Ok) {
        notice(m_store, f.def(),
               u"Файл %1 занят другой программой или окном дольше %2 с. Операция отменена, ничего не записано."_s.arg(
                   f.def().messageName, QString::number(waitMs / 1000.0)));
        return false;
    }
    // This per-slot flag is what inTransaction() reports. Other methods read it to decide whether
    // they must open and close a transaction of their own.
    m_inTransaction[slotOf(id)] = true;
    return true;
}

bool Context::commit(FileId id)
{
    DataFile& f = file(id);
    // The flag is cleared before the commit, so the slot counts as outside a transaction whether
    // the commit succeeds or not.
    m_inTransaction[slotOf(id)] = false;
    if (f.conn().commit() == EngineStatus::Ok)
        return true;
    // The engine's error text is taken before the rollback, so the notice shows why the commit
    // failed. The notice has an Error icon and the result is false.
    const QString err = f.conn().errorText();
    f.conn().rollback();
    notice(m_store, f.def(), u"Изменения в файле %1 не сохранены: %2"_s.arg(f.def().messageName, err), Icon::Error);
    return false;
}

void Context::rollback(FileId id)
{
    m_inTransaction[slotOf(id)] = false;
    file(id).conn().rollback();
}

// The result is nullptr when the file cannot be used, for example on a fatal store or a file never
// registered. Otherwise it is the group's connection, opening the file first if it was only
// Registered.
EngineConnection* Context::connection(FileId id)
{
    DataFile& f = file(id);
    if (!f.usable())
        return nullptr;
    return m_groups[slotOf(id)].get();
}

// ---------------------------------------------------------------------------------------------

DataFile::DataFile(Context& ctx, FileId id) : m_ctx(ctx), m_def(&fileDef(id)), m_buffer(id) {}

bool DataFile::usable()
{
    // Once the store is fatal, every use of a file fails quietly, with no further message.
    if (m_ctx.store().isFatal())
        return false;
    // Using a file that openGroup never registered is reported as a program error naming the
    // window, m_ctx.procedure(). This is not a notice.
    if (m_state == State::NotOpen) {
        Message m;
        m.level = Level::ProgramError;
        m.icon = Icon::Error;
        m.title = u"Ошибка программы"_s;
        m.text = u"Файл %1 использован до открытия (окно %2)."_s.arg(m_def->messageName, m_ctx.procedure());
        m_ctx.store().reporter().report(m);
        return false;
    }
    // A Registered file is opened physically here on its first use.
    return m_state == State::Open || m_ctx.physicalOpen(m_def->id);
}

EngineConnection& DataFile::conn()
{
    // The slot is dereferenced without a test. A caller must have made the connection exist first,
    // as usable() or physicalOpen() do.
    return *m_ctx.m_groups[m_ctx.slotOf(m_def->id)];
}

void DataFile::dropCache()
{
    // Only the read-ahead is discarded. The order's position (m_posEdge, m_posKey, m_posRowid)
    // stays, so the next step fetches again from the last row taken.
    m_cache.clear();
    m_cachePos = 0;
    m_cacheComplete = false;
}

// The order is set and positioned from the current buffer. For a key order, the key bytes of the
// buffer become the anchor with position -1, so the next forward step reads the first entry with
// that value or, if there is none, the next greater one. A buffer that gives no key bytes starts
// at the beginning.
Status DataFile::setOrder(int key)
{
    if (!usable())
        return Status::Failed;
    m_order = key;
    dropCache();
    if (key == kStoredOrder) {
        m_posEdge = Edge::Start;
        return Status::Ok;
    }
    const QByteArray probe = keyBytes(buffer(), m_def->keys[static_cast<size_t>(key)]);
    if (probe.isEmpty()) {
        m_posEdge = Edge::Start;
    } else {
        m_posEdge = Edge::None;
        m_posKey = probe;
        m_posRowid = -1; // before every entry with this value
    }
    return Status::Ok;
}

// The order starts at its beginning whatever the buffer holds; unlike setOrder, it does not look
// at the buffer.
Status DataFile::setOrderStart(int key)
{
    if (!usable())
        return Status::Failed;
    m_order = key;
    dropCache();
    m_posEdge = Edge::Start;
    return Status::Ok;
}

// The order is placed past its last entry, so previous() reads the last record first.
Status DataFile::setOrderEnd(int key)
{
    if (!usable())
        return Status::Failed;
    m_order = key;
    dropCache();
    m_posEdge = Edge::End;
    return Status::Ok;
}

void DataFile::positionAt(const QByteArray& key, qint64 rowid)
{
    m_posEdge = Edge::None;
    m_posKey = key;
    m_posRowid = rowid;
}

// A read failed. Damaged keys are rebuilt and true tells the caller to read again, once (`again` marks
// that second read); anything else is reported and gives false.
bool DataFile::recoverRead(EngineStatus st, bool again)
{
    Store& store = m_ctx.store();
    if (st == EngineStatus::NotData) {
        // Replaced under the program by something else: no key rebuild can mend that.
        store.fatal(titleFor(*m_def), notDataFileText(store, *m_def));
        return false;
    }
    // Damaged keys are rebuilt only on the first failure. A Corrupt status on the retried read
    // falls through to the plain read-error notice below. A failed rebuild is fatal.
    if (st == EngineStatus::Corrupt && !again) {
        Message m;
        m.level = Level::Notice;
        m.icon = Icon::Warning;
        m.title = titleFor(*m_def);
        m.text = u"Ключи файла %1 повреждены и будут перестроены."_s.arg(m_def->messageName);
        store.reporter().report(m);
        if (conn().rebuildKeys(*m_def) == EngineStatus::Ok)
            return true;
        store.fatal(titleFor(*m_def),
                    u"Не удалось перестроить ключи файла %1: %2"_s.arg(m_def->messageName, conn().errorText()));
        return false;
    }
    Message m;
    m.level = Level::Notice;
    m.icon = Icon::Error;
    m.title = titleFor(*m_def);
    m.text = u"Ошибка чтения файла %1: %2"_s.arg(m_def->messageName, conn().errorText());
    store.reporter().report(m);
    return false;
}

// Runs a read with the recovery above.
bool DataFile::readRecovering(const std::function<EngineStatus()>& read)
{
    // The read runs at most twice. recoverRead returns true only for a first Corrupt status whose
    // key rebuild succeeded, so the second pass always ends the loop. The lambda must therefore be
    // safe to repeat, which is why callers clear their outputs inside it.
    for (bool again = false;; again = true) {
        const EngineStatus st = read();
        if (st == EngineStatus::Ok)
            return true;
        if (!recoverRead(st, again))
            return false;
    }
}

Status DataFile::fetchBatch(bool forward)
{
    // The direction is kept with the batch so that step() knows whether the cached rows run its
    // way. dropCache does not reset it.
    m_cacheForward = forward;
    PageRequest r;
    r.key = m_order;
    r.forward = forward;
    r.limit = m_readAhead;
    // After a row has been taken, the page starts after that row. Stored order anchors on the
    // position alone. At an edge the request keeps its default start.
    if (m_posEdge == Edge::None) {
        r.from = PageRequest::From::After;
        r.anchorKey = m_order == kStoredOrder ? QByteArray() : m_posKey;
        r.anchorPosition = m_posRowid;
    }
    const bool filled = readRecovering([&] {
        // The cache is emptied inside the lambda, so a retry after a key rebuild does not add rows
        // to a half-filled batch.
        dropCache();
        return conn().readPage(*m_def, r, &m_cache);
    });
    if (!filled) {
        dropCache();
        return Status::Failed;
    }
    // A short batch means nothing lies beyond it. For example, with m_readAhead 50 and 12 rows
    // returned, the batch is complete. With exactly 50 rows, one more fetch is needed, and that
    // fetch may come back empty.
    m_cacheComplete = m_cache.size() < static_cast<size_t>(m_readAhead);
    return Status::Ok;
}

Status DataFile::next()
{
    return step(true);
}
Status DataFile::previous()
{
    return step(false);
}

Status DataFile::step(bool forward)
{
    if (!usable())
        return Status::Failed;
    // The cache is used only while it runs in the same direction and still has rows. Changing
    // direction fetches again from the last row taken, so previous() after next() gives the row
    // before the current one.
    if (m_cache.empty() || m_cacheForward != forward || m_cachePos >= m_cache.size()) {
        // A complete batch that is used up ends the order without another read, and the position
        // is put at the edge in that direction.
        if (!m_cache.empty() && m_cacheForward == forward && m_cachePos >= m_cache.size() && m_cacheComplete) {
            m_posEdge = forward ? Edge::End : Edge::Start;
            dropCache();
            return Status::End;
        }
        // A step in a direction that is already at its edge gives End at once. The opposite
        // direction still works, and it fetches from that edge.
        if (m_posEdge == (forward ? Edge::End : Edge::Start))
            return Status::End;
        if (fetchBatch(forward) != Status::Ok)
            return Status::Failed;
        if (m_cache.empty()) {
            m_posEdge = forward ? Edge::End : Edge::Start;
            return Status::End;
        }
    }
    // The row is copied into the buffer, its position and revision are kept for update and remove,
    // and the order is anchored at it.
    StoredRow& row = m_cache[m_cachePos++];
    m_buffer = row.record;
    m_rowid = row.position;
    m_rev = row.rev;
    positionAt(row.key, row.position);
    return Status::Ok;
}

Status DataFile::read(qint64 position)
{
    if (!usable())
        return Status::Failed;
    dropCache();
    // A read by position forgets any counterparty the buffer was linked to, so insertOnce will not
    // take the record as made for that counterparty.
    m_recipientPosition = 0;
    std::vector<StoredRow> rows;
    const bool ok = readRecovering([&] {
        rows.clear();
        return conn().readRows(*m_def, {position}, &rows);
    });
    if (!ok)
        return Status::Failed;
    // No row at the position, for example one removed by another program, gives End rather than
    // Failed.
    if (rows.empty())
        return Status::End;
    takeRow(rows.front());
    return Status::Ok;
}

// Checks a look-up by a text key and folds its value: Ok with `folded` set, End when no record can have
// the value, Failed (told) for a key that is not a text.
Status DataFile::probeKey(int key, QStringView value, QByteArray* folded)
{
    if (!usable())
        return Status::Failed;
    // The key index must be in range, and the key's field must be text. A bad key is reported as a
    // program error naming the window, not as a notice.
    if (key < 0 || key >= static_cast<int>(m_def->keys.size()) ||
        m_def->field(m_def->keys[static_cast<size_t>(key)].field).type != FieldType::Text) {
        Message m;
        m.level = Level::ProgramError;
        m.icon = Icon::Error;
        m.title = u"Ошибка программы"_s;
        m.text = u"Поиск по ключу %1 файла %2: ключ не текстовый (окно %3)."_s.arg(
            QString::number(key), m_def->messageName, m_ctx.procedure());
        m_ctx.store().reporter().report(m);
        return Status::Failed;
    }
    const KeyDef& k = m_def->keys[static_cast<size_t>(key)];
    // A value the code page cannot hold, or wider than the field, is in no record: never let a '?'
    // put in its place, or a cut, find another.
    QByteArray encoded;
    // A non-negative result from encode is taken as a value the code page cannot hold. That value
    // cannot be stored, so the lookup ends without a query.
    if (cp1251::encode(value, &encoded) >= 0)
        return Status::End;
    *folded = foldKey(value.toString());
    // An empty folded value, or one longer than the field's byte width, also gives End. For
    // example, 21 folded bytes for a 20-byte field can match nothing.
    if (folded->isEmpty() || folded->size() > m_def->field(k.field).bytes)
        return Status::End;
    return Status::Ok;
}

// Takes a record read apart from the current order into the buffer and positions the order at it.
void DataFile::takeRow(StoredRow& row)
{
    m_buffer = row.record;
    m_rowid = row.position;
    m_rev = row.rev;
    // The record came from a direct read, so any counterparty link set for an earlier buffer is
    // dropped.
    m_recipientPosition = 0;
    if (m_order == kStoredOrder) {
        positionAt({}, m_rowid);
        return;
    }
    const QByteArray k = keyBytes(buffer(), m_def->keys[static_cast<size_t>(m_order)]);
    // An empty key for the current order leaves the order at its beginning, so the next forward
    // step starts there.
    if (k.isEmpty())
        m_posEdge = Edge::Start; // a record without an entry in the key: start of the order
    else
        positionAt(k, m_rowid);
}

Status DataFile::find(int key, QStringView value)
{
    QByteArray folded;
    const Status probe = probeKey(key, value, &folded);
    if (probe != Status::Ok)
        return probe;
    qint64 rowid = 0;
    // findFirst gives position 0 when no entry has the folded value.
    const bool ok = readRecovering([&] { return conn().findFirst(*m_def, key, folded, &rowid); });
    if (!ok)
        return Status::Failed;
    if (rowid == 0)
        return Status::End;
    // End when another program removed it between the two reads.
    return read(rowid);
}

Status DataFile::findExact(int key, QStringView value)
{
    QByteArray folded;
    const Status probe = probeKey(key, value, &folded);
    if (probe != Status::Ok)
        return probe;
    // The match is exact on the stored text, after the trailing spaces of the wanted value are
    // removed. Entries that fold alike but are written differently are skipped.
    const int field = m_def->keys[static_cast<size_t>(key)].field;
    QString wanted = value.toString();
    while (wanted.endsWith(u' '))
        wanted.chop(1);
    // The entries the key takes for equal, in the key's order (equal values by position), whatever the
    // current order: stored order may put others between them.
    PageRequest r;
    r.key = key;
    r.equalTo = folded;
    r.limit = m_readAhead;
    // The equal entries are paged through by anchoring each page after its last row. For example,
    // with a limit of 50, a page of 50 rows and no match fetches the next 50. A shorter page
    // without a match gives End.
    for (;;) {
        std::vector<StoredRow> rows;
        const bool ok = readRecovering([&] {
            rows.clear();
            return conn().readPage(*m_def, r, &rows);
        });
        if (!ok)
            return Status::Failed;
        for (StoredRow& row : rows)
            if (row.record.ref().text(field).toString() == wanted) {
                // The current order's cache and position change only on a match; a miss leaves
                // them as they were.
                dropCache();
                takeRow(row);
                return Status::Ok;
            }
        if (rows.size() < static_cast<size_t>(r.limit))
            return Status::End;
        r.from = PageRequest::From::After;
        r.anchorKey = rows.back().key;
        r.anchorPosition = rows.back().position;
    }
}

Status DataFile::findNamed(QStringView name, qint64* position)
{
    // Only the counterparty file is looked up this way. The result is the position alone, and the
    // buffer is not touched.
    Q_ASSERT(m_def->id == FileId::Kagent);
    *position = 0;
    if (!usable())
        return Status::Failed;
    QByteArray encoded;
    // A blank name, or one the code page cannot hold, gives End without a query.
    if (name.trimmed().isEmpty() || cp1251::encode(name, &encoded) >= 0)
        return Status::End;
    if (!readRecovering([&] { return conn().findCounterparty(name.toString(), position); }))
        return Status::Failed;
    return *position ? Status::Ok : Status::End;
}

void DataFile::setRecipientCounterparty(qint64 kagentPosition)
{
    // The current S2 is remembered with the counterparty's position. insertOnce goes the
    // counterparty way only while S2 still equals this name, so editing the recipient afterwards
    // drops the link.
    Q_ASSERT(m_def->id == FileId::Forma3);
    m_recipientPosition = kagentPosition;
    m_recipientName = record<Forma3>().S2.toString();
}

// The result is -1 when the file cannot be used or the count fails after recovery, so callers must
// tell -1 apart from an empty file's 0.
qint64 DataFile::count()
{
    if (!usable())
        return -1;
    qint64 n = -1;
    if (!readRecovering([&] { return conn().count(*m_def, &n); }))
        return -1;
    return n;
}

// The result is -1 on failure, as in count().
qint64 DataFile::lastKeyValue(int key)
{
    if (!usable())
        return -1;
    qint64 last = -1;
    if (!readRecovering([&] { return conn().lastKeyValue(*m_def, key, &last); }))
        return -1;
    return last;
}

qint64 DataFile::nextCounterpartyId()
{
    Q_ASSERT(m_def->id == FileId::Kagent);
    // The highest stored ID comes from key KAG:K1. A failed read gives -1 and has already been
    // reported.
    const qint64 last = lastKeyValue(m_def->keyIndex(u"KAG:K1"));
    if (last < 0)
        return -1;
    // A number too wide for the field would be cut to its low digits and given again.
    const int digits = m_def->field(m_def->fieldIndex(u"KAG:ID")).digits();
    // The limit is 10 to the power of the field's digit count. With 6 digits the limit is 1000000,
    // so after 999999 the next number, 1000000, is refused with a notice, and -1 is returned.
    qint64 limit = 1;
    for (int i = 0; i < digits; ++i)
        limit *= 10;
    if (last + 1 >= limit) {
        notice(m_ctx.store(), *m_def,
               u"Номера контрагентов исчерпаны: следующий номер %1 не помещается в поле KAG:ID (%2 цифр). "
               u"Запись не добавлена."_s.arg(last + 1)
                   .arg(digits));
        return -1;
    }
    return last + 1;
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

Status notice(Store& store, const FileDef& def, const QString& text, Icon icon)
{
    Message m;
    m.level = Level::Notice;
    m.icon = icon;
    m.title = titleFor(def);
    m.text = text;
    store.reporter().report(m);
    // The result is always Failed, so a caller can return notice(...) directly.
    return Status::Failed;
}

Button question(Store& store, const FileDef& def, const QString& text, Buttons buttons, Button def0)
{
    Message m;
    m.level = Level::Question;
    m.icon = Icon::Question;
    m.title = titleFor(def);
    m.text = text;
    m.buttons = buttons;
    m.defaultButton = def0;
    // The answer is whatever button the reporter returns for the question.
    return store.reporter().report(m);
}

} // namespace

Status DataFile::prime()
{
    if (!usable())
        return Status::Failed;
    // The buffer is reset to a blank record, and its position, revision, reservation and
    // counterparty link are forgotten.
    primeRecord(buffer());
    m_rowid = 0;
    m_rev = 0;
    m_reservedRowid = 0;
    m_recipientPosition = 0;
    // A new counterparty is written at once, in a committed transaction of its own, so that it
    // holds its ID number. insert() then only fills the record in.
    if (m_def->id == FileId::Kagent)
        return reserveKagent();
    return Status::Ok;
}

Status DataFile::reserveKagent()
{
    Store& store = m_ctx.store();
    if (m_readOnly)
        return notice(store, *m_def, u"Файл %1 открыт только для чтения."_s.arg(m_def->messageName));
    // Each round makes up to three attempts before asking the operator. A Yes answer starts
    // another three, and No clears the buffer and fails.
    for (;;) {
        QString lastError;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (store.isFatal())
                return Status::Failed;
            EngineConnection& c = conn();
            EngineStatus st = c.begin(store.waits().transactionMs);
            if (st == EngineStatus::Ok) {
                // On a server the highest number is read under the lock of the numbering, which another
                // workstation taking a number may hold a moment: that is an attempt that waited too long.
                qint64 last = 0;
                // The numbering is read under the transaction that will insert. A failure here
                // uses up one attempt and keeps the engine's text for the question.
                st = c.lastKeyValue(*m_def, m_def->keyIndex(u"KAG:K1"), &last);
                if (st != EngineStatus::Ok) {
                    lastError = c.errorText();
                    c.rollback();
                    continue;
                }
                const qint64 id = nextCounterpartyId();
                // No number left, or an unreadable file, ends the reservation without asking.
                // nextCounterpartyId has already told the operator.
                if (id <= 0) {
                    // Told already (no number left, or the file could not be read): no retry mends it.
                    c.rollback();
                    buffer().clear();
                    m_rowid = 0;
                    return Status::Failed;
                }
                record<Kagent>().ID.setInteger(id);
                st = c.insert(buffer(), &m_rowid);
                if (st == EngineStatus::Ok)
                    st = c.commit();
                if (st == EngineStatus::Ok) {
                    // The reserved row is remembered both as the current record and as
                    // m_reservedRowid. insert() turns it into an update, and cancelNew() removes
                    // it.
                    m_rev = 1;
                    m_reservedRowid = m_rowid;
                    dropCache();
                    return Status::Ok;
                }
                lastError = c.errorText();
                c.rollback();
            } else {
                lastError = c.errorText();
            }
        }
        if (question(store, *m_def,
                     u"Не удалось присвоить номер новому контрагенту (%1). Попробовать ещё раз?"_s.arg(lastError),
                     Button::Yes | Button::No, Button::Yes) != Button::Yes) {
            buffer().clear();
            m_rowid = 0;
            return Status::Failed;
        }
    }
}

Status DataFile::insert()
{
    if (!usable())
        return Status::Failed;
    if (m_readOnly)
        return notice(m_ctx.store(), *m_def,
                      u"Файл %1 открыт только для чтения: запись не добавлена."_s.arg(m_def->messageName));
    dropCache();
    // A reserved counterparty is inserted by updating its row. The counterparty-specific write's
    // retryable End becomes an insert notice, and any Failed result keeps the reservation so
    // cancelNew() can still remove it.
    if (m_def->id == FileId::Kagent && m_reservedRowid) {
        // The record was written when it was primed; insert fills it in. A failure is an insert's,
        // told as a notice with the form left open, never the question of a failed update.
        m_lastAnswer = Button::None;
        const Status s = updateKagent();
        if (s == Status::Ok)
            m_reservedRowid = 0;
        if (s == Status::End)
            return insertFailed(m_lastError);
        return s;
    }
    return insertOnce();
}

std::unique_ptr<EngineBulkInsert> DataFile::bulkInsert(bool checksRecipients)
{
    // A bulk insert is given only inside a transaction already open on this file's group, and only
    // for a writable file. Otherwise the result is an empty pointer, with no notice.
    if (!usable() || m_readOnly || !m_ctx.inTransaction(m_def->id))
        return {};
    dropCache();
    return conn().bulkInsert(*m_def, checksRecipients);
}

Status DataFile::insertFailed(const QString& error)
{
    return notice(m_ctx.store(), *m_def, u"Запись не добавлена в файл %1: %2"_s.arg(m_def->messageName, error),
                  Icon::Error);
}

Status DataFile::insertOnce()
{
    // A certificate made for a chosen counterparty, whose recipient is still that counterparty's
    // name, is inserted under the counterparty's lock.
    if (m_def->id == FileId::Forma3 && m_recipientPosition && record<Forma3>().S2.toString() == m_recipientName)
        return insertForCounterparty();
    if (conn().insert(buffer(), &m_rowid) != EngineStatus::Ok) {
        // A failed insert leaves no position, so update and remove refuse the record.
        m_rowid = 0;
        return insertFailed(conn().errorText());
    }
    m_rev = 1;
    return Status::Ok;
}

// A new certificate for the counterparty it was made for, in one transaction with the look at that counterparty,
// which no other program can then rename or delete before the certificate is in: the recipient is never left
// with a name that no counterparty has any more.
Status DataFile::insertForCounterparty()
{
    Store& store = m_ctx.store();
    // The method opens its own transaction only when the caller has none. Otherwise it works
    // inside the caller's transaction, and on failure that transaction is left for the caller to
    // roll back.
    const bool own = !m_ctx.inTransaction(FileId::Forma3);
    if (own && !m_ctx.beginTransaction(FileId::Forma3))
        return Status::Failed;
    EngineConnection& c = conn();
    auto failed = [&](const QString& error) {
        if (own)
            m_ctx.rollback(FileId::Forma3);
        m_rowid = 0;
        return insertFailed(error);
    };
    QString name;
    // holdCounterparty gives the counterparty's current name at the remembered position. An empty
    // name means it was deleted, and the insert is refused with that explanation.
    if (c.holdCounterparty(m_recipientPosition, &name) != EngineStatus::Ok)
        return failed(c.errorText());
    Forma3& r = record<Forma3>();
    const QString was = r.S2.toString();
    if (name.isEmpty())
        return failed(u"контрагент «%1» удалён другим пользователем или в другом окне. Выберите контрагента в списке "
                      u"и добавьте удостоверение снова."_s.arg(was));
    Text<80> now(name);
    // The counterparty has been renamed since it was chosen, so S2 takes the current name for this
    // insert.
    const bool renamed = now.toString() != was;
    if (renamed)
        r.S2.assign(now);
    if (c.insert(buffer(), &m_rowid) != EngineStatus::Ok) {
        // On failure S2 goes back to what the operator had, so the form shows the operator's own
        // value again.
        if (renamed)
            r.S2.setCut(was);
        return failed(c.errorText());
    }
    // A failed commit has already been reported by Context::commit, so no second notice is given.
    if (own && !m_ctx.commit(FileId::Forma3)) {
        if (renamed)
            r.S2.setCut(was);
        m_rowid = 0;
        return Status::Failed;
    }
    m_rev = 1;
    // The link is cleared after success, so a later insert of the same buffer is a plain one.
    m_recipientPosition = 0;
    if (renamed)
        notice(store, *m_def,
               u"Контрагент «%1» переименован другим пользователем или в другом окне. Удостоверение добавлено с его "
               u"новым наименованием: «%2»."_s.arg(was, now.toString()),
               Icon::Information);
    return Status::Ok;
}

// A write failed in a way the operator may retry: keeps the store's error text for the question and
// undoes whatever the open transaction had written.
Status DataFile::retryable(bool ownTransaction)
{
    // End is the status that means "may be retried". The error text is kept before the rollback
    // for the question that update and remove ask.
    m_lastError = conn().errorText();
    if (ownTransaction)
        conn().rollback();
    return Status::End;
}

// The record changed or went since it was read: the buffer takes what is stored, and the operator is told.
Status DataFile::refreshAfterConflict()
{
    std::vector<StoredRow> rows;
    // A failed read counts as the record being gone.
    const bool exists = conn().readRows(*m_def, {m_rowid}, &rows) == EngineStatus::Ok && !rows.empty();
    if (exists) {
        // Only when the record still exists do the buffer and revision take the stored values. A
        // gone record leaves the buffer as the operator had it.
        m_buffer = rows.front().record;
        m_rev = rows.front().rev;
    }
    m_refusal = exists ? Refusal::Changed : Refusal::Gone;
    // With reporting off, the caller learns the cause from m_refusal, without a notice.
    if (!m_reportsRefusal)
        return Status::Failed;
    return notice(
        m_ctx.store(), *m_def,
        exists ? u"Запись файла %1 изменена другим пользователем или в другом окне после того, как была "
                 u"прочитана. Изменения не сохранены; показано то, что записано в файле."_s.arg(m_def->messageName)
               : u"Запись файла %1 удалена другим пользователем или в другом окне. Изменения не сохранены."_s.arg(
                     m_def->messageName));
}

bool DataFile::beginCounterpartyTransaction()
{
    // The certificates are in the same connection: the group opens them on first use.
    if (!m_ctx.physicalOpen(FileId::Forma3))
        return false;
    // Both files are written: neither may be one that is read only (on disk, or held in WAL by another program).
    for (FileId id : {FileId::Kagent, FileId::Forma3})
        if (m_ctx.file(id).m_readOnly) {
            notice(m_ctx.store(), m_ctx.file(id).def(),
                   u"Файл %1 открыт только для чтения. Операция отменена, ничего не записано."_s.arg(
                       m_ctx.file(id).def().messageName));
            return false;
        }
    // A ReadOnly result from the engine is shown with the engine's own text. Any other failure to
    // begin is shown as busy.
    const EngineStatus begun = conn().begin(m_ctx.store().waits().transactionMs);
    if (begun == EngineStatus::Ok)
        return true;
    if (begun == EngineStatus::ReadOnly) {
        notice(m_ctx.store(), *m_def, conn().errorText());
        return false;
    }
    notice(m_ctx.store(), *m_def, busyCounterpartyText());
    return false;
}

QString DataFile::busyCounterpartyText()
{
    return u"Файлы kagent и forma3 заняты другой программой или окном дольше 2 секунд. Операция отменена, ничего не "
           u"записано."_s;
}

// A record that the counterparty's transaction reads or writes is held by another writer longer than the
// transaction waits: nothing is written, as when the transaction could not begin.
Status DataFile::busyCounterparty()
{
    // The transaction begun by beginCounterpartyTransaction is rolled back before the notice, so
    // nothing is written.
    conn().rollback();
    notice(m_ctx.store(), *m_def, busyCounterpartyText());
    return Status::Failed;
}

Status DataFile::update()
{
    // Last answer and refusal are reset first, so a caller reading them after an early return sees
    // nothing left from an earlier call.
    m_lastAnswer = Button::None;
    m_refusal = Refusal::None;
    if (!usable())
        return Status::Failed;
    if (m_readOnly)
        return notice(m_ctx.store(), *m_def,
                      u"Файл %1 открыт только для чтения: изменения не сохранены."_s.arg(m_def->messageName));
    if (m_rowid == 0)
        return notice(m_ctx.store(), *m_def, u"Нет записи для изменения в файле %1."_s.arg(m_def->messageName));
    dropCache();
    for (;;) {
        if (m_ctx.store().isFatal())
            return Status::Failed;
        // Counterparties go through their own transaction, which also renames certificates; other
        // files are updated in a single statement.
        const Status s = m_def->id == FileId::Kagent ? updateKagent() : updatePlain();
        if (s != Status::End) // End: a write failure that the operator may retry
            return s;
        // Only an End status reaches the question. Yes retries; No and Cancel fail, and the caller
        // can tell them apart through m_lastAnswer.
        m_lastAnswer = question(
            m_ctx.store(), *m_def,
            u"Не удалось сохранить запись в файле %1: %2\nСохранить ещё раз?"_s.arg(m_def->messageName, m_lastError),
            Button::Yes | Button::No | Button::Cancel, Button::Cancel);
        if (m_lastAnswer != Button::Yes)
            return Status::Failed;
    }
}

// Ok, Failed (reported: the record changed), or End for a write failure the caller may retry.
Status DataFile::updatePlain()
{
    bool changed = false;
    // The update carries the revision that was read. A changed of false means the stored record no
    // longer has that revision or is gone.
    if (conn().update(buffer(), m_rowid, m_rev, &changed) != EngineStatus::Ok)
        return retryable(false);
    if (!changed)
        return refreshAfterConflict();
    // The local revision follows the write, so a second update of the same buffer is not taken as
    // a conflict.
    ++m_rev;
    return Status::Ok;
}

Status DataFile::updateKagent()
{
    Store& store = m_ctx.store();
    EngineConnection& c = conn();
    if (!beginCounterpartyTransaction())
        return Status::Failed;
    Kagent& k = record<Kagent>();
    QString oldName;
    // The old name is read from the store, not from the buffer, inside the transaction, so the
    // certificates are renamed from what they actually hold.
    EngineStatus st = c.counterpartyName(m_rowid, &oldName);
    bool changed = false;
    if (st == EngineStatus::Ok)
        st = c.update(buffer(), m_rowid, m_rev, &changed);
    // A busy record ends the operation without the retry question, after a rollback.
    if (st == EngineStatus::Busy)
        return busyCounterparty();
    if (st != EngineStatus::Ok)
        return retryable(true);
    if (!changed) {
        c.rollback();
        return refreshAfterConflict();
    }
    const QString newName = k.NAME.toString();
    // Certificates are renamed only for a real change of a non-empty old name of at most 80
    // characters. S2 holds 80 characters, so no certificate can name a longer old name exactly.
    if (newName != oldName && !oldName.isEmpty() && oldName.size() <= Text<80>::width) {
        // Every certificate that names the old name exactly takes the new name (its first 80 characters).
        Text<80> s2;
        s2.setCut(newName);
        // If the rename fails, the whole change is undone and the buffer's name returns to the
        // stored one. The result is Failed, not the retryable End.
        if (c.renameCounterparty(oldName, s2.span()) != EngineStatus::Ok) {
            const QString err = c.errorText();
            c.rollback();
            k.NAME.setCut(oldName);
            notice(store, *m_def,
                   u"Не удалось переименовать контрагента в удостоверениях (%1). Ничего не изменено: контрагент и "
                   u"удостоверения сохранили прежнее наименование."_s.arg(err),
                   Icon::Error);
            return Status::Failed;
        }
    }
    if (c.commit() != EngineStatus::Ok)
        return retryable(true);
    ++m_rev;
    // The certificates changed under any that this window read ahead.
    m_ctx.file(FileId::Forma3).dropCache();
    return Status::Ok;
}

Status DataFile::remove(bool confirm)
{
    m_lastAnswer = Button::None;
    if (!usable())
        return Status::Failed;
    Store& store = m_ctx.store();
    if (m_rowid == 0)
        return notice(store, *m_def, u"Нет записи для удаления в файле %1."_s.arg(m_def->messageName));
    // The confirmation comes before the read-only check, so the operator may be asked and then
    // told that the file cannot be written.
    if (confirm && question(store, *m_def, u"Вы действительно хотите удалить эту запись?"_s, Button::Yes | Button::No,
                            Button::Yes) != Button::Yes)
        return Status::Failed;
    if (m_readOnly)
        return notice(store, *m_def, u"Файл %1 открыт только для чтения: запись не удалена."_s.arg(m_def->messageName));
    dropCache();
    for (;;) {
        if (store.isFatal())
            return Status::Failed;
        Status s;
        if (m_def->id == FileId::Kagent) {
            s = removeKagent();
        } else {
            // A plain file's remove has no transaction of its own, so nothing is rolled back
            // before the question.
            s = conn().remove(*m_def, m_rowid) == EngineStatus::Ok ? Status::Ok : retryable(false);
        }
        if (s == Status::Ok) {
            // After removal no current record or reservation is left, so a later cancelNew() does
            // nothing.
            m_rowid = 0;
            m_reservedRowid = 0;
            return s;
        }
        if (s == Status::Failed)
            return s;
        m_lastAnswer = question(
            store, *m_def,
            u"Не удалось удалить запись из файла %1: %2\nПопробовать ещё раз?"_s.arg(m_def->messageName, m_lastError),
            Button::Yes | Button::No, Button::Yes);
        if (m_lastAnswer != Button::Yes)
            return Status::Failed;
    }
}

Status DataFile::removeKagent()
{
    Store& store = m_ctx.store();
    EngineConnection& c = conn();
    if (!beginCounterpartyTransaction())
        return Status::Failed;
    QString name;
    EngineStatus st = c.counterpartyName(m_rowid, &name);
    bool linked = false;
    // Only a non-empty name of at most 80 characters can be named on a certificate. Any other name
    // is not checked, and the counterparty can be removed.
    if (st == EngineStatus::Ok && !name.isEmpty() && name.size() <= Text<80>::width)
        st = c.isNamedOnCertificate(name, &linked);
    if (st == EngineStatus::Busy)
        return busyCounterparty();
    if (st != EngineStatus::Ok)
        return retryable(true);
    // A counterparty that a certificate names is kept. The transaction is rolled back and the
    // refusal is shown with this fixed title and text, and it is not retried.
    if (linked) {
        c.rollback();
        Message m;
        m.level = Level::Notice;
        m.icon = Icon::Warning;
        m.title = u"Referential Integrity Delete Error"_s;
        m.text = u"Удаляемая запись имеет подчинённые документы"_s;
        store.reporter().report(m);
        return Status::Failed;
    }
    st = c.remove(*m_def, m_rowid);
    if (st == EngineStatus::Busy)
        return busyCounterparty();
    if (st == EngineStatus::Ok)
        st = c.commit();
    if (st != EngineStatus::Ok)
        return retryable(true);
    return Status::Ok;
}

Status DataFile::cancelNew()
{
    // Without a reservation there is nothing to undo, and the result is Ok without touching the
    // file.
    if (!m_reservedRowid)
        return Status::Ok;
    if (!usable())
        return Status::Failed;
    dropCache();
    // The reserved row is removed by its reserved position, not by m_rowid. A failure is reported
    // and the reservation is kept, so the call can be made again.
    if (conn().remove(*m_def, m_reservedRowid) != EngineStatus::Ok)
        return notice(
            m_ctx.store(), *m_def,
            u"Не удалось удалить зарезервированную запись файла %1: %2"_s.arg(m_def->messageName, conn().errorText()));
    m_reservedRowid = 0;
    m_rowid = 0;
    buffer().clear();
    return Status::Ok;
}

} // namespace vetcert
