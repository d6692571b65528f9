#!/usr/bin/env bash
# Load test of murmelo-cache against nginx serving a small static file, both on loopback
# under the same wrk settings, side by side in one run, in two rounds:
#   1. wrk alone;
#   2. wrk while IDLE_CONNECTIONS idle keep-alive connections (1000) are held open, 100 from
#      each of 127.0.0.2, 127.0.0.3, ... (bench/cache/idle.pl); the report says how many of
#      them were still open after the wrk run.
# Builds nothing: build murmelo-cache first, in Release.
#
#   bench/cache/run.sh [path/to/murmelo-cache]
#
# Default binary: $MURMELO_BUILD_DIR/server/murmelo-cache (MURMELO_BUILD_DIR defaults to
# build/ at the top of the tree). WRK_THREADS, WRK_CONNECTIONS, WRK_DURATION change the load
# (one thread per core left to wrk, 32, 10s); NGINX_WORKERS sets nginx's worker count (1, as
# murmelo-cache runs on one thread; "auto" for one per core). Needs wrk, nginx, perl and
# taskset. Raises the descriptor limit (ulimit -n) for the idle connections. Everything started
# here is stopped on exit.
#
# With two cores or more, the server under test runs on the last core and wrk and the idle
# connections on the others, and wrk gets one thread per core it has. wrk times a request from
# its own thread: two wrk threads on one core, or a wrk thread waiting for the server's core,
# add the scheduler's time slice (milliseconds) to the latencies it reports, whichever server
# it measures. PIN=0 lets all of them share every core.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
bin=${1:-${MURMELO_BUILD_DIR:-$top/build}/server/murmelo-cache}
cores=$(nproc)
if [[ ${PIN:-1} != 0 ]] && ((cores >= 2)); then
    server_cpus=$((cores - 1))
    load_cpus=0
    ((cores > 2)) && load_cpus=0-$((cores - 2))
    on_server=(taskset -c "$server_cpus")
    on_load=(taskset -c "$load_cpus")
    threads=${WRK_THREADS:-$((cores - 1))}
else
    server_cpus=
    on_server=()
    on_load=()
    threads=${WRK_THREADS:-2}
fi
connections=${WRK_CONNECTIONS:-32}
duration=${WRK_DURATION:-10s}
nginx_workers=${NGINX_WORKERS:-1}
idle_connections=${IDLE_CONNECTIONS:-1000}
idle_per_source=100
room_size=50

[[ -x $bin ]] || { echo "run.sh: no murmelo-cache at $bin (build it, or pass its path)" >&2; exit 2; }
command -v wrk >/dev/null || { echo "run.sh: wrk is not installed" >&2; exit 2; }
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x $nginx ]] || { echo "run.sh: nginx is not installed" >&2; exit 2; }
command -v perl >/dev/null || { echo "run.sh: perl is not installed" >&2; exit 2; }
command -v taskset >/dev/null || { echo "run.sh: taskset (util-linux) is not installed" >&2; exit 2; }
((idle_connections / idle_per_source < room_size)) ||
    { echo "run.sh: at most $((room_size * idle_per_source)) idle connections" >&2; exit 2; }

# The idle connections, the servers' and wrk's own all need descriptors.
want_files=$((2 * idle_connections + 4 * connections + 256))
hard_files=$(ulimit -Hn)
[[ $hard_files == unlimited || $hard_files -ge $want_files ]] ||
    { echo "run.sh: the descriptor limit ($hard_files) is below $want_files" >&2; exit 2; }
ulimit -n "$want_files"

