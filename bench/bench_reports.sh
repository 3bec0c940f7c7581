#!/usr/bin/env bash
# Whole-process figures for the register reports: 100,000 certificates (demo data, issue dates over
# 2010-2026) printed by report-period over a period holding them all (about 7,700 pages) and by
# report-query without a filter, to PDF; then the raw QPdfWriter floor for as many pages and texts.
# Target: each command within 2x of the floor, peak memory under 400 MB.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/vetcert"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bin" --data "$dir" demo-data --certificates "${1:-100000}" --seed 7 >/dev/null 2>&1
/usr/bin/time -f "report-period: %e s elapsed, %M KB peak memory" \
    "$bin" --data "$dir" report-period --from 01.01.2000 --to 31.12.2099 --pdf "$dir/period.pdf"
/usr/bin/time -f "report-query: %e s elapsed, %M KB peak memory" \
    "$bin" --data "$dir" report-query --pdf "$dir/query.pdf"
for f in period query; do
    echo "$f.pdf: $(pdfinfo "$dir/$f.pdf" | awk '/^Pages:/ {print $2}') pages, $(du -m "$dir/$f.pdf" | cut -f1) MB"
done
"$root/build/bench/bench_registerfloor"
