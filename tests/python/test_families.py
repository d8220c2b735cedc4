"""vlefit.Model and vlefit.fit of any model family: a SAFT-VR Mie model is
thermodynamically consistent and gives the numbers other programs publish,
its fit recovers synthetic parameters, its keywords, repr and errors come
from the family's description, and the module's source names no family's
parameters."""
import json
import re
import subprocess

import numpy as np
import pytest

import vlefit
from conftest import EXECUTABLE, SOURCE, without_timing

pytestmark = pytest.mark.filterwarnings("ignore::vlefit.FitWarning", "ignore::vlefit.FitNote")

VR = "SAFT-VR Mie"
R_SI = 8.31446261815324  # kPa L/(mol K): N_A k_B, exact, the family's gas constant

# Lafitte et al. (2013) methane; Clapeyron's methanol (3B, Dufal et al. 2015);
# Clapeyron's test chain (m 2, lambda_a 6).
METHANE = dict(family=VR, m=1.0, sigma_A=3.7412, epsilon_K=153.36, lambda_r=12.65)
METHANOL = dict(family=VR, association="3B", m=1.67034, sigma_A=3.2462, epsilon_K=307.69, lambda_r=19.235,
                epsilon_AB_K=2062.1, K_AB_A3=106.57)
CHAIN = dict(family=VR, m=2.0, sigma_A=3.0, epsilon_K=200.51, lambda_r=20.01)


@pytest.mark.parametrize("fluid, T, rho", [
    (METHANE, 120.0, 26.0), (METHANE, 150.0, 0.1), (METHANE, 400.0, 10.0),
    (METHANOL, 298.15, 24.6), (METHANOL, 400.0, 0.05), (CHAIN, 300.0, 12.0),
])
def test_pressure_is_the_density_derivative_of_the_helmholtz_energy(fluid, T, rho):
    # p = rho R T (1 + rho d a_res / d rho), the derivative by a central
    # difference of the model's own a_res (error h^2 a''' ~ 1e-10).
    model = vlefit.Model(**fluid)
    h = 1e-5
    da = (model.residual_helmholtz(T, rho * (1 + h)) - model.residual_helmholtz(T, rho * (1 - h))) / (2 * h)
    # (In a liquid Z = 1 + da is a small difference: compared to rho R T.)
    assert model.pressure(T, rho) == pytest.approx(rho * R_SI * T * (1.0 + da), rel=1e-8, abs=1e-8 * rho * R_SI * T)
    assert model.compressibility(T, rho) == pytest.approx(1.0 + da, rel=1e-8, abs=1e-8)
    props = model.properties(T, rho)
    assert props["a_res"] == model.residual_helmholtz(T, rho)
    assert props["p_kPa"] == pytest.approx(model.pressure(T, rho), rel=1e-13)


def test_ideal_gas_limit_has_the_families_gas_constant():
    model = vlefit.Model(**METHANE)
    assert model.pressure(300.0, 1e-10) == pytest.approx(1e-10 * R_SI * 300.0, rel=1e-9)


@pytest.mark.parametrize("what, fluid, value, published, tolerance", [
    # Clapeyron.jl, test/methods/eos.jl: methanol at 298.15 K, the saturation
    # pressure (Pa) and the liquid volume at 1e5 Pa (m3/mol).
    ("p_sat", METHANOL, lambda m: m.saturation(298.15).p_kPa * 1e3, 16957.59261579083, 1e-6),
    ("V_liquid", METHANOL, lambda m: 1e-3 / m.state(298.15, 100.0)["rho_mol_per_L"], 4.064466003321247e-5, 1e-6),
    # test/methods/api.jl: the chain at 94.33 K, Pa.
    ("p_sat", CHAIN, lambda m: m.saturation(94.33).p_kPa * 1e3, 2.8668634416924506, 1e-6),
    # Critical temperatures: Clapeyron's methanol, and Lafitte's methane
    # (printed rounded from the paper's own solver).
    ("T_c", METHANOL, lambda m: m.critical_point().T_K, 519.5443602179253, 1e-5),
    ("T_c", METHANE, lambda m: m.critical_point().T_K, 195.30, 1e-3),
    ("p_c", METHANE, lambda m: m.critical_point().p_kPa, 5150.0, 5e-3),
])
def test_numbers_other_programs_publish(what, fluid, value, published, tolerance):
    assert value(vlefit.Model(**fluid)) == pytest.approx(published, rel=tolerance)


