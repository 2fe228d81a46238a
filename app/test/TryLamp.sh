#!/bin/sh
# The lamp a tester runs by hand, run as a tester would: it plugs its interface, the
# program finds it and sees no other program holding its port (lsof), a controller plays
# the strobe on it and disconnects; the lamp prints the frames' changes and the port's
# opening and closing, and after "quit" the program and then the lamp end.
#   TryLamp.sh <lumdeck-try-lamp> <korvo-lumdeck> <lumdeck-lamp-player>
set -eu
lamp=$1 program=$2 player=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkfifo "$scratch/commands"
exec 3<>"$scratch/commands"

"$lamp" sh -c '
    port=$("$0" --list)
    if lsof -t "$port" >/dev/null; then echo "port held by another program"; exit 9; fi
    exec "$1" "$port" disconnect' "$program" "$player" <&3 >"$scratch/out" 2>&1 &
running=$!

# Waits, a generous while at most, for the lamp to have printed a line like this.
printed() {
    tries=0
    until grep -q "$1" "$scratch/out"; do
        tries=$((tries + 1))
        if [ $tries -gt 300 ]; then
            echo "never printed: $1"; cat "$scratch/out"; exit 1
        fi
        sleep 0.1
    done
}
printed "port closed"
echo quit >&3
printed "the program ended"
wait $running || true
cat "$scratch/out"

# The first frame shows the lamp's channels; the strobe changes them; nothing else was refused.
grep -q "frame 1  1:[0-9]*  2:0  3:[0-9]*  4:0  5:0  6:" "$scratch/out"
grep -q "frame [0-9]*  .*6:255" "$scratch/out"
grep -q "port opened" "$scratch/out"
! grep -q "not DMX frames\|port held" "$scratch/out"
