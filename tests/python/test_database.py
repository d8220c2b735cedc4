"""vlefit.Model.from_database and vlefit.Model.from_file: a database entry is
the published set (the same model as typing it in), found by name, alias, CAS
number and case; another program's file and this program's record read back
to the model that wrote them; failures are vlefit.DeckError with the reason."""
import json
import subprocess

import numpy as np
import pytest

import vlefit
from conftest import EXECUTABLE

VR = "SAFT-VR Mie"


@pytest.mark.parametrize("asked, keywords, typed", [
    ("methane", {}, dict(dispersion="PC", m=1.0, sigma_A=3.7039, u0=150.03)),
    ("74-82-8", {}, dict(dispersion="PC", m=1.0, sigma_A=3.7039, u0=150.03)),
    ("METHANOL", {}, dict(dispersion="PC", association="2B", m=1.5255, sigma_A=3.23, u0=188.9, kappa=0.035176,
                          epsilon=2899.5)),
    ("water", dict(dispersion="HR"), dict(dispersion="HR", association="3B", m=1.179, v00=10.0, u0=528.17,
                                          kappa=0.01593, epsilon=1809.0, e_ii=1.0)),
    ("Water", dict(family=VR), dict(family=VR, association="4C", m=1.0, sigma_A=3.0063, epsilon_K=266.68,
                                    lambda_r=17.02, epsilon_AB_K=1985.4, K_AB_A3=101.69)),
    ("r14", dict(family=VR), dict(family=VR, m=1.0, sigma_A=4.3372, epsilon_K=232.62, lambda_r=42.553,
                                  lambda_a=5.1906)),
])
def test_a_database_entry_is_the_published_set(asked, keywords, typed):
    model = vlefit.Model.from_database(asked, **keywords)
    published = vlefit.Model(**typed)
    assert model.family == published.family
    assert model.options == published.options
    assert model.parameters == published.parameters  # bit for bit
    T, rho = np.array([150.0, 300.0]), np.array([20.0, 0.5])
    assert np.array_equal(model.pressure(T, rho), published.pressure(T, rho))
    assert model.molar_mass > 0


@pytest.mark.parametrize("asked, keywords, message", [
    ("methan", {}, 'no fluid "methan" in the parameter database (close: "methane"'),
    ("methane", dict(family="SAFT-VR Miie"), 'family "SAFT-VR Miie" is not a model family'),
    ("methane", dict(polar="dipolar"), 'no entry of "methane" for the model asked; it has'),
    ("methane", dict(dispersoin="HR"), '"dispersoin" is not an option of the model'),
])
def test_database_errors_say_why(asked, keywords, message):
    with pytest.raises(vlefit.DeckError) as error:
        vlefit.Model.from_database(asked, **keywords)
    assert message in str(error.value)
    assert isinstance(error.value, ValueError)
    with pytest.raises(TypeError):
        vlefit.Model.from_database("methane", dispersion=1)


@pytest.mark.parametrize("model, formats", [
    (dict(dispersion="PC", association="2B", m=1.5255, sigma_A=3.23, u0=188.9, kappa=0.035176, epsilon=2899.5),
     ["feos", "clapeyron"]),
    (dict(dispersion="HR", m=1.0, v00=21.576, u0=190.29, e_ii=1.0), ["clapeyron"]),
    (dict(family=VR, m=1.4373, sigma_A=3.7257, epsilon_K=206.12, lambda_r=12.4), ["feos", "clapeyron", "teqp"]),
])
def test_a_file_of_the_programs_exports_reads_back(tmp_path, model, formats):
    # The program writes the files: a fit of the model's own saturation
    # states exports the fitted set to each format and as a record.
    m = vlefit.Model(**model)
    T = np.linspace(0.6, 0.9, 8) * m.critical_point().T_K
    sat = m.saturation(T)
    rows = "\n".join(f"{t!r},{p!r},{r / 1000.0!r}" for t, p, r in zip(T, sat.p_kPa, sat.rhoL_mol_per_L))
    (tmp_path / "d.csv").write_text("T_K,psat_kPa,rhoL_mol_per_cc\n" + rows + "\n")
    table = "\n".join(f"{k} = {json.dumps(v)}" for k, v in model.items() if k in ("family",) or isinstance(v, str)
                      or k in ("e_ii",))
    table = table.replace("e_ii =", "e_ii_K =")
    file_of = {f: tmp_path / f"x.{f}.{'csv' if f == 'clapeyron' else 'json'}" for f in formats}
    exports = [f"{f}:{file_of[f].name}" for f in formats] + ["json:x.record.json"]
    params = {k: v for k, v in model.items() if not isinstance(v, str) and k != "e_ii"}
    names = {"u0": "u0_K", "epsilon": "epsilon_K", "v00": "v00_cc_per_mol"}
    text = (f"[model]\nname = \"x\"\n{table}\n\n[parameters]\n"
            + "\n".join(f"{names.get(k, k)} = {v!r}" for k, v in params.items())
            + "\n\n[[data]]\nfile = \"d.csv\"\n\n[output]\nexport = " + json.dumps(exports) + "\n")
    (tmp_path / "fit.toml").write_text(text)
    run = subprocess.run([EXECUTABLE, "fit", "fit.toml", "--json", "r.json"], cwd=tmp_path, capture_output=True,
                         text=True)
    assert run.returncode == 0, run.stderr
    record = vlefit.Model.from_file(str(tmp_path / "x.record.json"))
    for f in formats:
        back = vlefit.Model.from_file(f"{f}:{file_of[f]}")
        assert back.family == record.family and back.options == record.options
        for name, value in record.parameters.items():
            assert back.parameters[name] == pytest.approx(value, rel=2e-15, abs=0.0), (f, name)
        assert back.pressure(200.0, 5.0) == pytest.approx(record.pressure(200.0, 5.0), rel=1e-12)


def test_from_file_errors_are_deck_errors(tmp_path):
    with pytest.raises(vlefit.DeckError, match="cannot open"):
        vlefit.Model.from_file(str(tmp_path / "none.json"))
    (tmp_path / "two.json").write_text('[{"m": 1, "sigma": 3.7, "epsilon_k": 150}, {"m": 2, "sigma": 3, "epsilon_k": 1}]')
    with pytest.raises(vlefit.DeckError, match="holds 2 records"):
        vlefit.Model.from_file("feos:" + str(tmp_path / "two.json"))
