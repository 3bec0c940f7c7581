#!/usr/bin/env bash
# Runs a Windows program under Wine as CTest runs a test:
#   wine-run.sh ENVRUN.exe PROGRAM.exe [ARGUMENTS...]
# The arguments go as given (Cyrillic included), the variables Qt reads, which Wine drops from the
# host's environment, reach the program through envrun.exe, Qt Test writes to standard error, and
# the program's exit code is this script's. The Wine prefix is WINEPREFIX; WINEPATH finds Qt's libraries.
set -euo pipefail
envrun="$1" program="$2"
shift 2
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
while IFS='=' read -r name value; do
    [[ $name == QT_* ]] && export "WINEENV_$name=$value"
done < <(env)
export WINEENV_QT_ASSUME_STDERR_HAS_CONSOLE=1
# The offscreen platform's fonts: Liberation unless the caller names a folder (empty: the program's own choice).
[[ -v QT_QPA_FONTDIR ]] || export WINEENV_QT_QPA_FONTDIR="$(winepath -w /usr/share/fonts/truetype/liberation 2>/dev/null)"
exec wine "$envrun" "$(winepath -w "$program" 2>/dev/null)" "$@"
