// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vetcert::cli {

/// What every command receives: the data directory and its own arguments.
struct Options
{
    QString dataDir;
    QString settingsPath; ///< --settings, empty for the default
    QString database;     ///< --database or VETCERT_DATABASE: the PostgreSQL database; empty for the files of dataDir
    QStringList args;

    /// Takes "NAME VALUE" out of the arguments; false when absent (or, with `status` set to 2, without a value).
    bool take(const QString& name, QString* value, int* status);
    /// The settings file: --settings, else the program's own.
    QString settingsFile() const;
    /// Prints a usage error and returns 2.
    static int usageError(const QString& text);
    /// Prints an error to stderr.
    static void error(const QString& text);
    /// Prints a line of the command's own (a summary, progress) to stderr, as the console shows it.
    static void tell(const QString& text);
};

int runImport(Options& opt);
int runExport(Options& opt);
int runDemoData(Options& opt);
int runCheck(Options& opt);
int runBackup(Options& opt);
int runRestore(Options& opt);
int runMigrate(Options& opt);
int runReportPeriod(Options& opt);
int runReportQuery(Options& opt);
int runPrintCertificate(Options& opt);
int runPrintCalibration(Options& opt);
int runPrinterProfile(Options& opt);

} // namespace vetcert::cli
