"""Runs vlefit on mixture fit files of every form (a binary of [mixture] kij,
fitted, of a + b/T and evaluated at a fixed k_ij; pairs named in
[mixture.kij] of a ternary with every kind of saturation data; liquid-liquid
tie lines; a fit whose points are not solved) and validates each results
document against schema/mixture_results.schema.json (Draft 2020-12). A
document of the wrong form for its fit file, or one the schema takes for
both forms, fails too."""
import json
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import jsonschema

binary, source = sys.argv[1], Path(sys.argv[2])
schema = json.loads((source / "schema" / "mixture_results.schema.json").read_text())
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
data = source / "tests" / "data" / "mixtures"

methane = '[[component]]\nname = "methane"\ndispersion = "PC"\nm = 1.0\nsigma_A = 3.7039\nu0_K = 150.03\n'
ethane = '\n[[component]]\nname = "ethane"\ndispersion = "PC"\nm = 1.6069\nsigma_A = 3.5206\nu0_K = 191.42\n'
hexane = '\n[[component]]\nname = "n-hexane"\ndispersion = "PC"\nm = 3.0576\nsigma_A = 3.7983\nu0_K = 236.77\n'
methanol = ('[[component]]\nname = "methanol"\ndispersion = "PC"\nassociation = "2B"\nm = 1.5255\nsigma_A = 3.23\n'
            'u0_K = 188.9\nkappa = 0.035176\nepsilon_K = 2899.5\n')
cyclohexane = '\n[[component]]\nname = "cyclohexane"\ndispersion = "PC"\nm = 2.5303\nsigma_A = 3.8499\nu0_K = 278.11\n'
binary_data = '\n[[data]]\nfile = "Methane+Ethane-200K.csv"\n'
ternary_pairs = '\n[mixture.kij]\n"methane-ethane" = { start = 0 }\n"methane-n-hexane" = 0.0\n"ethane-n-hexane" = { a = 0, b_K = 0 }\n'
ternary_data = ''.join(f'\n[[data]]\nfile = "Methane+Ethane+n-Hexane-{name}.csv"\n{kind}' for name, kind in
                       [("bubble-p", ""), ("dew-p", ""), ("bubble-T", 'kind = "bubble_temperature"\n'),
                        ("dew-T", 'kind = "dew_temperature"\n')])
# (name, fit file, exit status, form, document status)
cases = [
    ("binary", methane + ethane + "\n[mixture]\nkij = 0.0\n" + binary_data, 0, "binary", "converged"),
    ("binary a+b/T", methane + ethane + "\n[mixture]\nkij_a = 0.0\nkij_b = 0.0\n" + binary_data, 0, "binary", None),
    ("binary fixed", methane + ethane + "\n[mixture]\nkij = { start = 0.01, fixed = true }\n" + binary_data, 0,
     "binary", "converged"),
    ("ternary pairs", methane + ethane + hexane + ternary_pairs + ternary_data, 0, "pairs", "converged"),
    ("ternary held", methane + ethane + hexane + '\n[mixture.kij]\n"methane-ethane" = { start = 0.012, fixed = true }\n'
     + ternary_data, 0, "pairs", "converged"),
    ("tie lines", methanol + cyclohexane + '\n[mixture.kij]\n"methanol-cyclohexane" = { start = 0.05 }\n'
     '\n[[data]]\nfile = "Methanol+Cyclohexane-LLE.csv"\n', 0, "pairs", "converged"),
    ("tie lines unsolved", methanol + cyclohexane + '\n[mixture.kij]\n"methanol-cyclohexane" = { start = 0, fixed = true }\n'
     '\n[[data]]\nfile = "Methanol+Cyclohexane-LLE.csv"\n', 5, "pairs", "failed"),
]
failures = 0
for name, text, expected_status, form, expected_document_status in cases:
    with tempfile.TemporaryDirectory() as folder:
        for f in data.glob("*.csv"):
            shutil.copy(f, folder)
        fit = Path(folder) / "mixture.toml"
        fit.write_text(text)
        out = Path(folder) / "results.json"
        run = subprocess.run([binary, "fit", str(fit), "--json", str(out), "--csv", str(Path(folder) / "points.csv")],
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
        is_pairs = document["kij"].get("form") == "pairs"
        if is_pairs != (form == "pairs"):
            print(f"{name}: a document of the {'pairs' if is_pairs else 'binary'} form, expected the {form} form")
            failures += 1
        if expected_document_status and document["status"] != expected_document_status:
            print(f"{name}: status {document['status']}, expected {expected_document_status}")
            failures += 1
        print(f"{name}: {len(document['points'])} points, status {document['status']}, {len(errors)} schema errors")

# The schema refuses what no run writes: a pairs document with the binary
# form's points, an unknown status, a binary document of three components.
with tempfile.TemporaryDirectory() as folder:
    for f in data.glob("*.csv"):
        shutil.copy(f, folder)
    fit = Path(folder) / "mixture.toml"
    fit.write_text(methane + ethane + hexane + ternary_pairs + ternary_data)
    subprocess.run([binary, "fit", str(fit), "--json", str(Path(folder) / "r.json")], capture_output=True)
    pairs_doc = json.loads((Path(folder) / "r.json").read_text())
    fit.write_text(methane + ethane + "\n[mixture]\nkij = 0.0\n" + binary_data)
    subprocess.run([binary, "fit", str(fit), "--json", str(Path(folder) / "b.json")], capture_output=True)
    binary_doc = json.loads((Path(folder) / "b.json").read_text())
wrong = [("pairs with binary points", {**pairs_doc, "points": binary_doc["points"]}),
         ("unknown status", {**pairs_doc, "status": "fine"}),
         ("binary of three", {**binary_doc, "components": pairs_doc["components"]})]
for name, doc in wrong:
    if validator.is_valid(doc):
        print(f"{name}: the schema takes a document no run writes")
        failures += 1
sys.exit(1 if failures else 0)
