#!/bin/sh
# Socket reliability and throughput: a Jix echo server on the loopback
# serves CLIENTS concurrent connections and REQUESTS requests of random
# bytes, each reply checked byte for byte, beside the same server in
# Python asyncio and Perl. With WINE_CLIENTS set, the Windows build's
# jixcon (build/windows, made if missing) runs the same server under Wine
# with that many clients. A benchmark, not a test: CI does not run it.
#
#   bench/run-sockets.sh [clients [requests]]      (default 1000 100000)
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/bench-sockets"
clients=${1:-1000}
requests=${2:-100000}
# Servers and the load generator each hold a descriptor per client.
ulimit -n 8192 2>/dev/null || true
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DJIX_TESTS=OFF >/dev/null
cmake --build "$build" -j6 --target jixcon >/dev/null
set -- "$build/bin/jixcon" "$top/bench/sockets" "$clients" "$requests"
if [ -n "${WINE_CLIENTS:-}" ]; then
    win="$top/build/windows"
    if [ ! -f "$win/bin/jixcon.exe" ]; then
        cmake -S "$top" -B "$win" -DCMAKE_TOOLCHAIN_FILE="$top/win/mingw-toolchain.cmake" \
              -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$win" -j6 --target jixcon >/dev/null
    fi
    export WINEPREFIX="${WINEPREFIX:-$win/../wineprefix}"
    set -- "$@" "$win/bin/jixcon.exe" "$WINE_CLIENTS"
fi
JIX_LIBRARY="$top/library" exec python3 "$top/bench/sockets/measure.py" "$@"
