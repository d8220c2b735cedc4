#!/bin/sh
# Instructions of whole runs under callgrind, one line per deck:
#   bench/instructions.sh [program]   (default build/vlefit)
# Two runs of each deck, each in a fresh temporary directory with no
# keyboard input: the classic run (the deck as input.TXT, no arguments) and
# a fit from the command line (`vlefit DECK --out DIR`: bounded, with the
# uncertainty and the model's critical point).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$here/build/vlefit}")
count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" </dev/null 2>&1 >/dev/null |
        sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}
printf '%-28s %14s %14s\n' deck classic command-line
for deck in "$here"/examples/*.txt "$here"/bench/decks/*.txt; do
    dir=$(mktemp -d)
    cp "$deck" "$dir/input.TXT"
    classic=$(cd "$dir" && count "$program")
    command_line=$(cd "$dir" && count "$program" "$deck" --out "$dir/out")
    printf '%-28s %14s %14s\n' "$(basename "$deck" .txt)" "$classic" "$command_line"
    rm -rf "$dir"
done
