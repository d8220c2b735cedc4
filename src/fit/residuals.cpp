#include "fit/residuals.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <utility>

#include "format/free_format.hpp"
#include "properties/pressure_state.hpp"

namespace vlefit {

namespace {

void fill(double* F, int M, double value) {
    for (int i = 0; i < M; ++i) F[i] = value;
}


PointResult point_result(const SaturationPoint& s) {
    // The vapour-side pressure: equal to the liquid's at equilibrium, but
    // free of the cancellation that makes the liquid's Z = 1 + z_res (a small
    // difference of terms of order 10 near the triple point) carry a relative
    // round-off of up to 1e-5.
    return PointResult{s.status, s.code, s.rho_liquid, s.rho_vapour, s.p_vapour_kPa,
                       is_physical(s.status) ? s.next_start : DensityGuess{}};
}

// The first point's warm start from a previous evaluation's result there,
// when that was a physical equilibrium.
const PointResult* warm_start(const Evaluation* previous, size_t set) {
    if (previous == nullptr || !previous->admissible) return nullptr;
    const std::vector<PointResult>& results = previous->sets[set];
    if (results.empty() || !is_physical(results.front().status)) return nullptr;
    return &results.front();
}

// Point i of set k in a previous evaluation, when that was a physical
// equilibrium (the fast scheme's warm start of every point).
const DensityGuess* warm_answer(const Evaluation* previous, size_t k, size_t i) {
    if (previous == nullptr || !previous->admissible || i >= previous->sets[k].size()) return nullptr;
    const PointResult& r = previous->sets[k][i];
    return is_physical(r.status) ? &r.answer : nullptr;
}

// A start from the data at T (reduced densities of `model`): the liquid
// from a saturated liquid density measured at T, the vapour from a vapour
// density measured there or else from an ideal gas at a vapour pressure
// measured there, rho = P / (R T); what the data do not give is taken from
// `otherwise`. False when the data give neither.
bool data_start(const PointIndex& index, uint32_t group, const FluidModel& model, double T,
                const DensityGuess& otherwise, DensityGuess& start) {
    const auto measured = [&](const std::vector<double>& values, double& value) {
        value = values[group];
        return value != 0.0;
    };
    const double to_reduced = reduced_per_molar(model);
    start = otherwise;
    double value = 0.0;
    bool found = false;
    if (measured(index.liquid_density, value)) {
        start.liquid = value * to_reduced;  // mol/cm^3
        found = true;
    }
    if (measured(index.vapour_density, value)) {
        start.vapour = value * to_reduced;  // mol/cm^3
        found = true;
    } else if (measured(index.vapour_pressure, value)) {
        // kPa over R T in kPa cm^3/mol: mol/cm^3
        start.vapour = value / RT_cc_kPa(model, T) * to_reduced;
        found = true;
    }
    return found && start.liquid > start.vapour;
}

// The hybrid solve of a point in a step the fit rejects whatever its
// residuals (EvaluationLimits::rejecting_sum): one attempt of at most 20
// iterations (60 calls). Where the full path reaches an equilibrium in such
// steps of the decks' fits, its first attempt does so in about 20 calls;
// a point the attempt does not solve would mostly fail all 50 retries.
constexpr int rejected_step_attempts = 1;
constexpr int rejected_step_iterations = 20;

// Solves one point from `start` with `retries`; a point with a start close
// to its answer (`warm`: the same point's answer at nearby parameters, or a
// start from the data) tries that once before. `in_rejected_step()` is asked
// only when that does not solve the point: true, the step is rejected by the
// fit whatever its residuals, and the solve is shortened.
template <class Rejected>
SaturationPoint solve_point(Evaluation& ev, const FluidModel& model, double T, const SolveSettings& settings,
                            const DensityGuess& start, const RetryPolicy& retries, const DensityGuess* warm,
                            const Rejected& in_rejected_step) {
    if (warm != nullptr) {
        // With Newton's method a warm start is tried by it alone: where it
        // fails, the point is far from its answer (or has none), and the
        // usual start with its retries follows.
        const RetryPolicy& once = settings.newton ? newton_attempt : warm_start_attempt;
        const SaturationPoint s = solve_saturation_point(model, T, settings, *warm, once);
        ++ev.saturation_solves;
        ev.eos_calls += s.eos_calls;
        if (is_physical(s.status)) return s;
    }
    // In a step the fit rejects anyway: the first attempt alone, shortened,
    // without the search from the equation of state.
    const bool shortened = in_rejected_step();
    SolveSettings short_settings = settings;
    short_settings.max_iterations = std::min(settings.max_iterations, rejected_step_iterations);
    const RetryPolicy short_retries{std::min(retries.attempt_limit, rejected_step_attempts), retries.answer_weight,
                                    retries.previous_weight, false};
    const SaturationPoint s = shortened ? solve_saturation_point(model, T, short_settings, start, short_retries)
                                        : solve_saturation_point(model, T, settings, start, retries);
    ++ev.saturation_solves;
    ev.eos_calls += s.eos_calls;
    if (shortened && !is_physical(s.status)) ev.cut_short = true;
    return s;
}

// The warm start of point i of set k: the classic scheme's (the first point
// of each set from the previous evaluation), or the fast scheme's (every
// point from the previous evaluation, else from the data).
const DensityGuess* point_start(const RunInputs& inputs, const PointIndex& index, const FluidModel& model,
                                const ParameterVector& p, const Evaluation* previous, size_t k, size_t i, const DensityGuess& next,
                                DensityGuess& made) {
    if (inputs.scheme == EvaluationScheme::classic) {
        const PointResult* warm = i == 0 ? warm_start(previous, k) : nullptr;
        return warm != nullptr ? &warm->answer : nullptr;
    }
    if (const DensityGuess* warm = warm_answer(previous, k, i)) {
        // After a large step in a parameter that moves the densities (above
        // 1 %: a trial step, not a Jacobian column; for the first family m,
        // v00 or u0) the answer is moved to this model: the liquid to the
        // same packing fraction, which the segment scale rescales in rho*, the
        // vapour to the same molar density, which the segment volume rescales
        // in rho*. The stiff liquid would otherwise start tens of per cent off
        // its isobar. Smaller steps start from the answer as it is.
        const auto moved = [](double now, double before) { return std::fabs(now - before) > 0.01 * std::fabs(before); };
        const FamilyDescription& family = inputs.family();
        bool large_step = false;
        for (int j = 0; j < family.parameter_count; ++j)
            if (family.parameters[j].moves_densities && moved(p[j], previous->parameters[j])) large_step = true;
        if (!large_step) return warm;
        const PointResult& r = previous->sets[k][i];
        const double T = inputs.sets[k].points[i].T;
        const double segments_before = segment_scale(make_fluid_model(inputs, previous->parameters), T);
        const double segments_now = segment_scale(model, T);
        made = {warm->liquid * (segments_before / segments_now), r.rho_vapour * reduced_per_molar(model)};
        return made.liquid > made.vapour && made.vapour > 0.0 && std::isfinite(made.liquid) ? &made : warm;
    }
    return data_start(index, index.group[k][i], model, inputs.sets[k].points[i].T, next, made) ? &made : nullptr;
}

void write_diagnostic(std::ostream& console, const char* label, double T, const PointResult& r) {
    if (is_physical(r.status)) return;
    free_format_write(console, {label, static_cast<int32_t>(r.code)});
    char line[160];
    if (r.status == PointStatus::above_critical) {
        std::snprintf(line, sizeof line,
                      "no vapour-liquid equilibrium at T = %.2f K: above the critical "
                      "temperature of the model",
                      T);
        free_format_write(console, {line});
    } else if (r.status == PointStatus::not_stable) {
        std::snprintf(line, sizeof line,
                      "at T = %.2f K the answer is not a stable vapour-liquid equilibrium", T);
        free_format_write(console, {line});
    }
}

// The stable single-phase state at the point's T and p: its density in
// rho_liquid (and rho_vapour), status solved when the model has one.
PointResult single_phase_result(const FluidModel& model, const DataPoint& point) {
    PointResult r;
    if (!(point.p_kPa > 0.0)) return r;
    const PressureState state = density_at_pressure(model, point.T, point.p_kPa);
    if (!state.found) return r;
    r.status = PointStatus::solved;
    r.rho_liquid = r.rho_vapour = state.rho_mol_per_cc;
    r.p_kPa = point.p_kPa;
    return r;
}

// The model's critical point (the end of the curve through the evaluation's
// solved saturation points so far) as a point result: its density in
// rho_liquid and rho_vapour, pressure in p_kPa, temperature in value.
PointResult critical_result(const FluidModel& model, const RunInputs& inputs, const Evaluation& ev) {
    PointResult r;
    const CriticalPoint c = data_critical_point(model, inputs, ev);
    if (!c.found()) return r;
    r.status = PointStatus::solved;
    r.rho_liquid = r.rho_vapour = c.rho_mol_per_cc;
    r.p_kPa = c.p_kPa;
    r.value = c.T_K;
    return r;
}

// Point i of set k's residual before the vector's checks (point_residual_of).
double raw_residual(const RunInputs& inputs, size_t k, size_t i, const PointResult& r) {
    const DataKind& kind = *data_set_kinds[k];
    return point_residual_of(kind, inputs.sets[k].points[i], kind.predicted(r));
}

// A finite raw residual as the solver sees it: clamped to the penalty, then
// under the run's loss.
double finished_residual(const RunInputs& inputs, double F) {
    F = std::clamp(F, -inadmissible_penalty, inadmissible_penalty);
    if (inputs.loss.form != LossForm::linear && std::fabs(F) < inadmissible_penalty) F = apply_loss(inputs.loss, F);
    return F;
}

// Residual of point i of set k as evaluation_residuals gives it when every
// residual is finite (a non-finite one is taken as the penalty here, where
// evaluation_residuals makes every residual the penalty).
double point_residual(const RunInputs& inputs, size_t k, size_t i, const PointResult& r) {
    const double F = raw_residual(inputs, k, i, r);
    return std::isfinite(F) ? finished_residual(inputs, F) : inadmissible_penalty;
}

}  // namespace

PointIndex index_points(const RunInputs& inputs) {
    PointIndex index;
    std::map<double, uint32_t> of_temperature;
    for (size_t k = 0; k < data_kind_count; ++k) {
        std::vector<uint32_t>& group = index.group[k];
        group.reserve(inputs.sets[k].points.size());
        for (const DataPoint& p : inputs.sets[k].points) {
            if (std::isnan(p.T)) {  // equal to no temperature, itself included
                group.push_back(static_cast<uint32_t>(index.groups++));
                continue;
            }
            const auto [at, added] = of_temperature.emplace(p.T, static_cast<uint32_t>(index.groups));
            if (added) ++index.groups;
            group.push_back(at->second);
        }
    }
    const auto first_measured = [&](const DataKind& kind, std::vector<double>& values) {
        values.assign(index.groups, 0.0);
        size_t k = 0;
        while (k < data_kind_count && data_set_kinds[k] != &kind) ++k;
        if (k == data_kind_count) return;
        const std::vector<DataPoint>& points = inputs.sets[k].points;
        for (size_t i = 0; i < points.size(); ++i) {
            double& value = values[index.group[k][i]];
            if (value == 0.0 && !std::isnan(points[i].T) && points[i].value > 0.0 && std::isfinite(points[i].value))
                value = points[i].value;
        }
    };
    first_measured(liquid_density_kind, index.liquid_density);
    first_measured(vapour_density_kind, index.vapour_density);
    first_measured(vapour_pressure_kind, index.vapour_pressure);
    return index;
}

bool fits_sets(const PointIndex& index, const RunInputs& inputs) {
    for (size_t k = 0; k < data_kind_count; ++k)
        if (index.group[k].size() != inputs.sets[k].points.size()) return false;
    return true;
}

Evaluation evaluate_points(const RunInputs& inputs, const ParameterVector& p,
                           const Evaluation* previous, long eos_call_limit) {
    EvaluationLimits limits;
    limits.eos_call_limit = eos_call_limit;
    return evaluate_points(inputs, p, previous, limits);
}

Evaluation evaluate_points(const RunInputs& inputs, const ParameterVector& p, const Evaluation* previous,
                           const EvaluationLimits& limits) {
    const long eos_call_limit = limits.eos_call_limit;
    const bool stop_at_unsolved = limits.stop_at_unsolved;
    Evaluation ev;
    ev.parameters = inputs.complete(p);
    for (size_t k = 0; k < data_kind_count; ++k) ev.sets[k].resize(inputs.sets[k].points.size());
    ev.admissible = cannot_evaluate(inputs, p).empty();
    if (!ev.admissible) {
        return ev;  // every result stays zero
    }

    // The work limit, checked after every solve.
    const auto spent = [eos_call_limit](Evaluation& e) {
        if (eos_call_limit <= 0 || e.eos_calls < eos_call_limit) return false;
        e.complete = false;
        return true;
    };
    // The early end of a screening evaluation at point r.
    const auto unsolved = [stop_at_unsolved](Evaluation& e, const PointResult& r) {
        if (!stop_at_unsolved || is_physical(r.status)) return false;
        e.complete = false;
        return true;
    };
    // Whether the points before point i of set k (every set in list order)
    // already put the weighted sum of squares above the rejecting sum (the
    // fast scheme within a fit). Asked only where a point needs more than
    // Newton's method; the sum is carried on from the last question.
    const bool may_reject = inputs.scheme == EvaluationScheme::fast && limits.rejecting_sum < INFINITY;
    double sum_so_far = 0.0;
    size_t summed_set = 0, summed_point = 0, summed_row = 0;
    bool rejected = false;
    const auto rejected_before = [&](size_t k, size_t i) {
        if (!may_reject || rejected) return rejected;
        const std::vector<double>* scales = limits.scales;
        while (summed_set < k || (summed_set == k && summed_point < i)) {
            if (summed_point >= inputs.sets[summed_set].points.size()) {
                ++summed_set;
                summed_point = 0;
                continue;
            }
            const double F = point_residual(inputs, summed_set, summed_point, ev.sets[summed_set][summed_point]);
            const double w = scales != nullptr && summed_row < scales->size() && (*scales)[summed_row] != 0.0
                                 ? (*scales)[summed_row]
                                 : 1.0;
            sum_so_far += (w * F) * (w * F);
            ++summed_point;
            ++summed_row;
        }
        rejected = sum_so_far > limits.rejecting_sum;
        return rejected;
    };

    const bool given = limits.index != nullptr && fits_sets(*limits.index, inputs);
    PointIndex own_index;
    if (!given) own_index = index_points(inputs);
    const PointIndex& index = given ? *limits.index : own_index;
    // Per temperature group: the first physical equilibrium solved there.
    std::vector<const PointResult*> solved(index.groups, nullptr);

    const FluidModel model = make_fluid_model(inputs, p);
    const DensityGuess start = fixed_start(segment_number(model));
    DensityGuess next = start;
    DensityGuess first_answer = start;  // used when the first set has no point
    const std::vector<DataPoint>& leading = inputs.sets[0].points;
    DensityGuess from_data;
    for (size_t i = 0; i < leading.size(); ++i) {
        const DensityGuess* warm = point_start(inputs, index, model, p, previous, 0, i, next, from_data);
        const SaturationPoint s = solve_point(ev, model, leading[i].T, inputs.solve, next, vapour_pressure_retries,
                                              warm, [&] { return rejected_before(0, i); });
        ev.sets[0][i] = point_result(s);
        next = s.next_start;
        if (i == 0) first_answer = next;
        if (spent(ev) || unsolved(ev, ev.sets[0][i])) return ev;
    }

    // The first physical equilibrium solved at each temperature in this
    // evaluation, in the order the points are solved: the first set, then the
    // later sets of saturation points.
    const auto note_solved = [&](size_t k, size_t i) {
        const PointResult*& first = solved[index.group[k][i]];
        if (first == nullptr && is_physical(ev.sets[k][i].status)) first = &ev.sets[k][i];
    };
    for (size_t i = 0; i < leading.size(); ++i) note_solved(0, i);

    // Every later set of saturation points restarts from the first set's
    // first answer; the further kinds compute their value at the solved state.
    const FluidConstants fluid = inputs.fluid();
    std::optional<PointResult> critical;  // the evaluation's critical point, once asked for
    for (size_t k = 1; k < data_kind_count; ++k) {
        const DataKind& kind = *data_set_kinds[k];
        const std::vector<DataPoint>& points = inputs.sets[k].points;
        if (kind.state != KindState::saturation) {
            for (size_t i = 0; i < points.size(); ++i) {
                PointResult& r = ev.sets[k][i];
                if (kind.state == KindState::critical_point) {
                    if (!critical) critical = critical_result(model, inputs, ev);
                    r = *critical;
                    r.value = !is_physical(r.status) ? 0.0
                              : &kind == &critical_temperature_kind ? r.value
                                                                    : r.p_kPa;
                    continue;
                }
                if (kind.state == KindState::single_phase) r = single_phase_result(model, points[i]);
                else r.status = PointStatus::solved;  // at T alone
                r.value = kind.model_value(model, fluid, points[i], r);
            }
            continue;
        }
        next = first_answer;
        for (size_t i = 0; i < points.size(); ++i) {
            if (const PointResult* same = solved[index.group[k][i]]) {
                ev.sets[k][i] = *same;
                next = same->answer;
            } else {
                const DensityGuess* warm = point_start(inputs, index, model, p, previous, k, i, next, from_data);
                const SaturationPoint s =
                    solve_point(ev, model, points[i].T, inputs.solve, next, liquid_density_retries, warm,
                                [&] { return rejected_before(k, i); });
                ev.sets[k][i] = point_result(s);
                next = s.next_start;
            }
            note_solved(k, i);
            if (kind.model_value != nullptr)
                ev.sets[k][i].value = kind.model_value(model, fluid, points[i], ev.sets[k][i]);
            if (spent(ev) || unsolved(ev, ev.sets[k][i])) return ev;
        }
    }
    return ev;
}

std::vector<CoexistencePoint> solved_coexistence(const RunInputs& inputs, const Evaluation& evaluation) {
    std::vector<CoexistencePoint> out;
    if (!evaluation.admissible) return out;
    auto add = [&](double T_K, const PointResult& r) {
        if (!is_physical(r.status)) return;
        out.push_back({T_K, r.answer, r.rho_liquid, r.rho_vapour, r.p_kPa});
    };
    for (size_t k = 0; k < data_kind_count; ++k) {
        if (data_set_kinds[k]->state != KindState::saturation) continue;
        const std::vector<DataPoint>& points = inputs.sets[k].points;
        for (size_t i = 0; i < points.size() && i < evaluation.sets[k].size(); ++i)
            add(points[i].T, evaluation.sets[k][i]);
    }
    return out;
}

CriticalPoint data_critical_point(const FluidModel& model, const RunInputs& inputs,
                                  const Evaluation& evaluation) {
    CriticalPointSettings settings;
    settings.solve = inputs.solve;
    const std::vector<CoexistencePoint> solved = solved_coexistence(inputs, evaluation);
    if (!solved.empty()) {
        const CoexistencePoint* top = &solved.front();
        for (const CoexistencePoint& p : solved) {
            if (p.T_K > top->T_K) top = &p;
        }
        return critical_point_from_coexistence(model, *top, settings);
    }
    return model_critical_point(model, inputs.highest_T(), settings);
}

void evaluation_residuals(const RunInputs& inputs, const Evaluation& ev, double* F) {
    const int M = inputs.residual_count();
    if (!ev.admissible) {
        fill(F, M, inadmissible_penalty);
        return;
    }
    size_t row = 0;
    for (size_t k = 0; k < data_kind_count; ++k)
        for (size_t i = 0; i < inputs.sets[k].points.size(); ++i) F[row++] = raw_residual(inputs, k, i, ev.sets[k][i]);
    // Non-finite residuals must never reach the least-squares solver.
    for (int i = 0; i < M; ++i) {
        if (!std::isfinite(F[i])) {
            fill(F, M, inadmissible_penalty);
            return;
        }
    }
    for (int i = 0; i < M; ++i) F[i] = finished_residual(inputs, F[i]);
}

void write_point_diagnostics(std::ostream& console, const RunInputs& inputs, const Evaluation& ev) {
    if (!ev.admissible) return;
    for (size_t k = 0; k < data_kind_count; ++k) {
        const DataKind& kind = *data_set_kinds[k];
        for (size_t i = 0; i < ev.sets[k].size(); ++i) {
            const DataPoint& point = inputs.sets[k].points[i];
            if (kind.state == KindState::saturation) {
                write_diagnostic(console, kind.diagnostic_label, point.T, ev.sets[k][i]);
            } else if (kind.state == KindState::single_phase && !is_physical(ev.sets[k][i].status)) {
                char line[200];
                std::snprintf(line, sizeof line, "%sT = %.2f K, p = %.6g kPa", kind.diagnostic_label, point.T,
                              point.p_kPa);
                free_format_write(console, {line});
            }
        }
    }
}

ParameterVector effective_parameters(const RunInputs& inputs, const ParameterVector& p) {
    const ParameterMask inert = inputs.family().inert(inputs.model.options);
    const ParameterVector complete = inputs.complete(p);
    ParameterVector key{};
    for (int j = 0; j < inputs.parameter_count(); ++j) key[j] = inert[j] ? 0.0 : complete[j];
    return key;
}

namespace {

// In the remembered evaluations: the one at `key`, and the newest one with
// answers; either may be null.
struct Recalled {
    const RememberedEvaluation* same = nullptr;
    const Evaluation* previous = nullptr;
};

Recalled recall(const ResidualContext& ctx, const ParameterVector& key) {
    Recalled found;
    for (auto r = ctx.recent.rbegin(); r != ctx.recent.rend(); ++r) {
        if (found.same == nullptr && r->parameters == key && !r->evaluation.cut_short) found.same = &*r;
        if (found.previous == nullptr && r->evaluation.admissible) found.previous = &r->evaluation;
    }
    return found;
}

}  // namespace

Evaluation evaluation_at(const ResidualContext& ctx, const ParameterVector& p) {
    const Recalled found = recall(ctx, effective_parameters(ctx.inputs, p));
    if (found.same != nullptr) return found.same->evaluation;
    EvaluationLimits limits;
    limits.index = &ctx.index;
    return evaluate_points(ctx.inputs, p, found.previous, limits);
}

long fit_eos_call_budget(int M) { return 2'000'000L + 6'000L * M; }

namespace {

// Counts the vectors in a row that are all penalty; the stop once too many.
void note_penalties(ResidualContext& ctx, const double* F, int M) {
    bool all_penalty = M > 0;
    for (int i = 0; i < M && all_penalty; ++i) all_penalty = std::fabs(F[i]) == inadmissible_penalty;
    ctx.penalty_run = all_penalty ? ctx.penalty_run + 1 : 0;
    if (ctx.penalty_run_limit > 0 && ctx.penalty_run >= ctx.penalty_run_limit) ctx.stop = FitStop::stuck_on_penalty;
}

}  // namespace

void fit_residuals(int M, int N, const double* X, double* F, void* user) {
    auto& ctx = *static_cast<ResidualContext*>(user);
    if (ctx.stop != FitStop::none) throw FitStopRequest{};
    // N values: the five alone (a caller's own solver vector) or every slot;
    // the slots not given are model inputs this run holds.
    ParameterVector given{};
    std::copy(X, X + std::clamp(N, 0, parameter_slots), given.begin());
    const ParameterVector& p = given;
    const ParameterVector key = effective_parameters(ctx.inputs, p);
    ++ctx.counts.residual_vectors;

    const Recalled found = recall(ctx, key);
    const RememberedEvaluation* same = found.same;
    const Evaluation* previous = found.previous;
    if (same != nullptr) {
        write_point_diagnostics(ctx.console, ctx.inputs, same->evaluation);
        evaluation_residuals(ctx.inputs, same->evaluation, F);
        note_penalties(ctx, F, M);
        return;
    }

    EvaluationLimits limits;
    limits.eos_call_limit = ctx.eos_call_budget > 0 ? std::max(1L, ctx.eos_call_budget - ctx.counts.eos_calls) : 0;
    limits.rejecting_sum = ctx.rejecting_sum;
    limits.scales = &ctx.scales;
    limits.index = &ctx.index;
    Evaluation ev = evaluate_points(ctx.inputs, p, previous, limits);
    ctx.counts.saturation_solves += ev.saturation_solves;
    ctx.counts.eos_calls += ev.eos_calls;
    if (!ev.complete) {  // the budget ran out within this evaluation
        ctx.stop = FitStop::budget_spent;
        throw FitStopRequest{};
    }
    if (ctx.eos_call_budget > 0 && ctx.counts.eos_calls >= ctx.eos_call_budget) ctx.stop = FitStop::budget_spent;
    write_point_diagnostics(ctx.console, ctx.inputs, ev);
    evaluation_residuals(ctx.inputs, ev, F);
    // A step cut short is rejected by the solver whatever its residuals: it
    // counts neither way in the run of all-penalty vectors.
    if (!ev.cut_short) note_penalties(ctx, F, M);
    if (ctx.recent.size() == ResidualContext::remembered_limit) ctx.recent.erase(ctx.recent.begin());
    ctx.recent.push_back(RememberedEvaluation{key, std::move(ev)});
}

double percent_deviation(double computed, double experimental) {
    // |experimental|: a second virial coefficient is negative (for a positive
    // value the same digits).
    return std::fabs(computed - experimental) / std::fabs(experimental) * 100.0;
}

}  // namespace vlefit
