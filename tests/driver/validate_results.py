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
          (decks / "methanol_density_only.txt", [], 0, {"near-bound"})]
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
        # Every warning and note line of the error stream is in the document,
        # each with the severity its line names; autocorrelation is a note.
        for severity in ("warning", "note"):
            listed = [w for w in document["warnings"] if w["severity"] == severity]
            if len(listed) != run.stderr.count(f"{severity}: "):
                print(f"{name}: {len(listed)} entries of severity {severity} in the document, stderr: {run.stderr}")
                failures += 1
        for w in document["warnings"]:
            if w["code"] in ("autocorrelated-residuals", "near-bound") and w["severity"] != "note":
                print(f"{name}: {w['code']} is not a note")
                failures += 1
        print(f"{name}: {len(document['points'])} points, {len(errors)} schema errors, warnings {sorted(codes)}")

# The second family's documents: every SAFT-VR Mie example (water with
# association and four sites), one with the attractive exponent fitted and
# the bootstrap.
mie = source / "examples" / "saft_vr_mie"
mie_cases = [(fit, []) for fit in sorted(mie.glob("*.toml"))]
mie_cases.append((mie / "methane.toml", ["--bootstrap", "20"]))
for fit, options in mie_cases:
    name = f"{fit.name} {' '.join(options)}".strip()
    with tempfile.TemporaryDirectory() as folder:
        out = Path(folder) / "results.json"
        run = subprocess.run([binary, "fit", str(fit), "--json", str(out), *options],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if run.returncode != 0:
            print(f"{name}: exit status {run.returncode}: {run.stderr}")
            failures += 1
            continue
        document = json.loads(out.read_text())
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
        for error in errors:
            print(f"{name}: {'/'.join(map(str, error.path))}: {error.message}")
        failures += len(errors)
        if document["model"].get("family") != "SAFT-VR Mie":
            print(f"{name}: the model names no family: {document['model']}")
            failures += 1
        print(f"{name}: {len(document['points'])} points, {len(errors)} schema errors")

# A fit file with every kind of data beyond the saturation pressure and
# densities: methanol's enthalpies of vaporization and liquid speeds of sound
# with uncertainties, second virial coefficients, single-phase states at
# (T, p) and the critical point as targets, under a robust loss.
extended = source / "tests/data/extended"
kinds = {"enthalpy_of_vaporization", "liquid_speed_of_sound", "liquid_heat_capacity", "density",
         "speed_of_sound", "second_virial", "critical_temperature", "critical_pressure"}
with tempfile.TemporaryDirectory() as folder:
    folder = Path(folder)
    rows = [line for line in (extended / "Methanol.csv").read_text().splitlines() if not line.startswith("#")]
    header = rows[0].split(",")
    columns = [header.index(c) for c in ("T_K", "psat_kPa", "rhoL_mol_per_cc", "hvap_kJ_per_mol", "wL_m_per_s",
                                         "cpL_J_per_mol_K")]
    table = ["T_K,psat_kPa,rhoL_mol_per_cc,hvap_kJ_per_mol,u_hvap_kJ_per_mol,wL_m_per_s,cpL_J_per_mol_K"]
    for row in rows[1:]:
        v = [row.split(",")[c] for c in columns]
        table.append(",".join(v[:4] + [str(0.01 * float(v[3]))] + v[4:]))
    (folder / "methanol.csv").write_text("\n".join(table) + "\n")
    (folder / "states.csv").write_text("T_K,p_kPa,rho_mol_per_cc,w_m_per_s\n300,5000,0.0247,1140\n320,5000,0.0241,1075\n")
    (folder / "fit.toml").write_text(f"""[model]
name = "methanol"
dispersion = "PC"
association = "2B"
molar_mass_g_per_mol = 32.04186
cp0 = {{ form = "DIPPR107", coefficients = [38.34982691, 59.85499814, 972.8897818, 4.893984824, 466.6521066] }}

[parameters]
v00_cc_per_mol = 14.35063
u0_K = 188.9
m = 1.5255
kappa = 0.035176
epsilon_K = 2899.5

[[data]]
file = "methanol.csv"

[[data]]
file = "{extended / 'Methanol-virial.csv'}"
T_max_K = 600

[[data]]
file = "states.csv"

[targets]
Tc_K = {{ value = 512.5, uncertainty = 0.5 }}
pc_kPa = {{ value = 8103.5, uncertainty = 50 }}

[fit]
loss = "soft_l1"
loss_scale = 0.05
""")
    out = folder / "results.json"
    run = subprocess.run([binary, "fit", str(folder / "fit.toml"), "--json", str(out)],
                         stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if run.returncode != 0:
        print(f"fit file of every kind: exit status {run.returncode}: {run.stderr}")
        failures += 1
    else:
        document = json.loads(out.read_text())
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
        for error in errors:
            print(f"fit file of every kind: {'/'.join(map(str, error.path))}: {error.message}")
        failures += len(errors)
        sets = {p["set"] for p in document["points"]}
        if not kinds <= sets:
            print(f"fit file of every kind: sets {sorted(sets)}, missing {sorted(kinds - sets)}")
            failures += 1
        for point in document["points"]:
            if point["set"] in kinds and not ("model" in point and "unit" in point):
                print(f"fit file of every kind: a point without model and unit: {point}")
                failures += 1
                break
        print(f"fit file of every kind: {len(document['points'])} points, {len(errors)} schema errors")

# The ThermoML example: every point names its source (file, line, DOI), and
# the sets whose sources disagree carry the warning.
with tempfile.TemporaryDirectory() as folder:
    folder = Path(folder)
    for name in ("fit.toml", "methane_a.xml", "methane_b.xml"):
        (folder / name).write_bytes((examples / "thermoml" / name).read_bytes())
    run = subprocess.run([binary, "fit", str(folder / "fit.toml")], stdin=subprocess.DEVNULL, capture_output=True,
                         text=True)
    if run.returncode != 0:
        print(f"ThermoML example: exit status {run.returncode}: {run.stderr}")
        failures += 1
    else:
        document = json.loads((folder / "results.json").read_text())
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
        for error in errors:
            print(f"ThermoML example: {'/'.join(map(str, error.path))}: {error.message}")
        failures += len(errors)
        if not all(p["source"]["doi"].startswith("10.5555/") for p in document["points"]):
            print("ThermoML example: a point without its DOI")
            failures += 1
        if "sources-disagree" not in {w["code"] for w in document["warnings"]}:
            print("ThermoML example: no sources-disagree warning")
            failures += 1
        print(f"ThermoML example: {len(document['points'])} points, {len(errors)} schema errors")
sys.exit(1 if failures else 0)
