// The interaction parameters of every pair of an N-component mixture fitted
// at once to bubble and dew points and liquid-liquid tie lines.
#include <algorithm>
#include <cmath>

#include "mixture/kij_fit.hpp"
#include "solvers/linear_algebra.hpp"

namespace vlefit {

const char* mixture_datum_kind_name(MixtureDatumKind kind) {
    switch (kind) {
        case MixtureDatumKind::bubble_pressure: return "bubble_pressure";
        case MixtureDatumKind::bubble_temperature: return "bubble_temperature";
        case MixtureDatumKind::dew_pressure: return "dew_pressure";
        case MixtureDatumKind::dew_temperature: return "dew_temperature";
        default: return "liquid_liquid";
    }
}

// The count is capped at a million points before it is multiplied. For 16 points the budget is
// 4,000,000 + 16 * 400,000 = 10.4 million calls.
long mixture_fit_eos_call_budget(std::size_t points) {
    return 4'000'000L + 400'000L * static_cast<long>(std::min<std::size_t>(points, 1'000'000));
}

namespace {

bool is_bubble(MixtureDatumKind k) {
    return k == MixtureDatumKind::bubble_pressure || k == MixtureDatumKind::bubble_temperature;
}
bool is_pressure(MixtureDatumKind k) {
    return k == MixtureDatumKind::bubble_pressure || k == MixtureDatumKind::dew_pressure;
}

// The composition the model is compared with: the incipient phase of a
// bubble or dew point (empty: not measured, or not used).
const std::vector<double>& measured_incipient(const MixtureDatum& d) { return is_bubble(d.kind) ? d.y : d.x; }

// Residuals of one point.
int residuals_of(const MixtureDatum& d, int n, const MixtureFitSettings& s) {
    // The last mole fraction follows from the others, so each composition gives n - 1 residuals.
    // In a ternary a tie line has 2 * 2 = 4, and a bubble point with y has 1 + 2 = 3.
    // fill_residuals and the weights must keep to these counts.
    if (d.kind == MixtureDatumKind::liquid_liquid) return 2 * (n - 1);
    return 1 + (s.use_compositions && !measured_incipient(d).empty() ? n - 1 : 0);
}

// One point's answer at some parameters: what the residuals take and what
// the next solve starts from.
struct Answer {
    // The default also serves as the answer of points that solve_all never reaches, so they count
    // as failed without further handling.
    std::string status = "failed";
    std::string message;
    int roots = 0;
    MixtureSaturationPoint point;     // bubble and dew kinds
    std::vector<double> x1, x2;       // liquid_liquid: the model's liquids, matched to the data's
    bool has_model() const { return status == "solved" || status == "not-stable"; }
};

// State shared by every residual vector of one fit. The pointers are borrowed from
// fit_mixture_interactions and must stay valid through the fit and the evaluations after it.
// `last`, `eos_calls`, `unsolved_run` and `stop` carry over from one vector to the next.
struct FitContext {
    const PcSaftMixture* mixture = nullptr;
    const std::vector<MixtureDatum>* data = nullptr;
    const std::vector<PairSetting>* pairs = nullptr;
    const MixtureFitSettings* settings = nullptr;
    const CriticalConstants* critical = nullptr;
    // The fitted values: pair index and which coefficient (0: a, 1: b).
    std::vector<std::pair<int, int>> unknowns;
    // lmdif's variables are v = 1 + value / scale (scale 1 for a, 1000 K for
    // b): its difference step, 1e-5 |v|, is then about 1e-5 of a and 0.01 K
    // of b whatever their values. Relative to the values themselves it
    // vanishes as a coefficient nears 0 (a b of 4e-5 K would be moved by
    // 4e-10 K), and the Jacobian is then the solves' noise.
    std::vector<double> scale;
    // Turns lmdif's variables into coefficients: v = 1.00002 with scale 1000 gives b = 0.02 K.
    // Every other function that takes `v` or `x` expects the coefficients themselves.
    std::vector<double> values_of(const double* v) const {
        std::vector<double> values(unknowns.size());
        for (std::size_t u = 0; u < values.size(); ++u) values[u] = (v[u] - 1.0) * scale[u];
        return values;
    }
    // The latest answer with a model for each data point, in data order, used as the starting
    // point of its next solve.
    std::vector<Answer> last;
    long eos_calls = 0;
    long budget = 0;
    int unsolved_run = 0;
    KijFitStop stop = KijFitStop::none;
    bool budget_spent() const { return budget > 0 && eos_calls >= budget; }
};

// Here `v` holds coefficient values in the order of `unknowns`, not the shifted variables of
// lmdif. Every pair begins at its `start`, so held pairs keep it, and only the fitted coefficients
// are overwritten.
PcSaftMixture mixture_at(const FitContext& c, const double* v) {
    PcSaftMixture m = *c.mixture;
    std::vector<InteractionParameter> k(c.pairs->size());
    for (std::size_t p = 0; p < k.size(); ++p) k[p] = (*c.pairs)[p].start;
    for (std::size_t u = 0; u < c.unknowns.size(); ++u) {
        InteractionParameter& kp = k[c.unknowns[u].first];
        (c.unknowns[u].second == 0 ? kp.a : kp.b_K) = v[u];
    }
    for (std::size_t p = 0; p < k.size(); ++p) m = with_pair_interaction(m, (*c.pairs)[p].i, (*c.pairs)[p].j, k[p]);
    return m;
}

// The squared distance, without a root, which is enough for comparing sums. Fractions beyond the
// shorter vector are ignored.
double distance(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
    return d;
}

// Tries the previous answer first and falls back to the full search only if that gives no point.
// The known phase's composition and one of T and p are held, and the other one is solved for.
Answer solve_saturation(FitContext& c, const PcSaftMixture& mixture, const MixtureDatum& d, const Answer* start,
                        bool check_stability) {
    SaturationSettings s = c.settings->saturation;
    s.check_stability = check_stability;
    s.eos_calls = &c.eos_calls;
    const SaturationKind kind = is_bubble(d.kind) ? SaturationKind::bubble : SaturationKind::dew;
    const bool pressure = is_pressure(d.kind);
    const double fixed = pressure ? d.T_K : d.p_kPa;
    const double measured = pressure ? d.p_kPa : d.T_K;
    const std::vector<double>& z = is_bubble(d.kind) ? d.x : d.y;
    Answer a;
    if (start != nullptr && start->has_model()) {
        const std::optional<MixtureSaturationPoint> p = saturation_point_from(
            mixture, kind, pressure ? SaturationUnknown::pressure : SaturationUnknown::temperature, fixed, z,
            start->point, s, c.critical);
        if (p) {
            a.point = *p;
            // A solve from a starting point follows a single root, so the number of roots is
            // carried over from the last full search.
            a.roots = start->roots;
            a.status = p->stable ? "solved" : "not-stable";
            return a;
        }
    }
    SaturationSearch search = pressure ? (is_bubble(d.kind) ? bubble_pressure(mixture, fixed, z, s, c.critical)
                                                            : dew_pressure(mixture, fixed, z, s, c.critical))
                                       : (is_bubble(d.kind) ? bubble_temperature(mixture, fixed, z, s, c.critical)
                                                            : dew_temperature(mixture, fixed, z, s, c.critical));
    if (search.roots.empty()) {
        // Refused input is reported as "failed", while a search that ran and found no root is
        // "not-found".
        a.status = search.status == SaturationSearchStatus::invalid ? "failed" : "not-found";
        a.message = search.message;
        return a;
    }
    // The root nearest the measured value.
    const auto value = [&](const MixtureSaturationPoint& p) { return pressure ? p.p_kPa : p.T_K; };
    const MixtureSaturationPoint* best = &search.roots.front();
    // The distance is the logarithm of the ratio, which treats a factor above and below alike. For
    // a measured 100 kPa, roots at 50 and 180 give 0.69 and 0.59, so 180 is taken although 50 is
    // closer in kPa. On a tie the earlier root stays.
    for (const MixtureSaturationPoint& r : search.roots)
        if (std::fabs(std::log(value(r) / measured)) < std::fabs(std::log(value(*best) / measured))) best = &r;
    a.point = *best;
    a.roots = static_cast<int>(search.roots.size());
    a.status = best->stable ? "solved" : "not-stable";
    return a;
}

Answer solve_tie_line(FitContext& c, const PcSaftMixture& mixture, const MixtureDatum& d) {
    FlashSettings s = c.settings->flash;
    s.eos_calls = &c.eos_calls;
    // The flash's stability tests have a counter of their own. It is pointed at the same total so
    // that their work also draws on the budget.
    s.stability.eos_calls = s.eos_calls;
    const int n = mixture.size();
    std::vector<double> z(n);
    // The middle of the measured tie line is a feed well inside the measured gap: liquids with x1
    // = 0.1 and 0.7 give 0.4. A model whose gap does not reach this feed finds no split there.
    for (int i = 0; i < n; ++i) z[i] = 0.5 * (d.x_liquid1[i] + d.x_liquid2[i]);
    const double p = std::isfinite(d.p_kPa) ? d.p_kPa : c.settings->liquid_liquid_pressure_kPa;
    const FlashResult f = tp_flash(mixture, d.T_K, p, z, s, c.critical);
    Answer a;
    if (f.status != FlashStatus::liquid_liquid || f.phases.size() != 2) {
        a.status = f.status == FlashStatus::failed || f.status == FlashStatus::invalid ? "failed" : "not-found";
        a.message = f.status == FlashStatus::one_phase       ? "the model has one liquid at the tie line's middle"
                    : f.status == FlashStatus::vapour_liquid ? "the model splits the tie line's middle into a vapour "
                                                               "and a liquid at this pressure"
                                                             : "the flash failed: " + f.message;
        return a;
    }
    const std::vector<double>& A = f.phases[0].x;
    const std::vector<double>& B = f.phases[1].x;
    // The flash's phase order need not be that of the data, so both pairings are compared. With
    // measured x1 of 0.1 and 0.7 and model phases at 0.68 and 0.12, the straight sum is 1.3456 and
    // the crossed one 0.0016, so they are swapped. Without this a mere change of order would look
    // like a large residual.
    const bool straight = distance(A, d.x_liquid1) + distance(B, d.x_liquid2) <=
                          distance(B, d.x_liquid1) + distance(A, d.x_liquid2);
    a.x1 = straight ? A : B;
    a.x2 = straight ? B : A;
    // T and p are filled in as for a saturation point, because the report reads both from `point`
    // for every kind.
    a.point.T_K = d.T_K;
    a.point.p_kPa = p;
    a.status = "solved";
    return a;
}

// Tie lines are flashed afresh each time. Saturation points start from their last answer if it has
// a model, which includes one marked "not-stable".
Answer solve_point(FitContext& c, const PcSaftMixture& mixture, std::size_t k, bool check_stability) {
    const MixtureDatum& d = (*c.data)[k];
    if (d.kind == MixtureDatumKind::liquid_liquid) return solve_tie_line(c, mixture, d);
    const Answer& last = c.last[k];
    return solve_saturation(c, mixture, d, last.has_model() ? &last : nullptr, check_stability);
}

// Every point's answer at v; with `budgeted`, the points after the budget is
// spent are left unsolved (the fit stops on that vector).
std::vector<Answer> solve_all(FitContext& c, const double* v, bool check_stability, bool budgeted = false) {
    const PcSaftMixture mixture = mixture_at(c, v);
    std::vector<Answer> answers(c.data->size());
    for (std::size_t k = 0; k < answers.size(); ++k) {
        // The test comes before each point, so the point that crosses the budget is still
        // completed and the total can exceed the budget by that point's work.
        if (budgeted && c.budget_spent()) break;
        answers[k] = solve_point(c, mixture, k, check_stability);
        // Only an answer with a model replaces the stored one. A point that fails at one trial
        // parameter can thus restart from its older answer at the next.
        if (answers[k].has_model()) c.last[k] = answers[k];
    }
    return answers;
}

// Writes the unweighted residuals in data order, and for each point the pressure or temperature
// before the compositions. The weights, the averages and the Jacobian all rely on this layout.
void fill_residuals(const FitContext& c, const std::vector<Answer>& answers, double* F) {
    const MixtureFitSettings& s = *c.settings;
    const int n = c.mixture->size();
    int r = 0;
    for (std::size_t k = 0; k < answers.size(); ++k) {
        const MixtureDatum& d = (*c.data)[k];
        const Answer& a = answers[k];
        // Only "solved" counts here. A "not-stable" point has model values to report, but its
        // residuals are still failed_point_residual.
        const bool ok = a.status == "solved";
        const double bad = s.failed_point_residual;
        if (d.kind == MixtureDatumKind::liquid_liquid) {
            for (int i = 0; i + 1 < n; ++i) F[r++] = ok ? a.x1[i] - d.x_liquid1[i] : bad;
            for (int i = 0; i + 1 < n; ++i) F[r++] = ok ? a.x2[i] - d.x_liquid2[i] : bad;
            continue;
        }
        // The deviation is relative, so that pressures and temperatures of any size compare: 102
        // kPa against a measured 100 kPa gives 0.02.
        F[r++] = !ok ? bad : is_pressure(d.kind) ? (a.point.p_kPa - d.p_kPa) / d.p_kPa : (a.point.T_K - d.T_K) / d.T_K;
        const std::vector<double>& z = measured_incipient(d);
        if (!s.use_compositions || z.empty()) continue;
        const std::vector<double>& model = is_bubble(d.kind) ? a.point.y : a.point.x;
        for (int i = 0; i + 1 < n; ++i) F[r++] = ok ? model[i] - z[i] : bad;
    }
}

// The callback that least_squares runs for each residual vector. It ends the fit by throwing
// FitStopRequest, and `stop` keeps the reason for the result.
void fit_residuals(int /*m*/, int /*n*/, const double* v, double* F, void* user) {
    FitContext& c = *static_cast<FitContext*>(user);
    // A stop set at the end of the previous vector takes effect here, so that vector was still
    // handed to the solver complete.
    if (c.stop != KijFitStop::none) throw FitStopRequest{};
    const std::vector<Answer> answers = solve_all(c, c.values_of(v).data(), false, true);
    // Tested before F is filled: once the budget is spent the later points may be unsolved, and
    // their failed residuals would mislead the solver as if the parameters had caused them.
    if (c.budget_spent()) {
        c.stop = KijFitStop::budget_spent;
        throw FitStopRequest{};
    }
    fill_residuals(c, answers, F);
    bool none = true;
    for (const Answer& a : answers) none = none && a.status != "solved";
    // One solved point resets the run. With the default limit of 15, the fifteenth vector in a row
    // without a solved point sets the stop.
    c.unsolved_run = none ? c.unsolved_run + 1 : 0;
    const int limit = c.settings->unsolved_run_limit;
    if (limit > 0 && c.unsolved_run >= limit) c.stop = KijFitStop::no_point_solved;
}

bool is_composition(const std::vector<double>& x, int n) {
    if (static_cast<int>(x.size()) != n) return false;
    double sum = 0.0;
    for (double v : x) {
        // The negated form also refuses NaN, for which both comparisons are false.
        if (!(v >= 0.0 && v <= 1.0)) return false;
        sum += v;
    }
    // The tolerance is tight, so rounded fractions must still add up: three times 0.3333 gives
    // 0.9999 and is refused.
    return std::fabs(sum - 1.0) < 1e-8;
}

// Returns the first problem found, or an empty string. The solves and residuals index components
// and divide by measured values without tests of their own, so they depend on these checks.
std::string check(const PcSaftMixture& mixture, const std::vector<MixtureDatum>& data,
                  const std::vector<PairSetting>& pairs) {
    const int n = mixture.size();
    if (n < 2) return "a mixture fit needs two or more components";
    if (data.empty()) return "there are no mixture data to fit";
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        const PairSetting& s = pairs[p];
        if (s.i < 0 || s.j < 0 || s.i >= n || s.j >= n || s.i == s.j)
            return "the pair " + s.name + " does not name two components of the mixture";
        if (!(std::isfinite(s.start.a) && std::isfinite(s.start.b_K)))
            return "the pair " + s.name + ": its interaction parameter must be finite";
        // A pair is the same in either order, so (0, 1) and (1, 0) collide. Otherwise mixture_at
        // would let the later entry override the earlier one.
        for (std::size_t q = 0; q < p; ++q)
            if ((pairs[q].i == s.i && pairs[q].j == s.j) || (pairs[q].i == s.j && pairs[q].j == s.i))
                return "the pair " + s.name + " is given twice";
    }
    for (const MixtureDatum& d : data) {
        const std::string where =
            (d.file.empty() ? std::string() : d.file + ", ") + (d.line > 0 ? "line " + std::to_string(d.line) + ": " : "");
        if (!(std::isfinite(d.T_K) && d.T_K > 0.0)) return where + "the temperature must be positive";
        // A tie line may come without a finite pressure, since solve_tie_line then uses the
        // setting's value. If it has one, it must be positive like the others.
        if (d.kind != MixtureDatumKind::liquid_liquid || std::isfinite(d.p_kPa))
            if (!(std::isfinite(d.p_kPa) && d.p_kPa > 0.0)) return where + "the pressure must be positive";
        const auto composition = [&](const std::vector<double>& x, bool required, const char* what) -> std::string {
            if (x.empty() && !required) return {};
            if (!is_composition(x, n))
                return where + what + " must be " + std::to_string(n) + " mole fractions within 0 to 1 summing to 1";
            return {};
        };
        std::string e;
        if (d.kind == MixtureDatumKind::liquid_liquid) {
            e = composition(d.x_liquid1, true, "the first liquid's composition");
            if (e.empty()) e = composition(d.x_liquid2, true, "the second liquid's composition");
        } else {
            // The phase that is solved from is required: the liquid of a bubble point, the vapour
            // of a dew point. The incipient phase may be left empty and then gives no residuals.
            e = composition(d.x, is_bubble(d.kind), "the liquid composition");
            if (e.empty()) e = composition(d.y, !is_bubble(d.kind), "the vapour composition");
        }
        if (!e.empty()) return e;
    }
    return {};
}

}  // namespace

