// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/sqliteengine.h"

#include "core/platform.h"
#include "data/backup.h"
#include "data/pagechecksum.h"

#include "data/store.h"
#include "data/storeschema.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// Statements kept prepared per connection; a list whose filter keeps changing would grow it without end.
constexpr qsizetype kMaxStatements = 200;
// Records read by position in one statement: each statement takes and drops the file's read lock,
// which costs more than reading a record, so positions go in batches.
constexpr size_t kRowsAtOnce = 128;

QString titleFor(const FileDef& def)
{
    return u"Файл "_s + def.messageName;
}

struct ResetGuard
{
    sql::Statement& s;
    ~ResetGuard() { s.reset(); }
};

class SqliteDialect : public SqlDialect
{
public:
    QString placeholder(int n) const override { return u'?' + QString::number(n); }
    QString identifier(const QString& name) const override { return sql::ident(name); }
    QString positionColumn() const override { return u"rowid"_s; }
    QString compareTexts(const QString& a, const QString& op, const QString& b) const override
    {
        // The RTRIM collation ignores trailing blanks.
        return u'(' + a + u' ' + op + u' ' + b + u" COLLATE RTRIM)"_s;
    }
    QString orderText(const QString& term) const override { return term + u" COLLATE RTRIM"_s; }
    QString divide(const QString& a, const QString& b) const override
    {
        // SQLite would divide two whole numbers without a fraction.
        return u"(CAST("_s + a + u" AS REAL) / "_s + b + u')';
    }
    QString call(const char* function, const QStringList& args) const override
    {
        return QString::fromLatin1(function) + u'(' + args.join(u", "_s) + u')';
    }
    // SQLite allows 127 arguments to a function.
    int maxArguments() const override { return 100; }
    bool runsFunction(const char*) const override { return true; }
    // SQLite goes on in floating point when a whole number overflows.
    QString wholeArithmetic(const QString& a, const QString& op, const QString& b) const override
    {
        return u'(' + a + u' ' + op + u' ' + b + u')';
    }
    QString scaled(const QString& column, qint64 divisor) const override
    {
        return u'(' + column + u" / "_s + QString::number(divisor) + u".0)"_s;
    }
    // Comparisons give 1 or 0 and conditions take numbers as they are.
    QString truth(const QString& number) const override { return u'(' + number + u')'; }
    QString fromTruth(const QString& condition) const override { return condition; }
    // SQLite sorts NULL first already.
    QString orderTerm(const QString& term, bool descending) const override
    {
        return descending ? term + u" DESC"_s : term;
    }
};

const SqliteDialect kDialect;

// A missing file is made whole under a name of its own and then put in place: the data file's name never
// shows an empty or half-made file, which would be refused as not a data file.
bool createMissing(Store& store, FileId id)
{
    const QString path = store.path(id);
    if (QFileInfo::exists(path))
        return true;
    const FileDef& def = fileDef(id);
    const QString fresh = path + u".new"_s + QString::number(QCoreApplication::applicationPid());
    QFile::remove(fresh);
    sqlite3* db = nullptr;
    int rc = sql::open(fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &db);
    bool readOnly = false;
    const bool made = rc == SQLITE_OK && schema::prepare(db, u"main"_s, def, &store, &readOnly, true);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) {
        QFile::remove(fresh);
        store.fatal(titleFor(def),
                    u"Не удалось создать файл %1: %2"_s.arg(def.messageName, QString::fromUtf8(sqlite3_errstr(rc))));
        return false;
    }
    // A rename never replaces a file: when another program made it meanwhile, that one is used.
    const bool placed = made && QFile::rename(fresh, path);
    QFile::remove(fresh);
    if (made && !placed && !QFileInfo::exists(path)) {
        store.fatal(titleFor(def), u"Не удалось создать файл %1 (%2)."_s.arg(def.messageName, path));
        return false;
    }
    return made;
}

// The first name free beside a file: NAME.DAT.SUFFIX, then NAME.DAT.SUFFIX.2, …
QString freeNameBeside(const QString& path, const QString& suffix)
{
    QString name = path + suffix;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = path + suffix + u'.' + QString::number(n);
    return name;
}

// Files whose checksums this process has seen to: each is rewritten at most once, before any connection of
// the process has it open.
QMutex g_checksumsMutex;
QSet<QString> g_checksumsSeen;

// Gives a file of an earlier version its checksums before the first connection of the process opens it.
void addChecksumsOnce(Store& store, FileId id)
{
    const QString path = QFileInfo(store.path(id)).absoluteFilePath();
    if (!pagecheck::adding())
        return;
    {
        QMutexLocker lock(&g_checksumsMutex);
        if (g_checksumsSeen.contains(path))
            return;
        g_checksumsSeen.insert(path);
    }
    QString note;
    if (addPageChecksums(store, id, &note) == PageChecksums::Failed)
        g_checksumsSeen.remove(path); // tried again at the next opening
    if (note.isEmpty())
        return;
    Message m;
    m.level = Level::Notice;
    m.icon = Icon::Information;
    m.title = titleFor(fileDef(id));
    m.text = note;
    store.reporter().report(m);
}

