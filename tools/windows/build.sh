#!/usr/bin/env bash
# Cross-builds the program for Windows x86_64 into build-windows/: vetcert.exe with its tests, the
# folder to deliver (build-windows/deploy: the program, Qt's libraries and plugins, libpq and the
# server's backup tools, the help file)
# and the installer build-windows/vetcert-VERSION-setup.exe. The toolchain comes from toolchain.sh.
set -euo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${VETCERT_WINDOWS_BUILD:-$root/build-windows}"
host=x86_64-w64-mingw32

IFS=';' read -r qt sqlite zstd chm xlsx pq < <("$here/toolchain.sh" | tail -1)

werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
launcher=()
# ccache, when the machine has it, shares compiled objects between clones of the project.
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR="$root"
# Without libxlsxwriter (an older toolchain) the program is built without saving to .xlsx.
PKG_CONFIG_LIBDIR="$zstd/lib/pkgconfig:$pq/lib/pkgconfig${xlsx:+:$xlsx/lib/pkgconfig}" PKG_CONFIG_PATH="" cmake -S "$root" -B "$out" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$qt" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DSQLite3_INCLUDE_DIR="$sqlite/include" -DSQLite3_LIBRARY="$sqlite/lib/libsqlite3.a" \
    -DCHM_INCLUDE_DIR="$chm/include" -DCHM_LIBRARY="$chm/lib/libchm.a" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$here/wine-run.sh;$out/envrun.exe" -DVETCERT_LINUX_BINARY="$root/build/vetcert" \
    -DVETCERT_WERROR=$werror "${launcher[@]}" >"$out.configure.log" 2>&1 || { tail -30 "$out.configure.log"; exit 1; }
cmake --build "$out" -j"$(nproc)"
# The starter that gives the tests under Wine the variables Wine drops (wine-run.sh).
$host-gcc-posix -municode -O2 "$here/envrun.c" -o "$out/envrun.exe"

# The folder to deliver: what vetcert.exe loads, stripped.
deploy="$out/deploy"
rm -rf "$deploy"
mkdir -p "$deploy/platforms" "$deploy/styles" "$deploy/imageformats" "$deploy/translations"
cp "$out/vetcert.exe" "$out/instr.chm" "$deploy/"
for lib in Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport; do cp "$qt/bin/$lib.dll" "$deploy/"; done
# The windows, and the commands, which draw their pages without a display.
cp "$qt/plugins/platforms/qwindows.dll" "$qt/plugins/platforms/qoffscreen.dll" "$deploy/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$deploy/styles/"
# JPEG blanks and the program's icons.
cp "$qt/plugins/imageformats/qjpeg.dll" "$qt/plugins/imageformats/qico.dll" "$deploy/imageformats/"
gcc_dir="$(dirname "$($host-g++-posix -print-libgcc-file-name)")"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll; do cp "$gcc_dir/$dll" "$deploy/"; done
cp "/usr/$host/lib/libwinpthread-1.dll" "$deploy/"
# The PostgreSQL client library, and the server's backup tools when the toolchain could build them.
cp "$pq/bin/"*.dll "$deploy/"
for tool in pg_dump pg_restore psql; do
    if [[ -f "$pq/bin/$tool.exe" ]]; then cp "$pq/bin/$tool.exe" "$deploy/"; fi
done
# Qt's translations of its own dialogs, as the Linux program reads them.
cp /usr/share/qt6/translations/qtbase_ru.qm "$deploy/translations/"
find "$deploy" -name '*.exe' -o -name '*.dll' | xargs $host-strip --strip-unneeded

# The installer.
version="$(sed -n 's/^project(vetcert VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
makensis -V2 -DVERSION="$version" -DDEPLOY="$deploy" -DICON="$root/resources/icons/vetcert.ico" \
    -DOUTFILE="$out/vetcert-$version-setup.exe" "$here/installer.nsi"
echo "$out/vetcert-$version-setup.exe"
