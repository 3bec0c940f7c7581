#!/usr/bin/env bash
# Whole-process figures for the register reports beside their floor in the same run.
#   bench_reports.sh [CERTIFICATES] [period|query|both]
# Demo data (issue dates over 2010-2026) of CERTIFICATES certificates (100,000 by default) is printed
# by report-period over all years and by report-query without a filter, to PDF; for each, the raw
# QPdfWriter floor draws as many pages with as many texts of the same mean length as the register's
# pages hold (bench_registerfloor shape). CPU is user + system seconds of the whole process.
# Targets: CPU within 1.3x of the floor (bar 1.5x); peak memory independent of the number of pages
# (under 150 MB for about 77,000 pages of 1,000,000 certificates).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/vetcert"
floor="$root/build/bench/bench_registerfloor"
count="${1:-100000}"
which="${2:-both}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bin" --data "$dir" demo-data --certificates "$count" --seed 7 >/dev/null 2>&1

# measure NAME COMMAND...: prints NAME, CPU seconds and peak memory; leaves the CPU seconds in $cpu.
measure()
{
    local name="$1"
    shift
    /usr/bin/time -f "%U %S %M %e" -o "$dir/time" "$@" >/dev/null 2>"$dir/err" || { cat "$dir/err" >&2; return 1; }
    read -r user sys rss elapsed <"$dir/time"
    cpu=$(echo "$user + $sys" | bc)
    printf '%-34s CPU %7.2f s (user %s, sys %s)  elapsed %6.2f s  peak %5d MB\n' "$name" "$cpu" "$user" "$sys" \
        "$elapsed" $((rss / 1024))
}

run()
{
    local kind="$1" cpuReport cpuFloor
    if [[ $kind == period ]]; then
        measure "report-period ($count)" "$bin" --data "$dir" report-period --from 01.01.1900 --to 31.12.2099 \
            --pdf "$dir/$kind.pdf"
    else
        measure "report-query ($count)" "$bin" --data "$dir" report-query --pdf "$dir/$kind.pdf"
    fi
    cpuReport=$cpu
    read -r pages texts chars < <("$floor" shape "$dir" "$kind")
    echo "  $kind.pdf: $(pdfinfo "$dir/$kind.pdf" | awk '/^Pages:/ {print $2}') pages ($pages laid out)," \
        "$texts texts a page, $chars characters a text, $(du -m "$dir/$kind.pdf" | cut -f1) MB"
    measure "floor $pages x $texts x $chars" "$floor" "$pages" "$texts" "$chars"
    cpuFloor=$cpu
    echo "  CPU ratio $kind / floor: $(echo "scale=2; $cpuReport / $cpuFloor" | bc)"
    rm -f "$dir/$kind.pdf"
}

[[ $which == both || $which == period ]] && run period
[[ $which == both || $which == query ]] && run query
