"""vlefit.fit: the document of a deck's fit is the command line's, a fit
of columns is the fit of the equivalent deck, and the result's values agree
with the document."""
import json
from decimal import Decimal
import math
import shutil
import warnings

import numpy as np
import pytest

import vlefit
from conftest import DATA, EXAMPLES, METHANOL, SOURCE, read_columns, run_cli, without_timing, write_deck

pytestmark = pytest.mark.filterwarnings("ignore::vlefit.FitWarning")


@pytest.mark.parametrize("deck, export, options, keywords", [
    ("methanol_pc_2b.txt", "feos", [], {}),
    ("methane_pc.txt", "teqp", ["--fix", "m", "--weights", "1,2", "--starts", "3", "--bounds", "u0=100:200"],
     dict(fixed=["m"], weights=(1, 2), starts=3, bounds={"u0": (100, 200)})),
    ("co2_pc_quadrupolar.txt", "json", ["--bounds", "none"], dict(bounds=False)),
    ("hexane_hr.txt", "clapeyron", ["--fix", "kappa,epsilon", "--weights", "2,0.5"],
     dict(fixed={"kappa": True, "epsilon": True}, weights={"vapour_pressure": 2, "liquid_density": 0.5})),
])
def test_document_is_the_command_lines(tmp_path, deck, export, options, keywords):
    (tmp_path / deck).write_bytes((EXAMPLES / deck).read_bytes())
    status, _, err = run_cli([*options, "--json", "cli.json", "--csv", "cli.csv", "--export", f"{export}:cli.out",
                              deck], tmp_path)
    assert status == 0, err
    import os
    here = os.getcwd()
    os.chdir(tmp_path)
    try:
        result = vlefit.fit(deck, **keywords)
    finally:
        os.chdir(here)
    assert without_timing(result.to_json()) == without_timing((tmp_path / "cli.json").read_text())
    assert result.to_csv() == (tmp_path / "cli.csv").read_bytes().decode()
    assert result.export(export) == (tmp_path / "cli.out").read_text()
    assert result.to_json().endswith("\n")


def test_bootstrap_document_is_the_command_lines(tmp_path):
    deck = EXAMPLES / "methane_pc.txt"
    status, _, _ = run_cli(["--bootstrap", "20", "--seed", "7", "--json", "cli.json", str(deck)], tmp_path)
    assert status == 0
    result = vlefit.fit(deck, bootstrap=20, seed=7, threads=2)
    document = without_timing(result.to_json())
    assert document == without_timing((tmp_path / "cli.json").read_text())
    assert document["bootstrap"]["replicas"] == 20


def fit_columns_and_deck(tmp_path, columns, **keywords):
    """The fit of columns (densities in mol/L) and of the deck holding the
    same values (densities in mol/cm3)."""
    T, p, rho = columns["T_K"], columns["psat_kPa"], columns["rhoL_mol_per_cc"]
    deck = write_deck(tmp_path / "methanol.txt", METHANOL, T, p, T[::2], rho[::2])
    from_deck = vlefit.fit(deck, **keywords)
    rho_L = np.full_like(T, np.nan)
    # mol/L: the same decimals, as a person would type them in either unit.
    rho_L[::2] = [float(Decimal(repr(r)).scaleb(3)) for r in rho[::2]]
    from_columns = vlefit.fit(model=vlefit.Model(**METHANOL),
                              data={"T_K": T, "psat_kPa": p, "rhoL_mol_per_L": rho_L}, name=str(deck), **keywords)
    return from_deck, from_columns


