#include "fit/automatic_start.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "fit/parallel.hpp"

namespace vlefit {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

size_t thread_count(const FitOptions& options) {
    return options.threads > 0 ? static_cast<size_t>(options.threads) : allowed_threads();
}

// Lee-Kesler's simple-fluid and deviation functions of ln(p/pc).
double lee_kesler_f0(double Tr) {
    return 5.92714 - 6.09648 / Tr - 1.28862 * std::log(Tr) + 0.169347 * std::pow(Tr, 6);
}
double lee_kesler_f1(double Tr) {
    return 15.2518 - 15.6875 / Tr - 13.4721 * std::log(Tr) + 0.43577 * std::pow(Tr, 6);
}

// Solves the n x n system A x = b (n <= 3) by Gaussian elimination with
// partial pivoting; false when it is singular.
template <int n>
bool solve_small(double (&A)[n][n], double (&b)[n], double (&x)[n]) {
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
        if (!(std::fabs(A[p][c]) > 0.0)) return false;
        if (p != c) {
            for (int k = 0; k < n; ++k) std::swap(A[c][k], A[p][k]);
            std::swap(b[c], b[p]);
        }
        for (int r = c + 1; r < n; ++r) {
            const double f = A[r][c] / A[c][c];
            for (int k = c; k < n; ++k) A[r][k] -= f * A[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int k = r + 1; k < n; ++k) s -= A[r][k] * x[k];
        x[r] = s / A[r][r];
    }
    for (int r = 0; r < n; ++r)
        if (!std::isfinite(x[r])) return false;
    return true;
}

// Linear least squares of y against the columns of basis(t) (n functions)
// with weights w; returns the mean weighted squared residual (infinity when
// the normal equations are singular) and the coefficients.
template <int n, class Basis>
double linear_fit(const std::vector<double>& t, const std::vector<double>& y, const std::vector<double>& w,
                  Basis basis, double (&coefficients)[n]) {
    double A[n][n] = {};
    double b[n] = {};
    for (size_t i = 0; i < t.size(); ++i) {
        double phi[n];
        basis(t[i], phi);
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) A[r][c] += w[i] * phi[r] * phi[c];
            b[r] += w[i] * phi[r] * y[i];
        }
    }
    if (!solve_small<n>(A, b, coefficients)) return infinity;
    double sum = 0.0;
    for (size_t i = 0; i < t.size(); ++i) {
        double phi[n];
        basis(t[i], phi);
        double model = 0.0;
        for (int r = 0; r < n; ++r) model += coefficients[r] * phi[r];
        sum += w[i] * (y[i] - model) * (y[i] - model);
    }
    return sum / static_cast<double>(t.size());
}

// The usable points of a set: positive finite temperatures and values.
struct Series {
    std::vector<double> T, value;
};

Series usable_points(const std::vector<DataPoint>& points) {
    Series s;
    for (const DataPoint& p : points)
        if (std::isfinite(p.T) && p.T > 0.0 && std::isfinite(p.value) && p.value > 0.0) {
            s.T.push_back(p.T);
            s.value.push_back(p.value);
        }
    return s;
}

bool enough(const Series& s) {
    if (s.T.size() < 3) return false;
    const auto [lo, hi] = std::minmax_element(s.T.begin(), s.T.end());
    return *hi > *lo * (1.0 + 1e-6);
}

// The two fits at one critical temperature.
struct CriticalFit {
    double objective = infinity;
    double ln_pc = 0.0, omega = 0.0, rhoc = 0.0;
};

