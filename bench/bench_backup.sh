#!/usr/bin/env bash
# Whole-process figures of `vetcert backup`, `restore` and `check` over a register of 1,000,000
# certificates, beside an uncompressed copy of the same files (cp) for time and size.
# The register is made once in $VETCERT_BENCH_BACKUP (default /tmp/vetcert-bench-backup), about 2 GB; its
# backups and a restored copy take as much again.
set -euo pipefail
bin="$(cd "$(dirname "$0")/.." && pwd)/build/vetcert"
dir="${VETCERT_BENCH_BACKUP:-/tmp/vetcert-bench-backup}"
data="$dir/data"
if [[ ! -f "$data/FORMA3.DAT" ]]; then
    mkdir -p "$data"
    "$bin" --data "$data" demo-data --certificates 1000000 --counterparties 20000 --seed 7 2>/dev/null
fi
rm -rf "$dir/to" "$dir/plain" "$dir/back"
mkdir -p "$dir/to" "$dir/plain" "$dir/back"
timed() { # label, command...
    local label=$1
    shift
    sync
    /usr/bin/time -f "$label: %e s elapsed, %U s user, %S s system, %M KB peak" "$@" >/dev/null 2>"$dir/err" ||
        { cat "$dir/err"; exit 1; }
    tail -1 "$dir/err"
}
size() { du -sb "$1" | cut -f1; }
echo "data files: $(size "$data") bytes"
timed "uncompressed copy (cp)" cp "$data"/*.DAT "$dir/plain/"
echo "uncompressed copy: $(size "$dir/plain") bytes"
timed "backup (online copy, check, compression)" "$bin" --data "$data" backup --to "$dir/to"
folder=$(ls -d "$dir"/to/2*)
echo "backup: $(size "$folder") bytes"
timed "restore into an empty folder" "$bin" --data "$dir/back" restore --from "$folder"
rm -rf "$dir"/back/replaced-*
timed "check of the restored, healthy store" "$bin" --data "$dir/back" check
