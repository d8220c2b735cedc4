"""vlefit.Model: values as physics (ideal-gas limit, thermodynamic
consistency of p and A_res, equal pressures at saturation, the critical
point's closing), shapes of scalars and arrays, and its argument errors."""
import math
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import vlefit
from conftest import METHANOL

R_kPa_L = 8.314462618  # kPa L / (mol K)

MODELS = {
    "methane PC": dict(dispersion="PC", m=1.0, v00=21.6392, u0=150.03, molar_mass=16.0428),
    "methanol PC 2B": METHANOL,
    "ethanol PC 2B": dict(dispersion="PC", association="2B", m=2.3827, sigma=3.1771, u0=198.24,
                          kappa=0.032384, epsilon=2653.4),
    "hexane HR": dict(dispersion="HR", m=4.7183, v00=15.5, u0=213.31, e_ii=10.0),
    "CO2 PC quadrupolar": dict(dispersion="PC", m=2.0729, sigma=2.7852, u0=169.21, polar="quadrupolar",
                               moment=4.4, polar_fraction=0.05),
}


@pytest.fixture(params=list(MODELS), ids=list(MODELS))
def model(request):
    return vlefit.Model(**MODELS[request.param])


def test_ideal_gas_limit(model):
    # p -> rho R T as rho -> 0 (the gas constant of the model is 82.0535
    # cm3 atm/(mol K), 8.31414 kPa L/(mol K), within 1e-4 of CODATA's).
    p = model.pressure(300.0, 1e-9)
    assert p == pytest.approx(1e-9 * R_kPa_L * 300.0, rel=2e-4)


def test_pressure_is_the_density_derivative_of_the_helmholtz_energy(model):
    # Z - 1 = rho d(A_res/NkT)/d rho, central differences.
    T, rho, h = 300.0, 5.0, 1e-5
    a_plus, a_minus = model.residual_helmholtz(T, rho * (1 + h)), model.residual_helmholtz(T, rho * (1 - h))
    z_res = (a_plus - a_minus) / (2 * h)
    assert model.compressibility(T, rho) - 1.0 == pytest.approx(z_res, rel=1e-6, abs=1e-8)


def test_saturation_is_an_equilibrium(model):
    critical = model.critical_point()
    T = 0.75 * critical.T_K
    s = model.saturation(T)
    assert s.rhoL_mol_per_L > critical.rho_mol_per_L > s.rhoV_mol_per_L > 0
    assert model.pressure(T, s.rhoL_mol_per_L) == pytest.approx(s.p_kPa, rel=1e-7)
    assert model.pressure(T, s.rhoV_mol_per_L) == pytest.approx(s.p_kPa, rel=1e-7)
    assert 0 < s.p_kPa < critical.p_kPa


def test_phases_close_at_the_critical_point(model):
    c = model.critical_point()
    near = model.saturation(0.999 * c.T_K)
    assert near.rhoL_mol_per_L / near.rhoV_mol_per_L < 1.5
    assert near.p_kPa == pytest.approx(c.p_kPa, rel=0.01)
    assert all(math.isnan(v) for v in model.saturation(1.01 * c.T_K))


def test_sigma_and_v00_give_the_same_model():
    a = vlefit.Model(**MODELS["ethanol PC 2B"])
    b = vlefit.Model(dispersion="PC", association="2B", m=2.3827, v00=a.v00, u0=198.24, kappa=0.032384,
                     epsilon=2653.4)
    assert a.sigma == pytest.approx(3.1771, rel=1e-14)
    assert a.pressure(350.0, 15.0) == b.pressure(350.0, 15.0)


def test_attributes_and_repr():
    m = vlefit.Model(**METHANOL)
    assert (m.dispersion, m.association, m.polar) == ("PC", "2B", "none")
    assert (m.m, m.v00, m.u0, m.kappa, m.epsilon, m.molar_mass) == (1.5255, 14.35063, 188.9, 0.035176, 2899.5,
                                                                  32.04186)
    assert repr(m).startswith('vlefit.Model(dispersion="PC", association="2B", m=1.5255, v00=14.35063')


