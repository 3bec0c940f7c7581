#!/usr/bin/env bash
# Installs the Debian packages the program needs (when missing) and builds it into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ qt6-base-dev qt6-translations-l10n libgl-dev libsqlite3-dev libbenchmark-dev
          libchm-dev fp-utils fonts-liberation poppler-utils xvfb xauth imagemagick sqlite3 clang-format
          libcups2-dev cups printer-driver-cups-pdf openbox qt6-pdf-dev postgresql libpq-dev strace libzstd-dev
          dpkg-dev file lintian desktop-file-utils appstream xdotool zstd
          libxlsxwriter-dev python3-openpyxl tcl)
# postgresql gives the server programs that the tests run on clusters of their own; the machine's own
# cluster (15/main, port 5432) is never used, whether Debian started it or not.
# libxlsxwriter-dev writes the .xlsx files; python3-openpyxl reads them back in the tests; zstd's own tool
# judges the backups' compressed copies.
# tcl makes the SQLite amalgamation from Debian's SQLite source (below).
# dpkg-dev and file let cpack read the package's dependencies from the program's libraries; lintian,
# desktop-file-utils and appstream check the package, xdotool finds and closes its window in the test.
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Debian's source packages (SQLite's, below; the Windows toolchain's) come from the machine's own archives.
sources_list=/etc/apt/sources.list.d/vetcert-deb-src.sources
need_update=0
if [[ ! -f $sources_list && $(id -u) -eq 0 && -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: deb$/Types: deb-src/' >"$sources_list"
    need_update=1
fi
if ((${#missing[@]})) || ((need_update)); then
    if [[ $(id -u) -ne 0 ]]; then
        echo "Не хватает пакетов. Выполните от имени root:" >&2
        echo "apt-get update && apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    apt-get update -qq
    if ((${#missing[@]})); then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    fi
fi

werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
# ccache, when the machine has it, shares compiled objects between clones of the project (as the Windows build does).
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$PWD"
fi
# SQLite's own recovery for `check`: Debian's sqlite3 shell cannot run .recover (its library lacks the sqlite_dbpage
# table), so vetcert-recover is built from Debian's SQLite source, unpacked once into a cache. Needs deb-src lines in
# the apt sources; without them `check` copies the rows that still read.
sqlite_source=()
sqlite_version="$(dpkg-query -W -f='${source:Version}' libsqlite3-dev)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/vetcert/sqlite3-$sqlite_version"
if [[ ! -f "$cache/src/sqlite3.c" ]]; then
    rm -rf "$cache" && mkdir -p "$cache"
    # The source of the library installed, so that the recovery reads files as the program writes them.
    if (cd "$cache" && apt-get source --download-only "sqlite3=$sqlite_version" >/dev/null 2>&1 &&
        dpkg-source -x sqlite3_*.dsc src >/dev/null &&
        cd src && ./configure >/dev/null && make -s sqlite3.c >/dev/null); then
        echo "SQLite source for vetcert-recover: $cache/src"
    else
        echo "Без исходных текстов SQLite (нужны строки deb-src): check восстановит файлы копированием записей" >&2
    fi
fi
[[ -f "$cache/src/sqlite3.c" ]] && sqlite_source=(-DVETCERT_SQLITE_SOURCE="$cache/src")
cmake -S . -B build -G Ninja -DVETCERT_WERROR=$werror "${launcher[@]}" "${sqlite_source[@]}" >/dev/null
cmake --build build -j"$(nproc)"
