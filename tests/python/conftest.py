"""What the tests of the Python module share: the source tree, the built
program (to compare the module with the command line), decks written from
columns, and the command line's results run in a private folder."""
import csv
import json
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

SOURCE = Path(os.environ.get("VLEFIT_SOURCE_DIR", Path(__file__).resolve().parents[2]))
EXECUTABLE = os.environ.get("VLEFIT_EXECUTABLE", str(SOURCE / "build" / "vlefit"))
EXAMPLES = SOURCE / "examples"
DATA = SOURCE / "tests" / "data"

# Gross & Sadowski's methanol 2B set, the start of examples/methanol_pc_2b.txt.
METHANOL = dict(dispersion="PC", association="2B", m=1.5255, v00=14.35063, u0=188.9,
                kappa=0.035176, epsilon=2899.5, molar_mass=32.04186)


def read_columns(path):
    """The columns of one of tests/data's CSV files (a # comment first) as arrays."""
    with open(path, newline="") as f:
        rows = [line for line in f if not line.startswith("#")]
    reader = csv.DictReader(rows)
    table = list(reader)
    return {name: np.array([float(r[name]) for r in table]) for name in reader.fieldnames}


def write_deck(path, model, T_p, p_kPa, T_rho, rho_mol_per_cc, tolerance=1e-10, max_iterations=100):
    """A classic deck of the model's start and the two data sets (every number
    written in its shortest round-trip form, which the deck reader reads back
    to the same double)."""
    assoc = {"none": 0, "2B": 2, "3B": 3, "4C": 4}[model.get("association", "none")]
    polar = {"none": 0, "dipolar": 1, "quadrupolar": 2}[model.get("polar", "none")]
    lines = [f"{1 if model.get('dispersion', 'PC') == 'PC' else 0}      dispersion",
             f"{polar}      polar",
             f"{1 if assoc else 0}      association"]
    if assoc:
        lines.append(f"{assoc}      association sites")
    lines += [f"{model['v00']!r} {model['u0']!r}      v00, u0",
              f"{model['m']!r}      m",
              f"{model.get('moment', 0.0)!r} {model.get('polar_fraction', 0.0)!r}      moment, xp",
              f"{model.get('kappa', 0.0)!r} {model.get('epsilon', 0.0)!r}      kappa, epsilon",
              f"{model.get('e_ii', 0.0)!r}      e/k",
              f"{model.get('molar_mass', 0.0)!r}      molecular weight",
              f"{tolerance!r}      tolerance",
              f"{max_iterations}      iteration limit",
              f"{len(T_p)}      vapour-pressure points",
              f"{len(T_rho)}      liquid-density points"]
    lines += [f"{float(T)!r} {float(p)!r}" for T, p in zip(T_p, p_kPa)]
    lines += [f"{float(T)!r} {float(r)!r}" for T, r in zip(T_rho, rho_mol_per_cc)]
    Path(path).write_text("\n".join(lines) + "\n")
    return Path(path)


def run_cli(arguments, cwd):
    """The program's run with `arguments` in `cwd`: exit status, stdout, stderr."""
    done = subprocess.run([EXECUTABLE, "--no-pause", *arguments], cwd=cwd, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout, done.stderr


def without_timing(document):
    """A results document without its one timing field, the fit's wall time."""
    doc = json.loads(document) if isinstance(document, str) else document
    doc["fit"].pop("seconds")
    return doc


@pytest.fixture
def methanol_columns():
    return read_columns(DATA / "Methanol.csv")