def test_shapes():
    m = vlefit.Model(**METHANOL)
    assert isinstance(m.pressure(300.0, 20.0), float)
    assert isinstance(m.residual_helmholtz(300, 20), float)
    assert m.pressure(np.array([300.0, 310.0, 320.0]), 20.0).shape == (3,)
    assert m.pressure(np.full((2, 3), 300.0), np.full((2, 3), 20.0)).shape == (2, 3)
    # Broadcast together, as numpy does.
    grid = m.pressure(np.array([[300.0], [320.0], [340.0]]), np.linspace(1, 20, 4))
    assert grid.shape == (3, 4)
    assert grid[1, 2] == m.pressure(320.0, np.linspace(1, 20, 4)[2])
    s = m.saturation(300.0)
    assert isinstance(s, tuple) and isinstance(s.p_kPa, float) and len(s) == 3
    T = np.array([[250.0, 300.0, 350.0], [400.0, 450.0, 2000.0]])
    table = m.saturation(T)
    assert all(column.shape == (2, 3) for column in table)
    assert table.p_kPa[0, 1] == s.p_kPa and table.rhoL_mol_per_L[0, 1] == s.rhoL_mol_per_L
    assert math.isnan(table.p_kPa[1, 2])  # far above the critical temperature
    assert m.saturation([300.0]).p_kPa.shape == (1,)


@pytest.mark.parametrize("changes, message", [
    (dict(m=-1.0), "m = -1 is outside the accepted range 0.001 <= m <= 1000"),
    (dict(v00=0.01), "v00 = 0.01 is outside the accepted range 0.1 <= v00 <= 1000 cm3/mol"),
    (dict(u0=-5.0), "u0 = -5 is outside the accepted range 0 < u0 <= 10000 K"),
    (dict(association="2C"), 'association = "2C" is not one of "none", "2B", "3B", "4C"'),
    (dict(dispersion="SAFT-VR"), 'dispersion = "SAFT-VR" is not one of "PC", "HR"'),
    (dict(polar="octupolar"), 'polar = "octupolar" is not one of "none", "dipolar", "quadrupolar"'),
    (dict(polar_fraction=1.5), "polar_fraction = 1.5 is outside the accepted range 0 <= polar_fraction <= 1"),
    (dict(kappa=float("nan")), "kappa = nan is outside the accepted range kappa >= 0 (finite)"),
    (dict(sigma=3.0), "give v00 as v00 or as sigma, one of them"),
])
def test_argument_errors(changes, message):
    arguments = dict(METHANOL, **changes)
    with pytest.raises(ValueError) as error:
        vlefit.Model(**arguments)
    assert str(error.value) == message


@pytest.mark.parametrize("call, message", [
    (lambda m: m.pressure(-300.0, 1.0), "T_K = -300 is outside the accepted range T_K > 0 (finite)"),
    (lambda m: m.pressure(300.0, [1.0, -2.0]),
     "rho_mol_per_L = -2 (element 1 of the broadcast arguments) is outside the accepted range rho_mol_per_L > 0"),
    (lambda m: m.compressibility(math.inf, 1.0), "T_K = inf is outside"),
    (lambda m: m.residual_helmholtz(300.0, math.nan), "rho_mol_per_L = nan is outside"),
    (lambda m: m.properties(0.0, 1.0), "T_K = 0 is outside"),
    (lambda m: m.state(300.0, -5.0), "p_kPa = -5 is outside"),
    (lambda m: m.saturation(np.array([150.0, -1.0])), "T_K = -1 (element 1"),
    (lambda m: m.saturation_properties(-10.0), "T_K = -10 is outside"),
    (lambda m: m.second_virial(0.0), "T_K = 0 is outside"),
    (lambda m: m.critical_point(T_guess_K=-5.0), "T_guess_K = -5 is outside"),
])
def test_states_must_be_positive_and_finite(call, message):
    with pytest.raises(ValueError) as error:
        call(vlefit.Model(**METHANOL))
    assert message in str(error.value)


