#!/usr/bin/env bash
# Installs the Debian packages the program needs (when missing) and builds it into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ qt6-base-dev qt6-translations-l10n libgl-dev libsqlite3-dev libbenchmark-dev
          libchm-dev fp-utils fonts-liberation poppler-utils xvfb xauth imagemagick sqlite3 clang-format
          libcups2-dev cups printer-driver-cups-pdf openbox qt6-pdf-dev postgresql libpq-dev strace libzstd-dev
          dpkg-dev file lintian desktop-file-utils appstream xdotool zstd
          libxlsxwriter-dev python3-openpyxl)
# postgresql gives the server programs that the tests run on clusters of their own; the machine's own
# cluster (15/main, port 5432) is never used, whether Debian started it or not.
# libxlsxwriter-dev writes the .xlsx files; python3-openpyxl reads them back in the tests; zstd's own tool
# judges the backups' compressed copies.
# dpkg-dev and file let cpack read the package's dependencies from the program's libraries; lintian,
# desktop-file-utils and appstream check the package, xdotool finds and closes its window in the test.
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    if [[ $(id -u) -ne 0 ]]; then
        echo "Не хватает пакетов. Выполните от имени root:" >&2
        echo "apt-get update && apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
# ccache, when the machine has it, shares compiled objects between clones of the project (as the Windows build does).
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$PWD"
fi
cmake -S . -B build -G Ninja -DVETCERT_WERROR=$werror "${launcher[@]}" >/dev/null
cmake --build build -j"$(nproc)"
