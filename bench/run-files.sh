#!/bin/sh
# File-system benchmarks beside Python: glob over a directory of 100,000
# files (glob.glob), and a recursive copy of a tree of 10,000 small files
# in 100 directories (shutil.copytree). Builds a release jixrun, makes the
# inputs in a scratch directory (removed at the end), checks that both
# programs print the same count and times them with hyperfine in one run.
# A benchmark, not a test: CI does not run it.
#
#   bench/run-files.sh [runs]
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/bench-scripts"
runs=${1:-5}
command -v hyperfine >/dev/null 2>&1 || { echo "hyperfine is needed" >&2; exit 2; }
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DJIX_BENCH=ON \
    -DJIX_TESTS=OFF >/dev/null
cmake --build "$build" -j6 --target jixrun >/dev/null
jixrun="$build/bin/jixrun"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
flat = os.path.join(work, "flat")
os.mkdir(flat)
for i in range(100000):
    open(os.path.join(flat, "f%06d.txt" % i), "w").close()
tree = os.path.join(work, "tree")
for d in range(100):
    sub = os.path.join(tree, "d%03d" % d)
    os.makedirs(sub)
    for f in range(100):
        with open(os.path.join(sub, "f%03d.txt" % f), "w") as out:
            out.write("x" * 100)
PY

check() {
    rm -rf "$work/copy"
    a=$("$jixrun" "$top/bench/files/$1.jix" $2)
    rm -rf "$work/copy"
    b=$(python3 "$top/bench/files/$1.py" $2)
    [ "$a" = "$b" ] || { echo "$1: jix printed $a, python $b" >&2; exit 1; }
    echo "$1: both print $a"
}
check globdir "$work/flat"
check copytree "$work/tree $work/copy"

hyperfine -N -w 1 -r "$runs" \
    -n jix-glob "$jixrun $top/bench/files/globdir.jix $work/flat" \
    -n py-glob "python3 $top/bench/files/globdir.py $work/flat"
hyperfine -w 1 -r "$runs" -p "rm -rf $work/copy" \
    -n jix-copytree "$jixrun $top/bench/files/copytree.jix $work/tree $work/copy" \
    -n py-copytree "python3 $top/bench/files/copytree.py $work/tree $work/copy"