def test_columns_fit_as_the_equivalent_deck(tmp_path, methanol_columns):
    from_deck, from_columns = fit_columns_and_deck(tmp_path, methanol_columns, fixed="kappa", starts=2)
    for name, p in from_deck.parameters.items():
        q = from_columns.parameters[name]
        assert q.value == pytest.approx(p.value, rel=1e-12)
        assert (q.standard_error is None) == (p.standard_error is None)
        if p.standard_error is not None:
            assert q.standard_error == pytest.approx(p.standard_error, rel=1e-9)
        assert (q.fixed, q.fitted, q.at_bound) == (p.fixed, p.fitted, p.at_bound)
    assert from_columns.determined == from_deck.determined
    np.testing.assert_allclose(from_columns.covariance, from_deck.covariance, rtol=1e-9)
    for name, column in from_deck.points.items():
        if column.dtype.kind == "U":
            assert list(from_columns.points[name]) == list(column)
        else:
            np.testing.assert_allclose(from_columns.points[name], column, rtol=1e-12)
    # The same document but for what the deck's reader saw: its name.
    a, b = without_timing(from_deck.to_json()), without_timing(from_columns.to_json())
    assert a["deck"] == b["deck"]
    assert a["counts"] == b["counts"] == {"vapour_pressure": 25, "liquid_density": 13}


def test_structured_array_and_dict_give_the_same_fit(methanol_columns):
    c = methanol_columns
    table = np.zeros(len(c["T_K"]), dtype=[("T_K", float), ("psat_kPa", float), ("rhoL_mol_per_cc", float)])
    for name in table.dtype.names:
        table[name] = c[name]
    model = vlefit.Model(**METHANOL)
    a = vlefit.fit(model=model, data=table)
    b = vlefit.fit(model=model, data={name: list(c[name]) for name in table.dtype.names})
    assert a.values == b.values


def test_vapour_densities_are_a_third_set(methanol_columns):
    c = methanol_columns
    result = vlefit.fit(model=vlefit.Model(**METHANOL), data=c, weights={"vapour_density": 0.5})
    document = json.loads(result.to_json())
    assert document["counts"] == {"vapour_pressure": 25, "liquid_density": 25, "vapour_density": 25}
    assert document["fit"]["weights"]["vapour_density"] == 0.5
    points = result.points
    vapour = points["set"] == "vapour_density"
    np.testing.assert_allclose(points["experimental"][vapour], c["rhoV_mol_per_cc"] * 1000.0, rtol=1e-15)
    np.testing.assert_allclose(points["model"][vapour], points["rhoV_mol_per_L"][vapour], rtol=0)


def test_enthalpies_of_vaporization_are_a_set_of_their_own():
    c = read_columns(DATA / "extended" / "Methanol.csv")
    data = {name: c[name] for name in ("T_K", "psat_kPa", "rhoL_mol_per_cc", "hvap_kJ_per_mol")}
    result = vlefit.fit(model=vlefit.Model(**METHANOL), data=data)
    document = json.loads(result.to_json())
    assert document["counts"] == {"vapour_pressure": 30, "liquid_density": 30, "enthalpy_of_vaporization": 30}
    points = result.points
    hvap = points["set"] == "enthalpy_of_vaporization"
    np.testing.assert_array_equal(points["experimental"][hvap], c["hvap_kJ_per_mol"])
    model = [p["model"] for p in document["points"] if p["set"] == "enthalpy_of_vaporization"]
    np.testing.assert_array_equal(points["model"][hvap], model)
    assert document["aad_percent"]["enthalpy_of_vaporization"] < 3.0


def test_result_values_agree_with_the_document():
    result = vlefit.fit(EXAMPLES / "methanol_pc_2b.txt", fixed={"kappa": True})
    document = json.loads(result.to_json())
    assert result.converged and result.usable and result.status == 0
    assert set(result.parameters) == set(document["parameters"])
    for name, p in result.parameters.items():
        d = document["parameters"][name]
        assert (p.value, p.unit, p.derived) == (d["value"], d["unit"], d.get("derived", False))
        if p.derived:
            assert p.derived_from == d["from"] == "v00" and not p.fixed
        else:
            assert (p.start, p.fixed) == (d["start"], d["fixed"])
        assert p.standard_error == d["standard_error"]
        assert (None if p.interval is None else list(p.interval)) == d["ci95"]
    assert result.parameters["kappa"].fixed and result.parameters["kappa"].standard_error is None
    assert result.determined == document["correlation"]["names"] == ["v00", "u0", "m", "epsilon"]
    np.testing.assert_array_equal(result.correlation, np.array(document["correlation"]["matrix"]))
    cov = result.covariance
    assert cov.shape == (4, 4)
    np.testing.assert_allclose(cov, cov.T, rtol=1e-12)
    se = np.sqrt(np.diag(cov))
    np.testing.assert_allclose(se, [result.parameters[n].standard_error for n in result.determined], rtol=1e-12)
    np.testing.assert_allclose(cov / np.outer(se, se), result.correlation, rtol=1e-9, atol=1e-12)
    points = result.points
    assert all(len(column) == 50 for column in points.values())
    assert [p["deviation_percent"] for p in document["points"]] == list(points["deviation_percent"])
    assert set(points["status"]) == {"solved"}
    assert result.warnings == [vlefit.WarningRecord(w["code"], w["message"], w["severity"])
                               for w in document["warnings"]]
    assert result.aad_percent == document["aad_percent"]
    c = result.critical_point
    assert c.T_K == document["critical_point"]["T_K"]
    assert c.rho_mol_per_L == pytest.approx(document["critical_point"]["rho_mol_per_cc"] * 1000, rel=1e-15)
    assert result.model.m == result.values["m"] and result.model.association == "2B"
    assert "Parameter uncertainty" in str(result)


