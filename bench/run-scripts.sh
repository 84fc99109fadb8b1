#!/bin/sh
# Whole-script benchmarks: builds a release core with jixrun, checks that
# each workload in bench/scripts prints the same checksum under Jix,
# lua5.4, python3 and perl, times the four programs side by side in one
# hyperfine run and prints a table of median times, peak resident memory
# and Jix's ratio to each peer and to the fastest peer (above 1: Jix is
# slower), closed by the geometric mean of every ratio column. A
# benchmark, not a test: CI does not run it.
#
#   bench/run-scripts.sh [runs] [workload ...]
#
# runs defaults to 5. JIX_BENCH_WARMUP sets the warm-up runs per program
# (default 1); JIX_BENCH_CMAKE_ARGS adds arguments to the configure step.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
scripts="$top/bench/scripts"
build="$top/build/bench-scripts"
runs=${1:-5}
[ $# -gt 0 ] && shift
warmup=${JIX_BENCH_WARMUP:-1}
# Every workload of bench/scripts unless some are named.
workloads=${*:-$(cd "$scripts" && ls *.jix | sed 's/\.jix$//')}

# Peak memory comes from GNU time, which minimal systems lack.
if ! /usr/bin/time -f %M true >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get install -y time >/dev/null
fi
if ! command -v hyperfine >/dev/null 2>&1; then
    echo "run-scripts.sh: hyperfine is needed (apt-get install hyperfine)" >&2
    exit 2
fi

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DJIX_BENCH=ON \
    -DJIX_TESTS=OFF ${JIX_BENCH_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)" --target jixrun >/dev/null
jixrun="$build/bin/jixrun"

# The readfile workload reads a generated file named by its first argument;
# every workload gets it, the others ignore it. It is written once, and
# again only when the generator changes.
input="$build/readfile-input.txt"
if [ ! -f "$input" ] || [ "$scripts/readfile-gen.py" -nt "$input" ]; then
    python3 "$scripts/readfile-gen.py" "$input.tmp"
    mv "$input.tmp" "$input"
fi

# name:command:extension for every interpreter compared, Jix first.
peers="jix:$jixrun:jix lua:lua5.4:lua python:python3:py perl:perl:pl"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

status=0
printf '%-10s %8s %8s %8s %8s  %6s %6s %6s %6s  %7s %7s %7s %7s\n' \
    workload jix lua python perl jixMB luaMB pyMB plMB \
    jix/lua jix/py jix/perl jix/best
for w in $workloads; do
    # One run each under GNU time gives the checksum and the peak memory.
    expected=""
    mems=""
    set --
    for p in $peers; do
        name=${p%%:*}
        rest=${p#*:}
        cmd=${rest%:*}
        ext=${rest##*:}
        out=$(/usr/bin/time -f %M -o "$tmp/mem" $cmd "$scripts/$w.$ext" \
            "$input" 2>&1) || true
        if [ -z "$expected" ]; then
            expected=$out
        elif [ "$out" != "$expected" ]; then
            echo "$w: checksum of $name is \"$out\", jix printed \"$expected\"" >&2
            status=1
        fi
        mems="$mems $(tail -n 1 "$tmp/mem")"
        set -- "$@" "$cmd $scripts/$w.$ext $input"
    done
    # A program that fails is reported above; skip the workload's timing.
    if ! hyperfine -N --runs "$runs" --warmup "$warmup" \
        --export-json "$tmp/times.json" "$@" >/dev/null 2>&1; then
        echo "$w: a program failed while being timed" >&2
        status=1
        continue
    fi
    times=$(python3 -c 'import json, sys
print(" ".join("%.4f" % r["median"] for r in json.load(open(sys.argv[1]))["results"]))' \
        "$tmp/times.json")
    echo "$w $times $mems" | awk '{
        best = $3; if ($4 < best) best = $4; if ($5 < best) best = $5
        printf "%-10s %7.3fs %7.3fs %7.3fs %7.3fs  %6.1f %6.1f %6.1f %6.1f  %7.2f %7.2f %7.2f %7.2f\n",
            $1, $2, $3, $4, $5, $6 / 1024, $7 / 1024, $8 / 1024, $9 / 1024,
            $2 / $3, $2 / $4, $2 / $5, $2 / best
    }' | tee -a "$tmp/table"
done
# Geometric means of the ratio columns (the last four).
awk '{ for (i = 0; i < 4; i++) s[i] += log($(NF - 3 + i)); n++ }
    END { if (n) printf "%-10s %8s %8s %8s %8s  %6s %6s %6s %6s  %7.2f %7.2f %7.2f %7.2f\n",
        "geomean", "", "", "", "", "", "", "", "",
        exp(s[0] / n), exp(s[1] / n), exp(s[2] / n), exp(s[3] / n) }' "$tmp/table"
exit $status
