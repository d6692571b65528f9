#!/usr/bin/env bash
# A room to look at: builds the two programs, starts an IP cache and three Murmelo clients on the
# current display, on 127.0.0.2, 127.0.0.3 and 127.0.0.4, logged in as Ada, Ben and Cleo with
# colours of their own, each saying one line. Close the windows (or press Ctrl+C) to end it.
#
# Each client gets a settings folder of its own (XDG_CONFIG_HOME) holding its colours, the
# position of its address in the connect window's list, and the URL of the demo's cache; xdotool
# types the name and presses Connect, as a person would. Nothing of yours is read or changed.
#
# The connect window offers the host name's addresses and those of the machine's interfaces.
# When 127.0.0.2-4 are not among them (the usual case: loopback carries only 127.0.0.1), the demo
# runs in a network namespace of its own (unshare; as a user who is not root, a user namespace
# too) where it puts them on the loopback interface; the cache and the chat lines then stay in
# that namespace, and the windows reach the display through its socket.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$top/build"
addresses=(127.0.0.2 127.0.0.3 127.0.0.4)
names=(Ada Ben Cleo)
# Colours as the settings store keeps them: 0x00BBGGRR in decimal.
name_colours=(255 32768 8388736)     # red, green, purple
text_colours=(8388608 0 8421376)     # navy, black, teal
lines=("Hello, room!" "/me waves at everybody" "Hi Ada, hi Ben")

say() { echo "demo.sh: $*"; }
fail() { echo "demo.sh: $*" >&2; exit 1; }

if [ "${1:-}" != --inside ]; then
    "$top/scripts/setup.sh" --build-dir "$build_dir" --programs --with xdotool --with iproute2
    [ -n "${DISPLAY:-}" ] ||
        fail "the demo shows windows on an X display (also Xwayland's) and DISPLAY is not set."
fi

# The connect window's list, in its order: the IPv4 addresses the resolver gives for the host
# name, then the IPv4 addresses of the interfaces that are up.
offered_addresses() {
    {
        getent ahostsv4 "$(hostname)" | awk '{ print $1 }'
        ip -4 -o addr show up | awk '{ sub(/\/.*/, "", $4); print $4 }'
    } | awk '!seen[$0]++'
}

missing_addresses() {
    local offered a
    offered=$(offered_addresses)
    for a in "${addresses[@]}"; do
        grep -qxF "$a" <<<"$offered" || echo "$a"
    done
}

if [ "${1:-}" = --inside ]; then
    ip link set lo up
    for a in $(missing_addresses); do ip addr add "$a/8" dev lo; done
elif [ -n "$(missing_addresses)" ]; then
    [[ $DISPLAY == :* || $DISPLAY == unix:* ]] ||
        fail "DISPLAY=$DISPLAY is reached over the network, which a private network namespace" \
             "cannot do; add the addresses to loopback instead:" \
             "sudo ip addr add 127.0.0.2/8 dev lo (and .3, .4), then run the demo again."
    unshare_args=(--net)
    [ "$(id -u)" -eq 0 ] || unshare_args+=(--map-root-user)
    unshare "${unshare_args[@]}" -- true 2>/dev/null ||
        fail "cannot make a private network namespace (unshare); add the addresses to loopback" \
             "instead: sudo ip addr add 127.0.0.2/8 dev lo (and .3, .4), then run the demo again."
    say "127.0.0.2-4 are not on this machine's interfaces; the room runs in a private network namespace."
    exec unshare "${unshare_args[@]}" -- bash "$0" --inside
fi

work=$(mktemp -d)
pids=()
main_windows=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$build_dir/server/murmelo-cache" --listen 127.0.0.1:0 >"$work/cache.out" 2>"$work/cache.log" &
pids+=($!)
for _ in $(seq 50); do grep -q '^listening on ' "$work/cache.out" && break; sleep 0.1; done
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/cache.out")
[ -n "$port" ] || fail "the IP cache did not start: $(cat "$work/cache.log")"
say "IP cache on 127.0.0.1:$port"

mapfile -t offered < <(offered_addresses)
index_of() {
    local i
    for i in "${!offered[@]}"; do [ "${offered[$i]}" = "$1" ] && { echo "$i"; return; }; done
    return 1
}

# Where the three main windows go: down and to the right, each clear of the one before.
read -r screen_w screen_h < <(xdotool getdisplaygeometry)
step_x=$(( (screen_w - 600) / 2 )); [ "$step_x" -gt 560 ] && step_x=560; [ "$step_x" -lt 0 ] && step_x=0
step_y=$(( (screen_h - 340) / 2 )); [ "$step_y" -gt 320 ] && step_y=320; [ "$step_y" -lt 0 ] && step_y=0

focus() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"; }

# Waits (at most 20 s) for a visible window of process $1 whose title matches $2; prints its id.
wait_window() {
    local id
    for _ in $(seq 200); do
        id=$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

for i in 0 1 2; do
    address=${addresses[$i]}
    index=$(index_of "$address") || fail "$address is not offered by the connect window"
    mkdir -p "$work/client$i"
    cat >"$work/client$i/Wrenfold.ini" <<EOF
[Murmelo]
NameCol=${name_colours[$i]}
TextCol=${text_colours[$i]}
IPIndex=$index
CacheURL=http://127.0.0.1:$port/brivet/brivet.php
EOF
    # xdotool speaks X11: under Wayland the clients use Xwayland too.
    XDG_CONFIG_HOME="$work/client$i" QT_QPA_PLATFORM=xcb "$build_dir/app/murmelo" \
        >"$work/client$i.log" 2>&1 &
    pid=$!
    pids+=("$pid")

    window=$(wait_window "$pid" '^Connect to Murmelo$') ||
        fail "client ${names[$i]} showed no connect window: $(cat "$work/client$i.log")"
    focus "$window"
    xdotool type --delay 30 "${names[$i]}"
    xdotool key Return

    # Logged in once the cache has registered the address.
    for _ in $(seq 100); do grep -qF "$address L" "$work/cache.log" && break; sleep 0.1; done
    grep -qF "$address L" "$work/cache.log" ||
        fail "${names[$i]} did not log in from $address; the cache's log: $(cat "$work/cache.log")"
    window=$(wait_window "$pid" '^Murmelo') || fail "${names[$i]} showed no main window"
    xdotool windowmove --sync "$window" $((40 + i * step_x)) $((40 + i * step_y)) 2>/dev/null ||
        xdotool windowmove "$window" $((40 + i * step_x)) $((40 + i * step_y))
    main_windows+=("$window")
    say "${names[$i]} is in the room from $address"
    sleep 0.5
done

for i in 0 1 2; do
    focus "${main_windows[$i]}"
    xdotool type --delay 20 "${lines[$i]}"
    xdotool key Return
    sleep 0.3
done

say "the room is open: Ada, Ben and Cleo. Type in any window; close the windows or press Ctrl+C to end."
# The clients end by themselves when their windows are closed; the cache goes with the last one.
for pid in "${pids[@]:1}"; do wait "$pid" 2>/dev/null || true; done
