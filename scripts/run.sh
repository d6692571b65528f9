#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, then starts a local IP cache and a Murmelo
# client, ready to chat. The cache serves http://localhost/brivet/brivet.php (port 80), the address
# the client uses unless CacheURL is set in ~/.config/Wrenfold.ini.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$top/build"

"$top/scripts/setup.sh" --build-dir "$build_dir" --no-bench

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: Murmelo is a desktop program and needs a display (DISPLAY is not set)." >&2
    exit 1
fi

cache_pid=""
cleanup() { [ -n "$cache_pid" ] && kill "$cache_pid" 2>/dev/null || true; }
trap cleanup EXIT

if (exec 3<>/dev/tcp/127.0.0.1/80) 2>/dev/null; then
    echo "run.sh: something already answers on port 80; using it as the IP cache."
else
    "$build_dir/server/murmelo-cache" --listen 0.0.0.0:80 &
    cache_pid=$!
    sleep 0.3
    if ! kill -0 "$cache_pid" 2>/dev/null; then
        echo "run.sh: the IP cache could not listen on port 80 (run as root, or free the port)." >&2
        cache_pid=""
        exit 1
    fi
fi

"$build_dir/app/murmelo" "$@"
