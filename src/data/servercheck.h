// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vetcert {

/// What a look at a database server found: whether the program can work with the database there.
struct ServerCheck
{
    enum class Outcome {
        Ours,          // a database of the program
        Empty,         // an empty database: the program makes its tables when it first opens it
        NeedsPassword, // the server asks for a password that neither the form nor ~/.pgpass gives
        WrongPassword, // the server refused the user or the password
        UnknownHost,   // no computer of that name
        NoServer,      // no server answers there, or it refused for another reason
        NotOurs,       // a database that holds the tables of another program, or one the program cannot use
    };
    Outcome outcome = Outcome::NoServer;
    /// For the operator, in Russian: what was found, or what is wrong and what to do.
    QString text;
    bool usable() const { return outcome == Outcome::Ours || outcome == Outcome::Empty; }
};

/// Connects to the database `conninfo` names (a libpq connection string; ~/.pgpass and pg_service.conf
/// apply), looks whether it is one of the program's, and disconnects. Changes nothing on the server.
/// A build without the PostgreSQL engine finds NoServer, with serverEngineMissing()'s text.
ServerCheck checkServer(const QString& conninfo);

/// A libpq connection string of keyword='value' pairs, each value quoted as libpq reads it; empty values
/// are left out.
QString conninfoOf(const QString& host, int port, const QString& database, const QString& user,
                   const QString& password = {});

} // namespace vetcert