def test_warnings_are_issued_and_kept():
    # Autocorrelated residuals are a note: issued as FitNote, not FitWarning,
    # and kept in result.warnings with severity "note".
    with warnings.catch_warnings(record=True) as issued:
        warnings.simplefilter("always")
        result = vlefit.fit(EXAMPLES / "methanol_pc_2b.txt")
    assert [(w.category, "autocorrelated" in str(w.message)) for w in issued] == [(vlefit.FitNote, True)]
    assert not issubclass(vlefit.FitNote, vlefit.FitWarning)
    assert [(w.code, w.severity) for w in result.warnings] == [("autocorrelated-residuals", "note")]
    # A warning proper is a FitWarning: a bound that holds a parameter.
    with pytest.warns(vlefit.FitWarning, match="bound"):
        bounded = vlefit.fit(EXAMPLES / "methane_pc.txt", bounds={"m": (1.01, 3)})
    assert ("at-bound", "warning") in [(w.code, w.severity) for w in bounded.warnings]
    # A record made with two fields is a warning.
    assert vlefit.WarningRecord("x", "y").severity == "warning"


def test_unusable_result_is_returned(tmp_path):
    # xp outside 0 to 1: every residual is the penalty, the command line exits 5.
    deck = SOURCE / "tests" / "golden" / "decks" / "methane_xp_out.txt"
    status, _, err = run_cli(["--json", "cli.json", str(deck)], tmp_path)
    assert status == 5
    result = vlefit.fit(deck)
    assert (result.status, result.usable) == (5, False)
    assert set(result.points["status"]) == {"not evaluated"}
    assert np.isnan(result.points["model"]).all()
    assert without_timing(result.to_json()) == without_timing((tmp_path / "cli.json").read_text())
    # The warnings the command line wrote, one line each.
    assert "deck-unusual-value" in [w.code for w in result.warnings]
    assert len(result.warnings) == err.count("warning: ") + err.count("note: ")


def test_export_writes_files(tmp_path):
    result = vlefit.fit(EXAMPLES / "methanol_pc_2b.txt")
    written = result.export("clapeyron", tmp_path / "methanol.csv")
    assert written == [str(tmp_path / "methanol.csv"), str(tmp_path / "methanol_assoc.csv")]
    assert (tmp_path / "methanol.csv").read_text() == result.export("clapeyron")
    with pytest.raises(ValueError, match="is not one of feos, clapeyron, teqp, json"):
        result.export("cantera")
    with pytest.raises(vlefit.Error, match="teqp"):
        result.export("teqp")  # association has no counterpart in teqp's PC-SAFT


class Frame:
    """What the fit needs of a pandas DataFrame: `columns` and a column by name."""

    def __init__(self, columns):
        self._columns = columns
        self.columns = list(columns)

    def __getitem__(self, name):
        return self._columns[name]


def test_a_data_frame_gives_the_fit_of_its_columns(methanol_columns):
    c = {name: methanol_columns[name] for name in ("T_K", "psat_kPa", "rhoL_mol_per_cc")}
    model = vlefit.Model(**METHANOL)
    assert vlefit.fit(model=model, data=Frame(c)).values == vlefit.fit(model=model, data=c).values


