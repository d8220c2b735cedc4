"""vlefit.fit of a fit file that fits a model input: the dipole moment is a
parameter of the result beside the five, the fitted model carries it, and a
fit of synthetic data gives it back."""
import json

import pytest

import vlefit

pytestmark = pytest.mark.filterwarnings("ignore::vlefit.FitWarning")

# An acetone-like dipolar PC fluid (2.8 debye on 35 % of the segments).
TRUTH = dict(dispersion="PC", polar="dipolar", m=2.8, v00=14.5, u0=240.0, moment=2.8, polar_fraction=0.35)


def test_fitted_moment_is_a_parameter_of_the_result(tmp_path):
    model = vlefit.Model(**TRUTH)
    rows = ["T_K,psat_kPa,rhoL_mol_per_cc"]
    for i in range(20):
        T = 200.0 + 240.0 * i / 19
        s = model.saturation(T)
        rows.append(f"{T!r},{s.p_kPa!r},{s.rhoL_mol_per_L / 1000!r}")
    (tmp_path / "data.csv").write_text("\n".join(rows) + "\n")
    (tmp_path / "fit.toml").write_text(
        '[model]\ndispersion = "PC"\npolar = "dipolar"\npolar_fraction = 0.35\n\n'
        "[parameters]\nm = 2.66\nv00_cc_per_mol = 15.2\nu0_K = 228\nmoment = { start = 2.1 }\n\n"
        '[[data]]\nfile = "data.csv"\n\n[fit]\ntolerance = 1e-13\n')
    result = vlefit.fit(tmp_path / "fit.toml")
    assert result.converged
    assert list(result.parameters) == ["v00", "u0", "m", "kappa", "epsilon", "moment", "sigma_A"]
    moment = result.parameters["moment"]
    assert moment.value == pytest.approx(2.8, rel=1e-6) and moment.unit == "debye" and moment.fitted
    assert moment.value == result.values["moment"] == result.model.moment
    assert result.model.u0 == pytest.approx(240.0, rel=1e-6)
    assert json.loads(result.to_json())["parameters"]["moment"]["value"] == moment.value
    assert "moment" in result.determined
