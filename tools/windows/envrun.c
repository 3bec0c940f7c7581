/* SPDX-License-Identifier: GPL-3.0-or-later
 * Starts a Windows program under Wine with variables that Wine would drop from the host's environment
 * (those starting with QT_): each host variable WINEENV_NAME=VALUE becomes NAME=VALUE for the program.
 *   wine envrun.exe PROGRAM.exe [ARGUMENTS...]
 * The program's command line is passed on as Wine made it, its standard streams are this one's, and its
 * exit code is this one's. */
#include <wchar.h>
#include <windows.h>

int wmain(void)
{
    static const wchar_t prefix[] = L"WINEENV_";
    const size_t prefixLength = sizeof prefix / sizeof prefix[0] - 1;
    wchar_t* block = GetEnvironmentStringsW();
    for (wchar_t* v = block; *v; v += wcslen(v) + 1) {
        if (wcsncmp(v, prefix, prefixLength) != 0)
            continue;
        wchar_t* name = _wcsdup(v + prefixLength);
        wchar_t* eq = wcschr(name, L'=');
        if (eq) {
            *eq = 0;
            SetEnvironmentVariableW(name, eq + 1);
        }
        free(name);
    }
    FreeEnvironmentStringsW(block);

    /* The command line after this program's own name. */
    wchar_t* line = GetCommandLineW();
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        if (*line)
            ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;

    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi))
        return 127;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    return (int)code;
}
