"""Errors of vlefit.fit: the command line's message (without its program
prefix) and exit status for every way a deck's run ends before its answer,
and clear messages for keywords and columns that cannot be used."""
import math
import subprocess

import numpy as np
import pytest

import vlefit
from conftest import EXAMPLES, EXECUTABLE, METHANOL, read_columns, DATA, run_cli, without_timing, write_deck

pytestmark = pytest.mark.filterwarnings("ignore::vlefit.FitWarning")

METHANE = dict(dispersion="PC", m=1.0, v00=21.6392, u0=150.03, molar_mass=16.0428)


def cli_error(tmp_path, deck):
    """The command line's exit status and error lines (its warnings left out)."""
    status, _, err = run_cli(["--json", "cli.json", str(deck)], tmp_path)
    lines = [line for line in err.splitlines() if "warning: " not in line]
    return status, "\n".join(line.removeprefix("vlefit: ") for line in lines)


def methane(tmp_path, name="deck.txt", **changes):
    c = read_columns(DATA / "Methane.csv")
    model = dict(METHANE, **changes.pop("model", {}))
    T, p, rho = c["T_K"], changes.pop("p", c["psat_kPa"]), c["rhoL_mol_per_cc"]
    n = changes.pop("points", len(T))
    return write_deck(tmp_path / name, model, T[:n], p[:n], T[:n], rho[:n], **changes)


@pytest.mark.parametrize("case, error, status", [
    ("missing", vlefit.DeckError, 1),
    ("m out of range", vlefit.DeckError, 1),
    ("pressures in MPa", vlefit.DeckError, 1),
    ("one point each", vlefit.TooFewPointsError, 3),
    ("malformed", vlefit.DeckError, 1),
])
def test_deck_errors_are_the_command_lines(tmp_path, case, error, status):
    folder = tmp_path / "cli"
    folder.mkdir()
    if case == "missing":
        deck = tmp_path / "nothere.txt"
    elif case == "m out of range":
        deck = methane(tmp_path, model={"m": -1.0, "dispersion": "other"})
    elif case == "pressures in MPa":
        deck = methane(tmp_path, p=read_columns(DATA / "Methane.csv")["psat_kPa"] / 1000.0)
    elif case == "one point each":
        deck = methane(tmp_path, points=1)
    else:
        deck = tmp_path / "deck.txt"
        deck.write_text("1\n0\n0\n21.6 150\nnot a number\n")
    cli_status, message = cli_error(folder, deck)
    assert cli_status == status
    with pytest.raises(error) as raised:
        vlefit.fit(deck)
    assert raised.value.status == status
    assert str(raised.value) == message
    assert isinstance(raised.value, vlefit.Error)


def test_warnings_before_an_error_travel_with_it(tmp_path):
    # "PC" written as dispersion kind 7 (a warning), then m out of range.
    deck = methane(tmp_path, model={"m": -1.0})
    deck.write_text(deck.read_text().replace("1      dispersion", "7      dispersion", 1))
    with pytest.raises(vlefit.DeckError) as raised:
        vlefit.fit(deck)
    assert "m = -1 is outside the accepted range" in str(raised.value)
    assert [w.code for w in raised.value.warnings] == ["deck-unusual-value"]


def test_data_refused_as_on_the_command_line_for_columns():
    c = read_columns(DATA / "Methane.csv")
    with pytest.raises(vlefit.DeckError) as raised:
        vlefit.fit(model=vlefit.Model(**METHANE), data={"T_K": c["T_K"], "psat_kPa": c["psat_kPa"] / 1000.0},
                   name="methane")
    assert str(raised.value).startswith("methane: ")
    assert str(raised.value).endswith("nothing is fitted: the data do not look like T (K), P (kPa) and rho_l "
                                      "(mol/cm3) for this model, as said above")
    # Without association, the fit moves v00, u0 and m.
    with pytest.raises(vlefit.TooFewPointsError, match="at least 3 data points are needed to fit 3 parameters; "
                                                       "the data have 2"):
        vlefit.fit(model=vlefit.Model(**METHANE), data={"T_K": c["T_K"][:1], "psat_kPa": c["psat_kPa"][:1],
                                                        "rhoL_mol_per_cc": c["rhoL_mol_per_cc"][:1]})
    # Fixing m leaves two.
    with pytest.raises(vlefit.TooFewPointsError, match="at least 2 data points are needed to fit 2 parameters; "
                                                       "the data have 1"):
        vlefit.fit(model=vlefit.Model(**METHANE), data={"T_K": c["T_K"][:1], "psat_kPa": c["psat_kPa"][:1]},
                   fixed=["m"])


