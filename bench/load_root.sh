# Shared by the load scripts (sourced): the server root they run lwwserv on.

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# make_load_root ROOT PORT: htdocs with a 1 KB and a 100 KB file, a script
# page and a static file that both answer "Hello, world", and a
# configuration made for load (limits high, resource limit off, a large cache).
make_load_root() {
    local root=$1 port=$2
    mkdir -p "$root/conf" "$root/logs" "$root/htdocs"
    head -c 768 /dev/urandom | base64 -w 0 | head -c 1024 >"$root/htdocs/1k.txt"
    head -c 76800 /dev/urandom | base64 -w 0 | head -c 102400 >"$root/htdocs/100k.txt"
    printf 'Hello, world' >"$root/htdocs/hello.html"
    printf '<?lwl echo("Hello, world"); ?>' >"$root/htdocs/hello.wlw"
    cat >"$root/conf/lwws.conf" <<EOF
ServerRoot $root
LogLevel INFO
LogFormatType NCSA
MaxClients 2000
MaxMemoryCache 65536
ServerPort $port
BindAddress 127.0.0.1
MaxOpenConnectionsPerIP 2000
MaxRequestsPerConnection 100000000
MaxRequestsPerResourcePerIP 0
ConnectionTimeout 86400
ConnectionIdleTimeout 60
<WEBSITE bench>
    DocumentRoot htdocs
</WEBSITE>
<Directory {bench}>
    deny none
</Directory>
EOF
}

# start_lwwserv SERVER ROOT WORK [VAR=value ...]: starts it in console mode with
# its registry, service and runtime folders in WORK; sets lwws_pid.
start_lwwserv() {
    local server=$1 root=$2 work=$3
    shift 3
    mkdir -p "$work/registry" "$work/services" "$work/runtime"
    chmod 700 "$work/runtime"
    env LWWS_REGISTRY_DIR="$work/registry" LWWS_SERVICE_DIR="$work/services" LWWS_RUNTIME_DIR="$work/runtime" \
        "$@" "$server" -c -f "$root/conf/lwws.conf" >"$work/lwwserv.out" 2>&1 &
    lwws_pid=$!
}
