#!/usr/bin/env bash
# vetcert.exe's commands under Wine beside the Linux program's on the same data:
#   commandline.sh VETCERT.EXE LINUX-VETCERT WINE-RUN ENVRUN.EXE
# demo data, export (the same bytes), a certificate to PDF with the fonts of Windows (every text
# within 0.2 mm of the Linux program's), the period register, backup and restore on a folder named in
# Cyrillic, a restore refused while another vetcert.exe has the files open, and a certificate printed
# on a Windows printer with unprintable edges (a private CUPS server's queue, which Wine shows as a
# printer, printing to PDF) with every mark where the Linux program's PDF has it.
set -euo pipefail
exe="$1" linux="$2" run="$3" envrun="$4"
work="$(mktemp -d)"
cupsd=""
trap 'wine taskkill /f /im vetcert.exe >/dev/null 2>&1 || true; [[ -z $cupsd ]] || kill "$cupsd" 2>/dev/null || true
      rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
win() { "$run" "$envrun" "$exe" "$@"; }

# The program finds its fonts as on a Windows desktop, in the Fonts folder of Windows: there, Liberation
# stands for Arial, which it matches in every width.
cp /usr/share/fonts/truetype/liberation/LiberationSans*.ttf "${WINEPREFIX:-$HOME/.wine}/drive_c/windows/Fonts/"
export QT_QPA_FONTDIR=

data="$work/Данные участка №1"
mine="$work/linux"
mkdir -p "$data" "$mine"
win --data "$data" demo-data --certificates 400 --counterparties 30 --seed 11 >/dev/null ||
    fail "demo-data на папке «$data»"
"$linux" --data "$mine" demo-data --certificates 400 --counterparties 30 --seed 11 >/dev/null

# The export: UTF-8 with CR LF, the same bytes as on Linux (no second CR from the console).
for file in FORMA3 KAGENT; do
    win --data "$data" export --file $file >"$work/w-$file.csv" || fail "export --file $file"
    "$linux" --data "$mine" export --file $file >"$work/l-$file.csv"
    cmp "$work/w-$file.csv" "$work/l-$file.csv" || fail "export --file $file differs from the Linux program's"
done
grep -q $'\r\r' "$work/w-FORMA3.csv" && fail "export has CR CR LF"
[[ $(wc -l <"$work/w-FORMA3.csv") -eq 401 ]] || fail "export has $(wc -l <"$work/w-FORMA3.csv") lines, not 401"
echo "export: the same bytes as the Linux program's"

# A certificate on its blank: every word where the Linux program puts it, within 0.2 mm.
number="$(sed -n 2p "$work/l-FORMA3.csv" | cut -d, -f2 | tr -d '"')" # FR3:NFORM
win --data "$data" print-certificate --number "$number" --pdf "$work/Удостоверение.pdf" ||
    fail "print-certificate --number $number"
"$linux" --data "$mine" print-certificate --number "$number" --pdf "$work/l.pdf"
words() { pdftotext -bbox "$1" - | sed -n 's/.*xMin="\([0-9.]*\)" yMin="\([0-9.]*\)".*>\(.*\)<\/word>/\3 \1 \2/p'; }
words "$work/Удостоверение.pdf" >"$work/w.words"
words "$work/l.pdf" >"$work/l.words"
[[ -s $work/l.words ]] || fail "the Linux certificate has no text"
paste -d' ' "$work/w.words" "$work/l.words" | awk -v n="$(wc -l <"$work/l.words")" '
    { if ($1 != $4) { print "word " NR ": " $1 " on Windows, " $4 " on Linux"; bad = 1 }
      dx = ($2 - $5) * 25.4 / 72; dy = ($3 - $6) * 25.4 / 72
      if (dx < 0) dx = -dx; if (dy < 0) dy = -dy
      if (dx > 0.2 || dy > 0.2) { printf "%s: %.2f mm, %.2f mm off\n", $1, dx, dy; bad = 1 }
      if (dx > worst) worst = dx; if (dy > worst) worst = dy; count++ }
    END { if (count != n) { print count " words on Windows, " n " on Linux"; bad = 1 }
          printf "print-certificate: %d words, at most %.3f mm from the Linux places\n", count, worst; exit bad }' ||
    fail "print-certificate places"

# The period register over all the years.
win --data "$data" report-period --from 01.01.1990 --to 31.12.2099 --pdf "$work/Реестр.pdf" ||
    fail "report-period"
"$linux" --data "$mine" report-period --from 01.01.1990 --to 31.12.2099 --pdf "$work/l-report.pdf"
pages() { pdfinfo "$1" | sed -n 's/^Pages: *//p'; }
[[ $(pages "$work/Реестр.pdf") == $(pages "$work/l-report.pdf") ]] ||
    fail "report-period: $(pages "$work/Реестр.pdf") pages, the Linux program makes $(pages "$work/l-report.pdf")"
cmp <(pdftotext -layout "$work/Реестр.pdf" -) <(pdftotext -layout "$work/l-report.pdf" -) ||
    fail "report-period: the text differs from the Linux program's"
echo "report-period: $(pages "$work/Реестр.pdf") pages, the same text as on Linux"

# Backup and restore into and out of folders named in Cyrillic.
folder="$(win --data "$data" backup --to "$work/Резервные копии" 2>/dev/null | tr -d '\r' | tail -1)"
[[ -n $folder ]] || fail "backup printed no folder"
win --data "$data" restore --from "$folder" >/dev/null 2>&1 || fail "restore --from «$folder»"
win --data "$data" export --file FORMA3 >"$work/after.csv"
cmp "$work/after.csv" "$work/w-FORMA3.csv" || fail "the records after the restore differ"
echo "backup and restore: the same records"

