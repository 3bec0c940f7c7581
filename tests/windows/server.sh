#!/usr/bin/env bash
# vetcert.exe under Wine on databases of the Windows stage's PostgreSQL server (tools/windows/test.sh: TCP
# on 127.0.0.1, a scram-sha-256 password in Cyrillic), beside the Linux program on the same databases:
#   server.sh VETCERT.EXE LINUX-VETCERT WINE-RUN ENVRUN.EXE
# the password on the command line, in VETCERT_DATABASE and in pgpass.conf; a wrong one told; migrate from
# a folder; two vetcert.exe importing at once; the server restarted in the middle of an import; the
# server's backup.
set -euo pipefail
exe="$1" linux="$2" run="$3" envrun="$4"
if [[ -z ${VETCERT_TEST_PGPORT:-} || -z ${VETCERT_TEST_PGCONTROL_UNIX:-} ]]; then
    echo "no server of the Windows stage (VETCERT_TEST_PGPORT): run through tools/windows/test.sh"
    exit 77
fi
work="$(mktemp -d)"
appdata=""
trap 'wine taskkill /f /im vetcert.exe >/dev/null 2>&1 || true; [[ -z $appdata ]] || rm -f "$appdata/pgpass.conf"
      rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
win() { "$run" "$envrun" "$exe" "$@"; }
port="$VETCERT_TEST_PGPORT" password="$VETCERT_TEST_PGPASSWORD"
psql_bin="$(find /usr/lib/postgresql -path '*/bin/psql' 2>/dev/null | sort -V | tail -1)"
sql() { PGPASSWORD="$password" "$psql_bin" -X -q -t -A -h 127.0.0.1 -p "$port" -U postgres -d postgres -c "$1"; }
conn() { echo "host=127.0.0.1 port=$port dbname=$1 user=postgres${2:+ password=$2}"; }
lines() { win --database "$(conn "$1" "$password")" export --file "$2" | wc -l; }

office="w_$$_office"
sql "CREATE DATABASE $office ENCODING 'UTF8' TEMPLATE template0" || fail "CREATE DATABASE $office"

# The password in Cyrillic on the command line reaches the server as UTF-8.
win --database "$(conn "$office" "$password")" demo-data --certificates 300 --counterparties 25 --seed 5 \
    >/dev/null 2>"$work/demo.err" || fail "demo-data on the server: $(cat "$work/demo.err")"
for file in FORMA3 KAGENT; do
    win --database "$(conn "$office" "$password")" export --file $file >"$work/w-$file.csv" || fail "export $file"
    "$linux" --database "$(conn "$office" "$password")" export --file $file >"$work/l-$file.csv"
    cmp "$work/w-$file.csv" "$work/l-$file.csv" || fail "export $file differs from the Linux program's"
done
[[ $(wc -l <"$work/w-FORMA3.csv") -eq 301 ]] || fail "the server holds $(($(wc -l <"$work/w-FORMA3.csv") - 1)) certificates"
echo "password on the command line: 300 certificates, the same export as the Linux program's"

# The same in VETCERT_DATABASE.
VETCERT_DATABASE="$(conn "$office" "$password")" win export --file FORMA3 >"$work/env.csv" ||
    fail "export with VETCERT_DATABASE"
cmp "$work/env.csv" "$work/w-FORMA3.csv" || fail "export with VETCERT_DATABASE differs"
echo "VETCERT_DATABASE: the same export"

# A wrong password is told, and nothing is written.
if win --database "$(conn "$office" "неверный")" export --file FORMA3 >/dev/null 2>"$work/wrong.err"; then
    fail "a wrong password was taken"
fi
grep -q "парол\|password" "$work/wrong.err" || fail "a wrong password told as: $(cat "$work/wrong.err")"
echo "a wrong password: $(tr -d '\r' <"$work/wrong.err" | head -1)"

# No TLS in this libpq: a connection that asks for it is refused, never made in the clear.
if win --database "$(conn "$office" "$password") sslmode=require" export --file FORMA3 >/dev/null 2>"$work/ssl.err"; then
    fail "sslmode=require was taken by a libpq without TLS"
fi
echo "sslmode=require refused: $(tr -d '\r' <"$work/ssl.err" | head -1)"

# The password from libpq's own file, %APPDATA%\postgresql\pgpass.conf.
appdata="$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')" 2>/dev/null)/postgresql"
mkdir -p "$appdata"
printf '127.0.0.1:%s:*:postgres:%s\n' "$port" "$password" >"$appdata/pgpass.conf"
win --database "$(conn "$office")" export --file FORMA3 >"$work/pgpass.csv" || fail "export with pgpass.conf"
cmp "$work/pgpass.csv" "$work/w-FORMA3.csv" || fail "export with pgpass.conf differs"
echo "pgpass.conf: the same export"

