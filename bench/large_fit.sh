#!/bin/sh
# Instructions of the fit against the number of points per set, under
# callgrind: for each N (default 100 500 1000) the data of bench/large_fit.py
# fitted twice, as a fit file (`vlefit fit fit.toml`) and as a deck from the
# command line (`vlefit deck.txt --out DIR`). Columns:
#   points      per set (the fit has twice as many residuals)
#   run         fit file or deck
#   process     instructions of the whole process
#   solver      those of the least-squares solver and everything it calls
#   vectors     residual vectors (function evaluations plus Jacobian columns)
#   per point   solver / vectors / residuals: instructions per point and
#               residual vector
# A program that refuses the run (a deck above its capacity) gets a row of
# dashes.
#   bench/large_fit.sh [program] [N...]   (default build/vlefit)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$here/build/vlefit}")
[ $# -gt 0 ] && shift
sizes=${*:-100 500 1000}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
collected() { sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'; }
measure() {  # points, label, then the command line
    n=$1 label=$2
    shift 2
    if ! "$@" --json vectors.json </dev/null >/dev/null 2>&1; then
        printf '%-8s %-10s %14s %14s %8s %10s\n' "$n" "$label" - - - -
        return
    fi
    process=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" </dev/null 2>&1 >/dev/null | collected)
    solver=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect=lmdif "$@" </dev/null 2>&1 \
        >/dev/null | collected)
    vectors=$(python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
free = sum(1 for p in d["parameters"].values() if isinstance(p, dict) and p.get("fitted"))
print(d["fit"]["function_evaluations"] + d["fit"]["jacobian_evaluations"] * free)' vectors.json)
    printf '%-8s %-10s %14s %14s %8s %10s\n' "$n" "$label" "$process" "$solver" "$vectors" \
        $((solver / vectors / (2 * n)))
}
printf '%-8s %-10s %14s %14s %8s %10s\n' points run process solver vectors 'per point'
for n in $sizes; do
    python3 "$here/bench/large_fit.py" "$n" "$scratch/$n" "$program"
    cd "$scratch/$n"
    measure "$n" 'fit file' "$program" fit fit.toml
    measure "$n" deck "$program" deck.txt --out out
    cd "$here"
done
