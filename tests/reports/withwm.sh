#!/bin/sh
# Runs a program on a fresh X display with the openbox window manager.
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
sleep 1
"$@"
rc=$?
kill $wm 2>/dev/null
exit $rc
