#!/usr/bin/env bash
# Builds LW Web Server and runs its tests or the server.
#   ./build.sh test   build everything and run every test
#   ./build.sh run    build lwwserv and start it on the bundled example server root
# LWWS_SANITIZE=address,undefined (or thread) builds into its own folder with those sanitizers.
# LWWS_BUILD_TARGET builds only those targets (names separated by blanks); LWWS_TEST_FILTER
# runs only the tests whose names match that regular expression (ctest -R), and
# LWWS_TEST_EXCLUDE leaves out those whose names match it (ctest -E).
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"

install_missing() {
    local need=()
    command -v cmake >/dev/null || need+=(cmake)
    command -v ninja >/dev/null || need+=(ninja-build)
    command -v g++ >/dev/null || need+=(g++)
    [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
    [ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
    [ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
    command -v curl >/dev/null || need+=(curl)
    command -v python3 >/dev/null || need+=(python3)
    command -v flex >/dev/null || need+=(flex)
    command -v bison >/dev/null || need+=(bison)
    # The monitor's desktop backend, and its tests on a virtual display with a tray.
    ls /usr/lib/*/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake >/dev/null 2>&1 || need+=(qt6-base-dev)
    command -v Xvfb >/dev/null || need+=(xvfb)
    command -v trayer >/dev/null || need+=(trayer)
    command -v xdotool >/dev/null || need+=(xdotool)
    command -v xwininfo >/dev/null || need+=(x11-utils)
    command -v import >/dev/null || need+=(imagemagick)
    [ ${#need[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "installing: ${need[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
}

configure() {
    local dir=build
    local sanitize=${LWWS_SANITIZE:-}
    [ -n "$sanitize" ] && dir="build-${sanitize//,/-}"
    local compiler=()
    # ThreadSanitizer and the fuzzer want clang; the rest builds with the default compiler.
    [ "$sanitize" = thread ] && command -v clang++ >/dev/null && compiler=(-DCMAKE_CXX_COMPILER=clang++)
    cmake -S . -B "$dir" -G Ninja -DLWWS_SANITIZE="$sanitize" "${compiler[@]}" >/dev/null
    echo "$dir"
}

jobs=$(nproc 2>/dev/null || echo 4)
case "${1:-}" in
test)
    install_missing
    dir=$(configure)
    target=()
    if [ -n "${LWWS_BUILD_TARGET:-}" ]; then
        read -r -a names <<<"$LWWS_BUILD_TARGET"
        target=(--target "${names[@]}")
    fi
    filter=()
    [ -n "${LWWS_TEST_FILTER:-}" ] && filter=(-R "$LWWS_TEST_FILTER")
    [ -n "${LWWS_TEST_EXCLUDE:-}" ] && filter+=(-E "$LWWS_TEST_EXCLUDE")
    cmake --build "$dir" -j "$jobs" "${target[@]}"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 "${filter[@]}"
    ;;
run)
    install_missing
    dir=$(configure)
    cmake --build "$dir" -j "$jobs" --target lwwserv
    # The registry, service and runtime folders of this run live below the
    # build folder; the registry value "serverRoot" names the example root.
    state="$top/$dir/run"
    mkdir -p "$state/registry/software/lunaweir" "$state/services" "$state/runtime"
    chmod 700 "$state/runtime"
    # A registry value is written byte by byte, blanks, '%' and bytes outside
    # printable ASCII as %XX.
    registry_escape() {
        local LC_ALL=C text=$1 c i
        for ((i = 0; i < ${#text}; i++)); do
            c=${text:i:1}
            case "$c" in
            [!\!-~] | %) printf '%%%02X' "'$c" ;;
            *) printf '%s' "$c" ;;
            esac
        done
    }
    # A string value is stored with its terminating NUL.
    printf 'lwws-registry 1\n1 serverRoot %s%%00\n' "$(registry_escape "$top/examples")" \
        >"$state/registry/software/lunaweir/lwws.key"
    export LWWS_REGISTRY_DIR="$state/registry" LWWS_SERVICE_DIR="$state/services" LWWS_RUNTIME_DIR="$state/runtime"
    # No password ships: the first run makes a random one for the Admin
    # realm's user and keeps it (readable by this user only) for later runs.
    # The configuration in use is a copy of the example's, written here at
    # every run with that user added; the repository's files stay unchanged.
    umask 077
    password_file="$state/admin-password"
    if [ ! -s "$password_file" ]; then
        head -c 64 /dev/urandom | base64 -w0 | LC_ALL=C tr -dc 'A-Za-z0-9' | cut -c1-20 >"$password_file"
    fi
    password=$(cat "$password_file")
    encoded=$(printf '%s' "$password" | base64 -w0)
    sed "/^<Realm administrators>/a\\    user admin $encoded" examples/conf/lwws.conf >"$state/lwws.conf"
    umask 022
    echo "lwwserv on $top/examples: http://127.0.0.1:8080/ (Host www.example.test or docs.example.test)," \
        "admin http://127.0.0.1:8081/ (user admin, password $password); Ctrl+\\ stops it"
    exec "$dir/bin/lwwserv" -c -f "$state/lwws.conf"
    ;;
*)
    echo "usage: $0 test|run" >&2
    exit 2
    ;;
esac
