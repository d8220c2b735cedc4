#!/usr/bin/env python3
"""Calls of functions in a callgrind output file, and their inclusive cost:
    bench/callgrind_counts.py FILE NAME...
prints, for each NAME (a substring of the function's name), the calls made to
the functions matching it and the instructions collected in them (inclusive,
counted at the call sites), one 'calls instructions' pair a name on one line."""
import re
import sys

names = {}
wanted = sys.argv[2:]
calls = {w: 0 for w in wanted}
cost = {w: 0 for w in wanted}
target = None  # the name patterns the next cost line is a call to
pending_calls = 0


def resolve(text):
    m = re.match(r"\((\d+)\)(?: (.*))?", text)
    if not m:
        return text
    if m.group(2):
        names[m.group(1)] = m.group(2)
    return names.get(m.group(1), "")


with open(sys.argv[1]) as f:
    for line in f:
        line = line.rstrip("\n")
        if line.startswith("cfn="):
            callee = resolve(line[4:])
            target = [w for w in wanted if w in callee]
        elif line.startswith("fn=") or line.startswith("cfi=") or line.startswith("cob="):
            if line.startswith("fn="):
                resolve(line[3:])
        elif line.startswith("calls="):
            pending_calls = int(line[6:].split()[0])
            for w in target or []:
                calls[w] += pending_calls
        elif target is not None and pending_calls and line and (line[0].isdigit() or line[0] in "+-*"):
            parts = line.split()
            if len(parts) >= 2:
                for w in target:
                    cost[w] += int(parts[1])
            pending_calls = 0
            target = None
print(" ".join(f"{calls[w]} {cost[w]}" for w in wanted))
