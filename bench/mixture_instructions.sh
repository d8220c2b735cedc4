#!/bin/sh
# Instructions (callgrind) of one binary bubble point from Raoult's start
# and from a neighbouring point's (with and without the tangent-plane check
# of the answer), of the isothermal p-x-y curve and per point of it (with
# and without), and of a ternary flash (bench/mixture_count.cpp):
#   bench/mixture_instructions.sh [program] [reference program]
# (default build-bench/bench/vlefit_mixture_count). A reference program is
# the same source built against another tree with -DVLEFIT_NO_FLASH, e.g.
#   g++ -O2 -std=c++17 -DVLEFIT_NO_FLASH -I OLD/src bench/mixture_count.cpp \
#     OLD/build/src/{mixture,equilibrium,solvers,eos}/lib*.a -lcminpack
# and the last column is then its count over this one's.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$here/build-bench/bench/vlefit_mixture_count}
reference=${2:-}
count() {  # program, function
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "--toggle-collect=*$2*" "$1" 2>&1 >/dev/null |
        sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}
points() {  # program, function
    if [ "$2" = count_pxy_curve ]; then
        "$1" | sed -n 's/.*, p-x-y points \([0-9]*\).*/\1/p'
    else
        "$1" | sed -n 's/.*unchecked p-x-y points \([0-9]*\).*/\1/p'
    fi
}
printf '%-24s %14s %14s %8s\n' operation instructions reference ratio
for f in count_bubble_point count_warm_bubble_point count_unchecked_bubble_point count_pxy_curve \
    count_unchecked_pxy_curve count_ternary_flash; do
    n=$(count "$program" "$f")
    r=-
    ratio=-
    if [ -n "$reference" ] && [ "$f" != count_ternary_flash ]; then
        r=$(count "$reference" "$f")
        ratio=$(python3 -c "print(f'{$r / $n:.1f}')")
    fi
    printf '%-24s %14s %14s %8s\n' "${f#count_}" "$n" "$r" "$ratio"
    if [ "$f" = count_pxy_curve ] || [ "$f" = count_unchecked_pxy_curve ]; then
        np=$(points "$program" "$f")
        pr=-
        ratio=-
        if [ -n "$reference" ]; then
            nr=$(points "$reference" "$f")
            pr=$(( r / nr ))
            ratio=$(python3 -c "print(f'{($r / $nr) / ($n / $np):.1f}')")
        fi
        printf '%-24s %14s %14s %8s\n' "per p-x-y point" $(( n / np )) "$pr" "$ratio"
    fi
done