tmp=$(mktemp -d)
cache_pid=
nginx_pid=
idle_pid=
cleanup() {
    local pid
    for pid in $idle_pid $cache_pid $nginx_pid; do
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

# Holds the idle connections of round 2 against a port; returns once all are open.
start_idle() { # port kind
    "${on_load[@]}" "$here/idle.pl" "$1" "$idle_connections" "$idle_per_source" 2 "$2" >"$tmp/idle.out" 2>&1 &
    idle_pid=$!
    for _ in $(seq 600); do
        grep -q '^held ' "$tmp/idle.out" && return 0
        kill -0 "$idle_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "run.sh: the idle connections could not be opened:" >&2
    cat "$tmp/idle.out" >&2
    exit 1
}

# How many idle connections are still open, then closes them.
stop_idle() { # port name
    ss -Htn state established "( dport = :$1 )" | wc -l >"$tmp/$2.held"
    kill "$idle_pid"
    wait "$idle_pid" || true
    idle_pid=
}

run_wrk() { # name url [lua]
    local name=$1 url=$2 script=${3:-}
    "${on_load[@]}" timeout 60 wrk -t"$threads" -c"$connections" -d"$duration" --timeout 2s --latency \
        ${script:+-s "$script"} "$url" >"$tmp/$name.wrk"
}

rps() { awk '/^Requests\/sec:/ { print $2 }' "$tmp/$1.wrk"; }
pct() { awk -v p="$2%" '$1 == p { print $2 }' "$tmp/$1.wrk"; }
errors() {
    awk '/Non-2xx or 3xx responses:/ { n += $NF } /Socket errors:/ { for (i = 4; i <= NF; i += 2) n += $i }
         END { print n + 0 }' "$tmp/$1.wrk" | tr -d ','
}

# --- murmelo-cache, with a room of 50 addresses registered from loopback ---
"${on_server[@]}" "$bin" --listen 127.0.0.1:0 >"$tmp/cache.out" 2>"$tmp/cache.err" &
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
worker_rlimit_nofile $want_files;
events { worker_connections $want_files; }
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
"${on_server[@]}" "$nginx" -p "$tmp/nginx" -e "$tmp/nginx/error.log" -c "$tmp/nginx/nginx.conf" -g 'daemon off;' \
    2>"$tmp/nginx/stderr" &
nginx_pid=$!
wait_for_port "$nginx_port" || { echo "run.sh: nginx did not start:" >&2; cat "$tmp/nginx/stderr" "$tmp/nginx/error.log" >&2; exit 1; }
echo "nginx $("$nginx" -v 2>&1 | sed 's/.*\///') on 127.0.0.1:$nginx_port, $nginx_workers worker(s), static file of 23 bytes"

cache_url="http://127.0.0.1:$cache_port/brivet/brivet.php"
nginx_url="http://127.0.0.1:$nginx_port/frame.txt"

# --- round 1: wrk alone ---
run_wrk cache "$cache_url" "$here/post.lua"
run_wrk nginx "$nginx_url"

# --- round 2: wrk while idle keep-alive connections are held open ---
start_idle "$cache_port" cache
run_wrk cache-idle "$cache_url" "$here/post.lua"
stop_idle "$cache_port" cache-idle
start_idle "$nginx_port" static
run_wrk nginx-idle "$nginx_url"
stop_idle "$nginx_port" nginx-idle

# --- report ---
echo
echo "wrk -t$threads -c$connections -d$duration --latency; round 2 with $idle_connections idle keep-alive connections"
if [[ -n $server_cpus ]]; then
    echo "servers on core $server_cpus, wrk and the idle connections on core(s) $load_cpus"
else
    echo "servers, wrk and the idle connections share all $cores core(s)"
fi
printf '%-30s %12s %9s %9s %9s %9s %7s %10s\n' "" "req/s" "p50" "p75" "p90" "p99" "errors" "idle held"
for name in cache nginx cache-idle nginx-idle; do
    case $name in
    cache) label="murmelo-cache POST N" ;;
    nginx) label="nginx static GET" ;;
    cache-idle) label="murmelo-cache POST N, idle" ;;
    nginx-idle) label="nginx static GET, idle" ;;
    esac
    held=-
    [[ -f $tmp/$name.held ]] && held="$(cat "$tmp/$name.held")/$idle_connections"
    printf '%-30s %12s %9s %9s %9s %9s %7s %10s\n' "$label" "$(rps $name)" \
        "$(pct $name 50)" "$(pct $name 75)" "$(pct $name 90)" "$(pct $name 99)" "$(errors $name)" "$held"
done
awk -v a="$(rps cache)" -v b="$(rps nginx)" -v c="$(rps cache-idle)" -v d="$(rps nginx-idle)" \
    'BEGIN { if (b > 0 && d > 0) printf "ratio murmelo-cache / nginx: %.2f without idle connections, %.2f with them\n", a / b, c / d }'
