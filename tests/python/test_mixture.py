"""vlefit.Mixture: bubble and dew points, flashes and stability of a ternary
checked by equal fugacities and mass balance from the mixture's own phase
properties, the properties of a phase against the pure model, and the
errors of components, interaction parameters and compositions."""
import json
import math
import shutil
import subprocess

import numpy as np
import pytest

import vlefit
from conftest import DATA, EXECUTABLE, SOURCE

# Gross and Sadowski, Ind. Eng. Chem. Res. 40 (2001) 1244, table 1.
METHANE = dict(m=1.0, sigma_A=3.7039, u0=150.03)
ETHANE = dict(m=1.6069, sigma_A=3.5206, u0=191.42)
PROPANE = dict(m=2.002, sigma_A=3.6184, u0=208.11)
# Gross and Sadowski, Ind. Eng. Chem. Res. 41 (2002) 5510: methanol 2B.
METHANOL = dict(association="2B", m=1.5255, sigma_A=3.23, u0=188.9, kappa=0.035176, epsilon=2899.5)


@pytest.fixture(scope="module")
def ternary():
    models = {name: vlefit.Model(**p) for name, p in
              [("methane", METHANE), ("ethane", ETHANE), ("propane", PROPANE)]}
    return vlefit.Mixture(models, kij={("methane", "propane"): 0.01, ("ethane", "propane"): (0.002, 0.5)})


def fugacities(mix, T, rho, x):
    """ln(x_i phi_i) + ln p of a phase at (T, rho, x), and its pressure."""
    s = mix.properties(T, x=x, rho_mol_per_L=rho)
    return np.log(np.asarray(x)) + s.ln_phi + math.log(s.p_kPa), s.p_kPa


@pytest.mark.parametrize("method, fixed, z", [
    ("bubble_pressure", 200.0, [0.2, 0.3, 0.5]),
    ("dew_pressure", 250.0, [0.5, 0.3, 0.2]),
    ("bubble_temperature", 1000.0, [0.2, 0.3, 0.5]),
    ("dew_temperature", 1000.0, [0.2, 0.3, 0.5]),
])
def test_saturation_points_have_equal_fugacities(ternary, method, fixed, z):
    result = getattr(ternary, method)(fixed, z)
    assert result.status == "solved" and len(result.roots) == 1
    root = result.roots[0]
    given = root.x if method.startswith("bubble") else root.y
    np.testing.assert_allclose(given, z, rtol=0, atol=1e-14)
    assert math.isclose(sum(root.x), 1.0, abs_tol=1e-12) and math.isclose(sum(root.y), 1.0, abs_tol=1e-12)
    if method.endswith("pressure"):
        assert root.T_K == fixed
    else:
        assert math.isclose(root.p_kPa, fixed, rel_tol=1e-12)
    assert root.rhoL_mol_per_L > 5 * root.rhoV_mol_per_L
    f_l, p_l = fugacities(ternary, root.T_K, root.rhoL_mol_per_L, root.x)
    f_v, p_v = fugacities(ternary, root.T_K, root.rhoV_mol_per_L, root.y)
    assert math.isclose(p_l, root.p_kPa, rel_tol=1e-9) and math.isclose(p_v, root.p_kPa, rel_tol=1e-9)
    np.testing.assert_allclose(f_l, f_v, rtol=0, atol=1e-9)
    # The first root's values at the top level.
    assert result.p_kPa == root.p_kPa and np.array_equal(result.y, root.y)


def test_bubble_point_of_one_component_is_its_vapour_pressure():
    # A ternary at x = (1 - 2e-9, 1e-9, 1e-9) has the pure model's saturation.
    methane = vlefit.Model(**METHANE)
    mix = vlefit.Mixture([methane, vlefit.Model(**ETHANE), vlefit.Model(**PROPANE)], names=["a", "b", "c"])
    sat = methane.saturation(150.0)
    result = mix.bubble_pressure(150.0, [1.0 - 2e-9, 1e-9, 1e-9])
    assert math.isclose(result.p_kPa, sat.p_kPa, rel_tol=1e-7)
    assert math.isclose(result.rhoL_mol_per_L, sat.rhoL_mol_per_L, rel_tol=1e-7)