# The server's backup: through pg_dump.exe beside the program, or refused naming what to install.
if win --database "$(conn "$office")" backup --to "$work/Копии" >"$work/backup.out" 2>"$work/backup.err"; then
    folder="$(tr -d '\r' <"$work/backup.out" | tail -1)"
    [[ -n $folder ]] || fail "backup printed no folder"
    echo "backup of the server's database: $folder"
else
    grep -q "pg_dump" "$work/backup.err" || fail "backup failed: $(cat "$work/backup.err")"
    echo "backup refused: $(tr -d '\r' <"$work/backup.err" | head -1)"
fi
rm -f "$appdata/pgpass.conf"

# migrate: a folder of data files into an empty database, every record there.
folder="$work/Участок"
mkdir -p "$folder"
win --data "$folder" demo-data --certificates 120 --counterparties 10 --seed 8 >/dev/null 2>&1 || fail "demo-data"
moved="w_$$_moved"
sql "CREATE DATABASE $moved ENCODING 'UTF8' TEMPLATE template0"
win migrate --from "$folder" --to "$(conn "$moved" "$password")" >/dev/null 2>"$work/migrate.err" ||
    fail "migrate: $(cat "$work/migrate.err")"
for file in FORMA3 KAGENT; do
    cmp <(win --data "$folder" export --file $file) \
        <(win --database "$(conn "$moved" "$password")" export --file $file) || fail "migrate: $file differs"
done
echo "migrate from a folder: the same records on the server"

# Two vetcert.exe importing into the same database at once: every record of both.
grep -v "^$" "$work/w-FORMA3.csv" >"$work/batch.csv"
before="$(lines "$office" FORMA3)"
win --database "$(conn "$office" "$password")" import --file FORMA3 "$work/batch.csv" >/dev/null 2>"$work/a.err" &
first=$!
win --database "$(conn "$office" "$password")" import --file FORMA3 "$work/batch.csv" >/dev/null 2>"$work/b.err" ||
    fail "the second import: $(cat "$work/b.err")"
wait "$first" || fail "the first import: $(cat "$work/a.err")"
after="$(lines "$office" FORMA3)"
[[ $after -eq $((before + 600)) ]] || fail "two imports at once: $((after - before)) records added, not 600"
echo "two vetcert.exe importing at once: 600 records added"

# The server restarted while an import runs: all of it or none of it is added, and the next import works.
big="$work/big"
mkdir -p "$big"
"$linux" --data "$big" demo-data --certificates 20000 --counterparties 50 --seed 9 >/dev/null 2>&1
"$linux" --data "$big" export --file FORMA3 >"$work/big.csv"
before="$(lines "$office" FORMA3)"
win --database "$(conn "$office" "$password")" import --file FORMA3 --unlinked "$work/big.csv" >/dev/null \
    2>"$work/big.err" &
importer=$!
sleep 3
running=no
kill -0 "$importer" 2>/dev/null && running=yes
echo restart >"$VETCERT_TEST_PGCONTROL_UNIX/server-sh.part"
mv "$VETCERT_TEST_PGCONTROL_UNIX/server-sh.part" "$VETCERT_TEST_PGCONTROL_UNIX/server-sh.request"
for _ in $(seq 600); do
    [[ -e $VETCERT_TEST_PGCONTROL_UNIX/server-sh.done ]] && break
    sleep 0.1
done
[[ $(head -n 1 "$VETCERT_TEST_PGCONTROL_UNIX/server-sh.done" 2>/dev/null) == 0 ]] || fail "the server did not restart"
rm -f "$VETCERT_TEST_PGCONTROL_UNIX/server-sh.done"
status=0
wait "$importer" || status=$?
after="$(lines "$office" FORMA3)"
added=$((after - before))
if [[ $status -eq 0 ]]; then
    [[ $added -eq 20000 ]] || fail "the import said it was done, yet $added of 20000 records are there"
else
    [[ $added -eq 0 ]] || fail "the import failed ($(cat "$work/big.err")), yet $added of 20000 records are there"
    grep -q . "$work/big.err" || fail "the import failed without a word"
fi
win --database "$(conn "$office" "$password")" import --file FORMA3 "$work/batch.csv" >/dev/null 2>"$work/next.err" ||
    fail "an import after the restart: $(cat "$work/next.err")"
echo "server restarted (import still running: $running): import exit $status, $added records added; the next import works"
