#!/usr/bin/env python3
"""Compares two sets of golden runs (folders holding <name>/console.txt and
<name>/init_guess): the largest relative change of the fitted parameters,
the change of both average deviations, and whether the starting table is the
same to the printed digits.
    tests/golden/compare.py OLD_FOLDER NEW_FOLDER
"""
import os
import re
import sys

NUMBER = re.compile(r"[-+]?\d+\.\d*(?:[EeDd][-+]?\d+)?")


def fitted_parameters(console):
    caption = "Final fitted parameters m,v00,u0,kappa,epsilon,xp:"
    start = console.rfind(caption)
    if start < 0:
        return []
    block = console[start + len(caption):console.find("SET 1:", start)]
    return [float(v) for v in NUMBER.findall(block)]


def deviations(console):
    # n/a (no points) and an overflowing field (*****) are kept as text.
    values = re.findall(r"Average absolute deviation in [^:]*:\s*(\S+)", console)
    return [float(v) if NUMBER.fullmatch(v) else v for v in values]


def initial_rows(console):
    start = console.find("For Initial guess:")
    return console[start:console.find("Press Enter", start)] if start >= 0 else ""


def read(folder, name, file):
    with open(os.path.join(folder, name, file)) as f:
        return f.read()


def main(old, new):
    worst = 0.0
    for name in sorted(os.listdir(old)):
        if not os.path.exists(os.path.join(old, name, "console.txt")):
            continue
        a, b = read(old, name, "console.txt"), read(new, name, "console.txt")
        pa, pb = fitted_parameters(a), fitted_parameters(b)
        rel = max((abs(y - x) / abs(x) if x != 0.0 else (0.0 if y == 0.0 else float("inf"))
                   for x, y in zip(pa, pb)), default=0.0)
        if len(pa) != len(pb):
            rel = float("inf")
        da, db = deviations(a), deviations(b)
        aad = max((abs(y - x) if isinstance(x, float) and isinstance(y, float)
                   else (0.0 if x == y else float("inf")) for x, y in zip(da, db)), default=0.0)
        same_start = (initial_rows(a) == initial_rows(b) and
                      read(old, name, "init_guess") == read(new, name, "init_guess"))
        print(f"{name:24s} parameters {rel:9.2e} relative   AAD {aad:7.4f} absolute   "
              f"starting table {'unchanged' if same_start else 'CHANGED'}")
        worst = max(worst, rel)
        if not same_start or rel > 1e-5 or aad > 1e-3:
            worst = float("inf")
    return 0 if worst <= 1e-5 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