def test_flash_conserves_mass_and_equalises_fugacities(ternary):
    z = np.array([0.4, 0.3, 0.3])
    flash = ternary.flash(200.0, 1500.0, z)
    assert flash.status == "vapour-liquid" and flash.kinds == ["vapour", "liquid"]
    assert flash.compositions.shape == (2, 3)
    np.testing.assert_allclose(flash.fractions @ flash.compositions, z, rtol=0, atol=1e-12)
    assert math.isclose(flash.fractions.sum(), 1.0, abs_tol=1e-12)
    (f_v, p_v), (f_l, p_l) = (fugacities(ternary, 200.0, rho, x)
                              for rho, x in zip(flash.densities_mol_per_L, flash.compositions))
    assert math.isclose(p_v, 1500.0, rel_tol=1e-9) and math.isclose(p_l, 1500.0, rel_tol=1e-9)
    np.testing.assert_allclose(f_v, f_l, rtol=0, atol=1e-9)
    assert not flash.stability.stable and flash.stability.min_tm < 0
    # The feed is unstable where it splits, each phase of the split is stable.
    assert ternary.stability(200.0, 1500.0, z).status == "unstable"
    for x in flash.compositions:
        assert ternary.stability(200.0, 1500.0, x).stable


def test_one_phase_flash_and_stable_feed(ternary):
    flash = ternary.flash(400.0, 1000.0, [0.4, 0.3, 0.3])
    assert flash.status == "one-phase" and flash.fractions.tolist() == [1.0]
    assert ternary.stability(400.0, 1000.0, [0.4, 0.3, 0.3]).stable
    assert math.isnan(flash.largest_fugacity_difference)


def test_no_dew_point_gives_nan():
    # Above every component's critical temperature there is no dew point.
    mix = vlefit.Mixture([vlefit.Model(**METHANE), vlefit.Model(**ETHANE)])
    result = mix.dew_pressure(400.0, [0.5, 0.5])
    assert result.status == "not-found" and result.roots == [] and not result.found
    assert math.isnan(result.p_kPa) and np.isnan(result.y).all() and result.y.shape == (2,)


def test_properties_of_one_component_are_the_pure_model():
    methanol = vlefit.Model(**METHANOL, cp0={"form": "polynomial", "coefficients": [4.0, 0.0, 0.0, 0.0, 0.0]})
    mix = vlefit.Mixture([methanol, vlefit.Model(**ETHANE)], names=["methanol", "ethane"])
    pure = methanol.properties(300.0, 24.0)
    s = mix.properties(300.0, x=[1.0, 0.0], rho_mol_per_L=24.0)
    assert math.isclose(s.p_kPa, float(methanol.pressure(300.0, 24.0)), rel_tol=1e-9)
    assert math.isclose(s.Z, float(pure["Z"]), rel_tol=1e-9)
    assert math.isclose(s.h_res_kJ_per_mol, float(pure["h_res_kJ_per_mol"]), rel_tol=1e-7)
    assert math.isclose(s.molar_volume_L_per_mol, 1 / 24.0)
    # cp needs every component's cp0: here only methanol's is given.
    assert math.isnan(s.cp_J_per_mol_K)
    both = vlefit.Mixture([methanol, methanol], names=["a", "b"])
    s2 = both.properties(300.0, x=[0.5, 0.5], rho_mol_per_L=24.0)
    assert math.isclose(s2.cp0_J_per_mol_K, 4.0 * 8.314462618, rel_tol=1e-12)
    assert math.isclose(s2.cp_J_per_mol_K, float(pure["cp_J_per_mol_K"]), rel_tol=1e-7)
    # At a pressure: the root of lower Gibbs energy or the one asked for.
    liquid = mix.properties(300.0, 100.0, [1.0, 0.0])
    assert liquid.phase == "liquid" and math.isclose(liquid.p_kPa, 100.0, rel_tol=1e-9)
    assert mix.properties(300.0, 10.0, [1.0, 0.0], phase="vapour").phase == "vapour"


def test_kij_forms(ternary):
    assert ternary.names == ["methane", "ethane", "propane"]
    np.testing.assert_array_equal(ternary.kij, [[0, 0, 0.01], [0, 0, 0.002], [0.01, 0.002, 0]])
    np.testing.assert_array_equal(ternary.kij_b_K[1], [0, 0, 0.5])
    assert math.isclose(ternary.kij_at(250.0)[2, 1], 0.002 + 0.5 / 250.0)
    models = [vlefit.Model(**p) for p in (METHANE, ETHANE, PROPANE)]
    by_matrix = vlefit.Mixture(models, kij=[[0, 0, 0.01], [0, 0, 0], [0.01, 0, 0]])
    by_index = vlefit.Mixture(models, kij={(2, 0): 0.01})
    assert by_matrix.bubble_pressure(200.0, [0.2, 0.3, 0.5]).p_kPa == by_index.bubble_pressure(200.0, [0.2, 0.3, 0.5]).p_kPa
    assert repr(by_index) == "vlefit.Mixture(1 + 2 + 3, kij: 1-3=0.01)"


METHANE_MODEL = vlefit.Model(**METHANE)


