// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace vetcert::platform {

void useStartingConsole() {}

void useDesktopFontsOffscreen() {}

int waitForSockets(SocketWait* sockets, int count, int ms)
{
    // At most eight sockets fit the fixed array; a larger count, or a negative one, returns -1
    // without waiting.
    pollfd fds[8];
    if (count < 0 || count > 8)
        return -1;
    for (int i = 0; i < count; ++i)
        fds[i] = {sockets[i].socket, static_cast<short>(sockets[i].forWriting ? POLLOUT : POLLIN), 0};
    const int n = ::poll(fds, static_cast<nfds_t>(count), ms);
    for (int i = 0; i < count; ++i)
        sockets[i].ready = n > 0 && fds[i].revents != 0;
    // A wait interrupted by a signal is reported as 0, the same as a timeout.
    if (n < 0)
        return errno == EINTR ? 0 : -1;
    return n;
}

QString passwordFileName()
{
    // The tilde is left unexpanded because the name is only shown to the operator.
    return QStringLiteral("~/.pgpass");
}

bool stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

void writeText(std::FILE* stream, QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

void setBinaryStdout() {}

QByteArray cLibraryPath(const QString& path)
{
    return QFile::encodeName(path);
}

bool syncToDisk(int fd)
{
    return ::fsync(fd) == 0;
}

bool syncFolder(const QString& path)
{
    // O_DIRECTORY makes the open fail on anything but a folder; fsync on that descriptor writes
    // out the folder's entries.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

FileLock::FileLock(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    // O_CREAT makes the lock file when it is missing, with mode 0666 before the umask is applied.
    m_fd = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // A data folder the operator may only read is still locked through a descriptor opened for reading.
    if (m_fd < 0)
        m_fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
}

FileLock::~FileLock()
{
    // Closing the descriptor also releases any flock held through it.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileLock::isOpen() const
{
    return m_fd >= 0;
}

bool FileLock::lockShared()
{
    if (m_fd < 0)
        return false;
    int rc = 0;
    // flock is retried only when a signal interrupts it; it waits while another copy holds the
    // lock exclusively.
    while ((rc = ::flock(m_fd, LOCK_SH)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

bool FileLock::tryLockExclusive()
{
    // flock converts a lock already held on this descriptor, and that conversion may drop the
    // shared lock when it fails, which is why the header asks for lockShared() afterwards.
    return m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
}

bool FileLock::tryLockShared()
{
    return m_fd >= 0 && ::flock(m_fd, LOCK_SH | LOCK_NB) == 0;
}

} // namespace vetcert::platform
