// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/privatecups.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vetcert::test {

namespace {

bool writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    // True only when the file opens and the write does not report an error, since write() returns
    // -1 on failure.
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

int freePort()
{
    // Listening on port 0 lets the system pick a free local port. The probe closes when it goes
    // out of scope, which leaves the port number free for cupsd; it is 0 if listening failed.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// `why` is written without a null check, so callers must pass one. On a timeout after 30 s, an
// abnormal exit or a nonzero code, it gets the command line followed by the program's error output
// and standard output.
bool run(const QString& program, const QStringList& args, QString* why)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *why = u"%1 %2: %3%4"_s.arg(program, args.join(u' '), QString::fromUtf8(p.readAllStandardError()),
                                    QString::fromUtf8(p.readAllStandardOutput()));
        return false;
    }
    return true;
}

} // namespace

// Copies the cups-pdf PPD with all four hardware margins set to `points`, and the A4 imageable
// area inset by `points` on each side of the 595 × 842 pt sheet. For example, 18 gives "18 18 577
// 824". Fails when the system PPD cannot be read.
bool writeCupsPdfPpd(const QString& path, int points)
{
    QFile in(u"/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"_s);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(in.readAll());
    text.replace(QRegularExpression(u"\\*HWMargins:[^\\n]*"_s), u"*HWMargins: %1 %1 %1 %1"_s.arg(points));
    text.replace(QRegularExpression(u"\\*ImageableArea A4/A4:[^\\n]*"_s),
                 u"*ImageableArea A4/A4: \"%1 %1 %2 %3\""_s.arg(points).arg(595 - points).arg(842 - points));
    return writeFile(path, text);
}

namespace {
// cups-pdf writes into the home folder of the job's user as the user database has it, whatever HOME says.
QString userHome()
{
    const passwd* pw = ::getpwuid(::getuid());
    // Falls back to Qt's home path only when the user database has no entry or no folder for this
    // user.
    return pw && pw->pw_dir ? QFile::decodeName(pw->pw_dir) : QDir::homePath();
}
} // namespace

// Records whether the output folder existed and which files it held. take() can then tell which
// files are new, so the object must be built before the job is printed.
CupsPdfOutput::CupsPdfOutput() : m_dir(userHome() + u"/PDF"_s), m_hadDir(QDir(m_dir).exists())
{
    m_before = QDir(m_dir).entryList(QDir::Files);
}

// Succeeds only when exactly one new file appeared and it could be moved to `to`; no new file or
// several give false. A folder that did not exist at construction is removed afterwards, and rmdir
// removes it only when it is empty.
bool CupsPdfOutput::take(const QString& to)
{
    QStringList made = QDir(m_dir).entryList(QDir::Files);
    for (const QString& old : m_before)
        made.removeAll(old);
    const bool one = made.size() == 1 && QFile::rename(QDir(m_dir).filePath(made[0]), to);
    if (!m_hadDir)
        QDir().rmdir(m_dir);
    return one;
}

PrivateCups::PrivateCups()
{
    // CUPS_SERVER is saved as it stands, so the destructor can restore it or unset it after
    // start() overwrites it.
    m_hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    m_previousServer = qgetenv("CUPS_SERVER");
}

PrivateCups::~PrivateCups()
{
    // Asks cupsd to stop and waits up to 10 s; if it is still running, it is killed and waited on
    // for up to 5 s more.
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(5000);
        }
    }
    if (m_hadServer)
        qputenv("CUPS_SERVER", m_previousServer);
    else
        qunsetenv("CUPS_SERVER");
}

QString PrivateCups::server() const
{
    return u"127.0.0.1:%1"_s.arg(m_port);
}

