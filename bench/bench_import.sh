#!/usr/bin/env bash
# Import of certificates from CSV on a PostgreSQL server and into SQLite files, each beside its floor in the
# same run: psql's \copy of the same CSV into a plain table, and the sqlite3 shell's .import into a plain table.
# Then eight programs saving certificates while an import runs on the server: the 99th percentile of a save
# (target under 200 ms). Sizes: VETCERT_BENCH_IMPORT (default 100000); the saves' import is that size too.
# Starts a private server of its own (initdb into a temporary folder, own socket and port), stopped at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/vetcert"
stress="$root/build/tests/data/vetcert_stress"
n="${VETCERT_BENCH_IMPORT:-100000}"
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
work=$(mktemp -d /tmp/vetcert-bench-import-XXXXXX)
as=()
if [[ $(id -u) -eq 0 ]]; then
    chown postgres "$work"
    as=(runuser -u postgres --)
fi
port=$((20000 + $$ % 20000))
"${as[@]}" "$pgbin/initdb" --no-sync -D "$work/data" -E UTF8 --locale=C -A trust -U postgres >/dev/null
"${as[@]}" "$pgbin/pg_ctl" -D "$work/data" -l "$work/log" -w start \
    -o "-k $work -c listen_addresses='' -p $port -c shared_buffers=256MB" >/dev/null
trap '"${as[@]}" "$pgbin/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null; rm -rf "$work"' EXIT
psql=("$pgbin/psql" -h "$work" -p "$port" -U postgres -q)
for d in imp floor saves; do "${psql[@]}" -c "CREATE DATABASE $d" postgres; done
conn() { echo "host=$work port=$port dbname=$1 user=postgres"; }

# Counterparties, and certificates naming them in turn: number, date, recipient, two texts.
parties=200
{
    echo "KAG:ID,KAG:NAME"
    for ((i = 1; i <= parties; i++)); do echo "$i,ООО «Контрагент $i»"; done
} >"$work/kagent.csv"
awk -v n="$n" -v p="$parties" 'BEGIN {
    print "FR3:NFORM,FR3:DATAV,FR3:S2,FR3:S7,FR3:S13"
    for (i = 1; i <= n; i++)
        printf "%d,%02d.%02d.2013,ООО «Контрагент %d»,Говядина замороженная в блоках,Москва ул. Ленина д. %d\n",
            i, 1 + i % 28, 1 + i % 12, 1 + i % p, i % 500
}' >"$work/forma3.csv"
tail -n +2 "$work/forma3.csv" >"$work/forma3.rows"

timed() { # label, command...
    local label=$1
    shift
    /usr/bin/time -o "$work/time" -f "$label: %e s elapsed, %U s user" "$@" >/dev/null 2>"$work/err" ||
        { cat "$work/err"; exit 1; }
    cat "$work/time"
}

echo "import of $n certificates (shared machine: figures vary with the other work on it)"
"$bin" --database "$(conn imp)" import --file KAGENT "$work/kagent.csv" 2>/dev/null
timed "PostgreSQL, vetcert import" "$bin" --database "$(conn imp)" import --file FORMA3 "$work/forma3.csv"
"${psql[@]}" -d floor -c "CREATE TABLE plain (nform bigint, datav text, s2 text, s7 text, s13 text)"
timed "PostgreSQL, floor: psql copy into a plain table" "${psql[@]}" -d floor \
    -c "\\copy plain FROM '$work/forma3.rows' WITH (FORMAT csv)"

mkdir -p "$work/files"
"$bin" --data "$work/files" import --file KAGENT "$work/kagent.csv" 2>/dev/null
timed "SQLite, vetcert import" "$bin" --data "$work/files" import --file FORMA3 "$work/forma3.csv"
timed "SQLite, floor: sqlite3 .import into a plain table" sqlite3 "$work/floor.db" \
    "CREATE TABLE plain (nform, datav, s2, s7, s13)" ".mode csv" ".import $work/forma3.rows plain"

# Eight programs save certificates of their own while the import runs.
saved=2000
"$bin" --database "$(conn saves)" import --file KAGENT "$work/kagent.csv" 2>/dev/null
awk -v n="$saved" 'BEGIN { print "FR3:NFORM,FR3:S2"; for (i = 1; i <= n; i++) printf "%d,ООО «Контрагент 1»\n", 900000000 + i }' \
    >"$work/saved.csv"
"$bin" --database "$(conn saves)" import --file FORMA3 "$work/saved.csv" 2>/dev/null
"$bin" --database "$(conn saves)" import --file FORMA3 "$work/forma3.csv" 2>"$work/import.err" &
importer=$!
savers=()
for ((s = 0; s < 8; s++)); do
    "$stress" saves "$(conn saves)" 8 $((900000001 + s * saved / 8)) $((saved / 8)) >"$work/saves.$s" &
    savers+=($!)
done
wait "${savers[@]}"
wait "$importer" || { cat "$work/import.err"; exit 1; }
cat "$work"/saves.* | awk '{ print $2 > "'"$work"'/ms"; if ($1 != "SAVED") failed++ } END { print "saves:", NR, "failed:", failed + 0 }'
sort -n "$work/ms" | awk '{ v[NR] = $1 } END { i = int(NR * 0.99); if (i < 1) i = 1;
    printf "saves during an import of the same size: median %d ms, 99th percentile %d ms (target under 200 ms)\n", v[int(NR / 2)], v[i] }'