// A value SQLite hands over, read as the program's: a text or blob points into SQLite's own storage.
SqlArg argOf(sqlite3_value* v)
{
    SqlArg a;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        a.kind = SqlValue::Kind::Int;
        a.i = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        a.kind = SqlValue::Kind::Real;
        a.r = sqlite3_value_double(v);
        break;
    case SQLITE_NULL:
        break;
    default: {
        // The type asked before the contents: reading a blob as text would convert it.
        a.kind = sqlite3_value_type(v) == SQLITE_BLOB ? SqlValue::Kind::Blob : SqlValue::Kind::Text;
        const auto* t = a.kind == SqlValue::Kind::Blob ? static_cast<const char*>(sqlite3_value_blob(v))
                                                       : reinterpret_cast<const char*>(sqlite3_value_text(v));
        const int n = sqlite3_value_bytes(v);
        a.text = t ? std::string_view(t, static_cast<size_t>(n)) : std::string_view();
        break;
    }
    }
    return a;
}

// The function of the program behind an SQL function: arguments in, result out, state kept by SQLite
// beside the first argument while it stays the same.
void callFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const auto* f = static_cast<const SqlFunction*>(sqlite3_user_data(ctx));
    // Called for every row of a pass: the arguments' storage is the thread's own, kept from call to call
    // (a function of the program never runs SQL, so calls do not nest).
    thread_local std::vector<SqlArg> args;
    args.resize(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i)
        args[static_cast<size_t>(i)] = argOf(argv[i]);
    auto* kept = argc > 0 ? static_cast<std::shared_ptr<void>*>(sqlite3_get_auxdata(ctx, 0)) : nullptr;
    std::shared_ptr<void> fresh;
    std::shared_ptr<void>& state = kept ? *kept : fresh;
    const SqlValue v = f->call(args, state);
    if (!kept && state && argc > 0)
        sqlite3_set_auxdata(ctx, 0, new std::shared_ptr<void>(std::move(state)),
                            [](void* p) { delete static_cast<std::shared_ptr<void>*>(p); });
    switch (v.kind) {
    case SqlValue::Kind::Null:
        sqlite3_result_null(ctx);
        break;
    case SqlValue::Kind::Int:
        sqlite3_result_int64(ctx, v.i);
        break;
    case SqlValue::Kind::Real:
        sqlite3_result_double(ctx, v.r);
        break;
    case SqlValue::Kind::Text:
        sqlite3_result_text(ctx, v.bytes.constData(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
        break;
    case SqlValue::Kind::Blob:
        sqlite3_result_blob(ctx, v.bytes.constData(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
        break;
    }
}

} // namespace

const SqlDialect& sqliteDialect()
{
    return kDialect;
}

void bindValue(sql::Statement& s, int n, const SqlValue& v)
{
    switch (v.kind) {
    case SqlValue::Kind::Null:
        s.bindNull(n);
        break;
    case SqlValue::Kind::Int:
        s.bind(n, v.i);
        break;
    case SqlValue::Kind::Real:
        sqlite3_bind_double(s.handle(), n, v.r);
        break;
    case SqlValue::Kind::Text:
        s.bindText(n, v.bytes);
        break;
    case SqlValue::Kind::Blob:
        s.bindBlob(n, v.bytes);
        break;
    }
}

// ---------------------------------------------------------------------------------------------

PageChecksums addPageChecksums(Store& store, FileId id, QString* note)
{
    const FileDef& def = fileDef(id);
    const QString path = store.path(id);
    QByteArray head;
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            head = f.read(100);
    }
    if (head.size() < 100 || !head.startsWith("SQLite format 3"))
        return PageChecksums::NotData;
    if (static_cast<quint8>(head[20]) == pagecheck::kReservedBytes)
        return PageChecksums::Present;
    // A file in WAL mode is another program's (the program keeps the rollback journal): left to it as it is,
    // and to the opening to say so; as is a file whose WAL beside it still holds writes.
    if (head[18] == 2 || head[19] == 2 || QFileInfo(path + u"-wal"_s).size() > 0)
        return PageChecksums::NotData;
    // Another copy of the program working on the file would go on writing to the one put aside.
    if (!QFileInfo(path).isWritable() || !store.holdsFilesAlone() || unfinishedSwap(store.directory()))
        return PageChecksums::Later;
    const QString fresh = path + u".checksums"_s;
    QFile::remove(fresh);
    auto failed = [&](const QString& why) {
        QFile::remove(fresh);
        *note = u"Не удалось добавить контрольные суммы страниц в файл %1: %2. Файл не изменён."_s.arg(def.messageName,
                                                                                                       why);
        return PageChecksums::Failed;
    };
    qint64 records = -1;
    qint64 positions = -1; // their sum: the copy keeps every record at its position
    {
        sqlite3* db = nullptr;
        int rc = sql::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &db);
        QString error;
        bool foreign = false;
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, store.waits().staleLockMs);
            // Read first: a journal a crash left behind is played back before the copy is made.
            records = sql::queryInt(db, u"SELECT count(*) FROM "_s + schema::qualified(def), -1, &rc);
            positions = sql::queryInt(db, u"SELECT total(rowid) FROM "_s + schema::qualified(def), -1);
            // Not the program's file, or held in WAL mode by another program: opening it says so.
            foreign = rc != SQLITE_OK || !schema::isDataFile(db, u"main"_s, def) || schema::inWalMode(db, u"main"_s);
            if (!foreign) {
                pagecheck::reserveRoom(db, u"main"_s);
                sql::Statement vacuum(db, u"VACUUM INTO ?1"_s);
                vacuum.bindText(1, fresh.toUtf8());
                rc = vacuum.isValid() ? vacuum.step() : vacuum.prepareResult();
                if (rc != SQLITE_DONE)
                    error = sql::errorText(db);
            }
        } else {
            error = QString::fromUtf8(sqlite3_errstr(rc));
        }
        sqlite3_close_v2(db);
        if (foreign) {
            QFile::remove(fresh);
            return PageChecksums::NotData;
        }
        if (!error.isEmpty())
            return failed(error);
    }
    // The copy is put in place only when it reads whole, every page with its checksum.
    {
        sqlite3* db = nullptr;
        int rc = sql::open(fresh, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, &db);
        const qint64 copied =
            rc == SQLITE_OK ? sql::queryInt(db, u"SELECT count(*) FROM "_s + schema::qualified(def), -1, &rc) : -1;
        const qint64 copiedPositions =
            rc == SQLITE_OK ? sql::queryInt(db, u"SELECT total(rowid) FROM "_s + schema::qualified(def), -1) : -1;
        const int reserved = rc == SQLITE_OK ? pagecheck::reservedBytes(db, u"main"_s) : -1;
        QString checked;
        if (rc == SQLITE_OK) {
            sql::Statement q(db, u"PRAGMA quick_check"_s);
            int n = 0;
            if (q.isValid() && q.step() == SQLITE_ROW) {
                const char* t = q.rawText(0, &n);
                checked = QString::fromUtf8(t, n);
            }
        }
        const QString error = rc == SQLITE_OK ? QString() : sql::errorText(db);
        sqlite3_close_v2(db);
        QString unreadable;
        if (!error.isEmpty() || checked != u"ok"_s || copied != records || copiedPositions != positions ||
            reserved != pagecheck::kReservedBytes || !pagecheck::failingPages(fresh, &unreadable).isEmpty() ||
            !unreadable.isEmpty())
            return failed(u"копия не совпала с файлом (%1; записей %2 из %3)"_s.arg(error.isEmpty() ? checked : error)
                              .arg(copied)
                              .arg(records));
    }
    if (!store.holdsFilesAlone()) {
        QFile::remove(fresh);
        return PageChecksums::Later;
    }
    const QString aside = freeNameBeside(path, u".before-checksums"_s);
    QString swapError;
    if (!replaceCheckedFile(path, fresh, aside, &swapError))
        return failed(swapError);
    *note = u"Файл %1 переписан с контрольной суммой на каждой странице: повреждение файла теперь обнаруживается "
            u"при чтении. Записей: %2. Прежний файл сохранён как %3."_s.arg(def.messageName)
                .arg(records)
                .arg(QFileInfo(aside).fileName());
    return PageChecksums::Added;
}

