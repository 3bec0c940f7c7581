#!/usr/bin/env bash
# Whole-process figures of `vetcert export --filter` over a register of 1,000,000 certificates, beside the
# floor: sqlite3 reading the same rows through the same key. Target: each filter under 1 s.
# The register is made once in $VETCERT_BENCH_EXPORT (default /tmp/vetcert-bench-export), about 2 GB.
set -euo pipefail
bin="$(cd "$(dirname "$0")/.." && pwd)/build/vetcert"
dir="${VETCERT_BENCH_EXPORT:-/tmp/vetcert-bench-export}"
if [[ ! -f "$dir/FORMA3.DAT" ]]; then
    mkdir -p "$dir"
    "$bin" --data "$dir" demo-data --certificates 1000000 --counterparties 20000 --seed 7 2>/dev/null
fi
run() { # label, command...
    local label=$1
    shift
    "$@" >/dev/null # warm cache
    /usr/bin/time -f "$label: %e s elapsed, %U s user, %M KB peak" "$@" >/dev/null
}
cd "$dir"
run "export, one number" "$bin" export --file FORMA3 --filter "FR3:NFORM = 777777"
run "floor,  one number" sqlite3 FORMA3.DAT "SELECT * FROM forma3 WHERE key_k2 = 777777 ORDER BY rowid"
run "export, one week  " "$bin" export --file FORMA3 --filter "FR3:DATAV >= 77436 AND FR3:DATAV <= 77442"
run "floor,  one week  " sqlite3 FORMA3.DAT "SELECT * FROM forma3 WHERE key_k3 BETWEEN 77436 AND 77442 ORDER BY rowid"
run "export, no key serves the filter" "$bin" export --file FORMA3 --filter "FR3:S9 = 'маркировка: 61087'"
run "floor,  no key serves the filter" sqlite3 FORMA3.DAT "SELECT * FROM forma3 WHERE s9 = 'маркировка: 61087'"
