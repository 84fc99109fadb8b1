#!/bin/sh
# Builds a release core with the micro-benchmarks and runs them.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$top/build/bench" -DCMAKE_BUILD_TYPE=Release -DJIX_BENCH=ON -DJIX_TESTS=OFF >/dev/null
cmake --build "$top/build/bench" -j"$(nproc)" --target jixbench
exec "$top/build/bench/bin/jixbench" "$@"