std::unique_ptr<EngineConnection> SqliteEngine::connect(Store& store, int group)
{
    const FileId main = groupMain(group);
    if (!createMissing(store, main))
        return nullptr;
    addChecksumsOnce(store, main);
    sqlite3* db = nullptr;
    // Never SQLITE_OPEN_CREATE: a file that went missing meanwhile is not silently made empty.
    const int rc = sql::open(store.path(main), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &db);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        const FileDef& def = fileDef(main);
        const bool exists = QFileInfo::exists(store.path(def.id));
        store.fatal(titleFor(def), (exists ? u"Не удалось открыть файл %1: %2"_s : u"Не удалось создать файл %1: %2"_s)
                                       .arg(def.messageName, QString::fromUtf8(sqlite3_errstr(rc))));
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 0);
    // Writes another program left in a WAL beside a file are that program's to copy into it: closing the
    // connection must not do so (a foreign file is refused as it is, and a file of ours is left as it was found).
    for (FileId id : kAllFiles)
        if (groupOf(id) == group && QFileInfo(store.path(id) + u"-wal"_s).size() > 0)
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Statement journals in memory: in a temporary file they cost a dozen writes for every certificate
    // inserted into a large register.
    sql::exec(db, u"PRAGMA temp_store = MEMORY"_s);
    return std::make_unique<SqliteConnection>(store, group, db);
}

