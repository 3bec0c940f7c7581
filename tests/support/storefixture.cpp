// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/storefixture.h"

#include "data/recordlayouts.h"
#include "data/sqlite.h"
#include "data/sqliteengine.h"
#include "support/pgserver.h"

#include <QFile>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace vetcert::test {

// Only the exact value "postgresql" of VETCERT_TEST_ENGINE puts the fixture on the tests' server;
// any other value, or none, keeps it on SQLite files.
bool onServer()
{
    return qEnvironmentVariable("VETCERT_TEST_ENGINE") == u"postgresql"_s;
}

namespace {

// Runs SQL as the superuser on the fixture's database of the tests' server.
bool serverExec(const QString& conninfo, const QString& sql, QString* error = nullptr)
{
#if VETCERT_POSTGRES
    // Takes the database name from a conninfo such as "host=/tmp/vetcert-pg-Ab12/sock port=20123
    // dbname=t_3 user=postgres": 7 skips "dbname=", and the name runs to the next space, giving
    // "t_3"; with no dbname the empty name is passed on.
    const qsizetype at = conninfo.indexOf(u"dbname="_s);
    const QString database = at < 0 ? QString() : conninfo.mid(at + 7).section(u' ', 0, 0);
    return PgServer::shared().exec(database, sql, error);
#else
    Q_UNUSED(conninfo)
    Q_UNUSED(sql)
    if (error)
        *error = u"this build has no PostgreSQL engine"_s;
    return false;
#endif
}

} // namespace

// On the server, each fixture gets a new database, and the test stops at once if it cannot be
// made; on SQLite, database stays empty, and that is what engine() and the trigger methods test.
StoreFixture::StoreFixture()
{
    if (onServer()) {
#if VETCERT_POSTGRES
        database = PgServer::shared().createDatabase();
        if (database.isEmpty())
            qFatal("the tests' PostgreSQL server: %s", qPrintable(PgServer::shared().error()));
#else
        qFatal("VETCERT_TEST_ENGINE=postgresql: this build has no PostgreSQL engine");
#endif
    }
    // Made last, since engine() reads the database chosen above.
    store = std::make_unique<Store>(dir.path(), reporter, engine());
}

std::unique_ptr<Engine> StoreFixture::engine() const
{
    if (database.isEmpty())
        return std::make_unique<SqliteEngine>();
    return makeEngine(database);
}

void StoreFixture::failWrites(const QString& name, const QString& table, const QString& event, const QString& condition,
                              const QString& message)
{
    if (database.isEmpty()) {
        // The trigger goes straight into the table's file, named by the upper-cased table with
        // .DAT, so kagent lands in KAGENT.DAT.
        RawFile file(path(table.toUpper() + u".DAT"_s));
        // Conditions name the row as "row."; INSERT sees the new row and every other event the old
        // one, so "row.NAME = 'X'" on INSERT becomes "new.NAME = 'X'".
        const QString cond = QString(condition).replace(u"row."_s, event == u"INSERT"_s ? u"new."_s : u"old."_s);
        const int rc =
            sql::exec(file.db, u"CREATE TRIGGER "_s + name + u" BEFORE "_s + event + u" ON "_s + table + u" WHEN "_s +
                                   cond + u" BEGIN SELECT RAISE(ABORT, '"_s + message + u"'); END"_s);
        if (rc != SQLITE_OK)
            qFatal("failWrites: %s", qPrintable(sql::errorText(file.db)));
        return;
    }
    // A PostgreSQL trigger can only run a function, so one of the same name is made to raise the
    // message; the message sits inside single quotes as given.
    const QString cond = QString(condition).replace(u"row."_s, event == u"INSERT"_s ? u"NEW."_s : u"OLD."_s);
    QString error;
    if (!serverExec(database,
                    u"CREATE FUNCTION "_s + name + u"() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "_s +
                        u"RAISE EXCEPTION '"_s + message + u"'; END $f$; CREATE TRIGGER "_s + name + u" BEFORE "_s +
                        event + u" ON "_s + table + u" FOR EACH ROW WHEN ("_s + cond + u") EXECUTE FUNCTION "_s + name +
                        u"()"_s,
                    &error))
        qFatal("failWrites: %s", qPrintable(error));
}

void StoreFixture::allowWrites(const QString& name, const QString& table)
{
    if (database.isEmpty()) {
        RawFile file(path(table.toUpper() + u".DAT"_s));
        sql::exec(file.db, u"DROP TRIGGER "_s + name);
        return;
    }
    // The trigger goes first, since the function cannot be dropped while a trigger uses it.
    serverExec(database, u"DROP TRIGGER "_s + name + u" ON "_s + table + u"; DROP FUNCTION "_s + name + u"()"_s);
}

RawFile::RawFile(const QString& path)
{
    sqlite3_open(QFile::encodeName(path).constData(), &db);
}

RawFile::~RawFile()
{
    sqlite3_close_v2(db);
}

bool addCounterparty(Context& ctx, const QString& name, qint64* id)
{
    DataFile& kag = ctx.file(FileId::Kagent);
    if (kag.prime() != Status::Ok)
        return false;
    kag.record<Kagent>().NAME.setCut(name);
    if (id)
        *id = kag.record<Kagent>().ID.integerPart();
    // The id is read after prime and before insert, from what prime left in the record.
    return kag.insert() == Status::Ok;
}

bool addCertificate(Context& ctx, qint64 number, const QString& s2, Date issued)
{
    DataFile& fr3 = ctx.file(FileId::Forma3);
    if (fr3.prime() != Status::Ok)
        return false;
    Forma3& f = fr3.record<Forma3>();
    f.NFORM.setInteger(number);
    f.S2.setCut(s2);
    f.DATAV = issued;
    return fr3.insert() == Status::Ok;
}

QStringList readAll(Context& ctx, FileId id, const QString& key, const QString& field)
{
    DataFile& f = ctx.file(id);
    // An empty key reads in stored order.
    const int k = key.isEmpty() ? kStoredOrder : f.def().keyIndex(key);
    const int i = f.def().fieldIndex(field);
    QStringList out;
    if (f.setOrderStart(k) != Status::Ok)
        return {QStringLiteral("<failed>")};
    // Stops at the first status other than Ok, whatever that status is.
    while (f.next() == Status::Ok)
        out << f.buffer().displayText(i);
    return out;
}

} // namespace vetcert::test
