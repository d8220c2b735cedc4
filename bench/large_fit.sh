#!/bin/sh
# Instructions of the fit against the number of points per set, under
# callgrind: for each N (default 100 500 1000) a fit file from
# bench/large_fit.py, fitted with `vlefit fit`. Columns:
#   points      per set (the fit has twice as many residuals)
#   process     instructions of the whole process
#   solver      those of the least-squares solver and everything it calls
#   vectors     residual vectors (function evaluations plus Jacobian columns)
#   per point   solver / vectors / residuals: instructions per point and
#               residual vector
#   bench/large_fit.sh [program] [N...]   (default build/vlefit)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$here/build/vlefit}")
[ $# -gt 0 ] && shift
sizes=${*:-100 500 1000}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '%-8s %14s %14s %8s %10s\n' points process solver vectors 'per point'
for n in $sizes; do
    python3 "$here/bench/large_fit.py" "$n" "$scratch/$n" "$program"
    cd "$scratch/$n"
    process=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" fit fit.toml </dev/null 2>&1 \
        >/dev/null | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
    solver=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect=lmdif "$program" fit fit.toml \
        </dev/null 2>&1 >/dev/null | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
    "$program" fit fit.toml --json vectors.json </dev/null >/dev/null
    vectors=$(python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
free = sum(1 for p in d["parameters"].values() if isinstance(p, dict) and p.get("fitted"))
print(d["fit"]["function_evaluations"] + d["fit"]["jacobian_evaluations"] * free)' vectors.json)
    printf '%-8s %14s %14s %8s %10s\n' "$n" "$process" "$solver" "$vectors" $((solver / vectors / (2 * n)))
    cd "$here"
done