SqliteConnection::SqliteConnection(Store& store, int group, sqlite3* db) : m_store(store), m_group(group), m_db(db)
{
    setWait(m_store.waits().staleLockMs);
}

void SqliteConnection::setWait(int ms)
{
    m_waitLimitMs = ms;
    sqlite3_busy_handler(m_db, &SqliteConnection::busy, this);
}

// Waits for another program's lock as SQLite's own timeout does, in growing naps up to the limit, and tells
// the store's observer once the wait has lasted long enough for the operator to notice.
int SqliteConnection::busy(void* self, int attempt)
{
    auto* c = static_cast<SqliteConnection*>(self);
    static constexpr int kNaps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kCount = static_cast<int>(std::size(kNaps));
    const int waited = attempt < kCount ? [&] {
        int sum = 0;
        for (int i = 0; i < attempt; ++i)
            sum += kNaps[i];
        return sum;
    }()
                                        : 328 + (attempt - kCount) * 100;
    if (waited >= c->m_waitLimitMs) {
        // A backup's snapshot ends by itself once its bytes are read: the wait goes on, and says why.
        if (!backupHoldsSnapshot(c->m_store.directory()))
            return 0;
        if (!c->m_backupTold && c->m_store.waitObserver()) {
            c->m_waitTold = c->m_backupTold = true;
            c->m_store.waitObserver()(fileDef(groupMain(c->m_group)).messageName, StoreWait::Backup);
        }
        sqlite3_sleep(50);
        return 1;
    }
    if (waited >= 300 && !c->m_waitTold && c->m_store.waitObserver()) {
        c->m_waitTold = true;
        c->m_store.waitObserver()(fileDef(groupMain(c->m_group)).messageName, StoreWait::OtherProgram);
    }
    const int nap = std::min(attempt < kCount ? kNaps[attempt] : 100, c->m_waitLimitMs - waited);
    sqlite3_sleep(nap);
    return 1;
}

SqliteConnection::~SqliteConnection()
{
    m_statements.clear();
    sqlite3_close_v2(m_db);
}

QString SqliteConnection::schemaOf(FileId id) const
{
    return id == groupMain(m_group) ? u"main"_s : fileDef(id).schema();
}

const SqlDialect& SqliteConnection::dialect() const
{
    return sqliteDialect();
}

QString SqliteConnection::errorText() const
{
    if (!m_journalError.isEmpty())
        return m_journalError;
    if (sqlite3_extended_errcode(m_db) == SQLITE_IOERR_DATA)
        return u"страница файла повреждена (не сходится её контрольная сумма); ничего не изменено. Закройте "
               u"программу и проверьте файлы данных (команда check)"_s;
    return sql::errorText(m_db);
}

bool SqliteConnection::journalConfirmed(std::optional<FileId> only)
{
    for (FileId id : groupMembers(m_group)) {
        if ((only && id != *only) || (schemaOf(id) != u"main"_s && !m_attached[static_cast<size_t>(id)]))
            continue;
        if (!schema::inWalMode(m_db, schemaOf(id)))
            continue;
        m_journalError = u"Файл %1 переведён другой программой в режим журнала WAL, при котором запись в несколько "
                         u"файлов не сохраняется целиком. Запись отменена, ничего не записано; закройте ту программу "
                         u"и откройте файл снова."_s.arg(fileDef(id).messageName);
        return false;
    }
    return true;
}

sql::Statement& SqliteConnection::statement(const QString& text)
{
    auto it = m_statements.find(text);
    if (it == m_statements.end()) {
        if (m_statements.size() >= kMaxStatements)
            m_statements.clear();
        it = m_statements.insert(text, std::make_shared<sql::Statement>(m_db, text));
    }
    return **it;
}

EngineStatus SqliteConnection::status(int rc)
{
    m_journalError.clear();
    if (m_waitTold) {
        m_waitTold = m_backupTold = false;
        if (m_store.waitObserver())
            m_store.waitObserver()({}, StoreWait::OtherProgram);
    }
    switch (rc) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return EngineStatus::Ok;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return EngineStatus::Busy;
    case SQLITE_CORRUPT:
        return EngineStatus::Corrupt;
    case SQLITE_NOTADB:
        return EngineStatus::NotData;
    case SQLITE_READONLY:
        return EngineStatus::ReadOnly;
    default:
        return EngineStatus::Failed;
    }
}

