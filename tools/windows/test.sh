#!/usr/bin/env bash
# The Windows stage: cross-builds the program, its tests and its installer (build.sh), then runs the
# tests under Wine in a Russian and in an English locale, in a Wine prefix of its own that goes at
# the end. The Linux program (build/vetcert) must be built: the command-line test compares with it.
set -euo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${VETCERT_WINDOWS_BUILD:-$root/build-windows}"

started=$SECONDS
installer="$("$here/build.sh" | tail -1)"
echo "Сборка для Windows: $((SECONDS - started)) с; установщик $(basename "$installer"), $(du -k "$installer" | cut -f1) КБ"

# Wine takes its code page from the locale: 1251 for Russian, 1252 for English.
for loc in ru_RU en_US; do
    locale -a | grep -qi "^$loc.utf-\?8$" || localedef -i $loc -f UTF-8 $loc.UTF-8
done

WINEPREFIX="$(mktemp -d /tmp/vetcert-wine.XXXXXX)"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
qt="$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$out/CMakeCache.txt")"
export WINEPATH="$(winepath -w "$qt/bin" 2>/dev/null);$(winepath -w "$out/deploy" 2>/dev/null)"
# Qt's plugins (the offscreen platform among them) for the tests, which run headless.
export QT_PLUGIN_PATH="$(winepath -w "$qt/plugins" 2>/dev/null)"
wineboot -i >/dev/null 2>&1

status=0
for loc in ru_RU.UTF-8 en_US.UTF-8; do
    echo "== Тесты под Wine, LC_ALL=$loc"
    LC_ALL=$loc LANG=$loc ctest --test-dir "$out" --output-on-failure -j"$(nproc)" --timeout 900 || status=1
done
echo "Этап Windows: $((SECONDS - started)) с"
exit $status