bool PrivateCups::start(QString* why)
{
    const QString cupsd = QStandardPaths::findExecutable(u"cupsd"_s, {u"/usr/sbin"_s, u"/usr/bin"_s});
    if (cupsd.isEmpty() || QStandardPaths::findExecutable(u"lpadmin"_s).isEmpty()) {
        *why = u"cupsd and lpadmin (Debian cups) are not installed"_s;
        return false;
    }
    if (!m_dir.isValid()) {
        *why = u"no temporary folder"_s;
        return false;
    }
    // The filters run as the unprivileged user lp: the folder must be passable for it.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    const QString d = m_dir.path();
    for (const char16_t* sub : {u"spool", u"spool/tmp", u"cache", u"state", u"log", u"ppd"})
        QDir(d).mkpath(QString::fromUtf16(sub));
    ::chmod(QFile::encodeName(d + u"/spool/tmp"_s).constData(), 01777);
    m_port = freePort();
    // Listens only on the loopback port chosen above, with no authentication and access allowed to
    // all. It never retries a failed job and keeps no job history, so a finished job leaves the
    // queue at once.
    const QString conf =
        u"Listen 127.0.0.1:%1\n"
        "LogLevel info\n"
        "Browsing No\n"
        "WebInterface No\n"
        "DefaultAuthType None\n"
        "JobRetryLimit 0\n"
        "PreserveJobHistory No\n"
        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n"_s.arg(m_port);
    // Puts every folder cupsd writes under the temporary folder, while the filters and data come
    // from the system's installed CUPS.
    const QString files = u"ServerRoot %1\n"
                          "RequestRoot %1/spool\n"
                          "TempDir %1/spool/tmp\n"
                          "CacheDir %1/cache\n"
                          "StateDir %1/state\n"
                          "ErrorLog %1/log/error_log\n"
                          "AccessLog %1/log/access_log\n"
                          "PageLog %1/log/page_log\n"
                          "ServerBin /usr/lib/cups\n"
                          "DataDir /usr/share/cups\n"
                          "FileDevice No\n"
                          "Sandboxing Relaxed\n"_s.arg(d);
    if (!writeFile(d + u"/cupsd.conf"_s, conf) || !writeFile(d + u"/cups-files.conf"_s, files)) {
        *why = u"cannot write the configuration"_s;
        return false;
    }
    // Merged channels let the failure message below carry everything cupsd printed through a
    // single readAll().
    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    // -f keeps cupsd in the foreground, so it stays the child that this object terminates in its
    // destructor.
    m_cupsd.start(cupsd, {u"-f"_s, u"-c"_s, d + u"/cupsd.conf"_s, u"-s"_s, d + u"/cups-files.conf"_s});
    if (!m_cupsd.waitForStarted(10000)) {
        *why = u"cupsd did not start: "_s + m_cupsd.errorString();
        return false;
    }
    QElapsedTimer t;
    t.start();
    // Polls the port for up to 15 s. If cupsd exits during that time, start() fails with its
    // output and error log.
    while (t.elapsed() < 15000) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        if (probe.waitForConnected(200))
            break;
        if (m_cupsd.state() == QProcess::NotRunning) {
            *why = u"cupsd ended: "_s + QString::fromUtf8(m_cupsd.readAll()) + errorLog();
            return false;
        }
        QThread::msleep(100);
    }
    // Points CUPS clients started from this process, such as lpadmin and lpstat, and the process's
    // own printing at the private server.
    qputenv("CUPS_SERVER", server().toUtf8());
    return true;
}

bool PrivateCups::addQueue(const QString& name, const QString& device, const QString& ppd, QString* why)
{
    // -E enables the queue and makes it accept jobs.
    QStringList args{u"-h"_s, server(), u"-p"_s, name, u"-E"_s, u"-v"_s, device};
    if (!ppd.isEmpty())
        args << u"-P"_s << ppd;
    return run(u"lpadmin"_s, args, why);
}

// `lpstat -o` lists the jobs not yet done, so an empty listing with exit code 0 means idle. It is
// polled every 200 ms until `ms` runs out, and then the result is false.
bool PrivateCups::waitIdle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QProcess p;
        p.start(u"lpstat"_s, {u"-h"_s, server(), u"-o"_s});
        p.waitForFinished(10000);
        if (p.exitCode() == 0 && p.readAllStandardOutput().trimmed().isEmpty())
            return true;
        QThread::msleep(200);
    }
    return false;
}

QString PrivateCups::errorLog() const
{
    QFile f(m_dir.filePath(u"log/error_log"_s));
    // Empty when the log cannot be opened, for example before cupsd has written it.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace vetcert::test