bool SqliteConnection::openFile(FileId id, bool* readOnly)
{
    const FileDef& def = fileDef(id);
    const QString schema = schemaOf(id);
    const size_t slot = static_cast<size_t>(id);
    if (schema != u"main"_s && !m_attached[slot]) {
        if (!createMissing(m_store, id))
            return false;
        addChecksumsOnce(m_store, id);
        const QString path = m_store.path(id);
        const bool existed = QFileInfo::exists(path);
        sql::Statement attach(m_db, u"ATTACH DATABASE ?1 AS "_s + sql::ident(schema));
        attach.bindText(1, path.toUtf8());
        if (const int rc = attach.step(); rc != SQLITE_DONE) {
            if (existed && (rc == SQLITE_CORRUPT || sqlite3_extended_errcode(m_db) == SQLITE_IOERR_DATA)) {
                const FileDef& damaged = fileDef(schema::damagedMember(m_store, id));
                m_store.fatal(titleFor(damaged),
                              u"Файл %1 (%2) повреждён. Файл не изменён. Проверьте файлы данных "
                              u"(команда check)."_s.arg(damaged.messageName, m_store.path(damaged.id)));
                return false;
            }
            m_store.fatal(titleFor(def),
                          (existed ? u"Не удалось открыть файл %1: %2"_s : u"Не удалось создать файл %1: %2"_s)
                              .arg(def.messageName, sql::errorText(m_db)));
            return false;
        }
        m_attached[slot] = true;
    }
    const bool ok = schema::prepare(m_db, schema, def, &m_store, readOnly);
    // Checking the journal mode set SQLite's own timeout in place of the connection's wait.
    setWait(m_store.waits().staleLockMs);
    if (ok) {
        m_opened[slot] = true;
        setPageCache(schema);
    }
    return ok;
}

// A larger page cache than SQLite's default 2 MB keeps the key indexes of a big register in memory; a
// connection that reads once through many records keeps that default, since what it has read is not read
// again and a full cache would only make a long report hold 32 MB more than a short one.
void SqliteConnection::setPageCache(const QString& schema)
{
    sql::exec(m_db, u"PRAGMA "_s + sql::ident(schema) + u".cache_size = "_s + QString::number(-m_pageCacheKiB));
}

void SqliteConnection::setOnePass()
{
    m_pageCacheKiB = 2048;
    // A long run's order is sorted by the engine in runs that, once they outgrow the small cache, go to
    // temporary files rather than memory: held in memory they made a report over a million certificates
    // hold some 40 MB more than one over a month. The connection only reads, so no statement journal
    // goes there.
    sql::exec(m_db, u"PRAGMA temp_store = FILE"_s);
    for (FileId id : kAllFiles)
        if (m_opened[static_cast<size_t>(id)])
            setPageCache(schemaOf(id));
}

// Binds the parameters and the limit after them and steps the statement, appending rowid, rev, the fields
// (unless not selected) and the key.
EngineStatus SqliteConnection::readInto(sql::Statement& s, const std::vector<SqlValue>& params, bool fields,
                                        const FileDef& def, const KeyDef* key, int limit, std::vector<StoredRow>* out)
{
    if (!s.isValid())
        return status(s.prepareResult());
    ResetGuard guard{s};
    int n = 1;
    for (const SqlValue& v : params)
        bindValue(s, n++, v);
    s.bind(n, limit);
    const bool textKey = key && isTextKey(def, *key);
    const int keyColumn = 2 + (fields ? static_cast<int>(def.fields.size()) : 0);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        StoredRow row(def.id);
        row.position = s.int64(0);
        row.rev = s.int64(1);
        if (fields)
            schema::readRow(s, 2, row.record.ref());
        if (key)
            row.key = textKey ? s.blob(keyColumn) : numberBytes(s.int64(keyColumn));
        out->push_back(std::move(row));
    }
    return status(rc);
}

EngineStatus SqliteConnection::readPage(const FileDef& def, const PageRequest& r, std::vector<StoredRow>* out)
{
    const KeyDef* key = r.key == kStoredOrder ? nullptr : &def.keys[static_cast<size_t>(r.key)];
    const size_t before = out->size();
    for (const PageQuery& q : pageQueries(def, r, sqliteDialect(), schema::qualified(def),
                                          r.positionsOnly ? QString() : schema::columnList(def))) {
        const int got = static_cast<int>(out->size() - before);
        const EngineStatus st = readInto(statement(q.text), q.params, !r.positionsOnly, def, key, r.limit - got, out);
        if (st != EngineStatus::Ok || static_cast<int>(out->size() - before) >= r.limit)
            return st;
    }
    return status(SQLITE_OK);
}

EngineStatus SqliteConnection::countPage(const FileDef& def, const PageRequest& r, qint64* n)
{
    *n = 0;
    for (const PageQuery& q : pageCountQueries(def, r, sqliteDialect(), schema::qualified(def))) {
        sql::Statement& s = statement(q.text);
        if (!s.isValid())
            return status(s.prepareResult());
        ResetGuard guard{s};
        int at = 1;
        for (const SqlValue& v : q.params)
            bindValue(s, at++, v);
        const int rc = s.step();
        if (rc != SQLITE_ROW)
            return status(rc);
        *n += s.int64(0);
    }
    return status(SQLITE_OK);
}

