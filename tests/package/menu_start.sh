#!/usr/bin/env bash
# On a fresh X display: starts a window manager and the command given, as the desktop's menu would, waits
# for the frame's window, then closes it as the operator does (Alt+F4) and waits for the program to end.
# Prints the frame's title; exit code 0 when the frame came and the program ended by itself with 0.
set -uo pipefail
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
sleep 1
"$@" >"$MENU_START_LOG" 2>&1 &
app=$!
rc=1
if win=$(timeout 60 xdotool search --sync --onlyvisible --name "Ветеринарная служба РФ" | head -n 1) && [[ -n $win ]]; then
    xdotool getwindowname "$win"
    sleep 1
    xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4
    for _ in $(seq 1 300); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$app" 2>/dev/null; then
        echo "the program did not end after Alt+F4" >&2
        kill "$app"
    else
        wait "$app"
        rc=$?
    fi
else
    echo "no frame window within 60 s" >&2
    kill "$app" 2>/dev/null
fi
kill "$wm" 2>/dev/null
exit "$rc"
