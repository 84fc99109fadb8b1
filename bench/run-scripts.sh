#!/bin/sh
# Whole-script benchmarks: builds a release core with jixrun, checks that
# each workload in bench/scripts prints the same checksum under Jix,
# lua5.4, python3 and perl, then times each program side by side and
# prints the median times and Jix's ratio to each peer (above 1: Jix is
# slower). Not part of the test suite.
#
#   bench/run-scripts.sh [runs] [workload ...]
#
# JIX_BENCH_CMAKE_ARGS adds arguments to the configure step.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
scripts="$top/bench/scripts"
build="$top/build/bench-scripts"
runs=${1:-5}
[ $# -gt 0 ] && shift
# Every workload of bench/scripts unless some are named.
workloads=${*:-$(cd "$scripts" && ls *.jix | sed 's/\.jix$//')}

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DJIX_BENCH=ON \
    -DJIX_TESTS=OFF ${JIX_BENCH_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)" --target jixrun >/dev/null
jixrun="$build/bin/jixrun"

# name:command-prefix:extension for every interpreter compared.
peers="jix:$jixrun:jix lua:lua5.4:lua python:python3:py perl:perl:pl"

# Median wall time of a command in seconds, by hyperfine or by a timing
# loop when hyperfine is missing.
median() {
    if command -v hyperfine >/dev/null 2>&1; then
        json=$(mktemp)
        hyperfine -N --runs "$runs" --warmup 1 --export-json "$json" "$*" \
            >/dev/null 2>&1
        python3 -c 'import json,sys; print("%.4f" % json.load(open(sys.argv[1]))["results"][0]["median"])' "$json"
        rm -f "$json"
    else
        i=0
        : >"${TMPDIR:-/tmp}/jixtimes.$$"
        while [ $i -lt "$runs" ]; do
            t0=$(date +%s%N)
            "$@" >/dev/null
            t1=$(date +%s%N)
            echo $(( (t1 - t0) / 1000 )) >>"${TMPDIR:-/tmp}/jixtimes.$$"
            i=$((i + 1))
        done
        sort -n "${TMPDIR:-/tmp}/jixtimes.$$" |
            awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.4f\n", m / 1e6 }'
        rm -f "${TMPDIR:-/tmp}/jixtimes.$$"
    fi
}

status=0
printf '%-10s %10s %10s %10s %10s   %8s %8s %8s\n' workload jix lua python perl \
    "jix/lua" "jix/py" "jix/perl"
for w in $workloads; do
    expected=""
    for p in $peers; do
        name=${p%%:*}
        rest=${p#*:}
        cmd=${rest%:*}
        ext=${rest##*:}
        out=$($cmd "$scripts/$w.$ext" 2>&1) || true
        if [ -z "$expected" ]; then
            expected=$out
        elif [ "$out" != "$expected" ]; then
            echo "$w: checksum of $name is \"$out\", jix printed \"$expected\"" >&2
            status=1
        fi
    done
    times=""
    for p in $peers; do
        rest=${p#*:}
        cmd=${rest%:*}
        ext=${rest##*:}
        times="$times $(median $cmd "$scripts/$w.$ext")"
    done
    echo "$w $times" | awk '{ printf "%-10s %9.3fs %9.3fs %9.3fs %9.3fs   %8.2f %8.2f %8.2f\n", $1, $2, $3, $4, $5, $2 / $3, $2 / $4, $2 / $5 }'
done
exit $status