EngineStatus SqliteConnection::readRows(const FileDef& def, const std::vector<qint64>& positions,
                                        std::vector<StoredRow>* out)
{
    for (size_t at = 0; at < positions.size(); at += kRowsAtOnce) {
        const size_t n = std::min(kRowsAtOnce, positions.size() - at);
        QStringList params;
        for (size_t i = 1; i <= n; ++i)
            params << u'?' + QString::number(i);
        sql::Statement& s = statement(u"SELECT rowid, rev, "_s + schema::columnList(def) + u" FROM "_s +
                                      schema::qualified(def) + u" WHERE rowid IN ("_s + params.join(u',') + u')');
        if (!s.isValid())
            return status(s.prepareResult());
        ResetGuard guard{s};
        std::unordered_map<qint64, size_t> slot;
        for (size_t i = 0; i < n; ++i) {
            s.bind(static_cast<int>(i) + 1, positions[at + i]);
            slot.emplace(positions[at + i], i);
        }
        std::vector<std::optional<StoredRow>> found(n);
        int rc;
        while ((rc = s.step()) == SQLITE_ROW) {
            const auto it = slot.find(s.int64(0));
            if (it == slot.end())
                continue;
            StoredRow row(def.id);
            row.position = s.int64(0);
            row.rev = s.int64(1);
            schema::readRow(s, 2, row.record.ref());
            found[it->second] = std::move(row);
        }
        if (rc != SQLITE_DONE)
            return status(rc);
        for (auto& row : found)
            if (row)
                out->push_back(std::move(*row));
    }
    return status(SQLITE_OK);
}

namespace {

// Binds a selection's parameters, and its limit when it has one.
void bindSelection(sql::Statement& s, const PositionRequest& r, int limitParam)
{
    int n = 1;
    if (r.parts)
        for (const SqlValue& v : r.parts->params)
            bindValue(s, n++, v);
    if (limitParam)
        s.bind(limitParam, r.limit);
}

} // namespace

EngineStatus SqliteConnection::selectPositions(const FileDef& def, const PositionRequest& r, std::vector<qint64>* out)
{
    int limitParam = 0;
    sql::Statement s(m_db, positionsQuery(def, r, sqliteDialect(), schema::qualified(def), &limitParam));
    if (!s.isValid())
        return status(s.prepareResult());
    bindSelection(s, r, limitParam);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW)
        out->push_back(s.int64(0));
    return status(rc);
}

QStringList SqliteConnection::plan(const FileDef& def, const PositionRequest& r)
{
    QStringList out;
    int limitParam = 0;
    sql::Statement s(m_db, u"EXPLAIN QUERY PLAN "_s +
                               positionsQuery(def, r, sqliteDialect(), schema::qualified(def), &limitParam));
    if (!s.isValid())
        return out;
    bindSelection(s, r, limitParam);
    while (s.step() == SQLITE_ROW) {
        int size = 0;
        const char* t = s.rawText(3, &size);
        out << QString::fromUtf8(t, size);
    }
    return out;
}

// The statement of a pass over the records the parts' condition passes: the position, then `selected`.
sql::Statement SqliteConnection::scanStatement(const FileDef& def, const SqlParts& parts, const QString& selected)
{
    QString text = u"SELECT rowid, "_s + selected + u" FROM "_s + schema::qualified(def);
    if (!parts.where.isEmpty())
        text += u" WHERE "_s + parts.where;
    sql::Statement s(m_db, text);
    int n = 1;
    if (s.isValid())
        for (const SqlValue& v : parts.params)
            bindValue(s, n++, v);
    return s;
}

EngineStatus SqliteConnection::scanValues(const FileDef& def, const SqlParts& parts, const QString& value,
                                          const std::function<void(qint64, std::optional<double>)>& each)
{
    sql::Statement s = scanStatement(def, parts, u'(' + value + u')');
    if (!s.isValid())
        return status(s.prepareResult());
    int rc;
    while ((rc = s.step()) == SQLITE_ROW)
        each(s.int64(0), s.isNull(1) ? std::nullopt : std::optional<double>(sqlite3_column_double(s.handle(), 1)));
    return status(rc);
}

EngineStatus SqliteConnection::scanColumns(const FileDef& def, const SqlParts& parts, const QStringList& columns,
                                           const std::function<void(qint64, const SqlArg*)>& each)
{
    sql::Statement s = scanStatement(def, parts, columns.join(u", "_s));
    if (!s.isValid())
        return status(s.prepareResult());
    std::vector<SqlArg> values(static_cast<size_t>(columns.size()));
    sqlite3_stmt* h = s.handle();
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        // One call into the statement a column: its value is then read straight, without the statement's
        // checks once for its type and again for its contents.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = argOf(sqlite3_column_value(h, static_cast<int>(i) + 1));
        each(s.int64(0), values.data());
    }
    return status(rc);
}

