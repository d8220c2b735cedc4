#include "properties/pressure_state.hpp"

#include <cmath>
#include <vector>

#include "solvers/solvers.hpp"

namespace vlefit {

namespace {

template <class A>
struct PressureEquation {
    const FamilyState<A>* state;
    double m;
    double p_kPa;
};

template <class A>
double reduced_density(const PressureEquation<A>& e, double eta) {
    return reduced_density_of_packing(*e.state, eta);
}

template <class A>
double pressure_at(const PressureEquation<A>& e, double eta) {
    const double rho_star = reduced_density(e, eta);
    const ResidualProperties r = eos_residual(*e.state, rho_star);
    return pressure_kPa(e.state->model, r.z_res, molar_density_per_cc(e.state->model, rho_star), e.state->T_K);
}

// f(ln eta) = p(eta)/p - 1.
template <class A>
bool relative_pressure_gap(const double* x, double* f, int, void* user) {
    const auto& e = *static_cast<const PressureEquation<A>*>(user);
    const double eta = std::exp(x[0]);
    if (!(eta > 0.0 && eta < fluid_packing_limit)) return false;
    f[0] = pressure_at(e, eta) / e.p_kPa - 1.0;
    return std::isfinite(f[0]);
}

// density_at_pressure in the model's family, for a usable state.
template <class A>
PressureState density_in_family(FamilyModel<A> model, double T_K, double p_kPa) {
    PressureState out;
    const FamilyState<A> state(model, T_K);
    PressureEquation<A> e{&state, segment_number(model), p_kPa};
    std::vector<double> grid;
    for (double eta = 1e-12; eta < 0.01; eta *= 1.25) grid.push_back(eta);
    for (double eta = 0.01; eta <= 0.7; eta += 0.005) grid.push_back(eta);

    double best_g = INFINITY;
    double previous_gap = NAN;
    for (size_t i = 0; i < grid.size(); ++i) {
        const double gap = pressure_at(e, grid[i]) - p_kPa;
        if (!std::isfinite(gap)) break;
        if (i > 0 && std::isfinite(previous_gap) && (gap > 0.0) != (previous_gap > 0.0)) {
            // A root between grid[i - 1] and grid[i].
            const double start = std::log(std::sqrt(grid[i - 1] * grid[i]));
            double x = start;
            EquationSettings settings;
            settings.relative_tolerance = 1e-14;
            const EquationReport report =
                solve_equations(relative_pressure_gap<A>, nullptr, &e, 1, &start, &x,
                                settings, ErrorActions::status_only());
            const double eta = std::exp(x);
            double f = 0.0;
            // A dense liquid's pressure moves 1e4 times faster than its
            // density: the gap is judged by what the density's rounding allows.
            (void)report;
            const bool solved = relative_pressure_gap<A>(&x, &f, 1, &e) && std::fabs(f) < 1e-9;
            if (solved) {
                const double rho_star = reduced_density(e, eta);
                const ResidualDerivatives d = eos_residual_derivatives(state, rho_star);
                // (dp/drho)_T > 0: Z + rho* dZ/drho* > 0.
                const double Z = d.properties.z_res + 1.0;
                const bool stable = std::isfinite(d.z_res_rho) ? Z + rho_star * d.z_res_rho > 0.0 : gap > previous_gap;
                if (stable) {
                    ++out.roots;
                    const double rho = molar_density_per_cc(model, rho_star);
                    const double g = d.properties.a_res + Z + std::log(rho);
                    if (g < best_g) {
                        best_g = g;
                        out.found = true;
                        out.dense = out.roots > 1;
                        out.rho_mol_per_cc = rho;
                    }
                }
            }
        }
        previous_gap = gap;
    }
    if (out.roots < 2) out.dense = false;
    return out;
}

}  // namespace

PressureState density_at_pressure(const FluidModel& model, double T_K, double p_kPa) {
    if (!(p_kPa > 0.0) || !(T_K > 0.0) || !std::isfinite(p_kPa)) return PressureState{};
    return visit_model(model, [&](auto family) { return density_in_family(family, T_K, p_kPa); });
}

}  // namespace vlefit
