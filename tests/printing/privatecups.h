// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A print server of the test's own: cupsd with a configuration folder in a temporary directory and
// a port of its own, reached through CUPS_SERVER. The machine's own CUPS set-up is never read or
// changed; the server is stopped when the object goes.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vetcert::test {

/// Writes the PPD of cups-pdf with unprintable edges of `points` on every side; false when
/// printer-driver-cups-pdf is not installed.
bool writeCupsPdfPpd(const QString& path, int points);

/// The file cups-pdf wrote for the next job: the new file in the PDF folder of the job's user,
/// moved to `to`. Call with the folder's files before the job.
class CupsPdfOutput
{
public:
    CupsPdfOutput();
    /// Moves the one new file to `to` (removing the folder when the job made it); false when none came.
    bool take(const QString& to);

private:
    QString m_dir;
    bool m_hadDir;
    QStringList m_before;
};

class PrivateCups
{
public:
    PrivateCups();
    ~PrivateCups();
    Q_DISABLE_COPY_MOVE(PrivateCups)

    /// Starts cupsd and points CUPS_SERVER at it; false with the reason when it cannot run here.
    bool start(QString* why);
    /// Adds an enabled queue: `device` as lpadmin -v takes it, `ppd` a file or empty for a raw queue.
    bool addQueue(const QString& name, const QString& device, const QString& ppd, QString* why);
    /// Waits until every job has left the queue (done, or stopped with an error); false on time-out.
    bool waitIdle(int ms);
    /// The server's error log, for messages of a failed test.
    QString errorLog() const;
    QString server() const;
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QProcess m_cupsd;
    int m_port = 0;
    QByteArray m_previousServer;
    bool m_hadServer = false;
};

} // namespace vetcert::test