FIT_FILE = """[model]
name = "methane"
dispersion = "PC"

[parameters]
m = 1.0
sigma_A = 3.7039
u0_K = 150.03

[[data]]
file = "Methane.csv"

[output]
json = "from_file.json"
"""


def test_fit_file_is_the_command_line_fit_and_its_errors_are_its_messages(tmp_path):
    (tmp_path / "Methane.csv").write_text((DATA / "Methane.csv").read_text())
    (tmp_path / "fit.toml").write_text(FIT_FILE)
    done = subprocess.run([EXECUTABLE, "fit", "fit.toml", "--json", "cli.json"], cwd=tmp_path,
                          capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done.stderr
    result = vlefit.fit(tmp_path / "fit.toml")
    python = without_timing(result.to_json())
    cli = without_timing((tmp_path / "cli.json").read_text())
    python.pop("deck"), cli.pop("deck")
    assert python == cli
    assert not (tmp_path / "from_file.json").exists()  # a Python fit writes nothing

    (tmp_path / "bad.toml").write_text(FIT_FILE.replace('dispersion = "PC"', 'dispersion = "SAFT"'))
    done = subprocess.run([EXECUTABLE, "fit", "bad.toml"], cwd=tmp_path, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL)
    assert done.returncode == 1
    message = done.stderr.strip().removeprefix("vlefit: ")
    assert 'line 3: [model] dispersion: "SAFT" is not "PC" or "HR"' in message
    with pytest.raises(vlefit.DeckError) as raised:
        vlefit.fit(tmp_path / "bad.toml")
    assert str(raised.value).endswith(message.split(": ", 1)[1])


@pytest.mark.parametrize("keywords, error, message", [
    (dict(weights=(0, 1)), vlefit.OptionError, "weight"),
    (dict(starts=0), vlefit.OptionError, "start"),
    (dict(bounds={"m": (5, 1)}), vlefit.OptionError, "bound"),
    (dict(bootstrap=5), vlefit.OptionError, "bootstrap = 5 is outside the accepted range 20 to 100000 (0: none)"),
    (dict(fixed=["sigma"]), ValueError, '"sigma" is not a parameter; the parameters are v00, u0, m, kappa, epsilon'),
    (dict(weights={"densty": 2}), ValueError, '"densty" is not a kind of data'),
    (dict(bounds="tight"), TypeError, "bounds: None"),
    (dict(weights="even"), TypeError, "weights: (w_p, w_rho)"),
    (dict(bounds={"m": 3}), TypeError, "bounds: a dict name -> (low, high)"),
    # The command line's checks of bounds: finite and within the deck's ranges.
    (dict(bounds={"m": (-math.inf, math.inf)}), vlefit.OptionError,
     "bounds: m = (-inf, inf) is outside the accepted range 0.001 <= m <= 1000"),
    (dict(bounds={"kappa": (0, math.inf)}), vlefit.OptionError,
     "bounds: kappa = (0, inf): the bounds are too large"),
    (dict(bounds={"u0": (math.nan, 200)}), vlefit.OptionError, "bounds: u0 = (nan, 200): LOW must be below HIGH"),
    # A fixed parameter keeps its start, which must lie within its bounds.
    (dict(fixed=["m"], bounds={"m": (1.5, 2)}), vlefit.OptionError,
     "m is fixed at 1, outside its bounds [1.5, 2]"),
])
def test_option_errors(keywords, error, message):
    with pytest.raises(error) as raised:
        vlefit.fit(EXAMPLES / "methane_pc.txt", **keywords)
    assert message in str(raised.value)
    if error is vlefit.OptionError:
        assert raised.value.status == 64


@pytest.mark.parametrize("data, message", [
    ({"psat_kPa": [1.0]}, "data: no temperature column such as T_K (columns are named QUANTITY_UNIT as in CSV data "
                          "files: T (K, C, F, R), psat (kPa, MPa"),
    ({"T_K": [100.0], "p_kPa": [1.0]}, "data: p_kPa is the pressure of single-phase states (rho_..., w_...), and the "
                                       "data have none"),
    ({"T_K": [100.0], "psat_GPa": [1.0]}, "data: unknown column psat_GPa (columns are named QUANTITY_UNIT"),
    ({"T_K": [100.0], "T_C": [1.0]}, "data: two temperature columns, T_K and T_C"),
    ({"T_K": [100.0, 110.0], "psat_kPa": [1.0]}, "data: column psat_kPa has 1 rows, T_K has 2"),
    ({"T_K": [100.0], "psat_kPa": [-1.0]}, "data: psat_kPa of row 0 = -1 is outside the accepted range"),
    ({"T_K": [-100.0], "psat_kPa": [1.0]}, "data: T_K of row 0 = -100 is outside the accepted range"),
    ({"T_C": [-300.0], "psat_kPa": [1.0]}, "data: T_C of row 0 = -300 is outside the accepted range"),
    ({"T_K": [100.0], "rhoL_mol_per_L": [20.0], "rhoL_mol_per_cc": [0.02]},
     "data: two columns of liquid densities, rhoL_mol_per_L and rhoL_mol_per_cc"),
    ({"T_K": [100.0], "rho_mol_per_L": [20.0]}, "are states at (T, p): the data need a pressure column p_kPa"),
    ({"T_K": [100.0], "cpL_J_per_mol_K": [50.0]}, "need the ideal-gas heat capacity and the molar mass"),
    ({"T_K": [100.0], "cp0_J_per_mol_K": [50.0]}, "cp0_J_per_mol_K is the ideal-gas heat capacity, not a kind of data"),
    ({"T_K": [100.0], "psat_kPa": [1.0], "u_psat_kPa": [0.0]}, "data: u_psat_kPa of row 0 = 0 must be > 0"),
    ({"T_K": [100.0], "psat_kPa": [1.0], "u_rhoL_mol_per_L": [0.1]},
     "u_rhoL_mol_per_L is the uncertainty of a column rhoL_mol_per_L the data do not have"),
    ({"T_K": np.ones((2, 2))}, "data column T_K: not a one-dimensional array of numbers"),
])
def test_column_errors(data, message):
    with pytest.raises(ValueError) as raised:
        vlefit.fit(model=vlefit.Model(**METHANE), data=data)
    assert message in str(raised.value)


def test_mass_densities_need_the_molar_mass():
    without = {k: v for k, v in METHANE.items() if k != "molar_mass"}
    with pytest.raises(ValueError, match="data: rhoL_kg_per_m3 is per mass: the model needs its molar mass"):
        vlefit.fit(model=vlefit.Model(**without), data={"T_K": [100.0], "rhoL_kg_per_m3": [400.0]})


def test_arguments_that_do_not_go_together():
    with pytest.raises(TypeError, match="not both"):
        vlefit.fit(EXAMPLES / "methane_pc.txt", model=vlefit.Model(**METHANE), data={"T_K": [1.0]})
    with pytest.raises(TypeError, match="model= and data="):
        vlefit.fit(model=vlefit.Model(**METHANE))
    with pytest.raises(TypeError, match="model= must be a vlefit.Model"):
        vlefit.fit(model={"m": 1.0}, data={"T_K": [1.0]})
    with pytest.raises(TypeError, match="a dict of columns"):
        vlefit.fit(model=vlefit.Model(**METHANE), data=[1.0, 2.0])
    with pytest.raises(ValueError, match="tolerance = 2 is outside"):
        vlefit.fit(model=vlefit.Model(**METHANE), data={"T_K": [1.0]}, tolerance=2.0)


def test_a_fit_files_mistyped_value_is_refused_as_on_the_command_line(tmp_path):
    # One vapour pressure 1e6 times too small in a fit file's data: refused
    # before the fit, naming the data file's line, as `vlefit fit` does.
    rows = (DATA / "Methane.csv").read_text().splitlines()
    header = next(i for i, row in enumerate(rows) if not row.startswith("#"))
    cells = rows[header + 13].split(",")
    cells[1] = repr(float(cells[1]) * 1e-6)
    rows[header + 13] = ",".join(cells)
    (tmp_path / "methane.csv").write_text("\n".join(rows) + "\n")
    (tmp_path / "fit.toml").write_text('[model]\ndispersion = "PC"\n[parameters]\nm = 1.0\nsigma_A = 3.7039\n'
                                       'u0_K = 150.03\n[[data]]\nfile = "methane.csv"\n')
    done = subprocess.run([EXECUTABLE, "fit", str(tmp_path / "fit.toml")], cwd=tmp_path, capture_output=True,
                          text=True, stdin=subprocess.DEVNULL)
    status, err = done.returncode, done.stderr
    assert status == 1, err
    with pytest.raises(vlefit.DeckError) as raised:
        vlefit.fit(tmp_path / "fit.toml")
    assert raised.value.status == 1
    assert f"methane.csv, line {header + 14}: the vapour pressure at " in str(raised.value)
    assert str(raised.value) == "\n".join(line.removeprefix("vlefit: ") for line in err.splitlines())


def test_data_beyond_the_classic_decks_capacity_are_fitted():
    # 501 rows: more than the classic deck's 500 points per set.
    c = read_columns(DATA / "Methane.csv")
    rows = np.arange(501) % len(c["T_K"])
    result = vlefit.fit(model=vlefit.Model(**METHANE), data={"T_K": c["T_K"][rows], "psat_kPa": c["psat_kPa"][rows],
                                                             "rhoL_mol_per_cc": c["rhoL_mol_per_cc"][rows]})
    assert result.converged