EngineStatus SqliteConnection::findFirst(const FileDef& def, int key, const QByteArray& folded, qint64* position)
{
    sql::Statement& s =
        statement(u"SELECT rowid FROM "_s + schema::qualified(def) + u" WHERE "_s +
                  sql::ident(def.keys[static_cast<size_t>(key)].column()) + u" = ?1 ORDER BY rowid LIMIT 1"_s);
    if (!s.isValid())
        return status(s.prepareResult());
    ResetGuard guard{s};
    s.bindBlob(1, folded);
    const int rc = s.step();
    *position = rc == SQLITE_ROW ? s.int64(0) : 0;
    return status(rc);
}

EngineStatus SqliteConnection::queryInt(const QString& text, qint64 none, qint64* value)
{
    sql::Statement& s = statement(text);
    if (!s.isValid())
        return status(s.prepareResult());
    ResetGuard guard{s};
    const int rc = s.step();
    *value = rc == SQLITE_ROW ? s.int64(0) : none; // NULL, as max() of no rows gives, reads as 0 too
    return status(rc);
}

EngineStatus SqliteConnection::count(const FileDef& def, qint64* n)
{
    return queryInt(u"SELECT n FROM "_s + sql::ident(schema::countTable(def)), -1, n);
}

EngineStatus SqliteConnection::lastPosition(const FileDef& def, qint64* position)
{
    return queryInt(u"SELECT max(rowid) FROM "_s + schema::qualified(def), 0, position);
}

EngineStatus SqliteConnection::lastKeyValue(const FileDef& def, int key, qint64* value)
{
    const KeyDef& k = def.keys[static_cast<size_t>(key)];
    Q_ASSERT(!isTextKey(def, k));
    return queryInt(u"SELECT max("_s + sql::ident(k.column()) + u") FROM "_s + schema::qualified(def), 0, value);
}

EngineStatus SqliteConnection::insert(const RecordRef& rec, qint64* position)
{
    if (sqlite3_get_autocommit(m_db) && !journalConfirmed(rec.def().id))
        return EngineStatus::ReadOnly;
    sql::Statement& s = statement(schema::insertSql(rec.def()));
    if (!s.isValid())
        return status(s.prepareResult());
    ResetGuard guard{s};
    schema::bindRecord(s, 1, rec);
    const int rc = s.step();
    if (rc != SQLITE_DONE)
        return status(rc);
    *position = sqlite3_last_insert_rowid(m_db);
    return status(SQLITE_OK);
}

EngineStatus SqliteConnection::update(const RecordRef& rec, qint64 position, qint64 rev, bool* changed)
{
    if (sqlite3_get_autocommit(m_db) && !journalConfirmed(rec.def().id))
        return EngineStatus::ReadOnly;
    sql::Statement& s = statement(schema::updateSql(rec.def()));
    if (!s.isValid())
        return status(s.prepareResult());
    ResetGuard guard{s};
    const int p = schema::bindRecord(s, 1, rec);
    s.bind(p, position);
    s.bind(p + 1, rev);
    const int rc = s.step();
    if (rc != SQLITE_DONE)
        return status(rc);
    *changed = sqlite3_changes64(m_db) > 0;
    return status(SQLITE_OK);
}

EngineStatus SqliteConnection::remove(const FileDef& def, qint64 position)
{
    if (sqlite3_get_autocommit(m_db) && !journalConfirmed(def.id))
        return EngineStatus::ReadOnly;
    sql::Statement& s = statement(u"DELETE FROM "_s + schema::qualified(def) + u" WHERE rowid = ?1"_s);
    if (!s.isValid())
        return status(s.prepareResult());
    ResetGuard guard{s};
    s.bind(1, position);
    return status(s.step());
}

EngineStatus SqliteConnection::counterpartyName(qint64 position, QString* name)
{
    sql::Statement& s = statement(u"SELECT name FROM kagent WHERE rowid = ?1"_s);
    if (!s.isValid())
        return status(s.prepareResult());
    ResetGuard guard{s};
    s.bind(1, position);
    const int rc = s.step();
    name->clear();
    if (rc == SQLITE_ROW) {
        int n = 0;
        const char* t = s.rawText(0, &n);
        *name = QString::fromUtf8(t, n);
    }
    return status(rc);
}

EngineStatus SqliteConnection::renameCounterparty(const QString& oldName, const TextSpan& newS2)
{
    sql::Statement& s =
        statement(u"UPDATE forma3 SET rev = rev + 1, s2 = ?1, key_k4 = ?2 WHERE key_k4 = ?3 AND s2 = ?4"_s);
    if (!s.isValid())
        return status(s.prepareResult());
    ResetGuard guard{s};
    const QByteArray b = newS2.trimmedBytes();
    s.bindText(1, cp1251::toUtf8(b.constData(), b.size()));
    const QByteArray folded = foldKey(newS2);
    if (folded.isEmpty())
        s.bindNull(2);
    else
        s.bindBlob(2, folded);
    s.bindBlob(3, foldKey(oldName));
    s.bindText(4, oldName.toUtf8());
    return status(s.step());
}

