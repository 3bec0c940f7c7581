// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform.h"

#include <fcntl.h>
#include <io.h>
#include <string>
// winsock2.h before windows.h, which would bring the older winsock.h.
#include <windows.h>
#include <winsock2.h>

namespace vetcert::platform {

namespace {

bool leadsNowhere(DWORD stream)
{
    const HANDLE h = GetStdHandle(stream);
    return h == nullptr || h == INVALID_HANDLE_VALUE;
}

} // namespace

void useStartingConsole()
{
    const bool noOut = leadsNowhere(STD_OUTPUT_HANDLE);
    const bool noErr = leadsNowhere(STD_ERROR_HANDLE);
    // Streams redirected to a file or a pipe are kept as they are.
    if ((!noOut && !noErr) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (noOut)
        std::freopen("CONOUT$", "w", stdout);
    if (noErr)
        std::freopen("CONOUT$", "w", stderr);
}

void useDesktopFontsOffscreen()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        return;
    wchar_t windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    // Through the C library, whose copy of the environment Qt reads.
    _wputenv_s(L"QT_QPA_FONTDIR", (std::wstring(windows, length) + L"\\Fonts").c_str());
}

int waitForSockets(SocketWait* sockets, int count, int ms)
{
    WSAPOLLFD fds[8];
    if (count < 0 || count > 8)
        return -1;
    for (int i = 0; i < count; ++i)
        fds[i] = {static_cast<SOCKET>(sockets[i].socket), static_cast<SHORT>(sockets[i].forWriting ? POLLOUT : POLLIN),
                  0};
    const int n = ::WSAPoll(fds, static_cast<ULONG>(count), ms);
    for (int i = 0; i < count; ++i)
        sockets[i].ready = n > 0 && fds[i].revents != 0;
    return n == SOCKET_ERROR ? -1 : n;
}

QString passwordFileName()
{
    return QStringLiteral("%APPDATA%\\postgresql\\pgpass.conf");
}

bool stderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

void writeText(std::FILE* stream, QStringView text)
{
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) {
        // A console takes the text itself; UTF-8 bytes would be read in its code page.
        std::fflush(stream);
        DWORD written = 0;
        WriteConsoleW(h, text.utf16(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

void setBinaryStdout()
{
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

QByteArray cLibraryPath(const QString& path)
{
    return path.toUtf8();
}

bool syncToDisk(int fd)
{
    return _commit(fd) == 0;
}

bool syncFolder(const QString& path)
{
    // NTFS journals its names: a renamed or new file's name is on the disk with the file's own flush.
    Q_UNUSED(path);
    return true;
}

FileLock::FileLock(const QString& path)
{
    const std::wstring name = path.toStdWString();
    HANDLE h =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A data folder the operator may only read is still locked through a handle opened for reading.
    if (h == INVALID_HANDLE_VALUE)
        h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    m_handle = h == INVALID_HANDLE_VALUE ? nullptr : h;
}

FileLock::~FileLock()
{
    if (m_handle)
        CloseHandle(m_handle);
}

bool FileLock::isOpen() const
{
    return m_handle != nullptr;
}

namespace {

// Windows locks byte ranges; every copy locks the file's first byte, which need not exist.
bool lockRange(void* handle, DWORD flags)
{
    OVERLAPPED at = {};
    return LockFileEx(handle, flags, 0, 1, 0, &at) != 0;
}

void unlockRange(void* handle)
{
    OVERLAPPED at = {};
    UnlockFileEx(handle, 0, 1, 0, &at);
}

} // namespace

bool FileLock::lockShared()
{
    if (!m_handle)
        return false;
    // Unlike flock, a second lock by the same handle is counted apart: the one held goes first.
    if (m_held)
        unlockRange(m_handle);
    m_held = lockRange(m_handle, 0);
    return m_held;
}

bool FileLock::tryLockExclusive()
{
    if (!m_handle)
        return false;
    if (m_held)
        unlockRange(m_handle);
    m_held = lockRange(m_handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY);
    return m_held;
}

bool FileLock::tryLockShared()
{
    if (!m_handle)
        return false;
    if (m_held)
        unlockRange(m_handle);
    m_held = lockRange(m_handle, LOCKFILE_FAIL_IMMEDIATELY);
    return m_held;
}

} // namespace vetcert::platform
