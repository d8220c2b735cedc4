"""Runs vlefit with --json on every example deck and on decks with warnings,
and validates each results document against schema/results.schema.json
(Draft 2020-12): its warnings are those of the error stream."""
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
examples, decks = source / "examples", source / "tests/golden/decks"
# (deck, options, exit status, warning codes the document must hold): every
# example; the options that fill the optional parts (weights, a fixed
# parameter, a parameter at its bound, the bootstrap, no bounds at all); decks
# whose results carry warnings.
cases = [(deck, [], 0, set()) for deck in sorted(examples.glob("*.txt"))]
cases += [(examples / "methanol_pc_2b.txt", ["--weights", "0.2,5", "--bootstrap", "20"], 0, set()),
          (examples / "co2_pc_quadrupolar.txt", ["--fix", "u0"], 0, set()),
          (examples / "methane_pc.txt", ["--bounds", "m=1.01:3"], 0, {"at-bound"}),
          (examples / "hexane_hr.txt", ["--bounds", "none"], 0, set()),
          (decks / "methane_xp_out.txt", [], 5, {"deck-unusual-value", "not-evaluable", "fit-failed", "never-moved"}),
          (decks / "methanol_density_only.txt", [], 0, {"at-bound"})]
for deck, options, expected_status, expected_codes in cases:
    name = f"{deck.name} {' '.join(options)}".strip()
    with tempfile.TemporaryDirectory() as folder:
        out = Path(folder) / "results.json"
        run = subprocess.run([binary, "--out", folder, "--json", str(out), *options, str(deck)],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if run.returncode != expected_status:
            print(f"{name}: exit status {run.returncode}, expected {expected_status}: {run.stderr}")
            failures += 1
            continue
        document = json.loads(out.read_text())
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
        for error in errors:
            print(f"{name}: {'/'.join(map(str, error.path))}: {error.message}")
        failures += len(errors)
        codes = {w["code"] for w in document["warnings"]}
        if not expected_codes <= codes:
            print(f"{name}: warnings {sorted(codes)}, expected {sorted(expected_codes)} among them")
            failures += 1
        # Every warning line of the error stream is in the document.
        if len(document["warnings"]) != run.stderr.count("warning: "):
            print(f"{name}: {len(document['warnings'])} warnings in the document, stderr: {run.stderr}")
            failures += 1
        print(f"{name}: {len(document['points'])} points, {len(errors)} schema errors, warnings {sorted(codes)}")
sys.exit(1 if failures else 0)
