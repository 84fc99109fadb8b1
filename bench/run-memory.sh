#!/bin/sh
# Memory per element: builds a release jixrun, then runs each structure of
# bench/memory (an array with keys k0 ..., a list of integers, a list of
# short strings) under Jix, lua5.4, python3 and perl with n elements and
# with none, and prints the peak resident memory (GNU time) and the bytes
# per element, (peak(n) - peak(0)) / n. A benchmark, not a test.
#
#   bench/run-memory.sh [n]
#
# n defaults to 1000000.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/bench/memory"
build="$top/build/bench-scripts"
n=${1:-1000000}

if ! /usr/bin/time -f %M true >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get install -y time >/dev/null
fi
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DJIX_BENCH=ON \
    -DJIX_TESTS=OFF ${JIX_BENCH_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)" --target jixrun >/dev/null
jixrun="$build/bin/jixrun"

peers="jix:$jixrun:jix lua:lua5.4:lua python:python3:py perl:perl:pl"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Peak resident kilobytes of one run.
peak() {
    /usr/bin/time -f %M -o "$tmp/mem" "$@" >/dev/null
    tail -n 1 "$tmp/mem"
}

printf '%-8s %9s %9s %9s %9s   %7s %7s %7s %7s\n' structure jixMB luaMB \
    pyMB plMB jixB/el luaB/el pyB/el plB/el
for s in array list string; do
    mbs=""
    per=""
    for p in $peers; do
        rest=${p#*:}
        cmd=${rest%:*}
        ext=${rest##*:}
        full=$(peak $cmd "$dir/$s.$ext" "$n")
        empty=$(peak $cmd "$dir/$s.$ext" 0)
        mbs="$mbs $(awk -v k="$full" 'BEGIN { printf "%.1f", k / 1024 }')"
        per="$per $(awk -v f="$full" -v e="$empty" -v n="$n" \
            'BEGIN { printf "%.0f", (f - e) * 1024 / n }')"
    done
    # shellcheck disable=SC2086
    printf '%-8s %9s %9s %9s %9s   %7s %7s %7s %7s\n' "$s" $mbs $per
done
