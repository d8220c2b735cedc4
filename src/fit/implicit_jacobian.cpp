#include "fit/implicit_jacobian.hpp"

#include <cmath>


namespace vlefit {

namespace {

constexpr double parameter_step = 1e-5;  // relative step of the parameter differences

// What the derivatives need of one phase at fixed molar density rho: p
// (kPa) and mu/kT less ln rho, and dp/drho* over R T rho-independent part.
struct PhaseValues {
    double p_kPa = 0.0;
    double mu = 0.0;  // a_res + z_res: mu/kT less ln rho, which does not depend on the parameters
};

PhaseValues phase_values(const FluidState& state, double rho, double T, double to_reduced) {
    const ResidualProperties r = eos_residual(state, rho * to_reduced);
    return {pressure_kPa(*state.model, r.z_res, rho, T), r.a_res + r.z_res};
}

// P = 1 + z + rho* dz/drho*, with the model's derivative where it has one and a
// central difference otherwise; counts the evaluations made.
double pressure_slope(const FluidState& state, double r, long& eos_calls) {
    const ResidualDerivatives d = eos_residual_derivatives(state, r);
    ++eos_calls;
    double z_rho = d.z_res_rho;
    if (!std::isfinite(z_rho)) {
        const double h = 1e-5 * r;
        z_rho = (eos_residual(state, r + h).z_res - eos_residual(state, r - h).z_res) / ((r + h) - (r - h));
        eos_calls += 2;
    }
    return 1.0 + d.properties.z_res + r * z_rho;
}

// The derivatives of one temperature's equilibrium.
struct StateDerivatives {
    double T = 0.0;
    std::array<double, parameter_slots> rho_liquid{}, rho_vapour{}, p_vapour{};
};

size_t kind_index(const DataKind& kind) {
    size_t k = 0;
    while (k < data_kind_count && data_set_kinds[k] != &kind) ++k;
    return k;
}

}  // namespace

ImplicitJacobian implicit_jacobian(const RunInputs& inputs, const ParameterVector& X, const Evaluation& at_X,
                                   const std::array<bool, parameter_slots>& columns, const PointIndex* index) {
    ImplicitJacobian out;
    const int M = inputs.residual_count();
    if (!at_X.admissible) return out;
    // A robust loss rescales the residuals nonlinearly: differenced instead.
    if (inputs.loss.form != LossForm::linear) return out;
    {
        std::vector<double> F(M);
        evaluation_residuals(inputs, at_X, F.data());
        for (double f : F)
            if (!(std::fabs(f) < inadmissible_penalty)) return out;
    }
    const size_t p_set = kind_index(vapour_pressure_kind), l_set = kind_index(liquid_density_kind);
    for (size_t k = 0; k < data_kind_count; ++k) {
        if (inputs.sets[k].points.empty()) continue;
        const DataKind& kind = *data_set_kinds[k];
        // The critical point's conditions are not differentiated here.
        if (kind.state == KindState::critical_point) return out;
        if (kind.state == KindState::temperature) continue;
        for (const PointResult& r : at_X.sets[k]) {
            if (!is_physical(r.status) || !(r.rho_vapour > 0.0)) return out;
            if (kind.state == KindState::saturation && !(r.rho_liquid > r.rho_vapour)) return out;
        }
    }

    // One entry per distinct temperature, with the densities solved there.
    struct Solved {
        double T, rho_l, rho_v;
    };
    // The entries in the order their temperatures first occur.
    const bool given = index != nullptr && fits_sets(*index, inputs);
    PointIndex own_index;
    if (!given) own_index = index_points(inputs);
    const PointIndex& groups = given ? *index : own_index;
    constexpr size_t no_entry = static_cast<size_t>(-1);
    std::vector<size_t> entry_of_group(groups.groups, no_entry);
    std::vector<Solved> solved;
    std::vector<std::vector<size_t>> entry(data_kind_count);
    for (size_t k = 0; k < data_kind_count; ++k) {
        if (data_set_kinds[k]->state != KindState::saturation) continue;
        const std::vector<DataPoint>& points = inputs.sets[k].points;
        entry[k].reserve(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            size_t& e = entry_of_group[groups.group[k][i]];
            if (e == no_entry) {
                e = solved.size();
                solved.push_back({points[i].T, at_X.sets[k][i].rho_liquid, at_X.sets[k][i].rho_vapour});
            }
            entry[k].push_back(e);
        }
    }

    const FluidModel model = make_fluid_model(inputs, X);
    const double to_reduced = reduced_per_molar(model);
    std::vector<StateDerivatives> d(solved.size());
    std::vector<double> RT(solved.size()), slope_l(solved.size()), slope_v(solved.size());
    std::vector<FluidState> states;
    states.reserve(solved.size());
    for (size_t e = 0; e < solved.size(); ++e) {
        const double T = solved[e].T;
        d[e].T = T;
        states.emplace_back(model, T);
        RT[e] = RT_cc_kPa(model, T);  // kPa cm^3/mol
        slope_l[e] = pressure_slope(states[e], solved[e].rho_l * to_reduced, out.eos_calls);
        slope_v[e] = pressure_slope(states[e], solved[e].rho_v * to_reduced, out.eos_calls);
    }

    // The parameter derivatives of both phases of every temperature at once
    // where the family gives them exactly (one evaluation per phase for all
    // columns, counted as one call); otherwise central differences below.
    ParameterMask mask{};
    for (size_t j = 0; j < parameter_slots; ++j) mask[j] = columns[j];
    std::vector<std::array<ParameterDerivatives, 2>> exact_lv(solved.size());
    bool exact = true;
    for (size_t e = 0; e < solved.size() && exact; ++e) {
        const double rho[2] = {solved[e].rho_l, solved[e].rho_v};
        residual_parameter_derivatives(states[e], rho, 2, mask, exact_lv[e].data());
        out.eos_calls += 2;
        exact = exact_lv[e][0].exact && exact_lv[e][1].exact;
    }

    // The further kinds: their value v at the solved state, d v/d theta =
    // (d v/d theta at fixed densities) + (d v/d rho) (d rho/d theta), the
    // density derivatives by central differences of the kind's value (step
    // 1e-6 rho), d rho/d theta from the equilibrium above or, for a single
    // phase at fixed (T, p), -(dp/d theta)_rho / (dp/d rho)_theta.
    const FluidConstants fluid = inputs.fluid();
    constexpr double density_step = 1e-6;
    struct FurtherPoint {
        double dv_drho_l = 0.0, dv_drho_v = 0.0;  // saturation: each phase's; single phase: of its density
        double dp_drho = 0.0;                      // single phase: (dp/drho)_T, kPa cm^3/mol
        std::array<double, parameter_slots> dv{};  // the result
    };
    std::vector<std::vector<FurtherPoint>> further(data_kind_count);
    for (size_t k = 0; k < data_kind_count; ++k) {
        const DataKind& kind = *data_set_kinds[k];
        if (kind.model_value == nullptr || inputs.sets[k].points.empty()) continue;
        further[k].resize(inputs.sets[k].points.size());
        for (size_t i = 0; i < further[k].size(); ++i) {
            const DataPoint& point = inputs.sets[k].points[i];
            const PointResult& r = at_X.sets[k][i];
            FurtherPoint& f = further[k][i];
            const auto at = [&](double rho_l, double rho_v) {
                PointResult shifted = r;
                shifted.rho_liquid = rho_l;
                shifted.rho_vapour = rho_v;
                return kind.model_value(model, fluid, point, shifted);
            };
            if (kind.state == KindState::saturation) {
                const double hl = density_step * r.rho_liquid, hv = density_step * r.rho_vapour;
                f.dv_drho_l = (at(r.rho_liquid + hl, r.rho_vapour) - at(r.rho_liquid - hl, r.rho_vapour)) / (2.0 * hl);
                f.dv_drho_v = (at(r.rho_liquid, r.rho_vapour + hv) - at(r.rho_liquid, r.rho_vapour - hv)) / (2.0 * hv);
            } else if (kind.state == KindState::single_phase) {
                const double h = density_step * r.rho_liquid;
                f.dv_drho_l = (at(r.rho_liquid + h, r.rho_liquid + h) - at(r.rho_liquid - h, r.rho_liquid - h)) / (2.0 * h);
                const FluidState state(model, point.T);
                const double RT = RT_cc_kPa(model, point.T);
                f.dp_drho = RT * pressure_slope(state, r.rho_liquid * to_reduced, out.eos_calls);
            }
        }
    }

    bool further_kinds = false;
    for (const std::vector<FurtherPoint>& f : further) further_kinds = further_kinds || !f.empty();
    for (int j = 0; j < parameter_slots; ++j) {
        if (!columns[static_cast<size_t>(j)]) continue;
        if (exact) {
            // dp/dtheta = rho R T dz/dtheta and dmu/dtheta = da/dtheta + dz/dtheta at fixed rho.
            for (size_t e = 0; e < solved.size(); ++e) {
                const size_t js = static_cast<size_t>(j);
                const double rho_l = solved[e].rho_l, rho_v = solved[e].rho_v;
                const double dp_l = RT[e] * rho_l * exact_lv[e][0].z_res_d[js];
                const double dp_v = RT[e] * rho_v * exact_lv[e][1].z_res_d[js];
                const double dmu_l = exact_lv[e][0].a_res_d[js] + exact_lv[e][0].z_res_d[js];
                const double dmu_v = exact_lv[e][1].a_res_d[js] + exact_lv[e][1].z_res_d[js];
                const double a = RT[e] * slope_l[e], b = -RT[e] * slope_v[e];
                const double c = slope_l[e] / rho_l, dd = -slope_v[e] / rho_v;
                const double g1 = -(dp_l - dp_v), g2 = -(dmu_l - dmu_v);
                const double det = a * dd - b * c;
                const double drho_l = (g1 * dd - b * g2) / det;
                const double drho_v = (a * g2 - c * g1) / det;
                d[e].rho_liquid[js] = drho_l;
                d[e].rho_vapour[js] = drho_v;
                d[e].p_vapour[js] = dp_v + RT[e] * slope_v[e] * drho_v;
            }
            if (!further_kinds) continue;
        }
        const double h = parameter_step * (X[j] != 0.0 ? std::fabs(X[j]) : 1.0);
        ParameterVector up = X, down = X;
        up[j] += h;
        down[j] -= h;
        const double step = up[j] - down[j];
        if (!cannot_evaluate(inputs, up).empty() || !cannot_evaluate(inputs, down).empty()) return out;
        const FluidModel m_up = make_fluid_model(inputs, up), m_down = make_fluid_model(inputs, down);
        const double to_up = reduced_per_molar(m_up), to_down = reduced_per_molar(m_down);
        for (size_t e = 0; e < solved.size() && !exact; ++e) {
            const double T = solved[e].T, rho_l = solved[e].rho_l, rho_v = solved[e].rho_v;
            const FluidState s_up(m_up, T), s_down(m_down, T);
            const PhaseValues l_up = phase_values(s_up, rho_l, T, to_up), l_down = phase_values(s_down, rho_l, T, to_down);
            const PhaseValues v_up = phase_values(s_up, rho_v, T, to_up), v_down = phase_values(s_down, rho_v, T, to_down);
            out.eos_calls += 4;
            const double dp_l = (l_up.p_kPa - l_down.p_kPa) / step, dp_v = (v_up.p_kPa - v_down.p_kPa) / step;
            const double dmu_l = (l_up.mu - l_down.mu) / step, dmu_v = (v_up.mu - v_down.mu) / step;
            // G_rho (d rho_l, d rho_v) = -(dp_l - dp_v, dmu_l - dmu_v), by Cramer's rule.
            const double a = RT[e] * slope_l[e], b = -RT[e] * slope_v[e];
            const double c = slope_l[e] / rho_l, dd = -slope_v[e] / rho_v;
            const double g1 = -(dp_l - dp_v), g2 = -(dmu_l - dmu_v);
            const double det = a * dd - b * c;
            const double drho_l = (g1 * dd - b * g2) / det;
            const double drho_v = (a * g2 - c * g1) / det;
            d[e].rho_liquid[static_cast<size_t>(j)] = drho_l;
            d[e].rho_vapour[static_cast<size_t>(j)] = drho_v;
            d[e].p_vapour[static_cast<size_t>(j)] = dp_v + RT[e] * slope_v[e] * drho_v;
        }
        for (size_t k = 0; k < data_kind_count; ++k) {
            const DataKind& kind = *data_set_kinds[k];
            for (size_t i = 0; i < further[k].size(); ++i) {
                const DataPoint& point = inputs.sets[k].points[i];
                const PointResult& r = at_X.sets[k][i];
                FurtherPoint& f = further[k][i];
                const double fixed =
                    (kind.model_value(m_up, fluid, point, r) - kind.model_value(m_down, fluid, point, r)) / step;
                double dv = fixed;
                if (kind.state == KindState::saturation) {
                    const StateDerivatives& s = d[entry[k][i]];
                    dv += f.dv_drho_l * s.rho_liquid[static_cast<size_t>(j)] +
                          f.dv_drho_v * s.rho_vapour[static_cast<size_t>(j)];
                } else if (kind.state == KindState::single_phase) {
                    const FluidState s_up(m_up, point.T), s_down(m_down, point.T);
                    const double dp = (phase_values(s_up, r.rho_liquid, point.T, to_up).p_kPa -
                                       phase_values(s_down, r.rho_liquid, point.T, to_down).p_kPa) /
                                      step;
                    out.eos_calls += 2;
                    dv += f.dv_drho_l * (-dp / f.dp_drho);
                }
                f.dv[static_cast<size_t>(j)] = dv;
            }
        }
    }

    out.J.assign(static_cast<size_t>(M) * parameter_slots, 0.0);
    size_t row = 0;
    for (size_t k = 0; k < data_kind_count; ++k) {
        const std::vector<DataPoint>& points = inputs.sets[k].points;
        for (size_t i = 0; i < points.size(); ++i, ++row) {
            const std::array<double, parameter_slots>& of =
                !further[k].empty() ? further[k][i].dv
                : k == p_set        ? d[entry[k][i]].p_vapour
                : k == l_set        ? d[entry[k][i]].rho_liquid
                                    : d[entry[k][i]].rho_vapour;
            const DataKind& kind = *data_set_kinds[k];
            const bool absolute = kind.deviation == DeviationForm::absolute;
            for (size_t j = 0; j < parameter_slots; ++j) {
                double& entry_j = out.J[j * static_cast<size_t>(M) + row];
                if (absolute) {
                    entry_j = of[j] / absolute_uncertainty(kind, points[i]);
                    continue;
                }
                entry_j = of[j] / points[i].value;
                if (points[i].uncertainty) entry_j *= uncertainty_scale(points[i]);
            }
        }
    }
    for (double v : out.J)
        if (!std::isfinite(v)) return out;
    out.available = true;
    return out;
}

}  // namespace vlefit
