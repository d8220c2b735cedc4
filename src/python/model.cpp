// vlefit.Model: the equation of state of a pure fluid, its pressure and
// residual Helmholtz energy at any state, its saturation states and its
// critical point, for scalars or numpy arrays.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "eos/eos.hpp"
#include "equilibrium/critical_point.hpp"
#include "equilibrium/saturation.hpp"
#include "fit/parameter_limits.hpp"
#include "fitfile/fit_file.hpp"
#include "format/number_text.hpp"
#include "python/bindings.hpp"
#include "report/export.hpp"

namespace vlefit::python {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double mol_per_L_per_mol_per_cc = 1000.0;

void require(bool accepted, const char* name, double value, const std::string& range) {
    if (!accepted)
        throw py::value_error(std::string(name) + " = " + shortest(value) + " is outside the accepted range " + range);
}

// Reduced density (molecules per sigma^3) of a molar density in mol/L.
double reduced_density(const EosModel& model, double rho_mol_per_L) {
    return rho_mol_per_L / mol_per_L_per_mol_per_cc * reduced_per_molar(model);
}

Model make_model(const std::string& dispersion, const std::string& association, double m,
                 std::optional<double> v00, std::optional<double> sigma, double u0, double kappa,
                 double epsilon, const std::string& polar, double moment, double polar_fraction, double e_ii,
                 double molar_mass, const std::optional<py::dict>& cp0) {
    namespace lim = deck_limits;
    Model model;
    model.terms.dispersion = dispersion_from(dispersion);
    model.terms.association = association_from(association);
    model.terms.polar = polar_from(polar);
    if (v00.has_value() == sigma.has_value())
        throw py::value_error("give the segment size as v00 (cm3/mol) or as sigma (Angstrom), one of them");
    if (sigma) {
        require(std::isfinite(*sigma) && *sigma > 0.0, "sigma", *sigma, "sigma > 0 A (finite)");
        v00 = segment_volume_cc_per_mol(*sigma);
    }
    require(*v00 >= lim::v00_min && *v00 <= lim::v00_max, "v00", *v00,
            shortest(lim::v00_min) + " <= v00 <= " + shortest(lim::v00_max) + " cm3/mol");
    require(u0 >= 0.0 && u0 <= lim::u0_max, "u0", u0, "0 <= u0 <= " + shortest(lim::u0_max) + " K");
    require(m >= lim::m_min && m <= lim::m_max, "m", m,
            shortest(lim::m_min) + " <= m <= " + shortest(lim::m_max));
    require(std::isfinite(kappa) && kappa >= 0.0, "kappa", kappa, "kappa >= 0 (finite)");
    require(std::isfinite(epsilon) && epsilon >= 0.0, "epsilon", epsilon, "epsilon >= 0 K (finite)");
    require(std::isfinite(moment) && moment >= 0.0, "moment", moment, "moment >= 0 (finite)");
    require(polar_fraction >= 0.0 && polar_fraction <= 1.0, "polar_fraction", polar_fraction,
            "0 <= polar_fraction <= 1");
    require(std::isfinite(e_ii), "e_ii", e_ii, "e_ii finite");
    require(std::isfinite(molar_mass) && molar_mass >= 0.0, "molar_mass", molar_mass,
            "molar_mass >= 0 g/mol (0: unknown)");
    model.parameters = SegmentParameters{*v00, u0, m, kappa, epsilon};
    model.terms.moment = moment;
    model.terms.xp = polar_fraction;
    model.terms.e_ii_K = e_ii;
    model.molar_mass_g_per_mol = molar_mass;
    if (cp0) {
        for (const auto& item : *cp0) {
            const std::string key = py::str(item.first);
            if (key != "form" && key != "coefficients")
                throw py::value_error("cp0: unknown key \"" + key + "\" (form, coefficients)");
        }
        if (!cp0->contains("form") || !cp0->contains("coefficients"))
            throw py::value_error("cp0 needs a form (\"polynomial\" or \"DIPPR107\") and its coefficients");
        const std::string form = py::str((*cp0)["form"]);
        const std::vector<double> c = (*cp0)["coefficients"].cast<std::vector<double>>();
        if (form == "polynomial" && !c.empty() && c.size() <= 5) {
            double a[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
            std::copy(c.begin(), c.end(), a);
            model.cp0 = IdealGasHeatCapacity::polynomial(a[0], a[1], a[2], a[3], a[4]);
        } else if (form == "DIPPR107" && c.size() == 5) {
            model.cp0 = IdealGasHeatCapacity::dippr107(c[0], c[1], c[2], c[3], c[4]);
        } else {
            throw py::value_error("cp0: form \"" + form + "\" with " + std::to_string(c.size()) +
                                  " coefficients: \"polynomial\" takes one to five (a0 .. a4), \"DIPPR107\" five");
        }
    }
    return model;
}

std::string model_repr(const Model& model) {
    const auto& t = model.terms;
    const SegmentParameters& p = model.parameters;
    std::string out = std::string("vlefit.Model(dispersion=\"") + dispersion_name(t.dispersion) + "\", association=\"" +
                      association_name(t.association) + "\", m=" + shortest(p.m) + ", v00=" + shortest(p.v00) +
                      ", u0=" + shortest(p.u0_K);
    if (t.association != AssociationScheme::none)
        out += ", kappa=" + shortest(p.kappa) + ", epsilon=" + shortest(p.epsilon_K);
    if (t.polar != PolarTerm::none)
        out += std::string(", polar=\"") + polar_name(t.polar) + "\", moment=" + shortest(t.moment) +
               ", polar_fraction=" + shortest(t.xp);
    if (t.dispersion == Dispersion::hr) out += ", e_ii=" + shortest(t.e_ii_K);
    if (model.molar_mass_g_per_mol != 0.0) out += ", molar_mass=" + shortest(model.molar_mass_g_per_mol);
    return out + ")";
}

// f(T, rho) at every pair of the broadcast arguments, each positive and
// finite; interruptible by Ctrl-C.
template <class F>
py::object at_states(const Array& T_K, const Array& rho_mol_per_L, F f) {
    const Broadcast in = broadcast(T_K, rho_mol_per_L);
    require_positive("T_K", in.a, in.scalar);
    require_positive("rho_mol_per_L", in.b, in.scalar);
    std::vector<double> out(in.size());
    for_each_interruptible(in.size(), [&](size_t i) { out[i] = f(in.a[i], in.b[i]); });
    return shaped(in, out);
}

// The saturation state at T_K from the fixed start, with the retries and the
// model search of the fit's vapour-pressure points.
void saturation_at(const EosModel& model, double T_K, double& p_kPa, double& rho_l, double& rho_v) {
    p_kPa = rho_l = rho_v = nan;
    if (!(T_K > 0.0) || !std::isfinite(T_K)) return;
    const SaturationPoint s =
        solve_saturation_point(model, T_K, SolveSettings{}, fixed_start(model.m), vapour_pressure_retries);
    if (!is_physical(s.status)) return;
    p_kPa = s.p_vapour_kPa;
    rho_l = s.rho_liquid * mol_per_L_per_mol_per_cc;
    rho_v = s.rho_vapour * mol_per_L_per_mol_per_cc;
}

const char* critical_status_text(CriticalPointStatus status) {
    switch (status) {
        case CriticalPointStatus::found: return "found";
        case CriticalPointStatus::no_loop_found:
            return "no coexistence was found at the guess temperature or below it";
        case CriticalPointStatus::loop_persists:
            return "the coexistence curve could not be followed up to where it closes";
        case CriticalPointStatus::polish_failed: return "the critical conditions were not met";
        case CriticalPointStatus::not_connected:
            return "the point found does not close the coexistence curve";
        case CriticalPointStatus::beyond_close_packing: return "the point found lies beyond close packing";
    }
    return "unknown";
}

}  // namespace

Dispersion dispersion_from(const std::string& name) {
    if (name == "PC") return Dispersion::pc;
    if (name == "HR") return Dispersion::hr;
    throw py::value_error("dispersion = \"" + name + "\" is not one of \"PC\", \"HR\"");
}

PolarTerm polar_from(const std::string& name) {
    if (name == "none") return PolarTerm::none;
    if (name == "dipolar") return PolarTerm::dipolar;
    if (name == "quadrupolar") return PolarTerm::quadrupolar;
    throw py::value_error("polar = \"" + name + "\" is not one of \"none\", \"dipolar\", \"quadrupolar\"");
}

AssociationScheme association_from(const std::string& name) {
    if (name == "none") return AssociationScheme::none;
    if (name == "2B") return AssociationScheme::two_site;
    if (name == "3B") return AssociationScheme::three_site;
    if (name == "4C") return AssociationScheme::four_site;
    throw py::value_error("association = \"" + name + "\" is not one of \"none\", \"2B\", \"3B\", \"4C\"");
}

py::object model_object(const Model& model) { return py::cast(model); }

void bind_model(py::module_& m) {
    py::class_<Model> model(m, "Model", R"(A SAFT equation of state of a pure fluid.

Model(dispersion="PC", association="none", m=..., v00=... or sigma=..., u0=...,
      kappa=0, epsilon=0, polar="none", moment=0, polar_fraction=0, e_ii=0, molar_mass=0, cp0=None)

dispersion      "PC" (perturbed chain) or "HR" (Chen-Kreglewski, with e_ii in K)
association     "none", "2B", "3B" or "4C" (2, 3 or 4 sites), with kappa and epsilon (K)
m               segment number
v00, sigma      segment volume (cm3/mol) or, instead, segment diameter (Angstrom)
u0              segment energy u0/k (K)
polar           "none", "dipolar" (moment in debye) or "quadrupolar" (moment in debye*A)
polar_fraction  fraction of polar segments, 0 to 1
molar_mass      g/mol (the speed of sound needs it; 0: unknown)
cp0             the ideal-gas heat capacity, for heat capacities and speeds of sound:
                {"form": "polynomial", "coefficients": [a0, ..., a4]} (cp0/R in T/K) or
                {"form": "DIPPR107", "coefficients": [A, B, C, D, E]} (J/(mol K), K)

The values are checked against the ranges a deck accepts (ValueError). A model
is immutable; its methods take scalars or numpy arrays (broadcast together) and
return floats or arrays of the same shape.)");
    model.def(py::init(&make_model), py::kw_only(), py::arg("dispersion") = "PC", py::arg("association") = "none",
              py::arg("m"), py::arg("v00") = py::none(), py::arg("sigma") = py::none(), py::arg("u0"),
              py::arg("kappa") = 0.0, py::arg("epsilon") = 0.0, py::arg("polar") = "none", py::arg("moment") = 0.0,
              py::arg("polar_fraction") = 0.0, py::arg("e_ii") = 0.0, py::arg("molar_mass") = 0.0,
              py::arg("cp0") = py::none());
    model.def_property_readonly("dispersion", [](const Model& s) { return dispersion_name(s.terms.dispersion); },
                                "\"PC\" or \"HR\".");
    model.def_property_readonly("association", [](const Model& s) { return association_name(s.terms.association); },
                                "\"none\", \"2B\", \"3B\" or \"4C\".");
    model.def_property_readonly("polar", [](const Model& s) { return polar_name(s.terms.polar); },
                                "\"none\", \"dipolar\" or \"quadrupolar\".");
    model.def_property_readonly("m", [](const Model& s) { return s.parameters.m; }, "Segment number.");
    model.def_property_readonly("v00", [](const Model& s) { return s.parameters.v00; },
                                "Segment volume, cm3/mol.");
    model.def_property_readonly("sigma", [](const Model& s) { return segment_diameter_A(s.parameters.v00); },
                                "Segment diameter of v00, Angstrom.");
    model.def_property_readonly("u0", [](const Model& s) { return s.parameters.u0_K; }, "Segment energy u0/k, K.");
    model.def_property_readonly("kappa", [](const Model& s) { return s.parameters.kappa; },
                                "Association volume.");
    model.def_property_readonly("epsilon", [](const Model& s) { return s.parameters.epsilon_K; },
                                "Association energy epsilon/k, K.");
    model.def_property_readonly("moment", [](const Model& s) { return s.terms.moment; },
                                "Dipole (debye) or quadrupole (debye*A) moment.");
    model.def_property_readonly("polar_fraction", [](const Model& s) { return s.terms.xp; },
                                "Fraction of polar segments.");
    model.def_property_readonly("e_ii", [](const Model& s) { return s.terms.e_ii_K; },
                                "HR dispersion temperature parameter e/k, K.");
    model.def_property_readonly("molar_mass", [](const Model& s) { return s.molar_mass_g_per_mol; },
                                "Molar mass, g/mol (0: unknown).");
    model.def("__repr__", &model_repr);

    model.def(
        "pressure",
        [](const Model& self, const Array& T_K, const Array& rho_mol_per_L) {
            const EosModel eos = self.eos();
            return at_states(T_K, rho_mol_per_L, [&eos](double T, double rho) {
                return model_pressure_kPa(eos, T, reduced_density(eos, rho));
            });
        },
        py::arg("T_K"), py::arg("rho_mol_per_L"),
        R"(Pressure (kPa) at temperature T_K (K) and molar density rho_mol_per_L (mol/L).

Scalars or arrays, broadcast together; every temperature and density must be
positive and finite (ValueError). A density at or beyond close packing gives a
value that is not finite.)");
    model.def(
        "residual_helmholtz",
        [](const Model& self, const Array& T_K, const Array& rho_mol_per_L) {
            const EosModel eos = self.eos();
            return at_states(T_K, rho_mol_per_L, [&eos](double T, double rho) {
                return eos_residual(eos, T, reduced_density(eos, rho)).a_res;
            });
        },
        py::arg("T_K"), py::arg("rho_mol_per_L"),
        R"(Residual Helmholtz energy A_res/(N k T) per molecule at T_K (K) and rho_mol_per_L (mol/L).)");
    model.def(
        "compressibility",
        [](const Model& self, const Array& T_K, const Array& rho_mol_per_L) {
            const EosModel eos = self.eos();
            return at_states(T_K, rho_mol_per_L, [&eos](double T, double rho) {
                return 1.0 + eos_residual(eos, T, reduced_density(eos, rho)).z_res;
            });
        },
        py::arg("T_K"), py::arg("rho_mol_per_L"), R"(Compressibility factor Z = p/(rho R T) at T_K (K) and rho_mol_per_L (mol/L).)");
    model.def(
        "saturation",
        [](const Model& self, const Array& T_K) -> py::object {
            const std::vector<double> T(T_K.data(), T_K.data() + T_K.size());
            require_positive("T_K", T, T_K.ndim() == 0);
            std::vector<double> p(T.size()), rho_l(T.size()), rho_v(T.size());
            const EosModel eos = self.eos();
            for_each_interruptible(T.size(), [&](size_t i) { saturation_at(eos, T[i], p[i], rho_l[i], rho_v[i]); });
            py::object tuple = py::module_::import("vlefit").attr("Saturation");
            if (T_K.ndim() == 0) return tuple(p[0], rho_l[0], rho_v[0]);
            std::vector<py::ssize_t> shape(T_K.shape(), T_K.shape() + T_K.ndim());
            auto array = [&](const std::vector<double>& v) {
                Array out(shape);
                std::copy(v.begin(), v.end(), out.mutable_data());
                return out;
            };
            return tuple(array(p), array(rho_l), array(rho_v));
        },
        py::arg("T_K"),
        R"(The saturation state at T_K (K): vlefit.Saturation(p_kPa, rhoL_mol_per_L, rhoV_mol_per_L).

Every temperature must be positive and finite (ValueError).
Each temperature is solved as the fit solves its vapour-pressure points (from
a fixed liquid-like and vapour-like start, with retries and the model-based
search); NaN where the model has no stable two-phase equilibrium (above its
critical temperature, among others). For an array of temperatures each field
is an array of its shape.)");
    model.def(
        "critical_point",
        [](const Model& self, std::optional<double> T_guess_K) {
            if (T_guess_K) require_positive("T_guess_K", {*T_guess_K}, true);
            CriticalPoint c;
            {
                py::gil_scoped_release unlocked;
                const EosModel eos = self.eos();
                // Without a guess: well above the critical temperature of
                // these models (Tc/u0 of 1.3 to 4); the search steps down
                // from it until the fluid has two phases.
                const double guess = T_guess_K ? *T_guess_K : 6.0 * self.parameters.u0_K;
                c = model_critical_point(eos, guess);
            }
            if (!c.found())
                throw py::value_error(std::string("the model's critical point was not found: ") +
                                      critical_status_text(c.status));
            return py::module_::import("vlefit").attr("CriticalPoint")(c.T_K, c.p_kPa,
                                                                        c.rho_mol_per_cc * mol_per_L_per_mol_per_cc);
        },
        py::arg("T_guess_K") = py::none(),
        R"(The model's critical point: vlefit.CriticalPoint(T_K, p_kPa, rho_mol_per_L).

Found as the end of the coexistence curve, continued upwards from the first
temperature at or below T_guess_K (default 6 u0) where the fluid has two
phases; ValueError when it is not found.)");
    bind_model_properties(model);
}

}  // namespace vlefit::python
