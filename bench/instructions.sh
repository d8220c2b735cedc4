#!/bin/sh
# Instructions of whole runs under callgrind, one line per deck:
#   bench/instructions.sh [program]   (default build/vlefit)
# Each deck runs in a fresh temporary directory with no keyboard input.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$here/build/vlefit}")
for deck in "$here"/examples/*.txt "$here"/bench/decks/*.txt; do
    dir=$(mktemp -d)
    cp "$deck" "$dir/input.TXT"
    instructions=$(cd "$dir" && valgrind --tool=callgrind --callgrind-out-file=/dev/null \
        "$program" </dev/null 2>&1 >/dev/null | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
    printf '%-28s %14s\n' "$(basename "$deck" .txt)" "$instructions"
    rm -rf "$dir"
done