@pytest.mark.parametrize("call, error, message", [
    (lambda: vlefit.Mixture([vlefit.Model(dispersion="HR", **METHANE), METHANE_MODEL]), ValueError, "component 1"),
    (lambda: vlefit.Mixture([vlefit.Model(polar="dipolar", moment=1.0, polar_fraction=0.5, **METHANE), METHANE_MODEL],
                            names=["a", "b"]), ValueError, "polar"),
    (lambda: vlefit.Mixture([vlefit.Model(family="SAFT-VR Mie", m=1.0, sigma_A=3.7412, epsilon_K=153.36, lambda_r=12.65),
                             METHANE_MODEL]), ValueError, 'is of the family "SAFT-VR Mie"'),
    (lambda: vlefit.Mixture([METHANE_MODEL, 1.0]), TypeError, "component 2 (2) is not a vlefit.Model"),
    (lambda: vlefit.Mixture([]), ValueError, "no component"),
    (lambda: vlefit.Mixture([METHANE_MODEL, METHANE_MODEL], names=["a", "a"]), ValueError, 'two components are named "a"'),
    (lambda: vlefit.Mixture({"a": METHANE_MODEL, "b": METHANE_MODEL}, kij={("a", "c"): 0.1}), ValueError,
     '"c" is not a component; the components are a, b'),
    (lambda: vlefit.Mixture({"a": METHANE_MODEL, "b": METHANE_MODEL}, kij={("a", "a"): 0.1}), ValueError, "itself"),
    (lambda: vlefit.Mixture({"a": METHANE_MODEL, "b": METHANE_MODEL}, kij={("a", "b"): "x"}), TypeError, "a number k_ij"),
    (lambda: vlefit.Mixture([METHANE_MODEL, METHANE_MODEL], kij=[[0, 0.1], [0.2, 0]]), ValueError, "symmetric"),
    (lambda: vlefit.Mixture([METHANE_MODEL, METHANE_MODEL], kij=[[0.1]]), ValueError, "a 2 x 2 matrix"),
    (lambda: vlefit.Mixture([METHANE_MODEL, METHANE_MODEL], kij={("a", "b"): float("nan")}, names="ab"), ValueError, ""),
])
def test_mixture_errors(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert message in str(caught.value)


@pytest.mark.parametrize("call, message", [
    (lambda m: m.bubble_pressure(200.0, [0.5, 0.5]), "x has 2 mole fractions; the mixture has 3 components"),
    (lambda m: m.bubble_pressure(200.0, [0.5, 0.6, -0.1]), "x[2] (propane) = -0.1 is outside the accepted range"),
    (lambda m: m.dew_pressure(200.0, [0.5, 0.5, 0.5]), "y = [0.5, 0.5, 0.5] sums to 1.5, not 1"),
    (lambda m: m.flash(-1.0, 100.0, [0.2, 0.3, 0.5]), "T_K = -1 is outside the accepted range"),
    (lambda m: m.flash(200.0, float("nan"), [0.2, 0.3, 0.5]), "p_kPa = nan is outside"),
    (lambda m: m.properties(200.0, x=[0.2, 0.3, 0.5]), "give p_kPa or rho_mol_per_L"),
    (lambda m: m.properties(200.0, 100.0, [0.2, 0.3, 0.5], phase="solid"), 'phase = "solid" is not one of'),
])
def test_argument_errors(ternary, call, message):
    with pytest.raises((ValueError, TypeError)) as caught:
        call(ternary)
    assert message in str(caught.value)


MIX_TOML = """[[component]]
name = "methane"
dispersion = "PC"
m = 1.0
sigma_A = 3.7039
u0_K = 150.03

[[component]]
name = "ethane"
dispersion = "PC"
m = 1.6069
sigma_A = 3.5206
u0_K = 191.42

[mixture]
kij = {kij}

[[data]]
file = "data.csv"
"""


def run_fit(path, *options):
    """`vlefit fit PATH OPTIONS` in PATH's folder: exit status and error stream."""
    done = subprocess.run([EXECUTABLE, "fit", str(path), *options], cwd=path.parent, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL)
    return done.returncode, done.stderr


def mixture_folder(tmp_path, kij="0.0"):
    shutil.copy(DATA / "mixtures" / "Methane+Ethane-200K.csv", tmp_path / "data.csv")
    (tmp_path / "mix.toml").write_text(MIX_TOML.replace("{kij}", kij))
    return tmp_path / "mix.toml"


def test_mixture_fit_is_the_command_lines(tmp_path):
    path = mixture_folder(tmp_path)
    status, err = run_fit(path, "--json", "cli.json", "--csv", "cli.csv")
    assert status == 0, err
    result = vlefit.fit(path)
    assert isinstance(result, vlefit.MixtureFitResult)
    assert result.to_json() == (tmp_path / "cli.json").read_text()
    assert result.to_csv().encode() == (tmp_path / "cli.csv").read_bytes()
    document = json.loads(result.to_json())
    assert result.components == ["methane", "ethane"] and result.usable and result.status == 0 and result.fitted
    k = result.parameters["kij"]
    assert k.value == result.kij["kij"] == document["kij"]["parameters"][0]["value"] == result.kij_at(200.0)
    assert k.standard_error == result.standard_errors["kij"] == document["kij"]["parameters"][0]["standard_error"] > 0
    points = result.points
    n = len(points["T_K"])
    assert n == result.solved_points and set(points["status"]) == {"solved"}
    np.testing.assert_allclose(points["p_deviation_percent"],
                               100 * (points["p_model_kPa"] - points["p_kPa"]) / points["p_kPa"], rtol=1e-12)
    assert result.aad_p_percent == pytest.approx(np.mean(np.abs(points["p_deviation_percent"])), rel=1e-12)
    assert repr(result).startswith("<vlefit.MixtureFitResult methane + ethane: kij=")
    # The fitted k_ij in a vlefit.Mixture gives the same bubble pressures.
    mix = vlefit.Mixture({"methane": vlefit.Model(**METHANE), "ethane": vlefit.Model(**ETHANE)},
                         kij={("methane", "ethane"): k.value})
    for T, x1, p in zip(points["T_K"][:3], points["x1"][:3], points["p_model_kPa"][:3]):
        assert mix.bubble_pressure(T, [x1, 1 - x1]).p_kPa == pytest.approx(p, rel=1e-7)


def test_mixture_fit_at_a_fixed_kij_and_its_errors(tmp_path):
    path = mixture_folder(tmp_path, kij="{ start = 0.01, fixed = true }")
    result = vlefit.fit(path)
    assert not result.fitted and result.kij == {"kij": 0.01} and result.parameters["kij"].fixed
    assert result.iterations is None and result.standard_errors == {"kij": None}
    with pytest.raises(vlefit.OptionError, match="options of pure-fluid fits"):
        vlefit.fit(path, fixed=["kij"])
    (tmp_path / "data.csv").write_text("T_K,x1,p_kPa\n200,2,100\n")
    with pytest.raises(vlefit.DeckError) as raised:
        vlefit.fit(path)
    status, err = run_fit(path)
    assert raised.value.status == status == 1
    assert "vlefit: " + str(raised.value) == err.strip()


def test_batch_fits_a_mixtures_fit_file_beside_a_deck(tmp_path):
    path = mixture_folder(tmp_path)
    shutil.copy(SOURCE / "examples" / "methane_pc.txt", tmp_path / "methane.txt")
    pure, mixture = vlefit.batch([tmp_path / "methane.txt", path])
    assert isinstance(pure, vlefit.FitResult) and isinstance(mixture, vlefit.MixtureFitResult)
    assert mixture.to_json() == vlefit.fit(path).to_json()
    refused = vlefit.batch([path], starts=2)
    assert isinstance(refused[0], vlefit.OptionError) and "options of pure-fluid fits" in str(refused[0])


def test_retrograde_dew_point_has_both_roots():
    # Methane + propane at 280 K, y1 = 0.8: between the mixture's critical
    # temperature and its cricondentherm, two dew pressures, each a
    # saturation point of equal fugacities.
    mix = vlefit.Mixture([vlefit.Model(**METHANE), vlefit.Model(**PROPANE)])
    result = mix.dew_pressure(280.0, [0.8, 0.2])
    assert result.status == "several-roots" and len(result) == 2
    low, high = result.roots
    assert low.p_kPa < high.p_kPa and result.p_kPa == low.p_kPa
    for root in result.roots:
        f_l, _ = fugacities(mix, 280.0, root.rhoL_mol_per_L, root.x)
        f_v, _ = fugacities(mix, 280.0, root.rhoV_mol_per_L, root.y)
        np.testing.assert_allclose(f_l, f_v, rtol=0, atol=1e-9)
    assert "several-roots" in repr(result)


def test_a_mixture_fit_that_is_not_usable_is_returned_with_its_warnings(tmp_path):
    path = mixture_folder(tmp_path, kij="{ start = 0.3, fixed = true }")
    with pytest.warns(vlefit.FitWarning, match="13 of 14 bubble points were not solved") as caught:
        result = vlefit.fit(path)
    assert caught[0].filename == __file__
    assert not result.usable and result.status == 5 and result.solved_points == 1
    assert [w.code for w in result.warnings] == ["mixture-fit-problem"]
    unsolved = result.points["status"] != "solved"
    assert unsolved.sum() == 13 and np.isnan(result.points["p_model_kPa"][unsolved]).all()
    status, _ = run_fit(path)
    assert status == 5
