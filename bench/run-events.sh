#!/bin/sh
# Event-loop benchmarks: builds a release jixcon and runs the workloads of
# bench/events under Jix, Python 3 (asyncio, selectors) and Perl 5 side by
# side, printing one table: CPU time of an idle 2 s wait, mean lateness of
# a 10 ms timer, 100,000 zero-delay timer events, 100,000 readable
# wake-ups over a fifo, and the throughput of a background fcopy of a
# 100 MB file against cat. A benchmark, not a test: CI does not run it.
#
#   bench/run-events.sh [runs]
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/bench-events"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DJIX_TESTS=OFF >/dev/null
cmake --build "$build" -j6 --target jixcon >/dev/null
JIX_LIBRARY="$top/library" exec python3 "$top/bench/events/measure.py" \
    "$build/bin/jixcon" "$top/bench/events" "$build" "${1:-3}"
