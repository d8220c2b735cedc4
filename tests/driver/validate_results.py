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
# Every example, and decks whose results carry warnings: (deck, exit status,
# warning codes the document must hold).
cases = [(deck, 0, set()) for deck in sorted((source / "examples").glob("*.txt"))]
cases += [(source / "tests/golden/decks/methane_xp_out.txt", 5,
           {"deck-unusual-value", "not-evaluable", "fit-failed", "never-moved"}),
          (source / "tests/golden/decks/methanol_density_only.txt", 0, {"at-bound"})]
for deck, expected_status, expected_codes in cases:
    with tempfile.TemporaryDirectory() as folder:
        out = Path(folder) / "results.json"
        run = subprocess.run([binary, "--out", folder, "--json", str(out), str(deck)],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if run.returncode != expected_status:
            print(f"{deck.name}: exit status {run.returncode}, expected {expected_status}: {run.stderr}")
            failures += 1
            continue
        document = json.loads(out.read_text())
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
        for error in errors:
            print(f"{deck.name}: {'/'.join(map(str, error.path))}: {error.message}")
        failures += len(errors)
        codes = {w["code"] for w in document["warnings"]}
        if not expected_codes <= codes or (not expected_codes and codes):
            print(f"{deck.name}: warnings {sorted(codes)}, expected {sorted(expected_codes)}")
            failures += 1
        # Every warning line of the error stream is in the document.
        if len(document["warnings"]) != run.stderr.count("warning: "):
            print(f"{deck.name}: {len(document['warnings'])} warnings in the document, stderr: {run.stderr}")
            failures += 1
        print(f"{deck.name}: {len(document['points'])} points, {len(errors)} schema errors, "
              f"warnings {sorted(codes)}")
sys.exit(1 if failures else 0)
