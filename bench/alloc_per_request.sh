#!/usr/bin/env bash
# Heap allocations per keep-alive request: lwwserv runs on the load test's
# configuration with bench/alloc_count.c preloaded, one client sends N GETs of
# a cached 1 KB file over one connection, and the count of allocations made
# meanwhile, less those of an idle moment as long, is divided by N.
#   bench/alloc_per_request.sh [build folder] [N]   (defaults: build, 20000)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/load_root.sh"
build=${1:-build}
[[ $build = /* ]] || build="$top/$build"
requests=${2:-20000}

if [ ! -x "$build/bin/lwwserv" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target lwwserv >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/lwws-allocs-XXXXXX")
lwws_pid=""
cleanup() {
    [ -n "$lwws_pid" ] && kill "$lwws_pid" 2>/dev/null && wait "$lwws_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cc -O2 -shared -fPIC -o "$work/alloc_count.so" "$top/bench/alloc_count.c" -ldl -lpthread

port=$(free_port)
root="$work/root"
make_load_root "$root" "$port"
start_lwwserv "$build/bin/lwwserv" "$root" "$work" ALLOC_COUNT_FILE="$work/allocs" LD_PRELOAD="$work/alloc_count.so"

python3 - "$port" "$requests" "$work/allocs" <<'EOF'
import socket, sys, time
port, requests, counter = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
request = f"GET /1k.txt HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: Keep-Alive\r\n\r\n".encode()

def count():
    time.sleep(0.3)  # the counter file is written ten times a second
    with open(counter) as f:
        return int(f.read())

def get_all(sock, n):
    pending = b""
    for _ in range(n):
        sock.sendall(request)
        while b"\r\n\r\n" not in pending:
            pending += sock.recv(65536)
        head, _, pending = pending.partition(b"\r\n\r\n")
        if not head.startswith(b"HTTP/1.1 200"):
            sys.exit("unexpected answer: " + head.decode(errors="replace"))
        length = next(int(line.split(b":")[1]) for line in head.split(b"\r\n")
                      if line.lower().startswith(b"content-length:"))
        while len(pending) < length:
            pending += sock.recv(65536)
        pending = pending[length:]

for _ in range(200):
    try:
        sock = socket.create_connection(("127.0.0.1", port))
        break
    except OSError:
        time.sleep(0.05)
else:
    sys.exit("nothing listens on port %d" % port)
get_all(sock, 100)  # the file is in the cache, the connection's buffers grown
idle_from = count()
started = time.monotonic()
get_all(sock, requests)
took = time.monotonic() - started
busy = count() - idle_from
time.sleep(took)
idle = count() - idle_from - busy
sock.close()
print(f"{requests} keep-alive GETs of a cached 1 KB file: {busy} allocations, "
      f"{idle} in as long idle; {(busy - idle) / requests:.1f} per request "
      f"({count()} since the server started)")
EOF
