# %% [markdown]
# # Fitting ethanol's PC-SAFT 2B parameters with vlefit
#
# Run from the repository after `make build`:
#
#     PYTHONPATH=build/python python3 examples/python/fit_ethanol.py
#
# or paste the cells into a notebook. The repository holds no measured
# ethanol data, so the "measurements" are made here from Gross & Sadowski's
# published PC-SAFT 2B set (Ind. Eng. Chem. Res. 41, 5510 (2002)) with a
# scatter of 0.3 % in pressure and 0.1 % in density; the fit starts 10-20 %
# away from that set.

# %%
import numpy as np

import vlefit

published = vlefit.Model(dispersion="PC", association="2B", m=2.3827, sigma=3.1771, u0=198.24,
                         kappa=0.032384, epsilon=2653.4, molar_mass=46.068)
print(published)
print("critical point of the published set:", published.critical_point())

# %% [markdown]
# ## The data: 25 saturation states from 170 K to 470 K

# %%
T = np.linspace(170.0, 470.0, 25)
state = published.saturation(T)            # p in kPa, densities in mol/L, arrays like T
scatter = np.random.default_rng(2002)
data = {
    "T_K": T,
    "psat_kPa": state.p_kPa * (1 + 0.003 * scatter.standard_normal(T.size)),
    "rhoL_mol_per_L": state.rhoL_mol_per_L * (1 + 0.001 * scatter.standard_normal(T.size)),
}

# %% [markdown]
# ## The fit, from a rough start, with four starts in parallel

# %%
start = vlefit.Model(dispersion="PC", association="2B", m=2.0, v00=12.0, u0=220.0, kappa=0.04,
                     epsilon=2300.0, molar_mass=46.068)
result = vlefit.fit(model=start, data=data, starts=4, name="ethanol")
print(result)                              # the parameter table, as the command line prints it
for name, p in result.parameters.items():
    print(f"{name:8s} {p.value:12.6g} +- {p.standard_error or float('nan'):.2g} {p.unit:8s}"
          f" (published {getattr(published, name):.6g})")
print("average absolute deviations (%):", result.aad_percent)
print("correlation of", result.determined, "\n", result.correlation.round(3))

# %% [markdown]
# ## Deviations along the curve (with matplotlib, when it is installed)

# %%
points = result.points
try:
    import matplotlib.pyplot as plt
except ImportError:
    plt = None
    print("matplotlib is not installed: no figure (the deviations are in result.points)")
if plt is not None:
    fig, ax = plt.subplots()
    for kind, label in [("vapour_pressure", "vapour pressure"), ("liquid_density", "liquid density")]:
        rows = points["set"] == kind
        ax.plot(points["T_K"][rows], points["deviation_percent"][rows], "o", label=label)
    ax.axhline(0.0, color="grey", lw=0.5)
    ax.set_xlabel("T / K")
    ax.set_ylabel("100 (model - data) / data")
    ax.legend()
    plt.show()

# %% [markdown]
# The fitted model itself, e.g. for a table of the saturated liquid density,
# and the parameters for another program:

# %%
fitted = result.model
print(fitted.saturation(np.array([300.0, 350.0, 400.0])).rhoL_mol_per_L)
print(result.export("feos"))
