#!/usr/bin/env bash
# The register window and saves from eight programs at once on a PostgreSQL server beside SQLite files, over
# 1,000,000 certificates: the window open to its first page (target under 150 ms), a page down (under 20 ms),
# the text search to its first page (under 1 s), and eight writers' certificate saves (99th percentile under
# 200 ms). Starts a private server of its own (own socket folder and port), stopped at the end; its cluster
# and the SQLite register are filled on the first run and kept for the next ones.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/vetcert"
bench="$root/build/bench"
certs=${VETCERT_BENCH_CERTS:-1000000}
files="${VETCERT_BENCH_REGISTER:-/tmp/vetcert-bench-register-$certs}"
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
# The server's cluster is kept in $VETCERT_BENCH_PGDATA (/tmp/vetcert-bench-pg-<n>) for the next run.
cluster="${VETCERT_BENCH_PGDATA:-/tmp/vetcert-bench-pg-$certs}"
work=$(mktemp -d /tmp/vetcert-bench-ws-XXXXXX)
as=()
if [[ $(id -u) -eq 0 ]]; then
    chown postgres "$work"
    as=(runuser -u postgres --)
fi
port=$((20000 + $$ % 20000))
fresh=0
if [[ ! -e "$cluster/PG_VERSION" ]]; then
    mkdir -p "$cluster"
    [[ $(id -u) -eq 0 ]] && chown postgres "$cluster"
    "${as[@]}" "$pgbin/initdb" --no-sync -D "$cluster" -E UTF8 --locale=C -A trust -U postgres >/dev/null
    fresh=1
fi
"${as[@]}" "$pgbin/pg_ctl" -D "$cluster" -l "$work/log" -w start \
    -o "-k $work -c listen_addresses='' -p $port -c shared_buffers=512MB" >/dev/null
trap '"${as[@]}" "$pgbin/pg_ctl" -D "$cluster" -m fast -w stop >/dev/null; rm -rf "$work"' EXIT
db="host=$work port=$port dbname=bench user=postgres"
if [[ $fresh == 1 ]]; then
    "$pgbin/psql" -h "$work" -p "$port" -U postgres -qc "CREATE DATABASE bench" postgres
    /usr/bin/time -f "demo-data $certs, PostgreSQL: %e s elapsed" \
        "$bin" --database "$db" demo-data --certificates "$certs" --counterparties 20000 --seed 7 2>&1 | tail -1
    "$pgbin/psql" -h "$work" -p "$port" -U postgres -qc "VACUUM ANALYZE" bench
fi
if [[ ! -e "$files/FORMA3.DAT" ]]; then
    mkdir -p "$files"
    /usr/bin/time -f "demo-data $certs, SQLite: %e s elapsed" \
        "$bin" --data "$files" demo-data --certificates "$certs" --counterparties 20000 --seed 7 2>&1 | tail -1
fi

filter='BM_OpenToFirstPage|BM_PageDown|BM_TextSearchToFirstPage'
export QT_QPA_PLATFORM=offscreen VETCERT_BENCH_REGISTER="$files" VETCERT_BENCH_CERTS="$certs"
echo "== register window, SQLite files"
"$bench/bench_register" --benchmark_filter="$filter"
echo "== register window, PostgreSQL"
VETCERT_DATABASE="$db" "$bench/bench_register" --benchmark_filter="$filter"
echo "== eight writers"
"$bench/bench_saves"
VETCERT_DATABASE="$db" "$bench/bench_saves"