CriticalFit fit_at(double Tc, const Series& p, const Series& rho) {
    CriticalFit fit;
    fit.objective = 0.0;
    if (enough(p)) {
        std::vector<double> y(p.T.size()), w(p.T.size(), 1.0);
        for (size_t i = 0; i < y.size(); ++i) y[i] = std::log(p.value[i]) - lee_kesler_f0(p.T[i] / Tc);
        double c[2] = {0.0, 0.0};
        const double J = linear_fit<2>(
            p.T, y, w,
            [Tc](double T, double (&phi)[2]) {
                phi[0] = 1.0;
                phi[1] = lee_kesler_f1(T / Tc);
            },
            c);
        fit.objective += J;
        fit.ln_pc = c[0];
        fit.omega = c[1];
    }
    if (enough(rho)) {
        // Relative deviations: weights 1/rho^2.
        std::vector<double> w(rho.T.size());
        for (size_t i = 0; i < w.size(); ++i) w[i] = 1.0 / (rho.value[i] * rho.value[i]);
        double c[3] = {0.0, 0.0, 0.0};
        const double J = linear_fit<3>(
            rho.T, rho.value, w,
            [Tc](double T, double (&phi)[3]) {
                const double tau = std::max(0.0, 1.0 - T / Tc);
                phi[0] = 1.0;
                phi[1] = std::cbrt(tau);
                phi[2] = tau;
            },
            c);
        fit.objective += J;
        fit.rhoc = c[0];
    }
    if (!std::isfinite(fit.objective)) fit.objective = infinity;
    return fit;
}

// Saturated liquid and vapour densities at the same temperatures.
struct Coexistence {
    std::vector<double> T, width, diameter;  // K; rhoL - rhoV and (rhoL + rhoV)/2, mol/cm^3
};

Coexistence coexistence_pairs(const RunInputs& inputs) {
    Coexistence c;
    const Series liquid = usable_points(inputs.density());
    for (size_t k = 0; k < data_kind_count; ++k) {
        if (data_set_kinds[k] != &vapour_density_kind) continue;
        const Series vapour = usable_points(inputs.sets[k].points);
        for (size_t i = 0; i < liquid.T.size(); ++i)
            for (size_t j = 0; j < vapour.T.size(); ++j)
                if (vapour.T[j] == liquid.T[i] && vapour.value[j] < liquid.value[i]) {
                    c.T.push_back(liquid.T[i]);
                    c.width.push_back(liquid.value[i] - vapour.value[j]);
                    c.diameter.push_back(0.5 * (liquid.value[i] + vapour.value[j]));
                    break;
                }
    }
    return c;
}

bool enough(const Coexistence& c) {
    if (c.T.size() < 3) return false;
    const auto [lo, hi] = std::minmax_element(c.T.begin(), c.T.end());
    return *hi > *lo * (1.0 + 1e-6);
}

// The width of the coexistence curve, rhoL - rhoV = B t^0.325 + C t^0.825
// (t = 1 - T/Tc: the Ising exponent beta with Wegner's first correction),
// and its rectilinear diameter (rhoL + rhoV)/2 = rhoc + A t (Cailletet and
// Mathias), both in relative deviations: the mean of their squares at Tc,
// and rhoc.
double coexistence_objective(double Tc, const Coexistence& c, double* rhoc) {
    std::vector<double> w(c.T.size()), v(c.T.size());
    for (size_t i = 0; i < w.size(); ++i) {
        w[i] = 1.0 / (c.width[i] * c.width[i]);
        v[i] = 1.0 / (c.diameter[i] * c.diameter[i]);
    }
    double width[2] = {0.0, 0.0}, diameter[2] = {0.0, 0.0};
    const double J = linear_fit<2>(c.T, c.width, w,
                                   [Tc](double T, double (&phi)[2]) {
                                       const double t = std::max(0.0, 1.0 - T / Tc);
                                       phi[0] = std::pow(t, 0.325);
                                       phi[1] = std::pow(t, 0.825);
                                   },
                                   width) +
                     linear_fit<2>(c.T, c.diameter, v,
                                   [Tc](double T, double (&phi)[2]) {
                                       phi[0] = 1.0;
                                       phi[1] = std::max(0.0, 1.0 - T / Tc);
                                   },
                                   diameter);
    if (rhoc) *rhoc = diameter[0];
    return std::isfinite(J) ? J : infinity;
}

