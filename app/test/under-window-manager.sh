#!/bin/sh
# under-window-manager.sh XVFB WINDOW-MANAGER WMCTRL WIDTHxHEIGHT PROGRAM [ARGUMENT…]
# Runs the program on an X server of its own (its display number chosen by the server,
# so runs beside it never meet) under a window manager, and ends both afterwards.
set -eu
xvfb=$1 manager=$2 wmctrl=$3 size=$4
shift 4
folder=$(mktemp -d)
server='' wm=''
trap 'kill $wm $server 2>/dev/null || true; wait; rm -rf "$folder"' EXIT
# A display another server is just taking or leaving can make the server give up:
# it starts again.
number=''
for attempt in 1 2 3 4 5; do
    rm -f "$folder/display"
    mkfifo "$folder/display"
    "$xvfb" -displayfd 3 -nolisten tcp -screen 0 "${size}x24" 3>"$folder/display" 2>"$folder/server.log" &
    server=$!
    read -r number <"$folder/display" || true
    [ -n "$number" ] && break
    wait "$server" || true
done
[ -n "$number" ] || { echo "no X server started" >&2; cat "$folder/server.log" >&2; exit 1; }
export DISPLAY=":$number" HOME="$folder"
"$manager" >"$folder/manager.log" 2>&1 &
wm=$!
# The window manager is ready once it has claimed the screen and told its desktops.
tries=0
until "$wmctrl" -m >/dev/null 2>&1 && "$wmctrl" -d >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -lt 3000 ] || { echo "the window manager did not start" >&2; cat "$folder/manager.log" >&2; exit 1; }
    sleep 0.01
done
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$@"
