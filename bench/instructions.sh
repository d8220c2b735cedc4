#!/bin/sh
# Instructions of whole runs under callgrind, two lines per deck:
#   bench/instructions.sh [program]   (default build/vlefit)
# Each deck of examples/ and bench/decks/ runs twice, each time in a fresh
# temporary directory with no keyboard input: the classic run (the deck as
# input.TXT, no arguments) and a fit from the command line (`vlefit DECK
# --out DIR`: bounded, with the uncertainty and the model's critical point).
# Columns:
#   process     instructions of the whole process
#   fit         those of the start's evaluation and the fit (the run's stages
#               report_start and fit_data)
#   solves      saturation solves in them (calls of solve_saturation_point)
#   eos         equation-of-state evaluations in them (eos_residual and
#               eos_residual_derivatives)
#   per solve   instructions of one saturation solve, on average
#   per vector  (command line) instructions of the least-squares solver and
#               everything it calls (lmdif with the residual vectors it asks
#               for), divided by those vectors (function evaluations plus
#               Jacobian columns, from the run's JSON document)
#   floor       (command line) instructions of one residual vector solved by
#               warm-started Newton a Jacobian column's step from the fit's
#               answer, with no solver around it (bench/newton_floor.cpp,
#               when built beside the program: make bench)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$here/build/vlefit}")
measure() {  # label, then the command line; runs in the current directory
    label=$1
    shift
    process=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" </dev/null 2>&1 >/dev/null |
        sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
    valgrind --tool=callgrind --callgrind-out-file=fit.out '--toggle-collect=*report_start*' \
        '--toggle-collect=*fit_data*' "$@" </dev/null >/dev/null 2>fit.err
    fit=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' fit.err)
    per_vector=-
    floor=-
    if [ "$label" = command-line ]; then
        valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect=lmdif "$@" </dev/null \
            >/dev/null 2>solver.err
        solver=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' solver.err)
        "$@" --json vectors.json </dev/null >/dev/null 2>&1 || true
        vectors=$(python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
free = sum(1 for p in d["parameters"].values() if isinstance(p, dict) and p.get("fitted"))
print(d["fit"]["function_evaluations"] + d["fit"]["jacobian_evaluations"] * free)' vectors.json)
        per_vector=$(( solver / (vectors > 0 ? vectors : 1) ))
        if [ -x "$floor_program" ]; then
            floor_vectors=$("$floor_program" "$deck" | cut -d' ' -f1)
            floor_total=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null '--toggle-collect=*floor_vectors*' \
                "$floor_program" "$deck" </dev/null 2>&1 >/dev/null | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
            floor=$(( floor_total / (floor_vectors > 0 ? floor_vectors : 1) ))
        fi
    fi
    set -- $(python3 "$here/bench/callgrind_counts.py" fit.out "vlefit::solve_saturation_point(" \
        "vlefit::eos_residual(vlefit::EosStateT<double> const&" "vlefit::eos_residual_derivatives(vlefit::EosStateT<double> const&")
    per_solve=$(( $2 / ($1 > 0 ? $1 : 1) ))
    printf '%-26s %-13s %12s %12s %7s %8s %10s %10s %8s\n' "$deck_name" "$label" "$process" "$fit" "$1" $(( $3 + $5 )) "$per_solve" "$per_vector" "$floor"
}
floor_program=$(dirname "$program")/bench/vlefit_newton_floor
printf '%-26s %-13s %12s %12s %7s %8s %10s %10s %8s\n' deck run process fit solves eos "per solve" "per vector" floor
for deck in "$here"/examples/*.txt "$here"/bench/decks/*.txt; do
    deck_name=$(basename "$deck" .txt)
    dir=$(mktemp -d)
    cp "$deck" "$dir/input.TXT"
    (cd "$dir" && measure classic "$program")
    (cd "$dir" && measure command-line "$program" "$deck" --out "$dir/out")
    rm -rf "$dir"
done