MixtureFitResult fit_mixture_interactions(const PcSaftMixture& mixture, const std::vector<MixtureDatum>& data,
                                          const std::vector<PairSetting>& pairs, const MixtureFitSettings& settings) {
    MixtureFitResult result;
    result.pairs = pairs;
    result.error = check(mixture, data, pairs);
    if (!result.error.empty()) return result;
    const int nc = mixture.size();
    FitContext context;
    context.mixture = &mixture;
    context.data = &data;
    context.pairs = &pairs;
    context.settings = &settings;
    const CriticalConstants critical = critical_constants(mixture);
    context.critical = &critical;
    // The stored answers begin as "failed", so each saturation point's first solve is a full
    // search.
    context.last.resize(data.size());
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        if (pairs[p].fixed || !settings.fit) continue;
        // For each pair a comes before b, in the order of `pairs`. The parameter list below is
        // built in the same order, which lets index_of_unknown be indexed by unknown.
        context.unknowns.push_back({static_cast<int>(p), 0});
        context.scale.push_back(1.0);
        if (pairs[p].form == KijForm::inverse_T) {
            context.unknowns.push_back({static_cast<int>(p), 1});
            context.scale.push_back(1000.0);
        }
    }
    const int n = static_cast<int>(context.unknowns.size());
    result.fitted = n > 0;
    int m = 0;
    for (const MixtureDatum& d : data) m += residuals_of(d, nc, settings);
    // Equality is allowed: the fit then runs with no degrees of freedom and gives no standard
    // errors.
    if (result.fitted && m < n) {
        result.error = "fewer residuals (" + std::to_string(m) + ") than fitted parameters (" + std::to_string(n) +
                       "): give more points";
        return result;
    }
    // Zero in the settings asks for the default, but zero in the context means no budget, which is
    // what a negative setting becomes.
    context.budget = settings.eos_call_budget == 0 ? mixture_fit_eos_call_budget(data.size())
                                                   : std::max(0L, settings.eos_call_budget);
    result.eos_call_budget = context.budget;

    std::vector<double> weights;
    for (const MixtureDatum& d : data) {
        const int k = residuals_of(d, nc, settings);
        // The composition weight skips the first residual of a saturation point, which is its
        // pressure or temperature. Residuals of a tie line all have weight 1.
        for (int r = 0; r < k; ++r)
            weights.push_back(d.kind != MixtureDatumKind::liquid_liquid && r > 0 ? settings.composition_weight : 1.0);
    }
    std::vector<double> x;
    for (const auto& [p, coefficient] : context.unknowns)
        x.push_back(coefficient == 0 ? pairs[p].start.a : pairs[p].start.b_K);
    if (result.fitted) {
        ErrorActions silent = ErrorActions::status_only();
        silent.terminal = {false, false};
        std::vector<double> start(n), v(n);
        // The inverse of values_of: b = 50 K starts at 1 + 50 / 1000 = 1.05.
        for (int u = 0; u < n; ++u) start[u] = 1.0 + x[u] / context.scale[u];
        result.report = least_squares(fit_residuals, &context, m, n, start.data(), nullptr, weights.data(),
                                      settings.least_squares, v.data(), nullptr, nullptr, m, silent);
        x = context.values_of(v.data());
        if (result.report->outcome == LeastSquaresStatus::invalid_arguments) {
            result.error = "the least-squares settings were refused (limits and digits must be at least 1, "
                           "tolerances not negative)";
            return result;
        }
    }
    result.stop = context.stop;

    // The answer, with the given phases' stability checked (outside the budget).
    const std::vector<Answer> answers = solve_all(context, x.data(), settings.saturation.check_stability);
    std::vector<double> F(m);
    fill_residuals(context, answers, F.data());
    // F is unweighted, so the weights are applied here and this is the sum that the solver
    // minimises.
    for (int r = 0; r < m; ++r) result.sum_of_squares += (weights[r] * F[r]) * (weights[r] * F[r]);
    result.observations = m;
    result.degrees_of_freedom = m - n;

    double sum_p = 0.0, sum_T = 0.0, sum_z = 0.0;
    int count_p = 0, count_T = 0, count_z = 0;
    int r = 0;
    for (std::size_t k = 0; k < data.size(); ++k) {
        const MixtureDatum& d = data[k];
        const Answer& a = answers[k];
        MixtureDatumResult point;
        point.datum = d;
        point.status = a.status;
        point.message = a.message;
        point.roots = a.roots;
        if (a.has_model()) {
            point.T_model_K = a.point.T_K;
            point.p_model_kPa = a.point.p_kPa;
            if (d.kind == MixtureDatumKind::liquid_liquid) {
                point.x_liquid1_model = a.x1;
                point.x_liquid2_model = a.x2;
            } else {
                point.x_model = a.point.x;
                point.y_model = a.point.y;
                point.deviation_percent = is_pressure(d.kind) ? 100.0 * (a.point.p_kPa - d.p_kPa) / d.p_kPa
                                                              : 100.0 * (a.point.T_K - d.T_K) / d.T_K;
            }
        }
        const int count = residuals_of(d, nc, settings);
        if (point.solved()) {
            ++result.solved_points;
            int first = 0;
            if (d.kind != MixtureDatumKind::liquid_liquid) {
                (is_pressure(d.kind) ? sum_p : sum_T) += std::fabs(point.deviation_percent);
                ++(is_pressure(d.kind) ? count_p : count_T);
                first = 1;
            }
            // The averages use unweighted residuals. Starting at 1 skips the pressure or
            // temperature residual already counted above, while a tie line, being all
            // compositions, starts at 0.
            for (int q = first; q < count; ++q) {
                sum_z += std::fabs(F[r + q]);
                ++count_z;
            }
        }
        // The offset advances for unsolved points too, since they also occupy places in F.
        r += count;
        result.points.push_back(point);
    }
    if (count_p > 0) result.aad_p_percent = sum_p / count_p;
    if (count_T > 0) result.aad_T_percent = sum_T / count_T;
    if (count_z > 0) result.aad_composition = sum_z / count_z;
    // Unlike the refusals above, this error leaves the rest of the result filled in, so the caller
    // can read each point's message.
    if (result.solved_points == 0)
        result.error = "no point of the data could be solved" + std::string(result.fitted ? " at the fitted parameters" : "");

    // Every pair's parameters, the fitted ones with standard errors and
    // correlations from s^2 (J^T J)^-1 (J by central differences at the
    // answer), only at an optimum with a solved point.
    std::vector<int> index_of_unknown;  // position in result.parameters of each unknown
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        InteractionParameter k = pairs[p].start;
        for (int u = 0; u < n; ++u)
            if (context.unknowns[u].first == static_cast<int>(p)) (context.unknowns[u].second == 0 ? k.a : k.b_K) = x[u];
        result.kij.push_back(k);
        const bool fitted_pair = settings.fit && !pairs[p].fixed;
        const auto add = [&](const char* name, double value, int coefficient) {
            // Finds whether this coefficient was fitted and, if so, records where it stands in the
            // list. Held coefficients match no unknown and get no entry.
            for (int u = 0; u < n; ++u)
                if (context.unknowns[u] == std::make_pair(static_cast<int>(p), coefficient))
                    index_of_unknown.push_back(static_cast<int>(result.parameters.size()));
            result.parameters.push_back({pairs[p].name, name, value, fitted_pair, std::nullopt});
        };
        if (pairs[p].form == KijForm::constant) {
            add("kij", k.a, 0);
        } else {
            add("kij_a", k.a, 0);
            add("kij_b_K", k.b_K, 1);
        }
    }
    const bool at_optimum = result.report && result.report->outcome == LeastSquaresStatus::converged;
    // s^2 divides by m - n, so at least one residual more than the fitted parameters is needed.
    if (result.fitted && m > n && at_optimum && result.solved_points > 0) {
        std::vector<double> J(static_cast<std::size_t>(m) * n);
        std::vector<double> Fp(m), Fm(m);
        for (int j = 0; j < n; ++j) {
            std::vector<double> xp = x, xm = x;
            // The step is relative to the coefficient but never based on less than its scale. With
            // the default 1e-5, b = 20 K moves by 0.01 K and b = 3000 K by 0.03 K.
            const double h = settings.jacobian_step * std::max(std::fabs(x[j]), context.scale[j]);
            xp[j] += h;
            xm[j] -= h;
            fill_residuals(context, solve_all(context, xp.data(), false), Fp.data());
            fill_residuals(context, solve_all(context, xm.data(), false), Fm.data());
            // J is stored by columns, as the QR routine expects. Dividing by the actual difference
            // of the arguments removes the rounding of x + h. The derivative is taken by the
            // coefficients and not by lmdif's variables, so the errors come out in their own
            // units.
            for (int q = 0; q < m; ++q) J[q + j * m] = weights[q] * (Fp[q] - Fm[q]) / (xp[j] - xm[j]);
        }
        std::vector<int> pivots(n);
        std::vector<double> diagonal(n), norms(n), work(n);
        qr_with_pivoting(m, n, J.data(), m, pivots.data(), diagonal.data(), norms.data(), work.data());
        // The factorisation returns the diagonal of R separately, and it must be put back into J
        // before the inverse is formed from R.
        for (int j = 0; j < n; ++j) J[j + j * m] = diagonal[j];
        // The rank tolerance of the binary fit (central differences of
        // equilibria solved to about 1e-13).
        inverse_normal_matrix(n, J.data(), m, pivots.data(), 1e-7, work.data());
        // As an example, a sum of squares of 0.0008 from 10 residuals and 2 parameters gives s^2 =
        // 0.0001, and a diagonal element of 4 then gives a standard error of 0.02.
        const double s2 = result.sum_of_squares / (m - n);
        // Reads only the upper triangle, with the indices swapped for elements below the diagonal.
        const auto C = [&](int i, int j) { return i <= j ? J[i + j * m] : J[j + i * m]; };
        bool all = true;
        for (int j = 0; j < n; ++j) {
            const double c = C(j, j);
            // A variance that is zero, negative or not finite leaves that parameter without an
            // error. The correlations are then dropped as a whole, since they divide by every
            // variance.
            if (c > 0.0 && std::isfinite(c)) result.parameters[index_of_unknown[j]].standard_error = std::sqrt(s2 * c);
            else all = false;
        }
        if (all) {
            result.correlations.assign(n, std::vector<double>(n, 0.0));
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) result.correlations[i][j] = i == j ? 1.0 : C(i, j) / std::sqrt(C(i, i) * C(j, j));
        }
    }
    // Taken last, so the total covers the fit, the evaluation of the answer and the solves for the
    // difference Jacobian, and can exceed the fit's budget.
    result.eos_calls = context.eos_calls;
    return result;
}

}  // namespace vlefit
