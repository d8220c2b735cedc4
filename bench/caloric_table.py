"""The README's table of methanol and water PC 2B fits with caloric data
(What caloric data add): psat + rhoL, + hvap, + hvap + wL from Gross and
Sadowski's sets, the largest correlation, the condition number, the
standard errors, and the AADs of every kind at each answer (the kinds not
fitted from a run with every parameter fixed).

    python3 bench/caloric_table.py build/vlefit [SOURCE_DIR]
"""
import json, os, shutil, subprocess, sys, tempfile
from pathlib import Path
binary = os.path.abspath(sys.argv[1])
source = Path(sys.argv[2] if len(sys.argv) > 2 else ".").resolve()
work = tempfile.mkdtemp()
for name in ("Methanol.csv", "Water.csv", "Methanol-virial.csv", "Water-virial.csv"):
    shutil.copy(source / "tests/data/extended" / name, work)
os.chdir(work)
fluids = {
 "methanol": dict(file="Methanol.csv", M=32.04186, cp0=[38.34982691, 59.85499814, 972.8897818, 4.893984824, 466.6521066],
                  start=[14.35063, 188.9, 1.5255, 0.035176, 2899.5]),
 "water": dict(file="Water.csv", M=18.015268, cp0=[33.3477673, 19.94444585, 2319.331037, 7.706773968, 1118.993115],
               start=[11.50618, 366.51, 1.0656, 0.034868, 2500.7]),
}
keys = ["v00_cc_per_mol", "u0_K", "m", "kappa", "epsilon_K"]
names = ["v00", "u0", "m", "kappa", "epsilon"]
allsets = ["vapour_pressure", "liquid_density", "enthalpy_of_vaporization", "liquid_speed_of_sound", "liquid_heat_capacity"]
short = {"vapour_pressure": "psat", "liquid_density": "rhoL", "enthalpy_of_vaporization": "hvap", "liquid_speed_of_sound": "wL", "liquid_heat_capacity": "cpL"}
def fit_file(f, name, sets, params, fixed=False, extra=""):
    t = f'[model]\nname = "{name}"\ndispersion = "PC"\nassociation = "2B"\nmolar_mass_g_per_mol = {f["M"]}\n'
    t += 'cp0 = { form = "DIPPR107", coefficients = [' + ", ".join(map(repr, f["cp0"])) + "] }\n\n[parameters]\n"
    for k, v in zip(keys, params):
        t += f"{k} = {{ start = {v!r}, fixed = true }}\n" if fixed else f"{k} = {v!r}\n"
    t += f'\n[[data]]\nfile = "{f["file"]}"\nsets = [' + ", ".join(f'"{s}"' for s in sets) + "]\n" + extra
    return t
def run(text, tag):
    open(tag + ".toml", "w").write(text)
    r = subprocess.run([binary, "fit", tag + ".toml", "--json", tag + ".json"], capture_output=True, text=True)
    if r.returncode != 0:
        print(tag, r.returncode, r.stderr[-500:]); return None
    return json.load(open(tag + ".json"))
rows = []
for name, f in fluids.items():
    for fitted in (["vapour_pressure", "liquid_density"], ["vapour_pressure", "liquid_density", "enthalpy_of_vaporization"],
                   ["vapour_pressure", "liquid_density", "enthalpy_of_vaporization", "liquid_speed_of_sound"]):
        tag = name + "_" + "_".join(short[s] for s in fitted)
        d = run(fit_file(f, name, fitted, f["start"]), tag)
        if d is None: continue
        X = [d["parameters"][n]["value"] for n in names]
        se = [d["parameters"][n]["standard_error"] for n in names]
        M = d["correlation"]["matrix"]; N = d["correlation"]["names"]; C = {a: {b: M[i][j] for j, b in enumerate(N)} for i, a in enumerate(N)}
        corr = 0; pair = None
        for i, a in enumerate(names):
            for j, b in enumerate(names):
                if j > i and C[a][b] is not None and abs(C[a][b]) > abs(corr): corr = C[a][b]; pair = (a, b)
        # every kind at the answer, with the parameters held
        virial = f["file"].replace(".csv", "-virial.csv")
        p = run(fit_file(f, name, allsets, X, fixed=True, extra=f'\n[[data]]\nfile = "{virial}"\nT_max_K = 620\n'), tag + "_all")
        aad = dict(p["aad_percent"]) if p else {}
        # B's average deviation is absolute, in cm3/mol.
        for kind, entry in (p.get("aad_absolute", {}) if p else {}).items():
            aad[kind] = entry["value"]
        rows.append((name, "+".join(short[s] for s in fitted), X, se, corr, pair, d["uncertainty"]["condition_number"], aad, fitted))
allsets.append("second_virial"); short["second_virial"] = "B"
for name, sets, X, se, corr, pair, cond, aad, fitted in rows:
    print(f"| {name} | {sets} | " + " | ".join(f"{x:.5g} ± {s:.2g}" for x, s in zip(X, se)) +
          f" | {corr:+.4f} ({pair[0]}, {pair[1]}) | {cond:.3g} | " +
          " | ".join((f"{aad.get(s):.2f}" + ("" if s in fitted else "*")) if aad.get(s) is not None else "-" for s in allsets) + " |")
