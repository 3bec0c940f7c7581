#!/usr/bin/env bash
# The Debian package as an office gets it: made with cpack, checked with lintian, desktop-file-validate and
# appstreamcli, installed into this machine with dpkg -i, used without a display and from its desktop entry
# under Xvfb, installed again over itself and removed with dpkg -r: nothing of it stays under /usr and the
# user's files stay as they were.
#   package.sh BUILD_DIR VERSION APP_ID CPACK
# Installing needs root (the CI runs as root); as another user the test is skipped with code 77.
set -euo pipefail
build=$1 version=$2 appid=$3 cpack=$4
here="$(cd "$(dirname "$0")" && pwd)"

if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP: dpkg -i needs root; run ./test.sh as root (as the CI does) to test the package"
    exit 77
fi
if dpkg-query -W -f='${db:Status-Status}' vetcert 2>/dev/null | grep -qv '^not-installed$'; then
    echo "FAIL: a vetcert package is on this machine already; the test would replace and remove it." >&2
    echo "      Remove it first: dpkg -r vetcert" >&2
    exit 1
fi

work=$(mktemp -d /tmp/vetcert-package.XXXXXX)
installed=0
cleanup() {
    if ((installed)); then dpkg -r vetcert >/dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() { echo "== $*"; }
# The program as the user runs it: no display, no toolkit platform chosen for it.
headless() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }

step "make the package"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
deb="$work/out/vetcert_${version}_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || fail "no $(basename "$deb") among: $(ls "$work/out")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Read from the program's libraries by dpkg-shlibdeps, not written by hand; the fonts are added on purpose.
for p in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6printsupport6 libsqlite3-0 libpq5 libcups2 libchm1 \
    fonts-liberation; do
    tr ',' '\n' <<<"$depends" | awk '{print $1}' | grep -qxF "$p" || fail "Depends lacks $p"
done

step "lintian"
# Each warning left is explained in lintian-expected.txt; an error, or a warning not explained there, fails.
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian found errors"; }
cat "$work/lintian.log"
while read -r level _ tag _; do
    [[ $level == W: ]] || continue
    grep -q "^$tag " "$here/lintian-expected.txt" || fail "lintian warning $tag is not explained in lintian-expected.txt"
done <"$work/lintian.log"

step "install"
dpkg -i "$deb"
installed=1
dpkg -L vetcert | sort >"$work/files"
# What the package holds (a machine may keep dpkg from unpacking manual pages and documents).
dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' >"$work/contents"
for f in /usr/bin/vetcert /usr/share/vetcert/instr.chm "/usr/share/applications/$appid.desktop" \
    "/usr/share/metainfo/$appid.metainfo.xml" /usr/share/man/man1/vetcert.1.gz /usr/share/man/ru/man1/vetcert.1.gz \
    /usr/share/doc/vetcert/copyright /usr/share/doc/vetcert/changelog.gz \
    /usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/vetcert.png; do
    grep -qxF "$f" "$work/contents" || fail "$f not in the package"
done
for f in /usr/bin/vetcert /usr/share/vetcert/instr.chm "/usr/share/applications/$appid.desktop" \
    "/usr/share/metainfo/$appid.metainfo.xml" /usr/share/icons/hicolor/48x48/apps/vetcert.png; do
    [[ -f $f ]] || fail "$f not installed"
done
desktop-file-validate "/usr/share/applications/$appid.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "/usr/share/metainfo/$appid.metainfo.xml" || fail "appstreamcli validate"

step "commands without a display"
[[ $(headless /usr/bin/vetcert --version) == "vetcert $version" ]] || fail "vetcert --version"
usage=$(headless /usr/bin/vetcert --help) && [[ $usage == Использование:* ]] || fail "vetcert --help"
mkdir "$work/cli"
headless /usr/bin/vetcert --data "$work/cli" demo-data --certificates 5 --seed 3 || fail "demo-data"
# The first certificate: its number, and the day and month of issue that its blank gets printed, from the
# export's first columns (numbers and single words, as its header says).
headless /usr/bin/vetcert --data "$work/cli" export --file FORMA3 >"$work/forma3.csv" || fail "export"
[[ $(head -n 1 "$work/forma3.csv" | cut -d, -f1-7) == "FR3:NLIC,FR3:NFORM,FR3:COMMENT,FR3:OPIS,FR3:DAY,FR3:MES,FR3:GOD" ]] ||
    fail "export header: $(head -c 80 "$work/forma3.csv")"
IFS=, read -r _ number _ _ day month _ < <(sed -n 2p "$work/forma3.csv")
[[ $number =~ ^[0-9]+$ && $day =~ ^[0-9]+$ && -n $month ]] || fail "no certificate in the export"
headless /usr/bin/vetcert --data "$work/cli" print-certificate --number "$number" --pdf "$work/cert.pdf" ||
    fail "print-certificate"
pdfinfo "$work/cert.pdf" | grep -Eq '^Pages: +1$' || fail "print-certificate: not one page"
page=$(pdftotext "$work/cert.pdf" -)
grep -qx "$day" <<<"$page" && grep -qx "$month" <<<"$page" || fail "the day and month of issue are not on the page"

step "start from the desktop entry under Xvfb"
exec_line=$(sed -n 's/^Exec=//p' "/usr/share/applications/$appid.desktop")
# Field codes (%f, %u…) stand for files the desktop would pass: none when started from the menu.
read -ra command <<<"$(sed -E 's/ ?%[fFuUick]//g' <<<"$exec_line")"
home="$work/home"
mkdir -p "$home/.config"
# A Russian desktop names the documents folder so.
echo 'XDG_DOCUMENTS_DIR="$HOME/Документы"' >"$home/.config/user-dirs.dirs"
data="$home/Документы/Ветеринарные удостоверения"
# The desktop starts a program in the home folder.
title=$(cd "$home" && env -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" \
    MENU_START_LOG="$work/menu.log" xvfb-run -a -s "-screen 0 1280x1024x24" "$here/menu_start.sh" "${command[@]}") ||
    { cat "$work/menu.log"; fail "started from its desktop entry: no frame, or the program did not end well"; }
echo "frame: $title"
[[ $title == *"[версия $version]"* ]] || fail "the frame's title names no version $version"
[[ -f "$data/ISSUERS.DAT" ]] || fail "no data files in $data: $(find "$home" -maxdepth 3)"
[[ -z $(find "$home" -maxdepth 1 -name '*.DAT') ]] || fail "data files landed in the home folder"
grep -q '^\[Main\]' "$home/.config/vetcert/Tesmar.INI" || fail "no settings file in ~/.config/vetcert"

step "install again, remove"
# What the user has: never touched by installing, upgrading or removing the program.
user_files() { (cd "$work" && find home cli -type f -print0 | sort -z | xargs -0 md5sum); }
user_files >"$work/user.before"
dpkg -i "$deb" >/dev/null
dpkg -r vetcert
installed=0
user_files | diff "$work/user.before" - || fail "the user's files changed"
[[ $(dpkg-query -W -f='${db:Status-Status}' vetcert 2>/dev/null || echo not-installed) == not-installed ]] ||
    fail "vetcert still known to dpkg"
left=()
while read -r f; do
    if [[ -e $f && ! -d $f ]]; then left+=("$f"); fi
done <"$work/files"
for d in /usr/share/vetcert /usr/share/doc/vetcert; do
    if [[ -e $d ]]; then left+=("$d"); fi
done
((${#left[@]} == 0)) || fail "left after dpkg -r: ${left[*]}"
echo "OK"
