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
export HOME="$folder"

# A display another server is just taking or leaving can make the server give up, or
# leave the window manager unable to reach it: then both start again.
start() {
    rm -f "$folder/display"
    mkfifo "$folder/display"
    "$xvfb" -displayfd 3 -nolisten tcp -screen 0 "${size}x24" 3>"$folder/display" 2>"$folder/server.log" &
    server=$!
    number=''
    read -r number <"$folder/display" || true
    [ -n "$number" ] || return 1
    export DISPLAY=":$number"
    "$manager" >"$folder/manager.log" 2>&1 &
    wm=$!
    # The window manager is ready once it has claimed the screen and told its desktops.
    tries=0
    until "$wmctrl" -m >/dev/null 2>&1 && "$wmctrl" -d >/dev/null 2>&1; do
        kill -0 "$wm" 2>/dev/null && kill -0 "$server" 2>/dev/null || return 1
        tries=$((tries + 1))
        [ "$tries" -lt 3000 ] || return 1
        sleep 0.01
    done
}

stop() {
    kill $wm $server 2>/dev/null || true
    wait $wm $server 2>/dev/null || true
    server='' wm=''
}

attempt=1
until start; do
    stop
    attempt=$((attempt + 1))
    if [ "$attempt" -gt 5 ]; then
        echo "no X server with a window manager started" >&2
        cat "$folder/server.log" "$folder/manager.log" >&2 2>/dev/null || true
        exit 1
    fi
done
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$@"
