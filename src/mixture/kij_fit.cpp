// Fit of the binary interaction parameter to bubble points.
#include "mixture/kij_fit.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "solvers/linear_algebra.hpp"

namespace vlefit {

namespace {

// Turns a raw parameter vector into an interaction parameter. v[1] is read only for inverse_T,
// because the constant form's vector holds a single element.
InteractionParameter parameter_of(KijForm form, const double* v, const InteractionParameter& start) {
    InteractionParameter k = start;
    k.a = v[0];
    k.b_K = form == KijForm::inverse_T ? v[1] : 0.0;
    return k;
}

// Counts one residual per point plus one where a used y1 exists: 10 points, 6 of them with y1,
// give 16. The condition must stay the same as in fill_residuals and in the weights loop of
// fit_interaction, since this count sizes the arrays that they fill or index.
int residual_count(const std::vector<BinaryPoint>& data, const KijFitSettings& s) {
    int m = 0;
    for (const BinaryPoint& p : data) m += 1 + (s.use_vapour_composition && p.y1 ? 1 : 0);
    return m;
}

// What the residual function carries between its calls (through the user
// pointer): each point's last solved equilibrium, the start of its next solve.
// Also the fit's work: the equilibrium settings that count every solve's
// calls of the equation of state into eos_calls and stop them at the budget,
// and the run of residual vectors without a solved point.
struct FitContext {
    FitContext(const BinaryMixture* m, const std::vector<BinaryPoint>* d, const KijFitSettings* s)
        : mixture(m), data(d), settings(s), last(d->size()), equilibrium(s->equilibrium) {
        equilibrium.eos_calls = &eos_calls;
    }
    FitContext(const FitContext&) = delete;
    FitContext& operator=(const FitContext&) = delete;

    const BinaryMixture* mixture;
    const std::vector<BinaryPoint>* data;
    const KijFitSettings* settings;
    std::vector<BinaryEquilibrium> last;  // status failed: none yet
    EquilibriumSettings equilibrium;      // the settings' own, counted here
    long eos_calls = 0;
    long budget = 0;  // 0: none
    int unsolved_run = 0;
    KijFitStop stop = KijFitStop::none;

