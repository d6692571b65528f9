#!/usr/bin/env bash
# Load test of murmelo-cache against nginx serving a small static file, both on loopback
# under the same wrk settings. Builds nothing: build murmelo-cache first, in Release.
#
#   bench/cache/run.sh [path/to/murmelo-cache]
#
# Default binary: $MURMELO_BUILD_DIR/server/murmelo-cache (MURMELO_BUILD_DIR defaults to
# build/ at the top of the tree). WRK_THREADS, WRK_CONNECTIONS, WRK_DURATION change the load
# (2, 32, 10s); NGINX_WORKERS sets nginx's worker count (1, as murmelo-cache runs on one
# thread; "auto" for one per core). Needs wrk and nginx. Everything started here is stopped on exit.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
bin=${1:-${MURMELO_BUILD_DIR:-$top/build}/server/murmelo-cache}
threads=${WRK_THREADS:-2}
connections=${WRK_CONNECTIONS:-32}
duration=${WRK_DURATION:-10s}
nginx_workers=${NGINX_WORKERS:-1}
room_size=50

[[ -x $bin ]] || { echo "run.sh: no murmelo-cache at $bin (build it, or pass its path)" >&2; exit 2; }
command -v wrk >/dev/null || { echo "run.sh: wrk is not installed" >&2; exit 2; }
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x $nginx ]] || { echo "run.sh: nginx is not installed" >&2; exit 2; }

tmp=$(mktemp -d)
cache_pid=
nginx_pid=
cleanup() {
    local pid
    for pid in $cache_pid $nginx_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# POST one form body over a fresh connection; prints the answer's body.
post() {
    local port=$1 body=$2 answer
    exec 3<>"/dev/tcp/127.0.0.1/$port"
    printf 'POST /brivet/brivet.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s' \
        "${#body}" "$body" >&3
    answer=$(timeout 5 cat <&3)
    exec 3<&-
    printf '%s' "${answer#*$'\r\n\r\n'}"
}

port_is_free() { [[ -z $(ss -Hltn "sport = :$1") ]]; }

wait_for_port() {
    for _ in $(seq 50); do
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

run_wrk() { # name url [lua]
    local name=$1 url=$2 script=${3:-}
    timeout 60 wrk -t"$threads" -c"$connections" -d"$duration" --timeout 2s --latency \
        ${script:+-s "$script"} "$url" >"$tmp/$name.wrk"
}

rps() { awk '/^Requests\/sec:/ { print $2 }' "$tmp/$1.wrk"; }
pct() { awk -v p="$2%" '$1 == p { print $2 }' "$tmp/$1.wrk"; }
errors() {
    awk '/Non-2xx or 3xx responses:/ { n += $NF } /Socket errors:/ { for (i = 4; i <= NF; i += 2) n += $i }
         END { print n + 0 }' "$tmp/$1.wrk" | tr -d ','
}

# --- murmelo-cache, with a room of 50 addresses registered from loopback ---
"$bin" --listen 127.0.0.1:0 >"$tmp/cache.out" 2>"$tmp/cache.err" &
cache_pid=$!
for _ in $(seq 50); do
    grep -q '^listening on ' "$tmp/cache.out" 2>/dev/null && break
    sleep 0.1
done
cache_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$tmp/cache.out")
[[ -n $cache_port ]] || { echo "run.sh: murmelo-cache did not start:" >&2; cat "$tmp/cache.err" >&2; exit 1; }

for i in $(seq 2 $((room_size + 1))); do
    post "$cache_port" "ip=127.0.0.$i&mode=L" >/dev/null
done
frame=$(post "$cache_port" "ip=127.0.0.1&mode=N")
echo "murmelo-cache on 127.0.0.1:$cache_port, answer of ${#frame} bytes: ${frame:0:48}...${frame: -16}"
[[ $(grep -o '|' <<<"$frame" | wc -l) -eq $((room_size + 3)) ]] ||
    { echo "run.sh: unexpected answer: $frame" >&2; exit 1; }

run_wrk cache "http://127.0.0.1:$cache_port/brivet/brivet.php" "$here/post.lua"
kill "$cache_pid"
wait "$cache_pid" || true
cache_pid=

# --- nginx serving a 23-byte file with keep-alive ---
mkdir -p "$tmp/www" "$tmp/nginx"
printf '%s' '*|10.0.0.1|10.0.0.2|N|*' >"$tmp/www/frame.txt"
chmod 755 "$tmp" "$tmp/www"
chmod 644 "$tmp/www/frame.txt"
nginx_port=
for _ in $(seq 20); do
    candidate=$((20000 + RANDOM % 40000))
    port_is_free "$candidate" && { nginx_port=$candidate; break; }
done
[[ -n $nginx_port ]] || { echo "run.sh: no free port for nginx" >&2; exit 1; }
cat >"$tmp/nginx/nginx.conf" <<CONF
worker_processes $nginx_workers;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $tmp/nginx/body;
    proxy_temp_path $tmp/nginx/proxy;
    fastcgi_temp_path $tmp/nginx/fastcgi;
    uwsgi_temp_path $tmp/nginx/uwsgi;
    scgi_temp_path $tmp/nginx/scgi;
    keepalive_timeout 30s;
    keepalive_requests 100000000;
    server {
        listen 127.0.0.1:$nginx_port;
        root $tmp/www;
        default_type text/plain;
    }
}
CONF
"$nginx" -p "$tmp/nginx" -e "$tmp/nginx/error.log" -c "$tmp/nginx/nginx.conf" -g 'daemon off;' \
    2>"$tmp/nginx/stderr" &
nginx_pid=$!
wait_for_port "$nginx_port" || { echo "run.sh: nginx did not start:" >&2; cat "$tmp/nginx/stderr" "$tmp/nginx/error.log" >&2; exit 1; }
echo "nginx $("$nginx" -v 2>&1 | sed 's/.*\///') on 127.0.0.1:$nginx_port, $nginx_workers worker(s), static file of 23 bytes"

run_wrk nginx "http://127.0.0.1:$nginx_port/frame.txt"
kill "$nginx_pid"
wait "$nginx_pid" || true
nginx_pid=

# --- report ---
echo
echo "wrk -t$threads -c$connections -d$duration --latency"
printf '%-26s %12s %10s %10s %10s %10s %8s\n' "" "req/s" "p50" "p75" "p90" "p99" "errors"
for name in cache nginx; do
    label=$([[ $name == cache ]] && echo "murmelo-cache POST N" || echo "nginx static GET")
    printf '%-26s %12s %10s %10s %10s %10s %8s\n' "$label" "$(rps $name)" \
        "$(pct $name 50)" "$(pct $name 75)" "$(pct $name 90)" "$(pct $name 99)" "$(errors $name)"
done
awk -v a="$(rps cache)" -v b="$(rps nginx)" \
    'BEGIN { if (b > 0) printf "ratio murmelo-cache / nginx: %.2f\n", a / b }'