def test_saturation_is_an_equilibrium():
    model = vlefit.Model(**METHANOL)
    T = np.array([250.0, 350.0, 450.0])
    s = model.saturation(T)
    np.testing.assert_allclose(model.pressure(T, s.rhoL_mol_per_L), s.p_kPa, rtol=1e-7)
    np.testing.assert_allclose(model.pressure(T, s.rhoV_mol_per_L), s.p_kPa, rtol=1e-7)
    sat = model.saturation_properties(350.0)
    # Equal fugacities at equal pressures.
    assert sat["liquid_ln_fugacity_coefficient"] == pytest.approx(sat["vapour_ln_fugacity_coefficient"], abs=1e-9)
    assert sat["liquid_p_kPa"] == pytest.approx(sat["vapour_p_kPa"], rel=1e-7)


TRUTH = dict(m=1.6, sigma_A=3.6, epsilon_K=250.0, lambda_r=14.0)


def synthetic_data():
    truth = vlefit.Model(family=VR, **TRUTH)
    T = np.linspace(0.5, 0.9, 15) * truth.critical_point().T_K
    s = truth.saturation(T)
    return {"T_K": T, "psat_kPa": s.p_kPa, "rhoL_mol_per_L": s.rhoL_mol_per_L}


def test_fit_of_synthetic_data_recovers_the_parameters(tmp_path):
    # Started 5 % off in every parameter.
    start = vlefit.Model(family=VR, **{k: v * (1.05 if i % 2 else 0.95) for i, (k, v) in enumerate(TRUTH.items())})
    result = vlefit.fit(model=start, data=synthetic_data(), tolerance=1e-13)
    assert result.converged and result.usable
    assert list(result.parameters) == ["m", "sigma_A", "epsilon_K", "lambda_r", "epsilon_AB_K", "K_AB_A3"]
    for name, value in TRUTH.items():
        assert result.values[name] == pytest.approx(value, rel=1e-6), name
        assert result.parameters[name].fitted and result.parameters[name].determined
    assert not result.parameters["K_AB_A3"].fitted  # no association term
    assert result.parameters["sigma_A"].unit == "A" and result.parameters["epsilon_K"].unit == "K"
    assert result.determined == ["m", "sigma_A", "epsilon_K", "lambda_r"]
    fitted = result.model
    assert (fitted.family, fitted.association, fitted.lambda_a) == (VR, "none", 6.0)
    assert fitted.parameters == {**{k: result.values[k] for k in TRUTH}, "lambda_a": 6.0, "epsilon_AB_K": 0.0,
                                 "K_AB_A3": 0.0}
    # The results document and the record are the family's.
    document = json.loads(result.to_json())
    assert document["parameters"]["lambda_r"]["value"] == result.values["lambda_r"]
    record = json.loads(result.export("json"))
    assert record["family"] == VR and record["model"]["lambda_a"] == 6.0
    assert record["parameters"]["epsilon_K"] == result.values["epsilon_K"]
    written = result.export("json", tmp_path / "fluid.json")
    assert written == [str(tmp_path / "fluid.json")]
    assert (tmp_path / "fluid.json").read_text() == result.export("json")


