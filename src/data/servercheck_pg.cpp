// SPDX-License-Identifier: GPL-3.0-or-later
// The look at a database server, through libpq.
#include "data/servercheck.h"

#include "data/pgengine.h"

#include <QStringList>
#include <libpq-fe.h>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

QString firstLine(const char* text)
{
    // Keeps only the first line of a trimmed, possibly multi-line libpq message.
    return QString::fromUtf8(text).trimmed().section(u'\n', 0, 0);
}

ServerCheck found(ServerCheck::Outcome outcome, const QString& text)
{
    return {outcome, text};
}

} // namespace

ServerCheck checkServer(const QString& conninfo)
{
    using O = ServerCheck::Outcome;
    PGconn* conn = openServerConnection(conninfo);
    // The guard calls PQfinish on every return path, after a failed connect as well.
    struct Finish
    {
        PGconn* c;
        ~Finish() { PQfinish(c); }
    } finish{conn};
    // Read before the status test so the failure texts can name the user and database the attempt
    // used.
    const QString user = QString::fromUtf8(PQuser(conn));
    const QString db = QString::fromUtf8(PQdb(conn));
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString why = firstLine(PQerrorMessage(conn));
        // Tested first: a missing password is reported as such even when the message text would
        // match a later case.
        if (PQconnectionNeedsPassword(conn))
            return found(O::NeedsPassword, u"Сервер требует пароль пользователя «%1». Введите пароль."_s.arg(user));
        // A missing database counts as NoServer, and its text shows the server's own first message
        // line in brackets.
        if (why.contains(u"database \""_s) && why.contains(u"does not exist"_s))
            return found(O::NoServer, u"На сервере нет базы данных «%1». Проверьте её имя или попросите "
                                      u"администратора создать её (%2)."_s.arg(db, why));
        if (why.contains(u"could not translate host name"_s))
            return found(O::UnknownHost, u"Компьютер «%1» не найден в сети. Проверьте имя сервера (%2)."_s.arg(
                                             QString::fromUtf8(PQhost(conn)), why));
        // Any failure after a password was sent, or a message about authentication or a role, is
        // taken as a wrong user or password.
        if (PQconnectionUsedPassword(conn) || why.contains(u"authentication failed"_s) || why.contains(u"role \""_s))
            return found(
                O::WrongPassword,
                u"Сервер не принял пользователя «%1» с этим паролем. Проверьте имя пользователя и пароль (%2)."_s.arg(
                    user, why));
        return found(O::NoServer,
                     u"Сервер не отвечает. Проверьте имя сервера и порт и работает ли сервер (%1)."_s.arg(why));
    }
    // Gives the columns of the single row as text; any other result, an error or zero or several
    // rows, gives two items, empty then the error's first line, which the size < 3 tests catch.
    auto query = [&](const char* sql) {
        PGresult* r = PQexec(conn, sql);
        QStringList row;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
            for (int i = 0; i < PQnfields(r); ++i)
                row << QString::fromUtf8(PQgetvalue(r, 0, i));
        else
            row << QString() << firstLine(PQresultErrorMessage(r));
        PQclear(r);
        return row;
    };
    // One row: server encoding, whether vetcert_store exists, and how many tables, views,
    // materialized views, partitioned and foreign tables the current schema holds.
    const QStringList look =
        query("SELECT current_setting('server_encoding'), to_regclass('vetcert_store') IS NOT NULL, "
              "(SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
              "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'm', 'p', 'f'))");
    if (look.size() < 3)
        return found(O::NotOurs, u"Не удалось прочитать базу данных «%1»: %2"_s.arg(db, look.value(1)));
    if (look[0] != u"UTF8"_s)
        return found(
            O::NotOurs,
            u"В базе данных «%1» кодировка %2; программе нужна база данных в кодировке UTF8."_s.arg(db, look[0]));
    // Booleans arrive in text form as "t" or "f".
    if (look[1] != u"t"_s) {
        // Without vetcert_store, a schema with no relations is Empty and any other is NotOurs.
        if (look[2] != u"0"_s)
            return found(O::NotOurs, u"В базе данных «%1» уже есть таблицы другой программы: это не база данных "
                                     u"ветеринарных удостоверений. Выберите другую базу данных."_s.arg(db));
        return found(O::Empty, u"Подключение установлено. База данных «%1» пуста: таблицы программы будут созданы "
                               u"при первом подключении."_s.arg(db));
    }
    // coalesce turns an empty forma3_count into 0, so a new database reports zero certificates.
    const QStringList mark = query("SELECT application_id, version, "
                                   "(SELECT coalesce(sum(n), 0) FROM forma3_count) FROM vetcert_store");
    if (mark.size() < 3)
        return found(O::NotOurs, u"Нет доступа к таблицам программы в базе данных «%1» для пользователя «%2»: %3"_s.arg(
                                     db, user, mark.value(1)));
    if (mark[0].toLongLong() != pgschema::kApplicationId)
        return found(O::NotOurs, u"Таблица vetcert_store в базе данных «%1» не отмечена как таблица программы: это не "
                                 u"база данных ветеринарных удостоверений."_s.arg(db));
    // A schema version above the program's is refused; equal or lower passes.
    if (mark[1].toInt() > pgschema::kVersion)
        return found(O::NotOurs,
                     u"База данных «%1» создана более новой версией программы. Обновите программу."_s.arg(db));
    return found(O::Ours, u"Подключение установлено. База данных «%1»: удостоверений — %2."_s.arg(db, mark[2]));
}

} // namespace vetcert