    bool budget_spent() const { return budget > 0 && eos_calls >= budget; }
};

// Each temperature's p-x-y curve at the start, for the points' first solves.
void seed_starts(FitContext& c, const BinaryMixture& mixture) {
    std::map<double, PxyCurve> curves;
    EquilibriumSettings quick = c.equilibrium;
    quick.check_stability = false;
    for (std::size_t k = 0; k < c.data->size(); ++k) {
        const BinaryPoint& p = (*c.data)[k];
        auto it = curves.find(p.T_K);
        if (it == curves.end()) it = curves.emplace(p.T_K, trace_pxy(mixture, p.T_K, quick)).first;
        const BinaryEquilibrium* nearest = nullptr;
        for (const BinaryEquilibrium& e : it->second.points)
            if (!nearest || std::fabs(e.x[0] - p.x1) < std::fabs(nearest->x[0] - p.x1)) nearest = &e;
        if (nearest) c.last[k] = *nearest;
    }
}

// Solves one point first from its own last equilibrium, then without a start if there was none or
// that solve failed. Because c.last is updated on the way, the result of one call is the start of
// the next, and small parameter steps begin close to their answer.
BinaryEquilibrium solve_point(FitContext& c, const BinaryMixture& mixture, std::size_t k,
                              const EquilibriumSettings& settings) {
    const BinaryPoint& p = (*c.data)[k];
    BinaryEquilibrium e;
    const BinaryEquilibrium& last = c.last[k];
    if (last.status == EquilibriumStatus::solved || last.status == EquilibriumStatus::not_stable) {
        e = bubble_point(mixture, p.T_K, p.x1, settings, &last);
    }
    // A default-constructed e has status failed, so this one test covers both a point with no
    // usable start and a start that did not lead to an equilibrium.
    if (e.status != EquilibriumStatus::solved && e.status != EquilibriumStatus::not_stable) {
        e = bubble_point(mixture, p.T_K, p.x1, settings);
    }
    // Only a converged equilibrium replaces the stored one; a failure at one trial parameter
    // leaves the earlier start in place for the next trial.
    if (e.status == EquilibriumStatus::solved || e.status == EquilibriumStatus::not_stable) c.last[k] = e;
    return e;
}

// Writes the unweighted residuals point by point, pressure first and then y1 where used. The
// weights are built in this same order, so the two must change together.
void fill_residuals(const FitContext& c, const std::vector<BinaryEquilibrium>& answers, double* F) {
    const KijFitSettings& s = *c.settings;
    int r = 0;
    for (std::size_t k = 0; k < c.data->size(); ++k) {
        const BinaryPoint& p = (*c.data)[k];
        const BinaryEquilibrium& e = answers[k];
        // A not_stable point counts as failed here, although it has a pressure. This matters for
        // the final evaluation, where the stability check may be on.
        const bool ok = e.status == EquilibriumStatus::solved;
        // The pressure residual is relative: a model value of 103 kPa against a measured 100 kPa
        // gives 0.03.
        F[r++] = ok ? (e.p_kPa - p.p_kPa) / p.p_kPa : s.failed_point_residual;
        if (s.use_vapour_composition && p.y1) F[r++] = ok ? e.y[0] - *p.y1 : s.failed_point_residual;
    }
}

std::vector<BinaryEquilibrium> solve_all(FitContext& c, const double* v, bool check_stability) {
    const BinaryMixture mixture = with_interaction(*c.mixture, parameter_of(c.settings->form, v, c.mixture->kij));
    EquilibriumSettings settings = c.equilibrium;
    settings.check_stability = check_stability;
    std::vector<BinaryEquilibrium> answers(c.data->size());
    for (std::size_t k = 0; k < c.data->size(); ++k) answers[k] = solve_point(c, mixture, k, settings);
    return answers;
}

void fit_residuals(int /*m*/, int /*n*/, const double* v, double* F, void* user) {
    FitContext& c = *static_cast<FitContext*>(user);
    if (c.stop != KijFitStop::none) throw FitStopRequest{};
    // Inside the fit a point's stability is not checked (the answer is).
    const std::vector<BinaryEquilibrium> answers = solve_all(c, v, false);
    // Points left unsolved when the budget ran out say nothing of v.
    if (c.budget_spent()) {
        c.stop = KijFitStop::budget_spent;
        throw FitStopRequest{};
    }
    fill_residuals(c, answers, F);
    bool none_solved = true;
    for (const BinaryEquilibrium& e : answers) none_solved = none_solved && e.status != EquilibriumStatus::solved;
    c.unsolved_run = none_solved ? c.unsolved_run + 1 : 0;
    const int limit = c.settings->unsolved_run_limit;
    if (limit > 0 && c.unsolved_run >= limit) c.stop = KijFitStop::no_point_solved;
}

// Returns the message for the first datum that breaks a rule, or an empty string. The later code
// divides by p_kPa and by the uncertainties, and relies on these checks to keep them positive.
std::string check_data(const std::vector<BinaryPoint>& data, const KijFitSettings& s) {
    if (data.empty()) return "there are no bubble points to fit";
    for (const BinaryPoint& p : data) {
        const std::string where = p.line > 0 ? "line " + std::to_string(p.line) + ": " : std::string();
        if (s.weigh_by_uncertainty) {
            if (!(p.u_p_kPa && std::isfinite(*p.u_p_kPa) && *p.u_p_kPa > 0.0))
                return where + "weighing by uncertainty needs a positive uncertainty of p at every point";
            if (s.use_vapour_composition && p.y1 && !(p.u_y1 && std::isfinite(*p.u_y1) && *p.u_y1 > 0.0))
                return where + "weighing by uncertainty needs a positive uncertainty of y1 at every point with y1";
        }
        if (!(std::isfinite(p.T_K) && p.T_K > 0.0)) return where + "the temperature must be positive";
        // Written as a negated range test so that NaN, which fails every comparison, is refused as
        // well.
        if (!(p.x1 >= 0.0 && p.x1 <= 1.0)) return where + "x1 must lie within 0 to 1";
        if (p.y1 && !(*p.y1 >= 0.0 && *p.y1 <= 1.0)) return where + "y1 must lie within 0 to 1";
        if (!(std::isfinite(p.p_kPa) && p.p_kPa > 0.0)) return where + "the pressure must be positive";
    }
    return {};
}

}  // namespace

KijFitResult fit_interaction(const BinaryMixture& mixture, const std::vector<BinaryPoint>& data,
                             const KijFitSettings& settings) {
    KijFitResult result;
    result.fitted = settings.fit;
    result.error = check_data(data, settings);
    if (!result.error.empty()) return result;
    if (!(std::isfinite(settings.start.a) && std::isfinite(settings.start.b_K))) {
        result.error = "the interaction parameter's start must be finite";
        return result;
    }
    const int n = settings.form == KijForm::inverse_T ? 2 : 1;
    const int m = residual_count(data, settings);
    if (settings.fit && m < n) {
        result.error = "fewer residuals (" + std::to_string(m) + ") than parameters (" + std::to_string(n) + ")";
        return result;
    }
    const BinaryMixture start_mixture = with_interaction(mixture, settings.start);
    FitContext context(&start_mixture, &data, &settings);
    context.budget = settings.eos_call_budget == 0 ? kij_fit_eos_call_budget(data.size())
                                                   : std::max(0L, settings.eos_call_budget);
    context.equilibrium.eos_call_limit = context.budget;
    result.eos_call_budget = context.budget;
    seed_starts(context, start_mixture);

    // Residual weights: 1 for pressures, w_y for vapour compositions, or the
    // inverse uncertainties (p / u_p for the relative pressure residual).
    std::vector<double> weights;
    for (const BinaryPoint& p : data) {
        weights.push_back(settings.weigh_by_uncertainty ? p.p_kPa / *p.u_p_kPa : 1.0);
        if (settings.use_vapour_composition && p.y1)
            weights.push_back(settings.weigh_by_uncertainty ? 1.0 / *p.u_y1 : settings.vapour_weight);
    }
    std::vector<double> x = {settings.start.a, settings.start.b_K};
    x.resize(n);
    if (settings.fit) {
        // Every outcome is read from the report: nothing printed or thrown.
        ErrorActions silent = ErrorActions::status_only();
        silent.terminal = {false, false};
        std::vector<double> start = x;
        result.report = least_squares(fit_residuals, &context, m, n, start.data(), nullptr, weights.data(),
                                      settings.least_squares, x.data(), nullptr, nullptr, m, silent);
        if (result.report->outcome == LeastSquaresStatus::invalid_arguments) {
            result.error = "the least-squares settings were refused (limits and digits must be at least 1, "
                           "tolerances not negative)";
            return result;
        }
    }
    result.kij = parameter_of(settings.form, x.data(), settings.start);
    result.stop = context.stop;

    // The answer, with every point's stability checked: outside the budget,
    // which may be spent (one evaluation more, as every residual vector).
    context.equilibrium.eos_call_limit = 0;
    const std::vector<BinaryEquilibrium> answers = solve_all(context, x.data(), settings.equilibrium.check_stability);
    std::vector<double> F(m);
    fill_residuals(context, answers, F.data());
    for (int r = 0; r < m; ++r) result.sum_of_squares += (weights[r] * F[r]) * (weights[r] * F[r]);
    result.observations = m;
    result.degrees_of_freedom = settings.fit ? m - n : m;

    double sum_p = 0.0, sum_y = 0.0;
    int with_y = 0;
    for (std::size_t k = 0; k < data.size(); ++k) {
        BinaryPointResult point;
        point.datum = data[k];
        point.status = answers[k].status;
        point.message = answers[k].message;
        if (answers[k].status == EquilibriumStatus::solved || answers[k].status == EquilibriumStatus::not_stable) {
            point.p_model_kPa = answers[k].p_kPa;
            point.y1_model = answers[k].y[0];
            point.rho_liquid = answers[k].rho_liquid;
            point.rho_vapour = answers[k].rho_vapour;
            point.p_deviation_percent = 100.0 * (answers[k].p_kPa - data[k].p_kPa) / data[k].p_kPa;
            if (data[k].y1) point.y1_deviation = answers[k].y[0] - *data[k].y1;
        }
        if (point.status == EquilibriumStatus::solved) {
            ++result.solved_points;
            sum_p += std::fabs(point.p_deviation_percent);
            if (point.y1_deviation) {
                sum_y += std::fabs(*point.y1_deviation);
                ++with_y;
            }
        }
        result.points.push_back(point);
    }
    if (result.solved_points == 0) {
        result.error = "no bubble point of the data could be solved" +
                       std::string(settings.fit ? " at the fitted parameter" : "");
    }
    if (result.solved_points > 0) result.aad_p_percent = sum_p / result.solved_points;
    if (with_y > 0) result.aad_y1 = sum_y / with_y;

    // Parameters, with standard errors s^2 (J^T J)^-1 of the weighted
    // residuals, J by central differences at the answer: only at an optimum
    // (a fit stopped early, or without a solved point, has none).
    const char* names1[] = {"kij"};
    const char* names2[] = {"kij_a", "kij_b_K"};
    for (int j = 0; j < n; ++j)
        result.parameters.push_back({n == 1 ? names1[0] : names2[j], x[j], std::nullopt});
    const bool at_optimum = result.report && result.report->outcome == LeastSquaresStatus::converged;
    if (settings.fit && m > n && at_optimum && result.solved_points > 0) {
        std::vector<double> J(static_cast<std::size_t>(m) * n);
        std::vector<double> Fp(m), Fm(m);
        for (int j = 0; j < n; ++j) {
            std::vector<double> xp = x, xm = x;
            const double h = x[j] != 0.0 ? settings.jacobian_step * std::fabs(x[j]) : settings.jacobian_step;
            xp[j] += h;
            xm[j] -= h;
            fill_residuals(context, solve_all(context, xp.data(), false), Fp.data());
            fill_residuals(context, solve_all(context, xm.data(), false), Fm.data());
            for (int r = 0; r < m; ++r) J[r + j * m] = weights[r] * (Fp[r] - Fm[r]) / (xp[j] - xm[j]);
        }
        std::vector<int> pivots(n);
        std::vector<double> diagonal(n), norms(n), work(n);
        qr_with_pivoting(m, n, J.data(), m, pivots.data(), diagonal.data(), norms.data(), work.data());
        for (int j = 0; j < n; ++j) J[j + j * m] = diagonal[j];
        // The columns are central differences of equilibria solved to about
        // 1e-13, so that two parameters the data cannot tell apart (a and b
        // of a + b/T at one temperature) give columns equal to about 1e-9,
        // not to rounding: a rank tolerance at rounding level would take
        // that noise for information and report standard errors.
        inverse_normal_matrix(n, J.data(), m, pivots.data(), 1e-7, work.data());
        const double s2 = result.sum_of_squares / (m - n);
        for (int j = 0; j < n; ++j) {
            const double c = J[j + j * m];
            if (c > 0.0 && std::isfinite(c)) result.parameters[j].standard_error = std::sqrt(s2 * c);
        }
    }
    result.eos_calls = context.eos_calls;
    return result;
}

long kij_fit_eos_call_budget(std::size_t points) {
    return 4'000'000L + 300'000L * static_cast<long>(std::min<std::size_t>(points, 1'000'000));
}

KijFitResult evaluate_interaction(const BinaryMixture& mixture, const std::vector<BinaryPoint>& data,
                                  const InteractionParameter& kij, const KijFitSettings& settings) {
    KijFitSettings fixed = settings;
    // This also lifts the demand for at least as many residuals as parameters, so a single point
    // can be evaluated with either form.
    fixed.fit = false;
    fixed.start = kij;
    return fit_interaction(mixture, data, fixed);
}

}  // namespace vlefit
