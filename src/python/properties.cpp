// vlefit.Model's thermodynamic properties: at (T, rho), at saturation, at
// (T, p), and B(T), for scalars or numpy arrays (broadcast together); each
// returns a dict of arrays (or floats) keyed by property and unit.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "properties/pressure_state.hpp"
#include "properties/properties.hpp"
#include "python/bindings.hpp"

namespace vlefit::python {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

FluidConstants fluid_of(const Model& m) {
    FluidConstants f;
    f.cp0 = m.cp0;
    if (m.molar_mass_g_per_mol > 0.0) f.molar_mass_g_per_mol = m.molar_mass_g_per_mol;
    return f;
}

// The fields of a state, in the units their names say.
const std::vector<std::pair<const char*, double (*)(const StateProperties&)>> state_fields = {
    {"rho_mol_per_L", [](const StateProperties& s) { return s.rho_mol_per_cc * 1000.0; }},
    {"p_kPa", [](const StateProperties& s) { return s.p_kPa; }},
    {"Z", [](const StateProperties& s) { return s.Z; }},
    {"a_res", [](const StateProperties& s) { return s.a_res; }},
    {"s_res_J_per_mol_K", [](const StateProperties& s) { return s.s_res_J_per_mol_K; }},
    {"u_res_kJ_per_mol", [](const StateProperties& s) { return s.u_res_kJ_per_mol; }},
    {"h_res_kJ_per_mol", [](const StateProperties& s) { return s.h_res_kJ_per_mol; }},
    {"g_res_kJ_per_mol", [](const StateProperties& s) { return s.g_res_kJ_per_mol; }},
    {"ln_fugacity_coefficient", [](const StateProperties& s) { return s.ln_fugacity_coefficient; }},
    {"cv_res_J_per_mol_K", [](const StateProperties& s) { return s.cv_res_J_per_mol_K; }},
    {"cp_res_J_per_mol_K", [](const StateProperties& s) { return s.cp_res_J_per_mol_K; }},
    {"cp0_J_per_mol_K", [](const StateProperties& s) { return s.cp0_J_per_mol_K; }},
    {"cv_J_per_mol_K", [](const StateProperties& s) { return s.cv_J_per_mol_K; }},
    {"cp_J_per_mol_K", [](const StateProperties& s) { return s.cp_J_per_mol_K; }},
    {"speed_of_sound_m_per_s", [](const StateProperties& s) { return s.speed_of_sound_m_per_s; }},
    {"joule_thomson_K_per_kPa", [](const StateProperties& s) { return s.joule_thomson_K_per_kPa; }},
    {"isothermal_compressibility_per_kPa", [](const StateProperties& s) { return s.isothermal_compressibility_per_kPa; }},
};

// Broadcast a and b (named a_name and b_name, each positive and finite
// unless its name is null), evaluate `each` at every pair into one row of
// `n` values, and return a dict of arrays (floats for scalar inputs);
// interruptible by Ctrl-C.
template <class Each>
py::dict table(const Array& a, const Array& b, const char* a_name, const char* b_name,
               const std::vector<std::string>& names, Each each) {
    const Broadcast in = broadcast(a, b);
    if (a_name != nullptr) require_positive(a_name, in.a, in.scalar);
    if (b_name != nullptr) require_positive(b_name, in.b, in.scalar);
    std::vector<std::vector<double>> columns(names.size(), std::vector<double>(in.size(), nan));
    std::vector<double> row(names.size());
    for_each_interruptible(in.size(), [&](size_t i) {
        each(in.a[i], in.b[i], row);
        for (size_t k = 0; k < names.size(); ++k) columns[k][i] = row[k];
    });
    py::dict out;
    for (size_t k = 0; k < names.size(); ++k) out[py::str(names[k])] = shaped(in, columns[k]);
    return out;
}

std::vector<std::string> state_names(const char* prefix = "") {
    std::vector<std::string> names;
    for (const auto& f : state_fields) names.push_back(std::string(prefix) + f.first);
    return names;
}

void fill_state(const StateProperties& s, std::vector<double>& row, size_t at) {
    for (size_t k = 0; k < state_fields.size(); ++k) row[at + k] = state_fields[k].second(s);
}

}  // namespace

