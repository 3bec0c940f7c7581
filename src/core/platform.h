// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>

// What differs between the systems the program runs on: the terminal, the standard streams, the
// paths SQLite opens, writing a file through to the disk and locking a file among running copies.
// One source file per system carries it (platform_posix.cpp, platform_windows.cpp).
namespace vetcert::platform {

/// Lets the commands of a program started from a console write there: a Windows desktop program has
/// no standard streams of its own, so it takes those of the console that started it, when there is one.
void useStartingConsole();

/// Lets the commands' drawing without a display find the desktop's fonts. Qt's offscreen platform
/// reads them through fontconfig on Linux, and on Windows from the folder QT_QPA_FONTDIR names, which
/// becomes the system's Fonts folder when unset. Called before the application is made.
void useDesktopFontsOffscreen();

/// The file the PostgreSQL client library reads passwords from, as the operator names it: ~/.pgpass, or
/// %APPDATA%\postgresql\pgpass.conf on Windows.
QString passwordFileName();

/// Whether standard error is a terminal, where a progress line may be drawn over itself.
bool stderrIsTerminal();

/// Writes text to standard output or standard error: UTF-8 bytes to a file or a pipe, and the text
/// itself to a Windows console, which shows Russian whatever its code page.
void writeText(std::FILE* stream, QStringView text);

/// Makes standard output carry bytes as written: a Windows C library otherwise puts CR before each LF.
void setBinaryStdout();

/// A path as the C libraries open it (SQLite, chmlib): UTF-8 on Windows, where the program runs with
/// UTF-8 as its code page, and the file system's own bytes elsewhere.
QByteArray cLibraryPath(const QString& path);

/// Writes what the system holds of an open file (a C library descriptor) through to the disk.
bool syncToDisk(int fd);

/// Writes a folder's list of names through to the disk, so that a file made or renamed in it survives a
/// power cut (nothing to do where the file system journals names itself).
bool syncFolder(const QString& path);

/// A network socket (as a C library gives it, e.g. libpq's PQsocket) to wait on, for reading or for writing.
struct SocketWait
{
    int socket = -1;
    bool forWriting = false;
    bool ready = false; ///< set by waitForSockets: readable or writable as asked, or closed or failed
};

/// Waits up to `ms` milliseconds (0: only looks) until one of the sockets is ready as asked. The number
/// ready; 0 when none was in time or the wait was interrupted by a signal; -1 when the wait failed.
int waitForSockets(SocketWait* sockets, int count, int ms);

/// A lock on a file shared by the running copies of the program: any number hold it shared, one
/// alone holds it exclusively. The file is made when missing; a lock ends when the object goes or
/// the process ends, also by a crash.
class FileLock
{
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    /// Whether the file could be opened; every lock fails when not.
    bool isOpen() const;
    /// Takes the lock shared, waiting while another copy holds it exclusively.
    bool lockShared();
    /// Takes the lock exclusively when nobody else holds it, without waiting. A shared lock held
    /// before may be let go on the way, whatever the answer: take it again with lockShared().
    bool tryLockExclusive();
    /// Takes the lock shared when nobody holds it exclusively, without waiting.
    bool tryLockShared();

private:
#ifdef _WIN32
    void* m_handle = nullptr;
    bool m_held = false;
#else
    int m_fd = -1;
#endif
};

} // namespace vetcert::platform
