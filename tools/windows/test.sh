#!/usr/bin/env bash
# The Windows stage: cross-builds the program, its tests and its installer (build.sh), then runs the
# tests under Wine in a Russian and in an English locale, in a Wine prefix of its own that goes at
# the end. The Linux program (build/vetcert) must be built: the command-line test compares with it.
# The server tests get a private PostgreSQL server on 127.0.0.1 (Debian postgresql) for the stage.
# VETCERT_WINDOWS_TESTS=REGEX runs only the tests whose names match (ctest -R).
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
pgdir="" watcher=""
finish() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    [[ -n $watcher ]] && kill "$watcher" 2>/dev/null
    if [[ -n $pgdir ]]; then
        as_pg "$pgbin/pg_ctl" -D "$pgdir/data" -w -m immediate stop >/dev/null 2>&1 || true
        rm -rf "$pgdir"
    fi
}
trap finish EXIT

# The server tests' PostgreSQL server: a fresh cluster in a temporary folder, run as the user postgres,
# reached over TCP on 127.0.0.1 alone, its superuser with a scram-sha-256 password in Cyrillic. The Windows
# test programs learn of it through VETCERT_TEST_PG*; they ask for a restart or a stop with a request file
# in its control folder, which the watcher below carries out.
as_pg() { if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi; }
pgbin="$(find /usr/lib/postgresql -maxdepth 2 -name bin -type d 2>/dev/null | sort -V | tail -1)"
if [[ -n $pgbin ]]; then
    pgdir="$(mktemp -d /tmp/vetcert-winpg.XXXXXX)"
    mkdir "$pgdir/control"
    chmod 755 "$pgdir"
    [[ $(id -u) -eq 0 ]] && chown postgres: "$pgdir"
    pgpassword='ёжик-пароль'
    printf '%s\n' "$pgpassword" >"$pgdir/password"
    as_pg "$pgbin/initdb" -D "$pgdir/data" -E UTF8 --locale=C -U postgres -A scram-sha-256 \
        --pwfile="$pgdir/password" --no-sync --no-instructions >"$pgdir/initdb.log" 2>&1 ||
        { cat "$pgdir/initdb.log"; exit 1; }
    rm "$pgdir/password"
    pg_ctl() { as_pg "$pgbin/pg_ctl" -D "$pgdir/data" -w -l "$pgdir/server.log" "$@" \
                   -o "-c listen_addresses=127.0.0.1 -p $pgport -k $pgdir -c fsync=off"; }
    for attempt in 1 2 3; do
        pgport=$((20000 + (RANDOM * 7 + $$) % 20000))
        pg_ctl start >/dev/null 2>&1 && break
        pgport=""
    done
    [[ -n $pgport ]] || { echo "Сервер PostgreSQL для тестов не запустился:" >&2; cat "$pgdir/server.log" >&2; exit 1; }
    head -n 1 "$pgdir/data/postmaster.pid" >"$pgdir/control/pid"
    # The control folder's requests: "restart", "stop" or "start"; the answer is pg_ctl's exit code and words.
    (
        set +e
        while sleep 0.1; do
            for request in "$pgdir"/control/*.request; do
                [[ -e $request ]] || continue
                action="$(head -n 1 "$request")"
                case "$action" in
                    restart) said="$(pg_ctl -m fast restart 2>&1)" ;;
                    start) said="$(pg_ctl start 2>&1)" ;;
                    stop) said="$(as_pg "$pgbin/pg_ctl" -D "$pgdir/data" -w -m immediate stop 2>&1)" ;;
                    *) said="unknown request $action"; false ;;
                esac
                code=$?
                head -n 1 "$pgdir/data/postmaster.pid" >"$pgdir/control/pid" 2>/dev/null || echo 0 >"$pgdir/control/pid"
                printf '%s\n%s\n' "$code" "$said" >"${request%.request}.part"
                rm -f "$request"
                mv "${request%.request}.part" "${request%.request}.done"
            done
        done
    ) &
    watcher=$!
    export VETCERT_TEST_PGHOST=127.0.0.1 VETCERT_TEST_PGPORT="$pgport" VETCERT_TEST_PGPASSWORD="$pgpassword"
    export VETCERT_TEST_PGCONTROL="$(winepath -w "$pgdir/control" 2>/dev/null)" VETCERT_TEST_PGCONTROL_UNIX="$pgdir/control"
    echo "Сервер PostgreSQL для тестов: 127.0.0.1:$pgport"
fi
qt="$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$out/CMakeCache.txt")"
export WINEPATH="$(winepath -w "$qt/bin" 2>/dev/null);$(winepath -w "$out/deploy" 2>/dev/null)"
# Qt's plugins (the offscreen platform among them) for the tests, which run headless.
export QT_PLUGIN_PATH="$(winepath -w "$qt/plugins" 2>/dev/null)"
wineboot -i >/dev/null 2>&1

status=0
for loc in ru_RU.UTF-8 en_US.UTF-8; do
    echo "== Тесты под Wine, LC_ALL=$loc"
    LC_ALL=$loc LANG=$loc ctest --test-dir "$out" --output-on-failure -j"$(nproc)" --timeout 900 \
        ${VETCERT_WINDOWS_TESTS:+-R "$VETCERT_WINDOWS_TESTS"} || status=1
done
echo "Этап Windows: $((SECONDS - started)) с"
exit $status
