#!/usr/bin/env bash
# Load test of lwwserv with wrk: requests per second for a 1 KB and a 100 KB
# file, with keep-alive and with a new connection per request, 64 connections,
# then a script page answering "Hello, world" beside a static file of the same
# body (keep-alive) with their ratio, and the server's peak memory. When nginx is there (Debian's package; it is
# installed when missing and possible) it serves the same files in the same
# run, and each row shows lwwserv's rate as a share of nginx's.
#   bench/load.sh [build folder]      (default: build)
# LOAD_DURATION (seconds per run, default 5), LOAD_ROUNDS (runs per server
# and row, taken in turns and averaged, default 2), LOAD_THREADS (wrk threads,
# default 4), LOAD_CONNECTIONS (default 64). Heap allocations per request on
# the same configuration: bench/alloc_per_request.sh. A last row repeats the
# 1 KB keep-alive one with LOAD_MANY_CONNECTIONS (default 512) connections.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/load_root.sh"
build=${1:-build}
[[ $build = /* ]] || build="$top/$build"
duration=${LOAD_DURATION:-5}
threads=${LOAD_THREADS:-4}
connections=${LOAD_CONNECTIONS:-64}
many_connections=${LOAD_MANY_CONNECTIONS:-512}
rounds=${LOAD_ROUNDS:-2}

apt_install() {
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q >/dev/null &&
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$@" >/dev/null
}
command -v wrk >/dev/null || apt_install wrk
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || apt_install nginx-light ||
    echo "nginx is not available: lwwserv alone"
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx_bin" ] || nginx_bin=""

if [ ! -x "$build/bin/lwwserv" ]; then
    cmake -S "$top" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target lwwserv >/dev/null
server="$build/bin/lwwserv"

work=$(mktemp -d "${TMPDIR:-/tmp}/lwws-load-XXXXXX")
lwws_pid=""
nginx_pid=""
cleanup() {
    [ -n "$lwws_pid" ] && kill "$lwws_pid" 2>/dev/null && wait "$lwws_pid" 2>/dev/null
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

wait_listening() {
    local port=$1
    for _ in $(seq 200); do
        curl -s -o /dev/null "http://127.0.0.1:$port/1k.txt" && return 0
        sleep 0.05
    done
    echo "nothing listens on port $port" >&2
    return 1
}

# VmHWM in KB, summed over the processes given.
peak_kb() {
    local total=0 pid kb
    for pid in "$@"; do
        kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
        total=$((total + ${kb:-0}))
    done
    echo "$total"
}

# The files: the same bytes for both servers.
root="$work/root"
lwws_port=$(free_port)
make_load_root "$root" "$lwws_port"
start_lwwserv "$server" "$root" "$work"
wait_listening "$lwws_port"

nginx_port=""
if [ -n "$nginx_bin" ]; then
    nginx_port=$(free_port)
    prefix="$work/nginx"
    mkdir -p "$prefix/logs"
    user_line=""
    # Started as root, the workers would switch to an account that cannot read $work.
    [ "$(id -u)" -eq 0 ] && user_line="user $(id -un) $(id -gn);"
    cat >"$prefix/nginx.conf" <<EOF
$user_line
worker_processes auto;
pid $prefix/nginx.pid;
error_log $prefix/logs/error.log;
events { worker_connections 4096; }
http {
    types { text/plain txt; }
    access_log $prefix/logs/access.log combined;
    client_body_temp_path $prefix/body;
    proxy_temp_path $prefix/proxy;
    fastcgi_temp_path $prefix/fastcgi;
    uwsgi_temp_path $prefix/uwsgi;
    scgi_temp_path $prefix/scgi;
    sendfile on;
    keepalive_requests 100000000;
    keepalive_timeout 60;
    server {
        listen 127.0.0.1:$nginx_port;
        root $root/htdocs;
    }
}
EOF
    "$nginx_bin" -p "$prefix" -c "$prefix/nginx.conf" -g "daemon off;" 2>"$prefix/start.err" &
    nginx_pid=$!
    if ! wait_listening "$nginx_port"; then
        cat "$prefix/start.err" >&2
        nginx_port=""
    fi
fi

# Requests per second of one wrk run; "-" when any answer failed (wrk saw a
# status other than 2xx or a socket error), with wrk's output on stderr.
rate() {
    local port=$1 file=$2 connection=$3 clients=${4:-$connections} out
    out=$(wrk -t "$threads" -c "$clients" -d "${duration}s" -H "Connection: $connection" \
        "http://127.0.0.1:$port/$file" 2>&1)
    if grep -q -E "Non-2xx|Socket errors:.*(connect|read|write|timeout) [1-9]" <<<"$out"; then
        echo "wrk reported errors against port $port:" >&2
        echo "$out" >&2
        echo "-"
        return
    fi
    awk '/^Requests\/sec:/ { printf "%.0f", $2 }' <<<"$out"
}

# mean RATE...: their mean, "-" when any is.
mean() {
    awk 'BEGIN { for (i = 1; i < ARGC; i++) { if (ARGV[i] == "-") { print "-"; exit } sum += ARGV[i] }
                 printf "%.0f", sum / (ARGC - 1) }' "$@"
}

# row FILE CONNECTION CLIENTS: one line of the table. The two servers take
# turns, rounds times each, so that a change in the machine's load between
# runs weighs on both alike.
row() {
    local file=$1 connection=$2 clients=$3 ours theirs="-" ratio="-" label
    local -a our_rates=() their_rates=()
    for _ in $(seq "$rounds"); do
        our_rates+=("$(rate "$lwws_port" "$file" "$connection" "$clients")")
        [ -n "$nginx_port" ] && their_rates+=("$(rate "$nginx_port" "$file" "$connection" "$clients")")
    done
    ours=$(mean "${our_rates[@]}")
    if [ -n "$nginx_port" ]; then
        theirs=$(mean "${their_rates[@]}")
        ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { if (a != "-" && b > 0) printf "%.2f", a / b; else print "-" }')
    fi
    label=$([ "$file" = 1k.txt ] && echo "1 KB" || echo "100 KB")
    printf '%-7s %-11s %11s %14s %14s %8s\n' "$label" "$connection" "$clients" "$ours" "$theirs" "$ratio"
}

echo "wrk: $threads threads, ${duration} s per run, $rounds runs per server and row in turns, averaged; request logs on"
printf '%-7s %-11s %11s %14s %14s %8s\n' "file" "connection" "connections" "lwwserv req/s" "nginx req/s" "ratio"
for file in 1k.txt 100k.txt; do
    for connection in Keep-Alive close; do
        row "$file" "$connection" "$connections"
    done
done
row 1k.txt Keep-Alive "$many_connections"

# A script page is compiled and run for every request; the goal is at least
# half the rate of the static file with the same body.
script_rates=() static_rates=()
for _ in $(seq "$rounds"); do
    script_rates+=("$(rate "$lwws_port" hello.wlw Keep-Alive)")
    static_rates+=("$(rate "$lwws_port" hello.html Keep-Alive)")
done
script_rate=$(mean "${script_rates[@]}")
static_rate=$(mean "${static_rates[@]}")
script_ratio=$(awk -v a="$script_rate" -v b="$static_rate" 'BEGIN { if (a != "-" && b > 0) printf "%.2f", a / b; else print "-" }')
printf '%-12s %-11s %14s\n' "page" "connection" "lwwserv req/s"
printf '%-12s %-11s %14s\n' "script page" "Keep-Alive" "$script_rate"
printf '%-12s %-11s %14s\n' "static file" "Keep-Alive" "$static_rate"
printf 'script page / static file: %s\n' "$script_ratio"

ours_kb=$(peak_kb "$lwws_pid")
if [ -n "$nginx_port" ]; then
    nginx_pids=$(pgrep -d ' ' -P "$nginx_pid" || true)
    theirs_kb=$(peak_kb "$nginx_pid" $nginx_pids)
    printf 'peak memory (VmHWM): lwwserv %d KB; nginx %d KB (master and %d workers)\n' \
        "$ours_kb" "$theirs_kb" "$(wc -w <<<"$nginx_pids")"
else
    printf 'peak memory (VmHWM): lwwserv %d KB\n' "$ours_kb"
fi
printf 'request log lines: lwwserv %d' "$(cat "$root"/logs/bench.log 2>/dev/null | wc -l)"
[ -n "$nginx_port" ] && printf ', nginx %d' "$(wc -l <"$work/nginx/logs/access.log")"
echo