void bind_model_properties(py::class_<Model>& model) {
    model.def(
        "properties",
        [](const Model& self, const Array& T_K, const Array& rho_mol_per_L) {
            const FluidModel eos = self.fluid();
            const FluidConstants fluid = fluid_of(self);
            return table(T_K, rho_mol_per_L, "T_K", "rho_mol_per_L", state_names(), [&](double T, double rho, std::vector<double>& row) {
                fill_state(state_properties(eos, T, rho / 1000.0, fluid), row, 0);
            });
        },
        py::arg("T_K"), py::arg("rho_mol_per_L"),
        R"(The model's properties at T_K (K) and rho_mol_per_L (mol/L): a dict of
rho_mol_per_L, p_kPa, Z, a_res, s_res_J_per_mol_K, u_res_kJ_per_mol,
h_res_kJ_per_mol, g_res_kJ_per_mol, ln_fugacity_coefficient, cv_res_J_per_mol_K,
cp_res_J_per_mol_K, cp0_J_per_mol_K, cv_J_per_mol_K, cp_J_per_mol_K,
speed_of_sound_m_per_s, joule_thomson_K_per_kPa and
isothermal_compressibility_per_kPa (floats for scalars, else arrays of the
broadcast shape). Residual properties are relative to the ideal gas at the same
T and rho; the totals need cp0 (and the speed of sound the molar mass), NaN
without. Every temperature and density must be positive and finite (ValueError).)");
    model.def(
        "state",
        [](const Model& self, const Array& T_K, const Array& p_kPa) {
            const FluidModel eos = self.fluid();
            const FluidConstants fluid = fluid_of(self);
            return table(T_K, p_kPa, "T_K", "p_kPa", state_names(), [&](double T, double p, std::vector<double>& row) {
                const PressureState root = density_at_pressure(eos, T, p);
                if (!root.found) {
                    std::fill(row.begin(), row.end(), nan);
                    return;
                }
                fill_state(state_properties(eos, T, root.rho_mol_per_cc, fluid), row, 0);
            });
        },
        py::arg("T_K"), py::arg("p_kPa"),
        R"(The stable single-phase state at T_K (K) and p_kPa (kPa), with the fields of
properties(); NaN where the model has no density at that T and p. Every
temperature and pressure must be positive and finite (ValueError).)");
    model.def(
        "saturation_properties",
        [](const Model& self, const Array& T_K) {
            const FluidModel eos = self.fluid();
            const FluidConstants fluid = fluid_of(self);
            std::vector<std::string> names = {"p_kPa", "hvap_kJ_per_mol", "svap_J_per_mol_K"};
            for (const std::string& n : state_names("liquid_")) names.push_back(n);
            for (const std::string& n : state_names("vapour_")) names.push_back(n);
            return table(T_K, Array(py::float_(0.0)), "T_K", nullptr, names, [&](double T, double, std::vector<double>& row) {
                const SaturationProperties s = saturation_properties(eos, T, fluid);
                if (!is_physical(s.status)) {
                    std::fill(row.begin(), row.end(), nan);
                    return;
                }
                row[0] = s.p_kPa;
                row[1] = s.hvap_kJ_per_mol;
                row[2] = s.svap_J_per_mol_K;
                fill_state(s.liquid, row, 3);
                fill_state(s.vapour, row, 3 + state_fields.size());
            });
        },
        py::arg("T_K"),
        R"(The coexisting phases at T_K (K): p_kPa, hvap_kJ_per_mol, svap_J_per_mol_K and
every field of properties() for each phase, prefixed liquid_ and vapour_; NaN
where the model has no equilibrium.)");
    model.def(
        "second_virial",
        [](const Model& self, const Array& T_K) {
            const FluidModel eos = self.fluid();
            const Broadcast in = broadcast(T_K, Array(py::float_(0.0)));
            require_positive("T_K", in.a, in.scalar);
            std::vector<double> out(in.size());
            for_each_interruptible(in.size(), [&](size_t i) { out[i] = second_virial_cc_per_mol(eos, in.a[i]); });
            return shaped(in, out);
        },
        py::arg("T_K"), R"(The second virial coefficient B(T) in cm3/mol, exact (the zero-density limit).)");
}

}  // namespace vlefit::python
