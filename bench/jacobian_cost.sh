#!/bin/sh
# The Jacobians of the command-line fit under callgrind, lmdif against lmder:
#   bench/jacobian_cost.sh [program]   (default build-bench/bench/vlefit_jacobian_cost)
# One line per deck of examples/ and bench/decks/ and method. Columns:
#   fit          instructions of the start's evaluation and the fit
#   per jac      instructions of one Jacobian (lmdif: cminpack's fdjac2, its
#                forward differences of solved residual vectors; lmder:
#                mapped_jacobian, the implicit Jacobian at the solved states)
#   nfev njev    residual evaluations and Jacobians of the fit
#   S            the sum of squares reached
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$here/build-bench/bench/vlefit_jacobian_cost}")
collected() { sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'; }
printf '%-26s %-6s %12s %10s %5s %5s %s\n' deck method fit "per jac" nfev njev S
for deck in "$here"/examples/*.txt "$here"/bench/decks/*.txt; do
    name=$(basename "$deck" .txt)
    for method in lmdif lmder; do
        fit=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null '--toggle-collect=*timed_fit*' \
            "$program" "$deck" $method 2>&1 >/dev/null | collected)
        if [ $method = lmdif ]; then jac='fdjac2'; else jac='*mapped_jacobian*'; fi
        jacobians=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "--toggle-collect=$jac" \
            "$program" "$deck" $method 2>&1 >/dev/null | collected)
        set -- $("$program" "$deck" $method)
        shift $(( $# - 5 ))
        printf '%-26s %-6s %12s %10s %5s %5s %s\n' "$name" $method "$fit" $(( jacobians / ($3 > 0 ? $3 : 1) )) \
            "$2" "$3" "$1"
    done
done
