#!/usr/bin/env python3
"""Writes a fit file with N vapour pressures and N saturated liquid densities
of methane (PC-SAFT), for the cost of a fit against the number of points:

    bench/large_fit.py N DIR [program]     (default program: build/vlefit)

The data are the model's own saturation states at known parameters (v00
21.6392 cm3/mol, u0 150.03 K, m 1) at N temperatures from 92 to 180 K, with a
deterministic scatter of up to 0.2 %; the fit starts 5 % off those parameters.
Both sets share their temperatures, as a deck's usually do. The file is
DIR/fit.toml with DIR/vapour_pressure.csv and DIR/liquid_density.csv; the
same data and start as a deck are DIR/deck.txt."""
import json
import os
import random
import subprocess
import sys
import tempfile

MODEL = """[model]
name = "methane_pc_{n}"
dispersion = "PC"
association = "none"
polar = "none"
e_ii_K = 0
molar_mass_g_per_mol = 16.0428
"""


def main():
    n = int(sys.argv[1])
    out = sys.argv[2]
    here = os.path.dirname(os.path.abspath(__file__))
    program = sys.argv[3] if len(sys.argv) > 3 else os.path.join(here, "..", "build", "vlefit")
    os.makedirs(out, exist_ok=True)
    temperatures = [92.0 + (180.0 - 92.0) * i / (n - 1) for i in range(n)]
    with tempfile.TemporaryDirectory() as scratch:
        model = os.path.join(scratch, "model.toml")
        with open(model, "w") as f:
            f.write(MODEL.format(n=n))
            f.write("\n[parameters]\nv00_cc_per_mol = 21.6392\nu0_K = 150.03\nm = 1\nkappa = 0\nepsilon_K = 0\n")
        states = os.path.join(scratch, "states.json")
        subprocess.run([program, "properties", model, "--T", ",".join(f"{T:.6f}" for T in temperatures),
                        "--json", states], check=True, stdout=subprocess.DEVNULL)
        with open(states) as f:
            document = json.load(f)
    rows = document["states"]
    if len(rows) != n or not all(s["solved"] for s in rows):
        sys.exit("large_fit.py: the model has no equilibrium at some temperature")
    scatter = random.Random(1)
    with open(os.path.join(out, "vapour_pressure.csv"), "w") as p, \
            open(os.path.join(out, "liquid_density.csv"), "w") as d:
        p.write("T_K,psat_kPa\n")
        d.write("T_K,rhoL_mol_per_cc\n")
        pressures, densities = [], []
        for T, s in zip(temperatures, rows):
            pressures.append(f"{s['p_kPa'] * (1 + 0.002 * scatter.uniform(-1, 1)):.8g}")
            densities.append(f"{s['liquid']['rho_mol_per_L'] / 1000.0 * (1 + 0.002 * scatter.uniform(-1, 1)):.8g}")
            p.write(f"{T:.6f},{pressures[-1]}\n")
            d.write(f"{T:.6f},{densities[-1]}\n")
    # The same fit as a deck (more than 500 points per set: a deck for the
    # command line, not for the classic run).
    with open(os.path.join(out, "deck.txt"), "w") as f:
        f.write("1      dispersion: 1 PC, 0 HR\n0      polar: none\n0      association: off\n"
                "22.7212 142.53      v00 (cc/mol), u0/k (K)\n1.05      segment number m\n0 0\n0 0\n0\n"
                f"16.0428\n1e-10\n100\n{n}\n{n}\n")
        for T, value in zip(temperatures, pressures):
            f.write(f"{T:.6f} {value}\n")
        for T, value in zip(temperatures, densities):
            f.write(f"{T:.6f} {value}\n")
    with open(os.path.join(out, "fit.toml"), "w") as f:
        f.write(f"# {n} points per set of methane's model with scatter (bench/large_fit.py)\n\n")
        f.write(MODEL.format(n=n))
        f.write("\n[parameters]\nv00_cc_per_mol = 22.7212\nu0_K = 142.53\nm = 1.05\nkappa = 0\nepsilon_K = 0\n")
        f.write('\n[[data]]\nfile = "vapour_pressure.csv"\n\n[[data]]\nfile = "liquid_density.csv"\n')
        f.write("\n[fit]\ntolerance = 1e-10\nmax_iterations = 100\n")


if __name__ == "__main__":
    main()