// The Tc in (lo, hi) of the lowest objective: a scan in geometric steps,
// then golden sections around its best.
template <class Objective>
double minimise_over_Tc(double lo, double hi, const Objective& objective) {
    constexpr int steps = 240;
    const double ratio = std::pow(hi / lo, 1.0 / steps);
    int best = 0;
    double best_objective = infinity;
    for (int k = 0; k <= steps; ++k) {
        const double J = objective(lo * std::pow(ratio, k));
        if (J < best_objective) {
            best_objective = J;
            best = k;
        }
    }
    double a = lo * std::pow(ratio, std::max(best - 1, 0));
    double b = lo * std::pow(ratio, std::min(best + 1, steps));
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double x1 = b - g * (b - a), x2 = a + g * (b - a);
    double f1 = objective(x1), f2 = objective(x2);
    for (int it = 0; it < 60 && b - a > 1e-9 * b; ++it) {
        if (f1 <= f2) {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = b - g * (b - a);
            f1 = objective(x1);
        } else {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + g * (b - a);
            f2 = objective(x2);
        }
    }
    const double Tc = 0.5 * (a + b);
    return objective(Tc) <= best_objective ? Tc : lo * std::pow(ratio, best);
}

double highest_temperature(const Series& a, const Series& b) {
    double T = 0.0;
    for (double t : a.T) T = std::max(T, t);
    for (double t : b.T) T = std::max(T, t);
    return T;
}

// The family's starting sets, each with the parameters held or given kept
// at the start's values and the others placed inside the bounds, duplicates
// left out.
struct Generator {
    const RunInputs& inputs;
    const FitOptions& options;
    ParameterFlags from_start;  // fixed or given: the value of inputs.start
    std::vector<StartCandidate> candidates;

    void add(ParameterVector X, std::string origin) {
        // The parameters not fitted by default, fitted or not, keep their
        // start in every candidate, as do the held and given ones; inert ones
        // are 0.
        const FamilyDescription& family = inputs.family();
        const ParameterFlags inert = inert_parameters(inputs.model);
        for (int j = 0; j < parameter_slots; ++j) {
            const bool usual = j < family.parameter_count && family.parameters[j].fitted_by_default;
            if (from_start[j] || !usual) X[j] = inputs.start[j];
            else if (inert[j]) X[j] = 0.0;
        }
        if (options.bounds) {
            for (int j = 0; j < family.parameter_count; ++j) {
                if (from_start[j] || inert[j] || !family.parameters[j].fitted_by_default) continue;
                const double lo = options.bounds->lower[j], hi = options.bounds->upper[j];
                const double margin = 0.01 * (hi - lo);
                X[j] = std::clamp(X[j], lo + margin, hi - margin);
            }
        }
        for (const StartCandidate& c : candidates)
            if (c.X == X) return;
        StartCandidate c;
        c.X = X;
        c.origin = std::move(origin);
        candidates.push_back(std::move(c));
    }
};

}  // namespace

