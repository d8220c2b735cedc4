#!/bin/sh
# Several starts and the bootstrap on one thread and on many:
#   bench/threads.sh [program] [threads] [runs]
# (defaults build/vlefit, the CPUs this process may use, 7 runs). For each
# example deck: the median wall time of `--starts 8` and of `--bootstrap
# 1000` with --threads 1 and --threads THREADS (runs alternating), the
# speed-up and the parallel efficiency (speed-up / threads), and the same of
# the bootstrap alone (each time less that of the run without it). With
# valgrind: the instructions of each of the eight starts (callgrind, one
# thread; the first column is the work before the first start: the deck,
# the start's evaluation and the screening of the candidates), which bound
# the speed-up of several starts: on many threads they take as long as the
# longest one.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$here/build/vlefit}")
threads=${2:-$(nproc)}
runs=${3:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds() {  # command line: wall seconds of one run
    python3 -c 'import subprocess, sys, time
t = time.monotonic()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(time.monotonic() - t)' "$@"
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
timed() {  # name, then the options: prints the median of one thread and of many
    name=$1
    shift
    : >"$work/one"
    : >"$work/many"
    r=0
    while [ "$r" -lt "$runs" ]; do
        seconds "$program" "$deck" --out "$work/out" "$@" --threads 1 >>"$work/one"
        seconds "$program" "$deck" --out "$work/out" "$@" --threads "$threads" >>"$work/many"
        r=$((r + 1))
    done
    echo "$name $(median <"$work/one") $(median <"$work/many")"
}
echo "load: $(cut -d' ' -f1-3 /proc/loadavg); $threads threads; medians of $runs runs (s)"
printf '%-22s %-15s %8s %8s %8s %10s\n' deck run "1 thread" "$threads" speed-up efficiency
for deck in "$here"/examples/*.txt; do
    name=$(basename "$deck" .txt)
    set -- $(timed single) $(timed starts --starts 8) $(timed bootstrap --bootstrap 1000)
    printf '%-22s %-15s %8.3f %8.3f %8.2f %10.2f\n' "$name" "--starts 8" "$5" "$6" \
        "$(echo "$5 $6" | awk '{print $1 / $2}')" "$(echo "$5 $6 $threads" | awk '{print $1 / $2 / $3}')"
    printf '%-22s %-15s %8.3f %8.3f %8.2f %10.2f\n' "$name" "--bootstrap" "$8" "$9" \
        "$(echo "$8 $9" | awk '{print $1 / $2}')" "$(echo "$8 $9 $threads" | awk '{print $1 / $2 / $3}')"
    printf '%-22s %-15s %8.3f %8.3f %8.2f %10.2f\n' "$name" "bootstrap alone" \
        "$(echo "$8 $2" | awk '{print $1 - $2}')" "$(echo "$9 $3" | awk '{print $1 - $2}')" \
        "$(echo "$8 $2 $9 $3" | awk '{print ($1 - $2) / ($3 - $4)}')" \
        "$(echo "$8 $2 $9 $3 $threads" | awk '{print ($1 - $2) / ($3 - $4) / $5}')"
done
if command -v valgrind >/dev/null; then
    echo "instructions (M) before the first start, then of each of --starts 8 (the last with the rest of the run):"
    for deck in "$here"/examples/*.txt; do
        rm -f "$work"/cg.*
        valgrind --tool=callgrind '--dump-before=*fit_from*' --callgrind-out-file="$work/cg" "$program" "$deck" \
            --starts 8 --threads 1 --out "$work/out" >/dev/null 2>&1 || true
        printf '%-22s' "$(basename "$deck" .txt)"
        for f in $(cd "$work" && ls cg.* | sort -t. -k2 -n) cg; do
            sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$work/$f" | awk '{printf " %7.1f", $1 / 1e6}'
        done
        echo
    done
fi
