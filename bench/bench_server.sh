#!/usr/bin/env bash
# Whole-process figures of the register on a PostgreSQL server beside the same figures on SQLite files,
# over 1,000,000 certificates: demo-data (target under 120 s), one-number and one-week filtered exports
# (under 1 s each), and the floor of the one-number read through psql alone; the period report of a month
# beside the raw drawing floor of as many pages (CPU within 1.5x); a page read by key in-process beside
# libpq alone (within 3x).
# Starts a private server of its own (initdb into a temporary folder, own socket and port), stopped at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/vetcert"
files="${VETCERT_BENCH_EXPORT:-/tmp/vetcert-bench-export}"
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
work=$(mktemp -d /tmp/vetcert-bench-pg-XXXXXX)
as=()
if [[ $(id -u) -eq 0 ]]; then
    chown postgres "$work"
    as=(runuser -u postgres --)
fi
port=$((20000 + $$ % 20000))
"${as[@]}" "$pgbin/initdb" --no-sync -D "$work/data" -E UTF8 --locale=C -A trust -U postgres >/dev/null
"${as[@]}" "$pgbin/pg_ctl" -D "$work/data" -l "$work/log" -w start \
    -o "-k $work -c listen_addresses='' -p $port -c shared_buffers=512MB" >/dev/null
trap '"${as[@]}" "$pgbin/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null; rm -rf "$work"' EXIT
"$pgbin/psql" -h "$work" -p "$port" -U postgres -qc "CREATE DATABASE bench" postgres
db="host=$work port=$port dbname=bench user=postgres"

run() { # label, command...
    local label=$1
    shift
    "$@" >/dev/null 2>&1 # warm cache
    /usr/bin/time -o "$work/time" -f "$label: %e s elapsed, %U s user, %S s system, %M KB peak" "$@" >/dev/null 2>/dev/null
    cat "$work/time"
}
mkdir -p "$work/files"
cd "$work"
/usr/bin/time -f "demo-data 1,000,000, PostgreSQL: %e s elapsed, %U s user" \
    "$bin" --database "$db" demo-data --certificates 1000000 --counterparties 20000 --seed 7 2>&1 | tail -1
/usr/bin/time -f "demo-data 1,000,000, SQLite:     %e s elapsed, %U s user" \
    "$bin" --data "$work/files" demo-data --certificates 1000000 --counterparties 20000 --seed 7 2>&1 | tail -1
"$pgbin/psql" -h "$work" -p "$port" -U postgres -qc "VACUUM ANALYZE" bench
for engine in PostgreSQL SQLite; do
    if [[ $engine == PostgreSQL ]]; then where=(--database "$db"); else where=(--data "$work/files"); fi
    run "$engine export, one number" "$bin" "${where[@]}" export --file FORMA3 --filter "FR3:NFORM = 777777"
    run "$engine export, one week  " "$bin" "${where[@]}" export --file FORMA3 \
        --filter "FR3:DATAV >= 77436 AND FR3:DATAV <= 77442"
    run "$engine report-period, one month" "$bin" "${where[@]}" report-period --from 01.01.2012 --to 31.01.2012 \
        --pdf "$work/period.pdf"
done
run "floor, one number through psql" "$pgbin/psql" -h "$work" -p "$port" -U postgres -Atc \
    "SELECT * FROM forma3 WHERE key_k2 = 777777 ORDER BY pos" bench
pages=$(pdfinfo "$work/period.pdf" | awk '/^Pages:/ {print $2}')
echo "report-period, one month: $pages pages"
VETCERT_FLOOR_PAGES=$pages /usr/bin/time -f "floor, raw drawing of $pages pages: %e s elapsed, %U s user, %S s system" \
    "$root/build/bench/bench_registerfloor" >/dev/null
VETCERT_DATABASE="$db" "$root/build/bench/bench_serverpage" --benchmark_min_time=2
