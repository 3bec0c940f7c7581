#!/usr/bin/env bash
# Runs a Windows program under Wine as CTest runs a test: the program's arguments as given, the
# variables Qt reads (which Wine drops from the host's environment) set inside Wine, Qt Test's output
# on standard error, and the program's exit code as this script's.
#   wine-run.sh PROGRAM.exe [ARGUMENTS...]
# The Wine prefix is WINEPREFIX (made on first use); Qt's libraries are found through WINEPATH.
set -euo pipefail
program="$1"
shift
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
batch="$(mktemp --suffix=.bat)"
trap 'rm -f "$batch"' EXIT
win() { winepath -w "$1" 2>/dev/null; }
{
    printf '@echo off\r\n'
    # Every QT_ and VETCERT_ variable of the host, and the two Qt needs to run headless with fonts.
    while IFS='=' read -r name value; do
        [[ $name == QT_* || $name == VETCERT_* ]] || continue
        printf 'set "%s=%s"\r\n' "$name" "$value"
    done < <(env)
    printf 'set "QT_ASSUME_STDERR_HAS_CONSOLE=1"\r\n'
    [[ -n ${QT_QPA_FONTDIR:-} ]] || printf 'set "QT_QPA_FONTDIR=%s"\r\n' "$(win /usr/share/fonts/truetype/liberation)"
    line="\"$(win "$program")\""
    for a in "$@"; do
        line+=" \"${a//\"/\"\"}\""
    done
    printf '%s\r\n' "$line"
    printf 'exit /b %%errorlevel%%\r\n'
} >"$batch"
status=0
wine cmd /c "$(win "$batch")" || status=$?
exit "$status"
