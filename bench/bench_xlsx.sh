#!/usr/bin/env bash
# Whole-process figures of `vetcert export --xlsx` over a register of 1,000,000 certificates, beside
# `export` to CSV of the same rows: time and peak memory (the workbook's memory stays flat: its rows go
# to disk as they are written). The register is made once in $VETCERT_BENCH_EXPORT (default
# /tmp/vetcert-bench-export), as bench_export.sh makes it.
set -euo pipefail
bin="$(cd "$(dirname "$0")/.." && pwd)/build/vetcert"
dir="${VETCERT_BENCH_EXPORT:-/tmp/vetcert-bench-export}"
if [[ ! -f "$dir/FORMA3.DAT" ]]; then
    mkdir -p "$dir"
    "$bin" --data "$dir" demo-data --certificates 1000000 --counterparties 20000 --seed 7 2>/dev/null
fi
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
cd "$dir"
run() { # label, command...
    local label=$1
    shift
    /usr/bin/time -f "$label: %e s elapsed, %U s user, %M KB peak" "$@"
}
run "export to CSV  " sh -c "'$bin' export --file FORMA3 --order FR3:K2 >'$out/forma3.csv'"
run "export to .xlsx" "$bin" export --file FORMA3 --order FR3:K2 --xlsx "$out/forma3.xlsx"
run "period register to .xlsx" "$bin" report-period --from 01.01.2000 --to 31.12.2030 --xlsx "$out/period.xlsx"
ls -l "$out"