def test_ctrl_c_ends_a_long_vectorised_call():
    # Four million saturation solves take about a minute and a half; the
    # interrupt ends the call at its next slice. Without it the call would
    # run to its end, past the wait below.
    script = (
        "import sys, numpy as np, vlefit\n"
        f"m = vlefit.Model(**{METHANOL!r})\n"
        "T = np.linspace(200.0, 400.0, 4_000_000)\n"
        "print('started', flush=True)\n"
        "try:\n"
        "    m.saturation(T)\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted', flush=True)\n"
        "    sys.exit(3)\n"
    )
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
    assert child.stdout.readline().strip() == "started"
    time.sleep(0.5)  # into the call
    child.send_signal(signal.SIGINT)
    try:
        out, _ = child.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        pytest.fail("the call went on after Ctrl-C")
    assert child.returncode == 3
    assert out.strip() == "interrupted"


def test_critical_point_not_found_is_an_error():
    m = vlefit.Model(**METHANOL)
    with pytest.raises(ValueError, match="critical point was not found"):
        m.critical_point(T_guess_K=1.0)


def test_help_documents_everything():
    for thing in (vlefit, vlefit.Model, vlefit.Model.pressure, vlefit.Model.saturation, vlefit.Model.critical_point,
                  vlefit.Model.residual_helmholtz, vlefit.fit, vlefit.batch, vlefit.FitResult, vlefit.Parameter,
                  vlefit.FitResult.to_json, vlefit.FitResult.export, vlefit.Error, vlefit.DeckError):
        assert thing.__doc__ and len(thing.__doc__) > 20, thing
    for cls in (vlefit.Model, vlefit.FitResult, vlefit.Parameter):
        for name in dir(cls):
            if not name.startswith("_"):
                assert getattr(cls, name).__doc__, f"{cls.__name__}.{name}"


def test_star_import_shadows_no_builtin():
    names = {}
    exec("from vlefit import *", names)
    assert "Warning" not in names
    assert "Model" in names and "fit" in names


def test_properties_agree_with_the_model_and_each_other(model):
    T = 0.7 * model.critical_point().T_K
    sat = model.saturation_properties(T)
    assert sat["p_kPa"] == pytest.approx(model.saturation(T).p_kPa, rel=1e-12)
    rho = sat["liquid_rho_mol_per_L"]
    state = model.properties(T, rho)
    assert state["p_kPa"] == pytest.approx(model.pressure(T, rho), rel=1e-13)
    assert state["a_res"] == pytest.approx(model.residual_helmholtz(T, rho), rel=1e-13)
    # The state at (T, p) above the vapour pressure is the compressed liquid.
    compressed = model.state(T, 2.0 * sat["p_kPa"])
    assert compressed["p_kPa"] == pytest.approx(2.0 * sat["p_kPa"], rel=1e-9)
    assert compressed["rho_mol_per_L"] >= rho
    # Vectorised like the rest, B negative at low temperature.
    assert model.second_virial(np.array([T, 2 * T])).shape == (2,)
    assert model.second_virial(T) < 0.0
    # The enthalpy of vaporization is T (s_V - s_L).
    assert sat["hvap_kJ_per_mol"] == pytest.approx(T * sat["svap_J_per_mol_K"] / 1000.0, rel=1e-9)


def test_caloric_properties_need_cp0():
    plain = vlefit.Model(**MODELS["methane PC"])
    assert math.isnan(plain.properties(300.0, 1.0)["speed_of_sound_m_per_s"])
    with_cp0 = vlefit.Model(**MODELS["methane PC"], cp0={"form": "polynomial", "coefficients": [4.0]})
    props = with_cp0.properties(np.array([300.0, 400.0]), 1e-9)
    # The ideal-gas limit: cp = cp0 and w = sqrt(gamma R T / M).
    assert props["cp_J_per_mol_K"] == pytest.approx(4.0 * 8.314462618, rel=1e-8)
    gamma = 4.0 * 8.314462618 / (4.0 * 8.314462618 - 8.3140709)
    expected = np.sqrt(gamma * 8.3140709 * np.array([300.0, 400.0]) / 16.0428e-3)
    np.testing.assert_allclose(props["speed_of_sound_m_per_s"], expected, rtol=1e-6)
    with pytest.raises(ValueError, match="DIPPR107"):
        vlefit.Model(**MODELS["methane PC"], cp0={"form": "DIPPR107", "coefficients": [1.0]})
