// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/popplertool.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace vetcert::test {

#ifdef Q_OS_WIN
namespace {

// Wine's kernel32 exports its translations between Windows and Unix paths; Windows has neither.
using ToUnix = char*(__cdecl*)(const wchar_t*);
using ToDos = wchar_t*(__cdecl*)(const char*);

// Through void (*)(), the one function type that converts to any other without a warning.
template <typename Function> Function wineFunction(const char* name)
{
    const auto any = reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name));
    return reinterpret_cast<Function>(any);
}

bool underWine()
{
    return wineFunction<ToUnix>("wine_get_unix_file_name") != nullptr;
}

QString dosPath(const QString& unixPath)
{
    wchar_t* dos = wineFunction<ToDos>("wine_get_dos_file_name")(unixPath.toUtf8().constData());
    if (!dos)
        return unixPath;
    const QString result = QString::fromWCharArray(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    return result;
}

// A Unix program started from Wine gives the test no handle to wait on and no pipes: a shell writes
// the tool's output to a file and renames it whole when the tool has ended.
QByteArray wineToolOutput(const QString& tool, const QStringList& arguments, QString* error)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(u"out"_s);
    const QStringList shell{u"-c"_s,
                            u"out=$1; shift; \"$@\" >\"$out.part\" 2>\"$out.err\"; mv \"$out.part\" \"$out\""_s,
                            u"sh"_s, popplerPath(out), u"/usr/bin/"_s + tool};
    if (!QProcess::startDetached(dosPath(u"/bin/sh"_s), shell + arguments)) {
        *error = tool + u": the shell could not be started"_s;
        return {};
    }
    const QDeadlineTimer deadline(60000);
    while (!QFile::exists(out) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile result(out);
    if (result.open(QIODevice::ReadOnly) && result.size() > 0)
        return result.readAll();
    QFile messages(out + u".err"_s);
    *error =
        tool + u": "_s + (messages.open(QIODevice::ReadOnly) ? QString::fromUtf8(messages.readAll()) : u"no output"_s);
    return {};
}

} // namespace

QString popplerPath(const QString& path)
{
    const auto toUnix = wineFunction<ToUnix>("wine_get_unix_file_name");
    if (!toUnix)
        return path;
    const std::wstring native = QDir::toNativeSeparators(QDir(path).absolutePath()).toStdWString();
    char* unixPath = toUnix(native.c_str());
    if (!unixPath)
        return path;
    const QString result = QString::fromUtf8(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}
#else
QString popplerPath(const QString& path)
{
    return path;
}
#endif

QByteArray popplerOutput(const QString& tool, const QStringList& arguments, QString* error)
{
#ifdef Q_OS_WIN
    if (underWine())
        return wineToolOutput(tool, arguments, error);
#endif
    QProcess p;
    p.start(tool, arguments);
    const bool finished = p.waitForFinished(60000);
    const QByteArray out = p.readAllStandardOutput();
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || out.isEmpty()) {
        *error = tool + u": "_s + p.errorString() + u' ' + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    return out;
}

} // namespace vetcert::test
