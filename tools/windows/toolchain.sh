#!/usr/bin/env bash
# Makes the Windows toolchain for the cross build, from Debian's packages and Debian's own sources:
# mingw-w64, Wine and NSIS are installed; Qt's base modules, SQLite, zstd, chmlib, libxlsxwriter
# (with zlib) and PostgreSQL's client library libpq (with pg_dump, pg_restore and psql) are built for Windows x86_64 into a cache folder outside the clone. Each library is kept
# under a name made from its recipe and its source's version, so a later run, and CI on the same
# machine, reuse it.
# Nothing is downloaded but Debian's packages and sources.
#
# Prints the folder the libraries were installed into (the prefix) as its last line.
set -euo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "$0")" && pwd)"
cache="${VETCERT_WINDOWS_CACHE:-/var/cache/vetcert-windows}"
jobs="$(nproc)"

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 nsis
          ninja-build cmake dpkg-dev zstd make perl python3 locales qt6-translations-l10n)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sources_list=/etc/apt/sources.list.d/vetcert-deb-src.sources
need_update=0
if [[ ! -f $sources_list ]]; then
    # The same archives as the machine's own entries, for source packages.
    sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: deb$/Types: deb-src/' >"$sources_list"
    need_update=1
fi
if ((${#missing[@]})) || ((need_update)); then
    if [[ $(id -u) -ne 0 ]]; then
        echo "Не хватает пакетов или исходных текстов Debian. Выполните от имени root: $0" >&2
        exit 1
    fi
    apt-get update -qq
    ((${#missing[@]})) && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

mkdir -p "$cache"
prefix_of() { # name recipe-file source-package
    local version key
    version="$(versions_of "$3" | sed -n 1p)"
    key="$(printf '%s\n%s\n' "$version" "$(sed -n "/^# recipe $1\$/,/^# end $1\$/p" "$2")" | sha256sum | cut -c1-12)"
    echo "$cache/$1-$key"
}
versions_of() { # source-package: the versions the archives list, newest first
    apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -rV | uniq
}
fetch_source() { # source-package work-folder: unpacks Debian's source and prints its folder
    # The newest version whose files the archives hold: a security update may list a source it does not carry.
    local v
    for v in $(versions_of "$1"); do
        rm -f "$2"/*.dsc
        if (cd "$2" && apt-get source -qq --download-only "$1=$v" >/dev/null 2>&1); then
            (cd "$2" && dpkg-source -x ./*.dsc src >/dev/null 2>&1)
            echo "$2/src"
            return
        fi
    done
    echo "Исходные тексты $1 не получены из архивов Debian" >&2
    return 1
}
host=x86_64-w64-mingw32
toolchain_file="$here/mingw-w64.cmake"

# Every library goes into one prefix of its own; the program's build is given all of them.
build_one() { # name source-package
    local dir work
    dir="$(prefix_of "$1" "$0" "$2")"
    if [[ -f "$dir/.done" ]]; then echo "$dir"; return; fi
    work="$(mktemp -d "$cache/work-$1.XXXXXX")"
    rm -rf "$dir"
    local src
    src="$(fetch_source "$2" "$work")"
    echo "Сборка $1 для Windows в $dir …" >&2
    "recipe_$1" "$src" "$dir" "$work" >&2
    touch "$dir/.done"
    rm -rf "$work"
    echo "$dir"
}

# recipe sqlite
recipe_sqlite() { # src prefix work
    (cd "$1" && ./configure >/dev/null && make -s sqlite3.c >/dev/null)
    mkdir -p "$2/include" "$2/lib" "$2/src"
    cp "$1"/sqlite3.c "$1"/sqlite3.h "$1"/sqlite3ext.h "$2/src/"
    cp "$1"/sqlite3.h "$1"/sqlite3ext.h "$2/include/"
    $host-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_RTREE -c "$1/sqlite3.c" -o "$3/sqlite3.o"
    $host-ar rcs "$2/lib/libsqlite3.a" "$3/sqlite3.o"
}
# end sqlite

# recipe zstd
recipe_zstd() { # src prefix work
    make -s -C "$1/lib" -j"$jobs" libzstd.a CC=$host-gcc-posix AR=$host-ar >/dev/null
    mkdir -p "$2/include" "$2/lib/pkgconfig"
    cp "$1"/lib/zstd.h "$1"/lib/zdict.h "$1"/lib/zstd_errors.h "$2/include/"
    cp "$1/lib/libzstd.a" "$2/lib/"
    cat >"$2/lib/pkgconfig/libzstd.pc" <<PC
prefix=$2
Name: zstd
Description: zstd for Windows
Version: 1
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lzstd
PC
}
# end zstd

# recipe chmlib
recipe_chmlib() { # src prefix work
    mkdir -p "$2/include" "$2/lib"
    # mingw-w64 has no ffs(); the compiler's own does the same.
    $host-gcc-posix -O2 -Dffs=__builtin_ffs -c "$1/src/chm_lib.c" -o "$3/chm_lib.o"
    $host-gcc-posix -O2 -c "$1/src/lzx.c" -o "$3/lzx.o"
    $host-ar rcs "$2/lib/libchm.a" "$3/chm_lib.o" "$3/lzx.o"
    cp "$1/src/chm_lib.h" "$2/include/"
}
# end chmlib

# recipe xlsxwriter
recipe_xlsxwriter() { # src prefix work
    # zlib, which the workbook's zip container needs, from Debian's source into the same prefix.
    local zlib
    mkdir -p "$3/zlib" "$2/include" "$2/lib/pkgconfig"
    zlib="$(fetch_source zlib "$3/zlib")"
    make -s -C "$zlib" -f win32/Makefile.gcc PREFIX=$host- CC=$host-gcc-posix libz.a >/dev/null
    cp "$zlib/zlib.h" "$zlib/zconf.h" "$2/include/"
    cp "$zlib/libz.a" "$2/lib/"
    cmake -S "$1" -B "$3/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$2" -DBUILD_SHARED_LIBS=OFF -DZLIB_ROOT="$2" -DZLIB_INCLUDE_DIR="$2/include" \
        -DZLIB_LIBRARY="$2/lib/libz.a" >"$3/configure.log" 2>&1 || { tail -40 "$3/configure.log"; exit 1; }
    cmake --build "$3/build" --parallel "$jobs" >"$3/build.log" 2>&1 || { tail -60 "$3/build.log"; exit 1; }
    cmake --install "$3/build" >/dev/null
    cat >"$2/lib/pkgconfig/xlsxwriter.pc" <<PC
prefix=$2
Name: libxlsxwriter
Description: libxlsxwriter for Windows
Version: 1
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lxlsxwriter -lz
PC
}
# end xlsxwriter

# recipe libpq
recipe_libpq() { # src prefix work
    # The client library alone: plain TCP and scram-sha-256 passwords, no TLS (no OpenSSL), no Kerberos.
    (cd "$1" && ./configure --host=$host CC=$host-gcc-posix --without-readline --without-zlib --without-icu \
        --without-openssl >"$3/configure.log" 2>&1) || { tail -40 "$3/configure.log"; exit 1; }
    make -s -C "$1/src/interfaces/libpq" -j"$jobs" >"$3/build.log" 2>&1 || { tail -60 "$3/build.log"; exit 1; }
    mkdir -p "$2/include" "$2/lib/pkgconfig" "$2/bin"
    cp "$1/src/interfaces/libpq/libpq-fe.h" "$1/src/include/postgres_ext.h" "$1/src/include/pg_config_ext.h" \
        "$2/include/"
    cp "$1/src/interfaces/libpq/libpq.dll" "$2/bin/"
    # The DLL's import library (dlltool's), under the name the link step looks for.
    cp "$(ls "$1"/src/interfaces/libpq/libpq.dll.a "$1"/src/interfaces/libpq/libpq.a 2>/dev/null | head -1)" \
        "$2/lib/libpq.dll.a"
    cat >"$2/lib/pkgconfig/libpq.pc" <<PC
prefix=$2
Name: libpq
Description: PostgreSQL client library for Windows
Version: 15
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lpq
PC
    # The server's backup tools from the same source, where they build; the program refuses a server's
    # backup, naming what to install, without them.
    if make -s -C "$1/src/bin/pg_dump" -j"$jobs" >"$3/tools.log" 2>&1 &&
        make -s -C "$1/src/bin/psql" -j"$jobs" >>"$3/tools.log" 2>&1; then
        cp "$1/src/bin/pg_dump/pg_dump.exe" "$1/src/bin/pg_dump/pg_restore.exe" "$1/src/bin/psql/psql.exe" "$2/bin/"
    else
        echo "pg_dump, pg_restore, psql для Windows не собраны:" >&2
        tail -20 "$3/tools.log" >&2
    fi
}
# end libpq

# recipe qt
recipe_qt() { # src prefix work
    local sqlite
    sqlite="$(build_one sqlite sqlite3)"
    mkdir -p "$1/src/3rdparty/sqlite"
    cp "$sqlite"/src/sqlite3.c "$sqlite"/src/sqlite3.h "$sqlite"/src/sqlite3ext.h "$1/src/3rdparty/sqlite/"
    mkdir -p "$3/build"
    cd "$3/build"
    "$1/configure" -prefix "$2" -release -shared -xplatform win32-g++ -qt-host-path /usr -opengl no \
        -no-dbus -nomake examples -nomake tests -no-feature-network -no-feature-xml -no-feature-concurrent \
        -no-feature-vulkan -no-feature-tabletevent -sql-sqlite -qt-sqlite -qt-zlib -qt-libpng -qt-libjpeg \
        -qt-pcre -qt-freetype -qt-harfbuzz -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >configure.log 2>&1 || { tail -40 configure.log; exit 1; }
    cmake --build . --parallel "$jobs" >build.log 2>&1 || { tail -60 build.log; exit 1; }
    cmake --install . >/dev/null
}
# end qt

sqlite_dir="$(build_one sqlite sqlite3)"
zstd_dir="$(build_one zstd libzstd)"
chm_dir="$(build_one chmlib chmlib)"
pq_dir="$(build_one libpq postgresql-15)"
qt_dir="$(build_one qt qt6-base)"
# libxlsxwriter's recipe above is not run yet: its zlib step does not make libz.a with Debian's mingw-w64, and the
# Windows program is built without .xlsx until it does and a Wine test reads a workbook back.
xlsx_dir=""
# The folders, one per line, for the program's build to search.
printf '%s;%s;%s;%s;%s;%s\n' "$qt_dir" "$sqlite_dir" "$zstd_dir" "$chm_dir" "$xlsx_dir" "$pq_dir"
