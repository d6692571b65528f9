#!/usr/bin/env bash
# Sets Murmelo up on a fresh Debian 12 machine, builds the two programs (nothing else) and starts a
# client, with an IP cache to log in to. The cache is, in this order:
#   1. the one named by CacheURL in your settings ($XDG_CONFIG_HOME/Wrenfold.ini, group [Murmelo]);
#   2. one that already answers at the client's built-in address, http://localhost/brivet/brivet.php,
#      or at http://localhost:48622/brivet/brivet.php (a cache started by an earlier run.sh);
#   3. the freshly built cache on port 80, when it may bind that port (as root, after
#      `sudo setcap cap_net_bind_service=+ep build/server/murmelo-cache`, or where the system lets
#      every user bind it); the client then uses its built-in address and your own settings;
#   4. else the freshly built cache on port 48622 (or any free port), and the client reads its
#      settings from build/run-settings/Wrenfold.ini instead of yours: a copy of your file, made
#      the first time, in which run.sh sets CacheURL. Your own settings file is never changed.
# sudo is asked for only when Debian packages are missing. Arguments go to the client (Qt's own
# options, such as -platform xcb). The cache run.sh starts stops when the client ends.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$top/build"
cache_path=/brivet/brivet.php
fallback_port=48622

say() { echo "run.sh: $*"; }

"$top/scripts/setup.sh" --build-dir "$build_dir" --programs

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: Murmelo is a desktop program and needs a display (DISPLAY is not set)." >&2
    exit 1
fi

# Answers 0 when an IP cache answers at 127.0.0.1:$1. The question logs out an address that no
# client uses, so it changes nothing in the room.
cache_answers() {
    local port=$1 body='ip=127.255.255.254&mode=X' answer
    answer=$(timeout 3 bash -c '
        exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 1
        printf "POST %s HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s" \
            "$2" "${#3}" "$3" >&3
        cat <&3' probe "$port" "$cache_path" "$body" 2>/dev/null) || return 1
    [[ $answer == "HTTP/1."[01]" 200"* && $answer == *$'\r\n\r\n*|'*'X|*' ]]
}

# The value of KEY under [Murmelo] in an INI file, or nothing.
ini_value() {
    [ -f "$1" ] || return 0
    awk -v key="$2" '
        /^\[/ { group = $0; next }
        group == "[Murmelo]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$1"
}

# Sets KEY=VALUE under [Murmelo] in an INI file, keeping everything else.
ini_set() {
    local file=$1 key=$2 value=$3 tmp
    tmp=$(mktemp "$file.XXXXXX")
    awk -v key="$2" -v value="$3" '
        function put() { if (!done) { print key "=" value; done = 1 } }
        /^\[/ { if (group == "[Murmelo]") put(); group = $0; print; next }
        group == "[Murmelo]" && index($0, key "=") == 1 { put(); next }
        { print }
        END { if (group == "[Murmelo]") put(); else if (!done) { print "[Murmelo]"; put() } }
    ' "$file" >"$tmp" 2>/dev/null || true
    [ -s "$tmp" ] || printf '[Murmelo]\n%s=%s\n' "$key" "$value" >"$tmp"
    mv "$tmp" "$file"
}

user_settings="${XDG_CONFIG_HOME:-$HOME/.config}/Wrenfold.ini"
client=("$build_dir/app/murmelo" "$@")

stored_url=$(ini_value "$user_settings" CacheURL)
if [ -n "$stored_url" ]; then
    say "your settings ($user_settings) name the IP cache $stored_url; using it."
    exec "${client[@]}"
fi
if cache_answers 80; then
    say "an IP cache already answers at http://localhost$cache_path; using it."
    exec "${client[@]}"
fi

cache_pid=""
cache_out=""
cleanup() {
    [ -n "$cache_pid" ] && kill "$cache_pid" 2>/dev/null
    [ -n "$cache_out" ] && rm -f "$cache_out"
    return 0
}
trap cleanup EXIT

# Starts the built cache on 0.0.0.0:$1; sets cache_port to the port it took, or fails.
start_cache() {
    cache_out=$(mktemp)
    "$build_dir/server/murmelo-cache" --listen "0.0.0.0:$1" >"$cache_out" 2>>"$cache_log" &
    cache_pid=$!
    for _ in $(seq 50); do
        if grep -q '^listening on ' "$cache_out"; then
            cache_port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$cache_out" | head -n 1)
            return 0
        fi
        kill -0 "$cache_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$cache_pid" 2>/dev/null || true
    cache_pid=""
    return 1
}

cache_log="$build_dir/murmelo-cache.log"
: >"$cache_log"
cache_port=""
if start_cache 80; then
    say "started the IP cache on port 80 (its log: $cache_log); the client uses its built-in address."
    "${client[@]}"
    exit $?
fi
why=$(tail -n 1 "$cache_log")

if cache_answers "$fallback_port"; then
    cache_port=$fallback_port
    say "an IP cache already answers on port $cache_port; using it."
elif start_cache "$fallback_port" || start_cache 0; then
    say "port 80 is not for us (${why#murmelo-cache: }); started the IP cache on port $cache_port" \
        "instead (its log: $cache_log)."
    say "to serve port 80: sudo setcap cap_net_bind_service=+ep $build_dir/server/murmelo-cache," \
        "or install the murmelo-cache package (see README)."
else
    echo "run.sh: the IP cache could not start: $(tail -n 1 "$cache_log")" >&2
    exit 1
fi

run_settings="$build_dir/run-settings"
mkdir -p "$run_settings"
if [ ! -f "$run_settings/Wrenfold.ini" ] && [ -f "$user_settings" ]; then
    cp "$user_settings" "$run_settings/Wrenfold.ini"
fi
ini_set "$run_settings/Wrenfold.ini" CacheURL "http://127.0.0.1:$cache_port$cache_path"
say "the client reads its settings from $run_settings/Wrenfold.ini (CacheURL set there);" \
    "your own settings file is not changed."
say "peers on other machines: CacheURL=http://ADDRESS-OF-THIS-MACHINE:$cache_port$cache_path" \
    "under [Murmelo] in their Wrenfold.ini."
XDG_CONFIG_HOME="$run_settings" "${client[@]}"
