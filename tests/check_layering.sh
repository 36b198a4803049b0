#!/usr/bin/env bash
# Fails when a library includes a header of a library that is not below it.
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"
# folder: the folders its headers may come from
allowed() {
    case "$1" in
    platform) echo "platform" ;;
    foundation) echo "platform foundation" ;;
    webserver) echo "platform foundation webserver" ;;
    script) echo "platform foundation script" ;;
    serverscript) echo "platform foundation webserver script serverscript" ;;
    monitor) echo "platform foundation monitor" ;;
    esac
}
status=0
for lib in platform foundation webserver script serverscript monitor; do
    [ -d "$lib" ] || continue
    ok=" $(allowed "$lib") "
    while IFS= read -r line; do
        file=${line%%:*}
        dir=$(sed -E 's/.*#include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$line")
        case "$ok" in
        *" $dir "*) ;;
        *)
            echo "layering: $file includes a header of $dir/"
            status=1
            ;;
        esac
    done < <(grep -rHE '^[[:space:]]*#include[[:space:]]*"[^/"]+/' "$lib" --include='*.h' --include='*.cpp' || true)
done
# Only the platform layer includes POSIX headers.
if grep -rnE '^[[:space:]]*#include[[:space:]]*<(unistd|fcntl|pthread|sys/[a-z_]+|netinet/[a-z_]+|arpa/inet|poll|signal|dirent|spawn)\.h>' \
    foundation webserver script serverscript monitor --include='*.h' --include='*.cpp' 2>/dev/null; then
    echo "layering: a POSIX header outside platform/"
    status=1
fi
# Qt belongs to the monitor's desktop backend alone.
if grep -rlE '^[[:space:]]*#include[[:space:]]*<Q[A-Za-z]*(/[A-Za-z]+)?>' \
    platform foundation webserver script serverscript monitor apps --include='*.h' --include='*.cpp' 2>/dev/null |
    grep -v '^platform/os_monitor_qt'; then
    echo "layering: a Qt header outside platform/os_monitor_qt*"
    status=1
fi
[ "$status" -eq 0 ] && echo "layering: every include goes downwards"
exit "$status"