def test_export_to_a_missing_folder_is_a_report_error(tmp_path):
    result = vlefit.fit(EXAMPLES / "methane_pc.txt")
    with pytest.raises(vlefit.ReportError) as raised:
        result.export("json", tmp_path / "no" / "methane.json")
    assert raised.value.status == 2
    assert str(raised.value).startswith(f'cannot write the results file "{tmp_path}/no/methane.json": ')


def test_columns_fit_as_the_equivalent_fit_file(tmp_path):
    """The same data as a fit file's CSV and as Python columns: the same fit."""
    csv = SOURCE / "tests" / "data" / "Methane.csv"
    (tmp_path / "Methane.csv").write_text(csv.read_text())
    (tmp_path / "fit.toml").write_text('[model]\nname = "methane"\ndispersion = "PC"\n'
                                       '[parameters]\nm = 1.0\nv00_cc_per_mol = 21.6392\nu0_K = 150.03\n'
                                       '[[data]]\nfile = "Methane.csv"\n')
    from_file = vlefit.fit(tmp_path / "fit.toml")
    lines = [line for line in csv.read_text().splitlines() if not line.startswith("#")]
    header = lines[0].split(",")
    columns = {name: np.array([float(row.split(",")[k]) for row in lines[1:]]) for k, name in enumerate(header)}
    from_columns = vlefit.fit(model=vlefit.Model(dispersion="PC", m=1.0, v00=21.6392, u0=150.03), data=columns)
    for name, p in from_file.parameters.items():
        assert from_columns.parameters[name].value == pytest.approx(p.value, rel=1e-12), name
    assert json.loads(from_file.to_json())["counts"] == json.loads(from_columns.to_json())["counts"]


def test_second_virial_deviations_are_in_their_unit(tmp_path):
    """B's average deviation is in cm3/mol (aad_absolute), never a percentage."""
    for name in ("Methane.csv", "extended/Methane-virial.csv"):
        (tmp_path / name.split("/")[-1]).write_text((SOURCE / "tests" / "data" / name).read_text())
    (tmp_path / "fit.toml").write_text('[model]\nname = "methane"\ndispersion = "PC"\n'
                                       '[parameters]\nm = 1.0\nv00_cc_per_mol = 21.6392\nu0_K = 150.03\n'
                                       '[[data]]\nfile = "Methane.csv"\n[[data]]\nfile = "Methane-virial.csv"\n')
    result = vlefit.fit(tmp_path / "fit.toml")
    document = json.loads(result.to_json())
    assert "second_virial" not in result.aad_percent
    assert document["aad_percent"]["second_virial"] is None
    assert result.aad_absolute == document["aad_absolute"]
    assert result.aad_absolute["second_virial"]["unit"] == "cm3/mol"
    assert 0 < result.aad_absolute["second_virial"]["value"] < 10


def test_derived_parameters_and_bound_flags():
    result = vlefit.fit(EXAMPLES / "methanol_pc_2b.txt")
    sigma = result.parameters["sigma_A"]
    assert sigma.derived and sigma.derived_from == "v00" and sigma.unit == "A"
    assert sigma.value == pytest.approx(result.model.sigma, rel=1e-14)
    assert sigma.start == pytest.approx(vlefit.Model(**METHANOL).sigma, rel=1e-14)
    assert sigma.standard_error > 0 and sigma.interval.low < sigma.value < sigma.interval.high
    assert "derived from v00" in repr(sigma)
    # Not at a bound is False (a bool like the other flags), at one its side.
    assert all(p.at_bound is False for p in result.parameters.values())
    assert not result.parameters["m"].derived and result.parameters["m"].derived_from is None


def test_warnings_point_at_the_callers_line():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        vlefit.fit(EXAMPLES / "methanol_pc_2b.txt", bounds={"m": (1.0, 1.5)})
    assert caught and all(w.filename == __file__ for w in caught)
    assert {w.lineno for w in caught} == {test_warnings_point_at_the_callers_line.__code__.co_firstlineno + 3}


