#!/usr/bin/env python3
"""Command-line fits of every example, golden, test and bench deck with two
programs, and the largest relative difference of each deck's parameters and
standard errors:
    bench/parameter_agreement.py OLD_PROGRAM NEW_PROGRAM
A row per deck; the last line the largest difference over all decks."""
import glob
import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
patterns = ["examples/*.txt", "tests/golden/decks/*.txt", "tests/data/*.TXT", "bench/decks/*.txt"]
decks = [d for p in patterns for d in sorted(glob.glob(os.path.join(here, p)))]
names = ["v00", "u0", "m", "kappa", "epsilon"]


def fit(program, deck):
    with tempfile.TemporaryDirectory() as out:
        r = os.path.join(out, "r.json")
        run = subprocess.run([program, deck, "--out", out, "--json", r], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True)
        if not os.path.exists(r):
            return run.returncode, None
        with open(r) as f:
            return run.returncode, json.load(f)


def relative(a, b):
    if a is None or b is None:
        return 0.0 if a == b else float("inf")
    scale = max(abs(a), abs(b))
    return 0.0 if scale == 0.0 else abs(a - b) / scale


worst = worst_se = 0.0
print(f"{'deck':32s} {'exit':>9s} {'params rel':>11s} {'se rel':>9s}")
for deck in decks:
    rc_old, old = fit(sys.argv[1], deck)
    rc_new, new = fit(sys.argv[2], deck)
    if old is None or new is None:
        print(f"{os.path.basename(deck):32s} {rc_old:>4d} {rc_new:>4d} {'no results':>11s}")
        continue
    d = max(relative(old["parameters"][n]["value"], new["parameters"][n]["value"]) for n in names)
    se = max(relative(old["parameters"][n]["standard_error"], new["parameters"][n]["standard_error"])
             for n in names)
    worst, worst_se = max(worst, d), max(worst_se, se)
    print(f"{os.path.basename(deck):32s} {rc_old:>4d} {rc_new:>4d} {d:11.2e} {se:9.2e}")
print(f"largest relative difference: parameters {worst:.2e}, standard errors {worst_se:.2e}")
