#!/usr/bin/env bash
# Whole-process figures of `vetcert backup`, `restore` and `check` over a register of 1,000,000
# certificates, beside the floors: an uncompressed copy of the same files (cp) and zstd -3 -T2 of them, for
# time and size. While the backup runs, another process saves a counterparty again and again (as its form
# does); the longest of those saves is the longest an operator waits for the backup.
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
timed "floor: zstd -3 -T2 of the files" sh -c "zstd -q -3 -T2 -c $data/*.DAT > $dir/plain.zst"
echo "zstd -3 -T2: $(stat -c %s "$dir/plain.zst") bytes"
rm -f "$dir/plain.zst"
stress="$(dirname "$bin")/tests/data/vetcert_stress"
: >"$dir/saves"
(
    n=0
    while [[ ! -f "$dir/backup.done" ]]; do
        "$stress" save "$data" 1 "Контрагент 1 v$((n++))" >>"$dir/saves" 2>/dev/null || true
    done
) &
saver=$!
rm -f "$dir/backup.done"
timed "backup (snapshot streamed compressed, checked)" "$bin" --data "$data" backup --to "$dir/to"
touch "$dir/backup.done"
wait $saver
rm -f "$dir/backup.done"
echo "saves during the backup: $(grep -c SAVED "$dir/saves") done, $(grep -c FAILED "$dir/saves") failed, longest" \
    "$(awk '{ if ($2 > m) m = $2 } END { print m + 0 }' "$dir/saves") ms"
folder=$(ls -d "$dir"/to/2*)
echo "backup: $(size "$folder") bytes"
timed "restore into an empty folder" "$bin" --data "$dir/back" restore --from "$folder"
rm -rf "$dir"/back/replaced-*
timed "check of the restored, healthy store" "$bin" --data "$dir/back" check
