#!/bin/sh
# A batch bound by its file writes, on the disk that holds TMPDIR:
#   bench/batch_writes.sh [program] [decks] [jobs] [runs]
# (defaults build/vlefit, 500 copies of examples/methane_pc.txt, the CPUs
# this process may use, 7 runs). Each run fits the decks into a fresh output
# folder (new files; a second run into the same folder replaces them, and
# ext4 then also pays for the inodes just freed, as it does for a minute
# after any removal of many files: the folders are removed at the end), with
# --jobs 1 and --jobs JOBS in turn, and prints the median wall time of each
# and their ratio. Then one run of each under strace -c -f: the calls that
# make a report durable (fsync, rename) and the failed calls by name (ENOENT
# of the look-up that finds a report's name free, one per new file; futex
# EAGAIN of threads that met a lock taken).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$here/build/vlefit}")
decks=${2:-500}
jobs=${3:-$(nproc)}
runs=${4:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/decks"
i=0
while [ "$i" -lt "$decks" ]; do
    cp "$here/examples/methane_pc.txt" "$work/decks/deck$i.txt"
    i=$((i + 1))
done
wall() {  # jobs: seconds of one batch into a new folder
    out=$(mktemp -d -p "$work")
    python3 -c 'import subprocess, sys, time
t = time.monotonic()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(time.monotonic() - t)' "$program" batch "$work/decks" --out "$out" --jobs "$1" --no-progress
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
: >"$work/one"
: >"$work/many"
r=0
while [ "$r" -lt "$runs" ]; do
    wall 1 >>"$work/one"
    wall "$jobs" >>"$work/many"
    r=$((r + 1))
done
one=$(median <"$work/one")
many=$(median <"$work/many")
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%d decks, median of %d runs: --jobs 1 %.3f s, --jobs %d %.3f s, %.1f times faster\n' \
    "$decks" "$runs" "$one" "$jobs" "$many" "$(echo "$one $many" | awk '{print $1 / $2}')"
if command -v strace >/dev/null; then
    for j in 1 "$jobs"; do
        out=$(mktemp -d -p "$work")
        strace -c -f -o "$work/strace" "$program" batch "$work/decks" --out "$out" --jobs "$j" --no-progress >/dev/null
        printf -- '--jobs %s: ' "$j"
        awk '$NF == "fsync" || $NF == "rename" || $NF == "readlink" || $NF == "fchmod" {printf "%s %s, ", $NF, $4}
             NF == 6 && $1 ~ /^[0-9.]+$/ && $NF != "total" {failed = failed " " $NF " " $5}
             END {print "failed:" failed}' "$work/strace"
    done
fi