CriticalEstimate estimate_critical_point(const RunInputs& inputs) {
    const Series p = usable_points(inputs.vapour());
    const Series rho = usable_points(inputs.density());
    CriticalEstimate estimate;
    const double T_high = highest_temperature(p, rho);
    if (!enough(p) && !enough(rho)) {
        // Nothing to fit: the data end, as measured sets usually do, near
        // 0.7 Tc (300 K without any temperature).
        estimate.Tc_K = T_high > 0.0 ? T_high / 0.7 : 300.0;
        return estimate;
    }
    // Tc from just above the data to four times their highest temperature:
    // from the coexisting densities when the data have them (the laws of
    // the critical region hold for every fluid), otherwise from the vapour
    // pressures and liquid densities. Far below Tc (data that end below 0.75
    // of the coexistence estimate) the vapour is nearly ideal and those laws
    // extrapolate poorly: the other estimate is taken then.
    Coexistence pairs = coexistence_pairs(inputs);
    const double lo = T_high * 1.002, hi = T_high * 4.0;
    double Tc = 0.0;
    if (enough(pairs)) {
        Tc = minimise_over_Tc(lo, hi, [&](double T) { return coexistence_objective(T, pairs, nullptr); });
        const double pairs_high = *std::max_element(pairs.T.begin(), pairs.T.end());
        if (pairs_high < 0.75 * Tc) pairs = Coexistence{};
    }
    if (!enough(pairs)) Tc = minimise_over_Tc(lo, hi, [&](double T) { return fit_at(T, p, rho).objective; });
    const CriticalFit fit = fit_at(Tc, p, rho);
    estimate.Tc_K = Tc;
    estimate.from_data = true;
    if (enough(p)) {
        estimate.pc_kPa = std::exp(fit.ln_pc);
        estimate.acentric_factor = fit.omega;
    }
    if (enough(pairs)) {
        double rhoc = 0.0;
        coexistence_objective(Tc, pairs, &rhoc);
        if (rhoc > 0.0) estimate.rhoc_mol_per_cc = rhoc;
    } else if (enough(rho) && fit.rhoc > 0.0) {
        estimate.rhoc_mol_per_cc = fit.rhoc;
    }
    return estimate;
}

AutomaticStart automatic_start(const RunInputs& inputs, const FitOptions& options, const ParameterFlags& given,
                               const EvaluationLimits& limits) {
    AutomaticStart result;
    result.critical = estimate_critical_point(inputs);
    ParameterFlags from_start{};
    for (int j = 0; j < parameter_slots; ++j) from_start[j] = options.fixed[j] || given[j];
    Generator gen{inputs, options, from_start, {}};
    const double Tc = result.critical.Tc_K;
    StartHints hints;
    hints.Tc_K = Tc;
    hints.pc_kPa = result.critical.pc_kPa;
    hints.rhoc_mol_per_cc = result.critical.rhoc_mol_per_cc;
    hints.acentric_factor = result.critical.acentric_factor;
    hints.from_data = result.critical.from_data;
    // The liquid density nearest 0.6 Tc.
    const Series density = usable_points(inputs.density());
    if (!density.T.empty()) {
        size_t k = 0;
        for (size_t i = 1; i < density.T.size(); ++i)
            if (std::fabs(density.T[i] / Tc - 0.6) < std::fabs(density.T[k] / Tc - 0.6)) k = i;
        hints.T_liquid_K = density.T[k];
        hints.rho_liquid_mol_per_cc = density.value[k];
    }
    for (const StartingSet& set : inputs.published_starts) gen.add(set.X, set.origin);
    for (StartingSet& set : inputs.family().start_candidates(inputs.model.options, hints, inputs.start, from_start))
        gen.add(set.X, std::move(set.origin));

    // Screen every candidate by the fit's objective; each evaluation starts
    // from the fixed pair, so its answer depends on its candidate alone.
    const PointIndex index = index_points(inputs);
    EvaluationLimits screening = limits;
    if (screening.index == nullptr) screening.index = &index;
    parallel_for(gen.candidates.size(), thread_count(options), [&](size_t k) {
        StartCandidate& c = gen.candidates[k];
        const Evaluation ev = evaluate_points(inputs, c.X, nullptr, screening);
        const double S = weighted_sum_of_squares(inputs, ev, options.weight_p, options.weight_rho);
        c.sum_of_squares = std::isfinite(S) && ev.complete ? S : infinity;
        for (const auto& set : ev.sets)
            for (const PointResult& r : set)
                if (is_physical(r.status)) ++c.solved_points;
    });
    result.evaluations = static_cast<int>(gen.candidates.size());
    std::vector<size_t> order(gen.candidates.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return gen.candidates[a].sum_of_squares < gen.candidates[b].sum_of_squares;
    });
    for (size_t i : order) result.ranked.push_back(std::move(gen.candidates[i]));
    return result;
}