def test_a_fit_file_of_the_family_is_the_command_lines(tmp_path):
    # The same document and the family's own exports as `vlefit fit`, the
    # fluid named by the file's [model] name (not its file name).
    data = synthetic_data()
    rows = ["T_K,psat_kPa,rhoL_mol_per_cc"] + [f"{t!r},{p!r},{r / 1000!r}" for t, p, r in
                                                zip(data["T_K"], data["psat_kPa"], data["rhoL_mol_per_L"])]
    (tmp_path / "data.csv").write_text("\n".join(rows) + "\n")
    (tmp_path / "fit.toml").write_text('[model]\nname = "chain"\nfamily = "SAFT-VR Mie"\n[parameters]\n'
                                         'm = 1.5\nsigma_A = 3.5\nepsilon_K = 260\nlambda_r = 13\n'
                                         '[[data]]\nfile = "data.csv"\n')
    formats = ["feos", "clapeyron", "teqp", "json"]
    done = subprocess.run([EXECUTABLE, "fit", "fit.toml", "--json", "cli.json",
                           *[f"--export={f}:export.{f}" for f in formats]],
                          cwd=tmp_path, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done.stderr
    result = vlefit.fit(tmp_path / "fit.toml")
    python, cli = without_timing(result.to_json()), without_timing((tmp_path / "cli.json").read_text())
    assert python.pop("deck") == str(tmp_path / "fit.toml") and cli.pop("deck") == "fit.toml"
    assert python == cli
    for f in formats:
        assert result.export(f) == (tmp_path / f"export.{f}").read_text(), f
    assert json.loads(result.export("json"))["name"] == "chain"
    assert [json.loads(r.export("json"))["name"] for r in vlefit.batch([tmp_path / "fit.toml"])] == ["chain"]
    for name, value in TRUTH.items():
        assert result.model.parameters[name] == pytest.approx(value, rel=1e-6)


def test_fixed_and_bounds_take_the_familys_names():
    start = vlefit.Model(family=VR, **dict(TRUTH, lambda_r=13.3))
    result = vlefit.fit(model=start, data=synthetic_data(), fixed=["lambda_r"], bounds={"m": (1.2, 3.0)})
    assert result.parameters["lambda_r"].fixed and result.values["lambda_r"] == 13.3
    assert "lambda_r" not in result.determined
    with pytest.raises(ValueError, match='"u0" is not a parameter; the parameters are m, sigma_A, epsilon_K, '
                                         'lambda_r, epsilon_AB_K, K_AB_A3'):
        vlefit.fit(model=start, data=synthetic_data(), fixed="u0")
    with pytest.raises(vlefit.OptionError, match=r"bounds: lambda_r = \(2, 30\) is outside the accepted range "
                                                 r"lambda_r >= "):
        vlefit.fit(model=start, data=synthetic_data(), bounds={"lambda_r": (2.0, 30.0)})


def test_keywords_override_a_fit_files_settings(tmp_path):
    # A fit file's run takes the keywords given as the command line's
    # options, over the file's own settings; those not given leave them.
    truth = vlefit.Model(dispersion="PC", m=1.0, v00=21.6392, u0=150.03)
    T = np.linspace(100.0, 180.0, 12)
    s = truth.saturation(T)
    rows = ["T_K,psat_kPa,rhoL_mol_per_cc"] + [f"{t!r},{p!r},{r / 1000!r}"
                                                for t, p, r in zip(T, s.p_kPa, s.rhoL_mol_per_L)]
    (tmp_path / "data.csv").write_text("\n".join(rows) + "\n")
    (tmp_path / "fit.toml").write_text('[model]\ndispersion = "PC"\n[parameters]\nm = 1.1\n'
                                       'v00_cc_per_mol = 21\nu0_K = 145\n[[data]]\nfile = "data.csv"\n'
                                       '[fit]\nstarts = 2\nbootstrap = 20\n')
    own = vlefit.fit(tmp_path / "fit.toml")
    document = json.loads(own.to_json())
    assert not own.parameters["m"].fixed
    assert (document["starts"]["count"], document["bootstrap"]["replicas"]) == (2, 20)
    given = vlefit.fit(tmp_path / "fit.toml", fixed=["m"], starts=1, bootstrap=25, seed=7)
    document = json.loads(given.to_json())
    assert given.parameters["m"].fixed and given.values["m"] == 1.1
    assert (document["starts"]["count"], document["bootstrap"]["replicas"]) == (1, 25)
    done = subprocess.run([EXECUTABLE, "fit", "fit.toml", "--fix", "m", "--starts", "1", "--bootstrap", "25",
                           "--seed", "7", "--json", "cli.json"], cwd=tmp_path, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done.stderr
    python, cli = without_timing(given.to_json()), without_timing((tmp_path / "cli.json").read_text())
    python.pop("deck"), cli.pop("deck")
    assert python == cli
    assert json.loads(vlefit.fit(tmp_path / "fit.toml", bootstrap=0).to_json())["bootstrap"] is None


def test_keywords_attributes_and_repr():
    model = vlefit.Model(**METHANE)
    assert repr(model) == ('vlefit.Model(family="SAFT-VR Mie", m=1, sigma_A=3.7412, epsilon_K=153.36, '
                           'lambda_r=12.65)')
    assert (model.family, model.association, model.lambda_a, model.sigma_A) == (VR, "none", 6.0, 3.7412)
    assert model.options == {"association": "none"}
    assert list(model.parameters) == ["m", "sigma_A", "epsilon_K", "lambda_r", "lambda_a", "epsilon_AB_K", "K_AB_A3"]
    assert "lambda_r" in dir(model)
    # A held parameter at another value is shown; an option at its default is not.
    other = vlefit.Model(**METHANE, lambda_a=5.5, molar_mass=16.04)
    assert repr(other).endswith("lambda_r=12.65, lambda_a=5.5, molar_mass=16.04)")
    assert repr(vlefit.Model(**METHANOL)).startswith('vlefit.Model(family="SAFT-VR Mie", association="3B", m=1.67034')
    # The default family's repr names no family; its keywords by file key,
    # by name and in the alternative form give the same model.
    saft = vlefit.Model(dispersion="PC", m=1.0, u0_K=150.03, sigma_A=3.7039)
    assert repr(saft).startswith('vlefit.Model(dispersion="PC", m=1, ')
    same = vlefit.Model(dispersion="PC", m=1.0, u0=150.03, sigma=3.7039)
    by_volume = vlefit.Model(dispersion="PC", m=1.0, u0=150.03, v00_cc_per_mol=saft.v00)
    assert saft.pressure(150.0, 20.0) == same.pressure(150.0, 20.0) == by_volume.pressure(150.0, 20.0)
    assert saft.sigma == pytest.approx(3.7039, rel=1e-14) and saft.family == "SAFT"
    with pytest.raises(AttributeError, match='no attribute "u0"'):
        model.u0


@pytest.mark.parametrize("keywords, error, message", [
    (dict(METHANE, u0=150.0), TypeError,
     'vlefit.Model: unknown keyword "u0" for the SAFT-VR Mie family; its keywords are family, association, m, '
     'sigma_A, epsilon_K, lambda_r, lambda_a, epsilon_AB_K, K_AB_A3, molar_mass, cp0'),
    (dict(family=VR, m=1.0, sigma_A=3.7), TypeError,
     "vlefit.Model: the SAFT-VR Mie model needs epsilon_K (depth of the Mie potential over k_B), lambda_r"),
    (dict(METHANOL, epsilon_AB_K=None), TypeError, "epsilon_AB_K: a number, not None"),
    (dict(family="SAFT-VR"), ValueError, 'family = "SAFT-VR" is not one of "SAFT", "SAFT-VR Mie"'),
    (dict(METHANE, association="2C"), ValueError, 'association = "2C" is not one of "none", "2B", "3B", "4C"'),
    (dict(METHANE, lambda_a=3.0), ValueError, "lambda_a = 3 is outside the accepted range lambda_a >= 4 (finite)"),
    (dict(METHANE, m=0.5), ValueError, "m = 0.5 is outside the accepted range m >= 1 (finite)"),
    (dict(METHANE, lambda_r=float("nan")), ValueError, "lambda_r = nan is outside the accepted range"),
    # Within each range, but no model: the family's own message.
    (dict(METHANE, lambda_r=7.0, lambda_a=7.5), ValueError, "lambda_r = 7 must exceed lambda_a = 7.5"),
    (dict(dispersion="PC", m=1.0, u0=150.0, v00=20.0, lambda_r=12.0), TypeError,
     'unknown keyword "lambda_r" for the SAFT family; its keywords are family, dispersion, association, polar, '
     "v00, v00_cc_per_mol, u0, u0_K, m, kappa, epsilon, epsilon_K, moment, xp, polar_fraction, e_ii, e_ii_K, "
     "sigma_A, sigma, molar_mass, cp0"),
    (dict(dispersion="PC", m=1.0, u0=150.0, sigma=-3.0), ValueError, "sigma = -3: sigma must be > 0 A"),
    (dict(dispersion="PC", m=1.0, u0=150.0, sigma=0.01), ValueError,
     "sigma = 0.01 gives v00 = 4.2585675486549446e-07, outside the accepted range 0.1 <= v00 <= 1000 cm3/mol"),
    (dict(dispersion="PC", m=1.0, u0=150.0, v00=20.0, u0_K=150.0), ValueError, "give u0 as u0 or as u0_K, one of them"),
])
def test_keyword_errors(keywords, error, message):
    with pytest.raises(error) as raised:
        vlefit.Model(**keywords)
    assert message in str(raised.value)


def test_positional_arguments_are_refused():
    with pytest.raises(TypeError):
        vlefit.Model(VR)


def test_the_module_names_no_familys_parameters():
    # The Python module reads every family through its description: no
    # family's parameter, term or model type is named in its source.
    words = ["v00", "u0_K", "u0", "kappa", "epsilon", "sigma", "lambda_", "e_ii", "polar_fraction", "xp",
             "Dispersion::", "AssociationScheme::", "PolarTerm::", "EosModel", "SegmentParameters", "ModelSpec",
             "eos/eos.hpp", "models/saft", "\"SAFT", "\"PC\"", "\"2B\""]
    for path in sorted((SOURCE / "src" / "python").glob("*.[ch]pp")):
        text = path.read_text()
        for word in words:
            pattern = re.escape(word) if not word[-1].isalnum() else r"(?<![A-Za-z0-9_])" + re.escape(word) + r"(?![A-Za-z0-9])"
            found = [m.start() for m in re.finditer(pattern, text)]
            assert not found, f"{path.name} names {word!r} at line {text.count(chr(10), 0, found[0]) + 1}"