EngineStatus SqliteConnection::isNamedOnCertificate(const QString& name, bool* named)
{
    sql::Statement& s = statement(u"SELECT 1 FROM forma3 WHERE key_k4 = ?1 AND s2 = ?2 LIMIT 1"_s);
    if (!s.isValid())
        return status(s.prepareResult());
    ResetGuard guard{s};
    s.bindBlob(1, foldKey(name));
    s.bindText(2, name.toUtf8());
    const int rc = s.step();
    *named = rc == SQLITE_ROW;
    return status(rc);
}

EngineStatus SqliteConnection::findCounterparty(const QString& name, qint64* position)
{
    // A write transaction holds the writer's lock of the whole group: no rename can come between.
    sql::Statement& s = statement(u"SELECT rowid FROM kagent WHERE key_k2 = ?1 AND name = ?2 ORDER BY rowid LIMIT 1"_s);
    if (!s.isValid())
        return status(s.prepareResult());
    ResetGuard guard{s};
    QString trimmed = name;
    while (trimmed.endsWith(u' '))
        trimmed.chop(1);
    s.bindBlob(1, foldKey(trimmed));
    s.bindText(2, trimmed.toUtf8());
    const int rc = s.step();
    *position = rc == SQLITE_ROW ? s.int64(0) : 0;
    return status(rc);
}

EngineStatus SqliteConnection::begin(int waitMs)
{
    setWait(waitMs);
    const int rc = sql::exec(m_db, u"BEGIN IMMEDIATE"_s);
    setWait(m_store.waits().staleLockMs);
    const EngineStatus st = status(rc);
    // Confirmed inside the transaction: its locks keep another program from switching the mode until it ends,
    // and SQLite itself follows a switch made since the file was opened without a word.
    if (st == EngineStatus::Ok && !journalConfirmed()) {
        sql::exec(m_db, u"ROLLBACK"_s);
        return EngineStatus::ReadOnly;
    }
    return st;
}

EngineStatus SqliteConnection::commit()
{
    return status(sql::exec(m_db, u"COMMIT"_s));
}

void SqliteConnection::rollback()
{
    sql::exec(m_db, u"ROLLBACK"_s);
}

EngineStatus SqliteConnection::rebuildKeys(const FileDef& def)
{
    return schema::rebuildKeys(m_db, schemaOf(def.id), def) ? EngineStatus::Ok : EngineStatus::Failed;
}

EngineStatus SqliteConnection::keyEntriesWhole(const FileDef& def, int key, bool* whole)
{
    const KeyDef& k = def.keys[static_cast<size_t>(key)];
    const QString from = u"SELECT count(*) FROM "_s + sql::ident(schemaOf(def.id)) + u'.' + schema::qualified(def);
    const QString keyed = u" WHERE "_s + sql::ident(k.column()) + u" IS NOT NULL"_s;
    const bool own = sqlite3_get_autocommit(m_db) != 0;
    if (own && sql::exec(m_db, u"BEGIN"_s) != SQLITE_OK)
        return EngineStatus::Failed;
    int rcEntries = SQLITE_OK, rcRecords = SQLITE_OK;
    const qint64 entries =
        sql::queryInt(m_db, from + u" INDEXED BY "_s + sql::ident(schema::indexName(def, k)) + keyed, -1, &rcEntries);
    const qint64 records = sql::queryInt(m_db, from + u" NOT INDEXED"_s + keyed, -1, &rcRecords);
    if (own)
        sql::exec(m_db, u"COMMIT"_s);
    if (rcEntries != SQLITE_OK || rcRecords != SQLITE_OK)
        return status(rcEntries != SQLITE_OK ? rcEntries : rcRecords);
    *whole = entries == records;
    return EngineStatus::Ok;
}

bool SqliteConnection::defineFunctions(const std::vector<SqlFunction>& functions)
{
    if (!m_functions.empty())
        return true;
    for (const SqlFunction& f : functions) {
        auto held = std::make_unique<SqlFunction>(f);
        int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
        if (f.deterministic)
            flags |= SQLITE_DETERMINISTIC;
        if (sqlite3_create_function_v2(m_db, f.name, f.args, flags, held.get(), callFunction, nullptr, nullptr,
                                       nullptr) != SQLITE_OK) {
            m_functions.clear();
            return false;
        }
        m_functions.push_back(std::move(held));
    }
    return true;
}

sqlite3* sqliteHandle(Context& ctx, FileId id)
{
    auto* c = dynamic_cast<SqliteConnection*>(ctx.connection(id));
    return c ? c->db() : nullptr;
}

} // namespace vetcert