std::vector<ParameterVector> distinct_starts(const AutomaticStart& start, const RunInputs& inputs,
                                             const ParameterFlags& fixed, int count) {
    std::vector<ParameterVector> chosen;
    std::vector<bool> taken(start.ranked.size(), false);
    const ParameterFlags inert = inert_parameters(inputs.model);
    auto differs = [&](const ParameterVector& a, const ParameterVector& b) {
        for (int j = 0; j < inputs.parameter_count(); ++j) {
            if (fixed[j] || inert[j]) continue;
            const double scale = std::max(std::fabs(a[j]), std::fabs(b[j]));
            if (scale > 0.0 && std::fabs(a[j] - b[j]) > 0.15 * scale) return true;
        }
        return false;
    };
    for (size_t i = 0; i < start.ranked.size() && static_cast<int>(chosen.size()) < count; ++i) {
        bool distinct = true;
        for (const ParameterVector& c : chosen)
            if (!differs(start.ranked[i].X, c)) distinct = false;
        if (distinct) {
            chosen.push_back(start.ranked[i].X);
            taken[i] = true;
        }
    }
    for (size_t i = 0; i < start.ranked.size() && static_cast<int>(chosen.size()) < count; ++i)
        if (!taken[i]) chosen.push_back(start.ranked[i].X);
    return chosen;
}

AutomaticFit fit_from_automatic_start(const RunInputs& inputs, const FitOptions& options,
                                      std::ostream& console, const ParameterFlags& given) {
    const std::string error = option_error(options, inputs.family());
    if (!error.empty()) throw std::invalid_argument(error);
    AutomaticFit result;
    result.start = automatic_start(inputs, options, given);
    const int wanted = std::max(options.starts, 1);
    std::vector<ParameterVector> starts = distinct_starts(result.start, inputs, options.fixed, wanted);
    if (static_cast<int>(starts.size()) < wanted) {
        // The model inputs the run does not fit are not spread.
        ParameterFlags held = options.fixed;
        for (int j = 0; j < parameter_slots; ++j) held[j] = held[j] || !inputs.has_parameter(j);
        const std::vector<ParameterVector> spread =
            spread_starts(result.start.best(), held, wanted - static_cast<int>(starts.size()) + 1);
        starts.insert(starts.end(), spread.begin() + 1, spread.end());
    }

    FitOptions single = options;
    single.starts = 1;
    std::vector<FitResult> fits(starts.size());
    std::vector<std::ostringstream> buffers(starts.size());
    parallel_for(starts.size(), thread_count(options),
                 [&](size_t k) { fits[k] = fit_parameters(inputs, starts[k], single, buffers[k]); });
    size_t best = 0;
    for (size_t k = 1; k < fits.size(); ++k)
        if (fits[k].sum_of_squares < fits[best].sum_of_squares) best = k;
    console << buffers[best].str();

    result.fit = std::move(fits[best]);
    StartSummary& summary = result.fit.starts;
    summary = StartSummary{};
    summary.starts = static_cast<int>(starts.size());
    summary.best_start = static_cast<int>(best);
    summary.reached_best = 0;
    summary.lowest = summary.highest = result.fit.X;
    // The same optimum as the fit's own multi-start summary counts it.
    const double S_best = result.fit.sum_of_squares;
    const double S_floor = 1e-12 * inputs.residual_count();
    for (size_t k = 0; k < fits.size(); ++k) {
        const FitResult& f = k == best ? result.fit : fits[k];
        const double S = f.sum_of_squares;
        if (std::fabs(S - S_best) <= 1e-6 * S_best + S_floor || S == S_best) {
            ++summary.reached_best;
            for (int j = 0; j < parameter_slots; ++j) {
                summary.lowest[j] = std::min(summary.lowest[j], f.X[j]);
                summary.highest[j] = std::max(summary.highest[j], f.X[j]);
            }
        } else {
            summary.elsewhere.push_back({static_cast<int>(k), S});
        }
    }
    return result;
}

}  // namespace vlefit