def test_columns_in_any_unit_fit_as_in_the_units_of_the_program(methanol_columns):
    # The same data as psat in MPa, T in C, liquid densities in kg/m3 (with
    # the molar mass) and vapour densities in mol/m3: the points in the
    # program's units, and the fit of the same optimum.
    c = methanol_columns
    model = vlefit.Model(**METHANOL)
    usual = vlefit.fit(model=model, data={"T_K": c["T_K"], "psat_kPa": c["psat_kPa"],
                                          "rhoL_mol_per_cc": c["rhoL_mol_per_cc"]}, warn=False)
    M = METHANOL["molar_mass"]
    other = vlefit.fit(model=model, data={"T_C": c["T_K"] - 273.15, "psat_MPa": c["psat_kPa"] / 1000.0,
                                          "rhoL_kg_per_m3": c["rhoL_mol_per_cc"] * 1e3 * M}, warn=False)
    np.testing.assert_allclose(other.points["T_K"], usual.points["T_K"], rtol=1e-13)
    np.testing.assert_allclose(other.points["experimental"], usual.points["experimental"], rtol=1e-13)
    for name in ("v00", "u0", "m"):
        assert other.values[name] == pytest.approx(usual.values[name], rel=1e-5)
    # An uncertainty column weighs its points by 1/u^2: 1 % on psat and
    # 0.1 % on the densities is the unweighted fit with w_rho = 100.
    weighed = vlefit.fit(model=model, data={"T_K": c["T_K"], "psat_kPa": c["psat_kPa"],
                                            "u_psat_kPa": c["psat_kPa"] * 0.01,
                                            "rhoL_mol_per_cc": c["rhoL_mol_per_cc"],
                                            "u_rhoL_mol_per_cc": c["rhoL_mol_per_cc"] * 0.001}, warn=False)
    by_weights = vlefit.fit(model=model, data={"T_K": c["T_K"], "psat_kPa": c["psat_kPa"],
                                               "rhoL_mol_per_cc": c["rhoL_mol_per_cc"]}, weights=(1.0, 100.0), warn=False)
    for name in ("v00", "u0", "m"):
        assert weighed.values[name] == pytest.approx(by_weights.values[name], rel=1e-5)
        assert weighed.values[name] != pytest.approx(usual.values[name], rel=1e-5)


def test_single_phase_states_with_their_pressure():
    # Liquid densities at 10 MPa from the model itself: a fit from a start
    # 5 % off in v00 comes back to it; the state's pressure column in MPa.
    truth = vlefit.Model(**METHANOL)
    T = np.linspace(250.0, 330.0, 9)
    rho = truth.state(T, 10000.0)["rho_mol_per_L"]
    start = vlefit.Model(**dict(METHANOL, v00=METHANOL["v00"] * 1.05))
    result = vlefit.fit(model=start, data={"T_K": T, "rho_mol_per_L": rho, "p_MPa": np.full(9, 10.0)},
                        fixed=["kappa", "epsilon", "m", "u0"], warn=False)
    assert result.values["v00"] == pytest.approx(METHANOL["v00"], rel=1e-7)
    assert set(result.points["set"]) == {"density"} and (result.points["p_kPa"] == 10000.0).all()


def test_points_are_the_documents_for_a_further_kind(tmp_path):
    # The enthalpies of vaporization of the ThermoML example: the columns
    # from the evaluation at the answer are the document's points.
    shutil.copytree(EXAMPLES / "thermoml", tmp_path / "thermoml")
    result = vlefit.fit(tmp_path / "thermoml" / "fit.toml", warn=False)
    document = json.loads(result.to_json())["points"]
    points = result.points
    assert "enthalpy_of_vaporization" in set(points["set"])
    nan = float("nan")
    for i, q in enumerate(document):
        assert (points["set"][i], points["status"][i], points["T_K"][i]) == (q["set"], q["status"], q["T_K"])
        assert points["p_kPa"][i] == (q["p_kPa"] if q["p_kPa"] is not None else nan) or math.isnan(points["p_kPa"][i])
        assert points["deviation_percent"][i] == q["deviation_percent"]
        if "model" in q:
            assert points["model"][i] == q["model"] and points["experimental"][i] == q["experimental"]
