"""Runs vlefit with --json on example decks and validates each results
document against schema/results.schema.json (Draft 2020-12)."""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

import jsonschema

binary, source = sys.argv[1], Path(sys.argv[2])
schema = json.loads((source / "schema" / "results.schema.json").read_text())
validator = jsonschema.Draft202012Validator(schema)
failures = 0
# Each deck with the options that fill the optional parts: weights, a fixed
# parameter, a parameter at its bound, the bootstrap, no bounds at all.
runs = [("methane_pc.txt", []),
        ("methanol_pc_2b.txt", ["--weights", "0.2,5", "--bootstrap", "20"]),
        ("co2_pc_quadrupolar.txt", ["--fix", "u0"]),
        ("methane_pc.txt", ["--bounds", "m=1.01:3"]),
        ("hexane_hr.txt", ["--bounds", "none"])]
for deck, options in runs:
    with tempfile.TemporaryDirectory() as folder:
        out = Path(folder) / "results.json"
        run = subprocess.run([binary, "--no-pause", "--out", folder, "--json", str(out), *options,
                              str(source / "examples" / deck)],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if run.returncode != 0:
            print(f"{deck}: exit status {run.returncode}: {run.stderr}")
            failures += 1
            continue
        document = json.loads(out.read_text())
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
        for error in errors:
            print(f"{deck}: {'/'.join(map(str, error.path))}: {error.message}")
        failures += len(errors)
        print(f"{deck} {' '.join(options)}: {len(document['points'])} points, {len(errors)} schema errors")
sys.exit(1 if failures else 0)