# A restore while another vetcert.exe has the files open is refused, and nothing is changed.
QT_QPA_PLATFORM=offscreen win --data "$data" >/dev/null 2>&1 &
held=""
for _ in $(seq 60); do
    sleep 2
    if ! win --data "$data" restore --from "$folder" >/dev/null 2>"$work/refused.txt"; then
        held=yes
        break
    fi
done
[[ -n $held ]] || fail "restore was never refused while the program ran"
grep -q "открыты другой программой" "$work/refused.txt" || fail "restore refused with: $(cat "$work/refused.txt")"
win --data "$data" export --file FORMA3 >"$work/after2.csv"
cmp "$work/after2.csv" "$work/w-FORMA3.csv" || fail "a refused restore changed the records"
echo "restore refused while another vetcert.exe holds the store: $(tr -d '\r' <"$work/refused.txt" | head -1)"

# A certificate on a Windows printer whose unprintable edges are 18 pt (6.35 mm): the sheet's corner is
# the origin all the same. Wine's printers are the queues of the CUPS server it is given; cups-pdf puts
# the job's pages into the user's PDF folder as a PDF.
cups="$work/cups"
mkdir -p "$cups/spool/tmp" "$cups/cache" "$cups/state" "$cups/log"
chmod 755 "$work" "$cups"
chmod 1777 "$cups/spool/tmp"
printf '%s\n' "ServerRoot $cups" "RequestRoot $cups/spool" "TempDir $cups/spool/tmp" "CacheDir $cups/cache" \
    "StateDir $cups/state" "ErrorLog $cups/log/error_log" "AccessLog $cups/log/access_log" \
    "PageLog $cups/log/page_log" "ServerBin /usr/lib/cups" "DataDir /usr/share/cups" "FileDevice No" \
    "Sandboxing Relaxed" >"$cups/cups-files.conf"
for _ in 1 2 3; do
    port=$((20000 + RANDOM % 20000))
    printf '%s\n' "Listen 127.0.0.1:$port" "Browsing No" "WebInterface No" "DefaultAuthType None" "JobRetryLimit 0" \
        "<Location />" "Order allow,deny" "Allow all" "</Location>" "<Policy default>" "<Limit All>" \
        "Order deny,allow" "Allow all" "</Limit>" "</Policy>" >"$cups/cupsd.conf"
    /usr/sbin/cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" >/dev/null 2>&1 &
    cupsd=$!
    for _ in $(seq 50); do
        lpstat -h "127.0.0.1:$port" -r >/dev/null 2>&1 && break 2
        sleep 0.2
    done
    kill "$cupsd" 2>/dev/null || true
    cupsd=""
done
[[ -n $cupsd ]] || fail "the private CUPS server did not start: $(cat "$cups/log/error_log" 2>/dev/null)"
export CUPS_SERVER="127.0.0.1:$port"
# Wine reads the print server's queues into its printers when its server starts: a new one, for this server's.
wine taskkill /f /im vetcert.exe >/dev/null 2>&1 || true
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
sed -e 's/^\*HWMargins:.*/*HWMargins: 18 18 18 18/' -e 's|^\*ImageableArea A4/A4:.*|*ImageableArea A4/A4: "18 18 577 824"|' \
    /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd >"$cups/edges.ppd"
lpadmin -h "$CUPS_SERVER" -p Blanks -E -v cups-pdf:/ -P "$cups/edges.ppd" 2>/dev/null || fail "lpadmin -p Blanks"
pdfs="$(getent passwd "$(id -un)" | cut -d: -f6)/PDF"
before="$(ls "$pdfs" 2>/dev/null || true)"
hadPdfs=""
[[ -d $pdfs ]] && hadPdfs=yes
win --data "$data" print-certificate --number "$number" --printer Blanks || fail "print-certificate --printer Blanks"
printed=""
for _ in $(seq 100); do
    printed="$(comm -13 <(echo "$before") <(ls "$pdfs" 2>/dev/null || true) | head -1)"
    [[ -n $printed ]] && ! lpstat -h "$CUPS_SERVER" -o | grep -q . && break
    sleep 0.3
done
[[ -n $printed ]] || fail "nothing came out of the printer: $(tail -5 "$cups/log/error_log")"
sleep 1
mv "$pdfs/$printed" "$work/printed.pdf"
[[ -n $hadPdfs ]] || rmdir "$pdfs" 2>/dev/null || true
[[ $(pages "$work/printed.pdf") == 1 ]] || fail "the printer had $(pages "$work/printed.pdf") pages"
# The marks' extent on the sheet at 300 dpi (a pixel is 0.085 mm): the printer's page beside the Linux PDF.
extent() {
    pdftoppm -r 300 -gray -png "$1" "$work/$2"
    convert "$work/$2-1.png" -threshold 50% -trim -format '%X %Y %w %h\n' info:
}
read -r px py pw ph < <(extent "$work/printed.pdf" printed)
read -r lx ly lw lh < <(extent "$work/l.pdf" linux)
awk -v p="$px $py $pw $ph" -v l="$lx $ly $lw $lh" 'BEGIN {
    split(p, a, " "); split(l, b, " "); worst = 0
    for (i = 1; i <= 4; i++) { d = a[i] - b[i]; if (d < 0) d = -d; if (d > worst) worst = d }
    printf "print-certificate --printer: marks from %s,%s over %sx%s px at 300 dpi, at most %.2f mm from the Linux PDF\n",
        a[1], a[2], a[3], a[4], worst * 25.4 / 300
    exit worst * 25.4 / 300 > 0.2 }' || fail "the printed certificate is out of place"
