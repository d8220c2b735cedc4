#!/bin/sh
# Regenerates the golden runs: every deck of test_golden.cpp run by the given
# program (default build/vlefit) in a fresh temporary directory with no
# keyboard input; the console, the error stream and both reports are stored
# in tests/golden/<name>/ (or under the folder given as second argument).
#   tests/golden/regenerate.sh [program] [folder]
# Compare with the stored files before committing: tests/golden/compare.py.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "${1:-$here/build/vlefit}")
target=${2:-$here/tests/golden}
while read -r name deck; do
    dir=$(mktemp -d)
    cp "$here/$deck" "$dir/input.TXT"
    (cd "$dir" && "$program" </dev/null >console.txt 2>stderr.txt) || true
    mkdir -p "$target/$name"
    for f in console.txt stderr.txt init_guess output.txt; do cp "$dir/$f" "$target/$name/$f"; done
    rm -rf "$dir"
done <<DECKS
methane_pc examples/methane_pc.txt
hexane_hr examples/hexane_hr.txt
methanol_pc_2b examples/methanol_pc_2b.txt
co2_pc_quadrupolar examples/co2_pc_quadrupolar.txt
methane_small tests/golden/decks/methane_small.txt
methane_xp_out tests/golden/decks/methane_xp_out.txt
hexane_pc_rough tests/golden/decks/hexane_pc_rough.txt
methanol_density_only tests/golden/decks/methanol_density_only.txt
DECKS
