#include "fit/fit.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fit/implicit_jacobian.hpp"
#include "fit/parameter_limits.hpp"
#include "fit/parallel.hpp"
#include "fit/set_deviations.hpp"

namespace vlefit {

namespace {

constexpr int fit_iteration_limit = 500;
constexpr int fit_function_evaluation_limit = 2000;

// Starts whose sums of squares agree with the best's to this relative
// difference, or to the absolute floor (per residual: an rms relative
// deviation of 1e-6 in every residual), reached the same optimum. The floor
// matters for data a model fits exactly, where the best sum of squares is
// rounding noise and relative differences of it mean nothing.
constexpr double same_optimum_tolerance = 1e-6;
constexpr double same_optimum_floor_per_residual = 1e-12;

// A free parameter that changed by no more than this (relative) never left
// its start.
constexpr double unmoved_tolerance = 1e-9;

// A start outside its box, or on its edge, is moved this fraction of the box
// width inside: on the edge the change of variables has a zero derivative and
// lmdif could never move the parameter.
constexpr double start_margin_fraction = 0.01;

// The change of variables of a bounded parameter: x = c + r sin(z - z0) with
// c the centre and r the half width of the box. The offset z0 keeps z in
// about 0.4 .. 3.6 on the principal branch, away from 0: lmdif's difference
// step is proportional to |z|, and a z near 0 would make it vanish.
constexpr double angle_offset = 2.0;

double bounded_value(double z, double lo, double hi) {
    const double c = (lo + hi) / 2;
    const double r = (hi - lo) / 2;
    return c + r * std::sin(z - angle_offset);
}

double bounded_variable(double x, double lo, double hi) {
    const double c = (lo + hi) / 2;
    const double r = (hi - lo) / 2;
    return angle_offset + std::asin(std::clamp((x - c) / r, -1.0, 1.0));
}

// The map between lmdif's vector z and the parameters: z holds the
// parameters not held fixed, in vector order, each through the change of
// variables when bounded; the others keep the start's values.
struct VariableMap {
    std::vector<int> index;  // parameter of each of lmdif's variables
    const ParameterBounds* bounds = nullptr;
    ParameterVector held{};  // values of the parameters lmdif does not see

    int size() const { return static_cast<int>(index.size()); }

    ParameterVector parameters(const double* z) const {
        ParameterVector X = held;
        for (int k = 0; k < size(); ++k) {
            const int j = index[k];
            X[j] = bounds ? bounded_value(z[k], bounds->lower[j], bounds->upper[j]) : z[k];
        }
        return X;
    }

    std::vector<double> variables(const ParameterVector& X) const {
        std::vector<double> z(index.size());
        for (int k = 0; k < size(); ++k) {
            const int j = index[k];
            z[k] = bounds ? bounded_variable(X[j], bounds->lower[j], bounds->upper[j]) : X[j];
        }
        return z;
    }
};

// Context of the residual function lmdif calls through least_squares: the map from
// lmdif's variables to the parameters and the residual function's own
// context, which lives for the whole fit (its warm starts and its memory of
// recent evaluations, which also serves the exactly zero Jacobian columns of
// kappa and epsilon without association, with their console lines).
struct MappedContext {
    MappedContext(const RunInputs& run_inputs, const VariableMap& variables, std::ostream& console)
        : map(variables), residual(run_inputs, console) {}
    const VariableMap& map;
    ResidualContext residual;
    int difference_digits = 10;  // of the Jacobian's forward differences where it has no implicit one
};

void mapped_residuals(int M, int /*N*/, const double* z, double* F, void* user) {
    auto& ctx = *static_cast<MappedContext*>(user);
    const ParameterVector X = ctx.map.parameters(z);
    fit_residuals(M, parameter_slots, X.data(), F, &ctx.residual);
}

// The Jacobian of the mapped residuals for lmder at z, a point the fit
// evaluated: by implicit differentiation at its remembered evaluation
// (implicit_jacobian) times dX/dz of the change of variables, or, where that
// has none (points without a physical equilibrium, penalty residuals), by
// forward differences as lmdif forms them (step 10^(-digits/2) |z|). The
// columns of parameters without influence (kappa and epsilon without
// association) are zero.
void mapped_jacobian(int M, int N, const double* z, double* J, int ld, void* user) {
    auto& ctx = *static_cast<MappedContext*>(user);
    ResidualContext& rc = ctx.residual;
    if (rc.stop != FitStop::none) throw FitStopRequest{};
    const ParameterVector X = ctx.map.parameters(z);
    const ParameterVector key = effective_parameters(rc.inputs, X);
    const RememberedEvaluation* same = nullptr;
    for (auto r = rc.recent.rbegin(); r != rc.recent.rend() && same == nullptr; ++r)
        if (r->parameters == key && !r->evaluation.cut_short) same = &*r;

    if (same != nullptr) {
        const ParameterFlags inert = inert_parameters(rc.inputs.model);
        ParameterFlags columns{};
        for (int k = 0; k < N; ++k) columns[ctx.map.index[k]] = !inert[ctx.map.index[k]];
        const ImplicitJacobian implicit = implicit_jacobian(rc.inputs, X, same->evaluation, columns, &rc.index);
        rc.counts.eos_calls += implicit.eos_calls;
        if (rc.eos_call_budget > 0 && rc.counts.eos_calls >= rc.eos_call_budget) rc.stop = FitStop::budget_spent;
        if (implicit.available) {
            for (int k = 0; k < N; ++k) {
                const int j = ctx.map.index[k];
                const ParameterBounds* b = ctx.map.bounds;
                // x = c + r sin(z - z0): dx/dz = r cos(z - z0).
                const double dx_dz = b ? (b->upper[j] - b->lower[j]) / 2 * std::cos(z[k] - angle_offset) : 1.0;
                for (int i = 0; i < M; ++i) J[k * ld + i] = implicit.J[static_cast<size_t>(j) * M + i] * dx_dz;
            }
            return;
        }
    }
    std::vector<double> F0(M), F1(M), shifted(z, z + N);
    if (same != nullptr)
        evaluation_residuals(rc.inputs, same->evaluation, F0.data());
    else
        mapped_residuals(M, N, z, F0.data(), user);
    const double relative = std::sqrt(std::pow(10.0, -ctx.difference_digits));
    for (int k = 0; k < N; ++k) {
        double h = relative * std::fabs(z[k]);
        if (h == 0.0) h = relative;
        shifted[k] = z[k] + h;
        mapped_residuals(M, N, shifted.data(), F1.data(), user);
        shifted[k] = z[k];
        for (int i = 0; i < M; ++i) J[k * ld + i] = (F1[i] - F0[i]) / h;
    }
}

// Weights of the residuals for the solver's FSCALE (it minimises sum (FSCALE F)^2):
// the square roots of the weights of the squares. Unit weights stay all zero,
// the solver's own unit weights.
std::vector<double> residual_scales(const RunInputs& inputs, double weight_p, double weight_rho) {
    std::vector<double> FSCALE(inputs.residual_count(), 0.0);
    bool unit = true;
    for (size_t k = 0; k < data_kind_count; ++k) unit = unit && set_weight(inputs, k, weight_p, weight_rho) == 1.0;
    if (unit) return FSCALE;
    size_t row = 0;
    for (size_t k = 0; k < data_kind_count; ++k) {
        const double scale = std::sqrt(set_weight(inputs, k, weight_p, weight_rho));
        for (size_t i = 0; i < inputs.sets[k].points.size(); ++i) FSCALE[row++] = scale;
    }
    return FSCALE;
}

// sum over the sets of weight * (sum of the set's squared residuals).
double weighted_sum(const RunInputs& inputs, const std::vector<double>& F, double weight_p,
                    double weight_rho) {
    double total = 0.0;
    size_t row = 0;
    for (size_t k = 0; k < data_kind_count; ++k) {
        double sum = 0.0;
        for (size_t i = 0; i < inputs.sets[k].points.size(); ++i, ++row) sum += F[row] * F[row];
        // Adding an empty set's 0 changes no digit of the classic two sets' sum.
        total += set_weight(inputs, k, weight_p, weight_rho) * sum;
    }
    return total;
}

// What every start shares.
struct FitPlan {
    const RunInputs& inputs;
    const FitOptions& options;
    ParameterFlags inert{};
    ParameterFlags held{};  // not in lmdif's vector
    std::vector<double> FSCALE;
};

struct StartResult {
    ParameterVector X{};
    LeastSquaresReport report;
    FitStop stop = FitStop::none;  // why the fit's own control ended it, if it did
    double sum_of_squares = 0.0;
    Evaluation at_X;  // every point at X, as this fit evaluated it
    ResidualCounts counts;  // the work of this fit's residual function
};

// One fit from one start.
StartResult fit_from(const FitPlan& plan, const ParameterVector& start, std::ostream& console,
                     const Evaluation* initial = nullptr) {
    const RunInputs& inputs = plan.inputs;
    const int M = inputs.residual_count();
    const int LDFJAC = M;
    LeastSquaresSettings settings;
    settings.good_digits = plan.options.difference_digits;
    settings.max_iterations = fit_iteration_limit;
    settings.max_function_evaluations = fit_function_evaluation_limit;

    // The fit's own fatal errors are neither printed nor do they stop the
    // run, as for the saturation solves inside it; the run reports a limit
    // reached on the error stream instead (limit_message). Refused arguments
    // (terminal) print and stop the run.
    const ErrorActions actions = ErrorActions::status_only(&console);

    VariableMap map;
    map.held = start;
    map.bounds = plan.options.bounds ? &*plan.options.bounds : nullptr;
    for (int j = 0; j < parameter_slots; ++j)
        if (!plan.held[j]) map.index.push_back(j);
    const int N = map.size();

    MappedContext context(inputs, map, console);
    context.residual.eos_call_budget = fit_eos_call_budget(M);
    context.residual.penalty_run_limit = fit_penalty_run_limit;
    // The fast scheme spares the retries of points in steps the solver
    // rejects anyway (EvaluationLimits::rejecting_sum).
    if (plan.options.fast_evaluation) {
        settings.rejecting_sum = &context.residual.rejecting_sum;
        context.residual.scales = plan.FSCALE;
    }

    StartResult result;
    if (N == 0) {  // nothing to fit: the start, evaluated once
        const Evaluation ev = evaluate_points(inputs, start);
        write_point_diagnostics(console, inputs, ev);
        result.X = start;
        result.at_X = ev;
        result.sum_of_squares =
            weighted_sum_of_squares(inputs, ev, plan.options.weight_p, plan.options.weight_rho);
        return result;
    }

    const std::vector<double> z0 = map.variables(start);
    // The evaluation at the start that the caller made already serves as the
    // fit's first residual vector, with its counts, as if the fit had made
    // it (the same evaluation: its first call solves from no previous
    // answers). Only when the first call would ask for exactly these
    // parameters and the evaluation stays within the fit's budget.
    if (initial != nullptr) {
        const ParameterVector key = effective_parameters(inputs, start);
        const ParameterVector first = map.parameters(z0.data());
        if (effective_parameters(inputs, first) == key &&
            initial->eos_calls < context.residual.eos_call_budget) {
            context.residual.counts.saturation_solves += initial->saturation_solves;
            context.residual.counts.eos_calls += initial->eos_calls;
            context.residual.recent.push_back(RememberedEvaluation{key, *initial});
        }
    }
    std::vector<double> XSCALE(N, 0.0);  // internal scaling chooses
    std::vector<double> residuals(M);
    std::vector<double> FJAC(static_cast<size_t>(M) * N);
    std::vector<double> z(N);

    // lmder with the implicit Jacobian when asked for, otherwise (the classic
    // fit always) lmdif and its forward differences.
    context.difference_digits = plan.options.difference_digits;
    result.report = plan.options.fast_evaluation && plan.options.implicit_jacobian
                        ? least_squares_with_jacobian(mapped_residuals, mapped_jacobian, &context, M, N, z0.data(),
                                                      XSCALE.data(), plan.FSCALE.data(), settings, z.data(),
                                                      residuals.data(), FJAC.data(), LDFJAC, actions)
                        : least_squares(mapped_residuals, &context, M, N, z0.data(), XSCALE.data(),
                                        plan.FSCALE.data(), settings, z.data(), residuals.data(), FJAC.data(),
                                        LDFJAC, actions);
    context.residual.rejecting_sum = INFINITY;  // no trial step from here on
    result.X = map.parameters(z.data());
    result.stop = context.residual.stop;
    result.counts = context.residual.counts;
    result.at_X = evaluation_at(context.residual, result.X);
    // A fit stopped on its first call has no residuals from the solver.
    result.sum_of_squares =
        result.report.outcome == LeastSquaresStatus::stopped_by_caller
            ? weighted_sum_of_squares(inputs, result.at_X, plan.options.weight_p, plan.options.weight_rho)
            : weighted_sum(inputs, residuals, plan.options.weight_p, plan.options.weight_rho);
    if (!std::isfinite(result.sum_of_squares))
        result.sum_of_squares = std::numeric_limits<double>::infinity();
    return result;
}

// A start moved inside the box.
ParameterVector inside(const ParameterVector& x, const ParameterBounds& b, const ParameterFlags& held) {
    ParameterVector y = x;
    for (int j = 0; j < parameter_slots; ++j) {
        if (held[j]) continue;
        const double margin = start_margin_fraction * (b.upper[j] - b.lower[j]);
        y[j] = std::clamp(x[j], b.lower[j] + margin, b.upper[j] - margin);
    }
    return y;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// What the screening of several starts learned of a candidate: its points
// with a physical equilibrium (-1: the model cannot be evaluated there), and
// its evaluation when complete (the first residual vector of its fit).
struct Screened {
    int solved = 0;
    bool every = false;  // every point has a physical equilibrium
    std::optional<Evaluation> evaluation;
};

// The candidate evaluated from no previous answers, as its fit's first call
// would; with `stop_at_unsolved` only up to its first point without a
// physical equilibrium (its count is then not known, and `solved` a lower
// bound).
Screened screen(const RunInputs& inputs, const ParameterVector& candidate, bool stop_at_unsolved) {
    EvaluationLimits limits;
    limits.stop_at_unsolved = stop_at_unsolved;
    Evaluation ev = evaluate_points(inputs, candidate, nullptr, limits);
    Screened s;
    if (!ev.admissible) {
        s.solved = -1;
        return s;
    }
    for (const auto& set : ev.sets)
        for (const PointResult& r : set)
            if (is_physical(r.status)) ++s.solved;
    s.every = ev.complete && s.solved == inputs.residual_count();
    if (ev.complete) s.evaluation = std::move(ev);
    return s;
}

// The starts of a fit: the given one (moved into the box when bounded), then
// wanted - 1 points of the Halton spread, taken in sequence order among those
// where every point has a physical equilibrium. A start where some points
// have none (the model's critical temperature below part of the data) often
// leaves lmdif on a plateau of penalty residuals, and the failed saturation
// solves, each about a hundred times the cost of a solved point, make its fit
// the slowest of all. Up to candidate_factor candidates per start wanted are
// screened, wanted - 1 at a time, each only up to its first point without an
// equilibrium; when too few qualify, the others are counted in full and fill
// the list, most solved points first. What a candidate is depends on nothing
// but its index, so the list is the same for any number of threads (and for
// any batch size: the qualifying starts are the first in sequence order, and
// the others count only when every candidate has been screened).
constexpr int candidate_factor = 4;

struct ChosenStarts {
    std::vector<ParameterVector> starts;
    // Each start's evaluation made by the screening (none for the given
    // start, or where it stopped early).
    std::vector<std::optional<Evaluation>> evaluations;
};

ChosenStarts chosen_starts(const FitPlan& plan, const ParameterVector& given, const ParameterFlags& fixed,
                           int wanted, size_t threads) {
    const std::optional<ParameterBounds>& bounds = plan.options.bounds;
    std::vector<ParameterVector> candidates =
        spread_starts(given, fixed, wanted == 1 ? 1 : 1 + candidate_factor * (wanted - 1));
    if (bounds)
        for (ParameterVector& s : candidates) s = inside(s, *bounds, plan.held);
    ChosenStarts chosen;
    chosen.starts.push_back(candidates[0]);
    chosen.evaluations.emplace_back();
    std::vector<Screened> screened(candidates.size());
    std::vector<size_t> others;  // candidates not qualified, in sequence order
    const size_t batch = static_cast<size_t>(std::max(wanted - 1, 1));
    for (size_t first = 1; first < candidates.size() && static_cast<int>(chosen.starts.size()) < wanted;
         first += batch) {
        const size_t count = std::min(batch, candidates.size() - first);
        parallel_for(count, threads, [&](size_t k) {
            screened[first + k] = screen(plan.inputs, candidates[first + k], true);
        });
        for (size_t k = first; k < first + count && static_cast<int>(chosen.starts.size()) < wanted; ++k) {
            if (screened[k].every) {
                chosen.starts.push_back(candidates[k]);
                chosen.evaluations.push_back(std::move(screened[k].evaluation));
            } else {
                others.push_back(k);
            }
        }
    }
    if (static_cast<int>(chosen.starts.size()) == wanted || others.empty()) return chosen;

    // Too few qualified: every candidate was screened; those that stopped
    // early are counted in full.
    std::vector<size_t> partial;
    for (size_t k : others)
        if (screened[k].solved >= 0 && !screened[k].evaluation) partial.push_back(k);
    parallel_for(partial.size(), threads, [&](size_t i) {
        screened[partial[i]] = screen(plan.inputs, candidates[partial[i]], false);
    });
    std::stable_sort(others.begin(), others.end(),
                     [&](size_t a, size_t b) { return screened[a].solved > screened[b].solved; });
    for (size_t k = 0; static_cast<int>(chosen.starts.size()) < wanted && k < others.size(); ++k) {
        chosen.starts.push_back(candidates[others[k]]);
        chosen.evaluations.push_back(std::move(screened[others[k]].evaluation));
    }
    return chosen;
}

// The fit without its diagnosis.
FitResult fit_all(const RunInputs& given_inputs, const ParameterVector& given_start,
                  const FitOptions& options, std::ostream& console, const Evaluation* initial) {
    const RunInputs fast = options.fast_evaluation ? with_fast_evaluation(given_inputs) : RunInputs{};
    const RunInputs& inputs = options.fast_evaluation ? fast : given_inputs;
    FitPlan plan{inputs, options, {}, {}, {}};
    plan.inert = inert_parameters(inputs.model);
    // A model input the run does not fit is held like a fixed parameter.
    for (int j = 0; j < parameter_slots; ++j)
        plan.held[j] = !inputs.has_parameter(j) || options.fixed[j] || (options.bounds && plan.inert[j]);
    plan.FSCALE = residual_scales(inputs, options.weight_p, options.weight_rho);

    FitResult fit;
    fit.inert = plan.inert;
    for (int j = 0; j < parameter_slots; ++j) {
        fit.fixed[j] = options.fixed[j] || plan.inert[j];
        fit.in_run[j] = inputs.has_parameter(j);
    }
    ParameterFlags not_spread{};  // the model inputs the run does not fit stay where they are
    for (int j = 0; j < parameter_slots; ++j) not_spread[j] = !fit.free(j);

    const int wanted = std::max(options.starts, 1);
    const size_t threads = options.threads > 0 ? static_cast<size_t>(options.threads) : allowed_threads();
    ChosenStarts chosen = chosen_starts(plan, given_start, not_spread, wanted, threads);
    const std::vector<ParameterVector>& starts = chosen.starts;
    const auto first_vector = [&](size_t k) -> const Evaluation* {
        if (k == 0) return starts[0] == given_start ? initial : nullptr;
        return chosen.evaluations[k] ? &*chosen.evaluations[k] : nullptr;
    };

    std::vector<StartResult> results(starts.size());
    std::vector<std::ostringstream> buffers(starts.size());
    size_t best = 0;
    const double S_floor = same_optimum_floor_per_residual * inputs.residual_count();
    const auto same_optimum = [S_floor](double S, double S_best) {
        return std::fabs(S - S_best) <= same_optimum_tolerance * S_best + S_floor || S == S_best;
    };
    if (starts.size() == 1) {
        results[0] = fit_from(plan, starts[0], console, first_vector(0));
    } else {
        parallel_for(starts.size(), threads,
                     [&](size_t k) { results[k] = fit_from(plan, starts[k], buffers[k], first_vector(k)); });
        // The best start; ties go to the lower index, so the answer does not
        // depend on the threads.
        for (size_t k = 1; k < results.size(); ++k)
            if (results[k].sum_of_squares < results[best].sum_of_squares) best = k;
        console << buffers[best].str();
    }

    fit.X = results[best].X;
    fit.report = results[best].report;
    fit.stop = results[best].stop;
    fit.at_X = std::move(results[best].at_X);
    for (const StartResult& r : results) {
        fit.counts.residual_vectors += r.counts.residual_vectors;
        fit.counts.saturation_solves += r.counts.saturation_solves;
        fit.counts.eos_calls += r.counts.eos_calls;
    }
    fit.start = starts[best];
    fit.sum_of_squares = results[best].sum_of_squares;

    StartSummary& summary = fit.starts;
    summary.starts = static_cast<int>(starts.size());
    summary.best_start = static_cast<int>(best);
    summary.reached_best = 0;
    summary.lowest = summary.highest = fit.X;
    const double S_best = fit.sum_of_squares;
    for (size_t k = 0; k < results.size(); ++k) {
        const double S = results[k].sum_of_squares;
        if (same_optimum(S, S_best)) {
            ++summary.reached_best;
            for (int j = 0; j < parameter_slots; ++j) {
                summary.lowest[j] = std::min(summary.lowest[j], results[k].X[j]);
                summary.highest[j] = std::max(summary.highest[j], results[k].X[j]);
            }
        } else {
            summary.elsewhere.push_back({static_cast<int>(k), S});
        }
    }

    if (options.bounds) {
        const ParameterBounds& b = *options.bounds;
        const ParameterBounds box = default_bounds(inputs.model);
        for (int j = 0; j < parameter_slots; ++j) {
            if (plan.held[j]) continue;
            const double near = near_bound_fraction * (b.upper[j] - b.lower[j]);
            if (fit.X[j] - b.lower[j] <= near) fit.at_bound[j] = BoundSide::lower;
            if (b.upper[j] - fit.X[j] <= near) fit.at_bound[j] = BoundSide::upper;
            const BoundSide side = fit.at_bound[j];
            if (side == BoundSide::inside) continue;
            const bool lower = side == BoundSide::lower;
            fit.at_default_bound[j] = (lower ? b.lower[j] == box.lower[j] : b.upper[j] == box.upper[j]) &&
                                      released_bound(inputs.family(), j, side).has_value();
        }
        for (int j = 0; j < parameter_slots; ++j) {
            if (plan.held[j] || given_start[j] == starts[0][j]) continue;
            fit.diagnosis.push_back(make_warning(
                "start-outside-bounds", "the start of " + std::string(inputs.parameter_name(j)) + " (" +
                                            number(given_start[j]) + ") lies outside or on the edge of its bounds [" +
                                            number(b.lower[j]) + ", " + number(b.upper[j]) +
                                            "]; the fit started from " + number(starts[0][j])));
        }
    }
    return fit;
}

}  // namespace

int difference_digits_for(double tolerance) {
    if (!(tolerance > 0.0) || !std::isfinite(tolerance)) return 10;
    const double digits = std::round(-std::log10(tolerance));
    return static_cast<int>(std::clamp(digits, 4.0, 14.0));
}

double jacobian_step_for(double tolerance) {
    if (!(tolerance > 0.0) || !std::isfinite(tolerance)) return jacobian_relative_step;
    return std::clamp(jacobian_relative_step * std::cbrt(tolerance / 1e-10), 1e-6, 1e-2);
}

std::optional<double> released_bound(const FamilyDescription& family, int j, BoundSide side) {
    if (side == BoundSide::inside || j < 0 || j >= family.parameter_count) return std::nullopt;
    const ParameterInfo& p = family.parameters[j];
    if (side == BoundSide::upper) return p.has_released_upper ? std::optional<double>(p.released_upper) : std::nullopt;
    return p.has_released_lower ? std::optional<double>(p.released_lower) : std::nullopt;
}

double far_off_deviation_percent(const DataKind& kind) {
    if (&kind == &liquid_speed_of_sound_kind || &kind == &speed_of_sound_kind) return 25.0;
    if (&kind == &liquid_heat_capacity_kind) return 20.0;
    if (&kind == &second_virial_kind) return std::numeric_limits<double>::infinity();
    return failed_fit_deviation_percent;
}

ParameterBounds default_bounds(const ModelChoice& model) {
    ParameterBounds b;
    model.description().default_bounds(model.options, b.lower, b.upper);
    return b;
}

FitOptions controlled_fit_options(const ModelChoice& model) {
    FitOptions options;
    options.bounds = default_bounds(model);
    options.fast_evaluation = true;
    return options;
}

ParameterFlags inert_parameters(const ModelChoice& model) { return model.description().inert(model.options); }

double radical_inverse(int k, int base) {
    double value = 0.0;
    double unit = 1.0 / base;
    for (; k > 0; k /= base, unit /= base) value += (k % base) * unit;
    return value;
}

std::vector<ParameterVector> spread_starts(const ParameterVector& start, const ParameterFlags& fixed,
                                           int count) {
    constexpr int bases[parameter_slots] = {2, 3, 5, 7, 11, 13, 17, 19};
    std::vector<ParameterVector> starts{start};
    for (int k = 1; k < count; ++k) {
        ParameterVector s = start;
        int dimension = 0;  // free parameters take the bases in turn
        for (int j = 0; j < parameter_slots; ++j) {
            if (fixed[j]) continue;
            const double h = radical_inverse(k, bases[dimension++]);
            s[j] = start[j] * (1.0 + (2.0 * h - 1.0) / 2.0);
        }
        starts.push_back(s);
    }
    return starts;
}

double weighted_sum_of_squares(const RunInputs& inputs, const Evaluation& evaluation,
                               double weight_p, double weight_rho) {
    std::vector<double> F(inputs.residual_count());
    evaluation_residuals(inputs, evaluation, F.data());
    return weighted_sum(inputs, F, weight_p, weight_rho);
}

AverageDeviations average_deviations(const RunInputs& inputs, const Evaluation& ev) {
    AverageDeviations aad;
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    for (size_t k = 0; k < data_kind_count; ++k) {
        const std::vector<DataPoint>& points = inputs.sets[k].points;
        double sum = 0.0;
        for (size_t i = 0; i < points.size(); ++i)
            sum += std::fabs(signed_deviation(*data_set_kinds[k], data_set_kinds[k]->predicted(ev.sets[k][i]),
                                              points[i].value));
        aad.sets[k] = points.empty() ? none : sum / static_cast<double>(points.size());
    }
    aad.vapour_pressure = aad.sets[vapour_pressure_set];
    aad.liquid_density = aad.sets[liquid_density_set];
    return aad;
}

namespace {

int unsolved_points(const Evaluation& ev) {
    int unsolved = 0;
    for (const auto& set : ev.sets)
        for (const PointResult& r : set)
            if (!is_physical(r.status)) ++unsolved;
    return unsolved;
}

// Whether the fit has free parameters and none left its start (no change
// above unmoved_tolerance relative).
bool never_moved(const FitResult& result) {
    bool moved = false, any_free = false;
    for (int j = 0; j < parameter_slots; ++j) {
        if (!result.free(j)) continue;
        any_free = true;
        const double scale = std::max(std::fabs(result.start[j]), 1e-300);
        if (std::fabs(result.X[j] - result.start[j]) > unmoved_tolerance * scale) moved = true;
    }
    return any_free && !moved;
}

// Residuals at X that are the penalty (a datum many decades off the model,
// a point without a physical equilibrium, an evaluation the model refuses).
int penalty_residuals(const RunInputs& inputs, const Evaluation& ev) {
    std::vector<double> F(inputs.residual_count());
    evaluation_residuals(inputs, ev, F.data());
    int count = 0;
    for (double f : F)
        if (std::fabs(f) >= inadmissible_penalty) ++count;
    return count;
}

}  // namespace

Warnings diagnose_fit(const RunInputs& inputs, const FitResult& result,
                                      const Evaluation& at_optimum) {
    Warnings lines;
    if (ended_on_limit(result.report)) {
        const std::string line = limit_message(result.report);
        lines.push_back(make_warning("fit-limit", line.substr(std::string("vlefit: ").size()), line));
    }
    if (result.report.outcome == LeastSquaresStatus::stopped_by_caller && result.stop != FitStop::stuck_at_start) {
        if (result.stop == FitStop::stuck_on_penalty)
            lines.push_back(make_warning(
                "fit-stuck-penalty",
                "the fit stopped early: every residual was the penalty " + number(inadmissible_penalty) + " in " +
                    std::to_string(fit_penalty_run_limit) +
                    " evaluations in a row (the model cannot be evaluated there, or a datum is far off "
                    "it): the parameters are the best found, not an optimum"));
        else
            lines.push_back(make_warning(
                "evaluation-budget",
                "the fit stopped early: its budget of " + std::to_string(fit_eos_call_budget(inputs.residual_count())) +
                    " equation-of-state evaluations was spent before it converged (points without a "
                    "vapour-liquid equilibrium make every evaluation costly): the parameters are the best "
                    "found, not an optimum"));
    }

    // The unbounded fit can end where no deck could start (a negative u0 on
    // data in the wrong units): such parameters are no result.
    {
        const ParameterVector& X = result.X;
        const FamilyDescription& family = inputs.family();
        std::string outside;
        // The parameters a fit always adjusts whose accepted range is bounded.
        for (int j = 0; j < family.parameter_count && outside.empty(); ++j) {
            const ParameterInfo& p = family.parameters[j];
            if (!p.fitted_by_default || !(p.accepted_max < 1e300)) continue;
            if (X[j] >= p.accepted_min && X[j] <= p.accepted_max) continue;
            const std::string unit = inputs.parameter_unit(j);
            outside = std::string(p.name) + " = " + number(X[j]) + " is outside " + number(p.accepted_min) + " to " +
                      number(p.accepted_max) + (unit.empty() ? "" : " " + unit);
        }
        if (!outside.empty())
            lines.push_back(make_warning("fit-out-of-range", "the fitted " + outside +
                                                                 ", the range a deck may start from: the "
                                                                 "parameters are no result (the data or the "
                                                                 "start are wrong)"));
    }

    if (!at_optimum.admissible) {
        lines.push_back(make_warning("not-evaluable", "the model cannot be evaluated at the fitted parameters: "
                                                      "every point is unsolved"));
    } else {
        const int unsolved = unsolved_points(at_optimum);
        if (unsolved > 0)
            lines.push_back(make_warning("unsolved-points",
                                         std::to_string(unsolved) + " of " + std::to_string(inputs.residual_count()) +
                                             " points have no physical equilibrium at the fitted parameters: "
                                             "the fit did not find an optimum of the data"));
    }

    const AverageDeviations aad = average_deviations(inputs, at_optimum);
    bool far_off = false;
    std::vector<std::string> of_sets;  // "2.5 % (vapour pressure)" for every set with points
    std::string other_limits;          // "; 25 % for speeds of sound": kinds judged by a limit of their own
    for (size_t k = 0; k < data_kind_count; ++k) {
        if (inputs.sets[k].points.empty()) continue;
        const SetSummary set = set_summary(k, inputs.sets[k].points.size(), aad.sets[k]);
        // The thresholds are of relative deviations.
        const double limit = far_off_deviation_percent(*data_set_kinds[k]);
        far_off = far_off || (deviation_measure(*data_set_kinds[k]).relative && aad.sets[k] > limit);
        of_sets.push_back(number(aad.sets[k]) + " " + set.unit + " (" + set.label + ")");
        if (limit != failed_fit_deviation_percent && std::isfinite(limit))
            other_limits += "; " + number(limit) + " % for " + data_set_kinds[k]->plural;
    }
    if (far_off) {
        std::string deviations = of_sets.size() == 1 ? "an average absolute deviation of " : "average absolute deviations of ";
        for (size_t i = 0; i < of_sets.size(); ++i)
            deviations += (i == 0 ? "" : i + 1 == of_sets.size() ? " and " : ", ") + of_sets[i];
        deviations += of_sets.size() == 1 ? " is" : " are";
        deviations += " far above what the model reaches (" + number(failed_fit_deviation_percent) + " %" +
                      other_limits + ")";
        // The optimiser found an optimum of these data with every point solved:
        // what failed is the model's representation of them (or the basin the
        // start led to), not the fit. When several starts agree on that
        // optimum, more starts will not find another.
        const StartSummary& s = result.starts;
        const bool starts_agree = s.starts > 1 && s.reached_best > 1;
        if (result.report.outcome == LeastSquaresStatus::converged && at_optimum.admissible && unsolved_points(at_optimum) == 0)
            lines.push_back(make_warning(
                "poor-representation",
                starts_agree
                    ? deviations + ": the fit converged and " + std::to_string(s.reached_best) + " of " +
                          std::to_string(s.starts) +
                          " starts reached this optimum, so the model does not represent these data well; a "
                          "narrower temperature range or weights of the sets may help"
                    : deviations + ": the fit converged, so the model does not represent these data well or the fit "
                                   "found a poor local optimum; a narrower temperature range, weights of the two "
                                   "sets or several starts may help"));
        else
            lines.push_back(make_warning("fit-failed", deviations + ": the fit failed"));
    }

    for (int j = 0; j < parameter_slots; ++j) {
        if (result.at_bound[j] == BoundSide::inside) continue;
        if (result.at_default_bound[j]) {
            lines.push_back(not_determined_warning(inputs, result, j));
            continue;
        }
        lines.push_back(make_warning("at-bound", std::string(inputs.parameter_name(j)) + " = " + number(result.X[j]) +
                                                     " ended at its " +
                                                     (result.at_bound[j] == BoundSide::lower ? "lower" : "upper") +
                                                     " bound: the optimum in the bounds is not a free optimum"));
    }

    if (never_moved(result)) {
        if (result.stop == FitStop::stuck_at_start)
            lines.push_back(make_warning(
                "never-moved", "the fit never left its start: " +
                                   std::to_string(penalty_residuals(inputs, at_optimum)) +
                                   " residuals are the penalty " + number(inadmissible_penalty) +
                                   " there (a datum many decades off the model, or points without an "
                                   "equilibrium), whose zero slope hides the others': the fit has not converged"));
        else
            lines.push_back(make_warning("never-moved",
                                         "the fit never left its start: the start is an optimum or the fit is stuck"));
    }
    if (std::optional<Warning> mixed = mixed_residuals_warning(inputs)) lines.push_back(*mixed);
    return lines;
}

Warning not_determined_warning(const RunInputs& inputs, const FitResult& fit, int j,
                               const std::optional<ReleasedFit>& released) {
    const std::string name = inputs.parameter_name(j);
    const bool lower = fit.at_bound[j] == BoundSide::lower;
    const ParameterBounds box = default_bounds(inputs.model);
    std::string message = name + " = " + number(fit.X[j]) + " ended at its default " + (lower ? "lower" : "upper") +
                          " bound " + number(lower ? box.lower[j] : box.upper[j]) + ": the box holds it, not the data";
    if (released) {
        message += "; with that bound released (to " + number(released->bound) + ") the fit ";
        if (!released->converged) {
            message += "does not converge: the data do not determine " + name;
        } else {
            message += "gives " + name + " = " + number(released->X[j]);
            std::string others;
            for (int i : inputs.parameter_indices()) {
                if (i == j || !fit.free(i)) continue;
                others += (others.empty() ? "" : ", ") + std::string(inputs.parameter_name(i)) + " = " + number(released->X[i]);
            }
            if (!others.empty()) message += " (" + others + ")";
            message += ", sum of squares " + number(released->sum_of_squares) + " against " +
                       number(fit.sum_of_squares) + " in the box";
            message += released->at_released_bound
                           ? ", and ends at that bound too: the data do not determine " + name
                           : ", outside the box drawn around the published sets of real fluids: the data do not "
                             "determine a physical " + name;
        }
    }
    message += "; fix it to a published value (--fix " + name +
               " from that start, or fixed = true in a fit file) or add data of other kinds (caloric data, "
               "second virial coefficients) that determine it";
    return make_warning("not-determined", message);
}

std::optional<Warning> mixed_residuals_warning(const RunInputs& inputs) {
    // The sets with points scaled by their own uncertainties, and those with
    // relative residuals (points of a relative kind without one).
    std::vector<std::string> scaled, relative;
    for (size_t k = 0; k < data_kind_count; ++k) {
        const DataKind& kind = *data_set_kinds[k];
        bool with = false, without = false;
        for (const DataPoint& p : inputs.sets[k].points) {
            const bool own = p.uncertainty && *p.uncertainty > 0.0;
            with = with || own;
            without = without || (!own && kind.deviation == DeviationForm::relative);
        }
        if (with) scaled.push_back(kind.plural);
        if (without) relative.push_back(kind.plural);
    }
    if (scaled.empty() || relative.empty()) return std::nullopt;
    const auto list = [](const std::vector<std::string>& names) {
        std::string out;
        for (size_t i = 0; i < names.size(); ++i)
            out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
        return out;
    };
    return make_warning("mixed-residuals",
                        "points of the " + list(scaled) + " are weighed by their uncertainties, (model - datum)/u, "
                        "points of the " + list(relative) + " have relative residuals, (model - datum)/datum: "
                        "the two are on no common scale, so the weights of these sets against each other are "
                        "arbitrary; give every set uncertainties (u_ columns or [[data]] uncertainty) or none");
}

FitResult fit_parameters(const RunInputs& inputs, const ParameterVector& start,
                         std::ostream& console, const Evaluation* initial) {
    return fit_all(inputs, start, FitOptions{}, console, initial);
}

std::string option_error(const FitOptions& options, const FamilyDescription& family) {
    const auto accepted = [](double w) { return w >= weight_min && w <= weight_max; };
    if (!(options.weight_p > 0.0) || !(options.weight_rho > 0.0) || !std::isfinite(options.weight_p) ||
        !std::isfinite(options.weight_rho))
        return "the weights must be positive numbers (got " + number(options.weight_p) + ", " +
               number(options.weight_rho) + ")";
    if (!accepted(options.weight_p) || !accepted(options.weight_rho))
        return "the weights must lie within " + number(weight_min) + " to " + number(weight_max) + " (got " +
               number(options.weight_p) + ", " + number(options.weight_rho) + ")";
    if (options.starts < 1) return "the number of starts must be at least 1";
    if (options.bounds)
        for (int j = 0; j < family.parameter_count; ++j)
            if (family.parameters[j].fitted_by_default && !(options.bounds->lower[j] < options.bounds->upper[j]))
                return std::string("the lower bound of ") + family.parameters[j].name +
                       " must lie below its upper bound";
    return {};
}

std::string fixed_start_error(const RunInputs& inputs, const ParameterVector& start, const FitOptions& options) {
    if (!options.bounds) return {};
    const ParameterBounds& b = *options.bounds;
    const ParameterFlags inert = inert_parameters(inputs.model);
    for (int j = 0; j < parameter_slots; ++j) {
        if (!options.fixed[j] || inert[j] || !inputs.has_parameter(j)) continue;
        if (start[j] >= b.lower[j] && start[j] <= b.upper[j]) continue;
        return std::string(inputs.parameter_name(j)) + " is fixed at " + number(start[j]) + ", outside its bounds [" +
               number(b.lower[j]) + ", " + number(b.upper[j]) +
               "]: a fixed parameter keeps its value, which must lie within its bounds (change the value or the "
               "bounds, or fit it)";
    }
    return {};
}

FitResult fit_parameters(const RunInputs& inputs, const ParameterVector& start,
                         const FitOptions& options, std::ostream& console, const Evaluation* initial) {
    std::string refused = option_error(options, inputs.family());
    if (refused.empty()) refused = fixed_start_error(inputs, start, options);
    if (!refused.empty()) throw std::invalid_argument(refused);
    FitResult fit = fit_all(inputs, start, options, console, initial);
    // Converged without leaving a start where residuals are the penalty: the
    // penalty's zero slope ended the fit, not an optimum.
    if (fit.report.outcome == LeastSquaresStatus::converged && never_moved(fit) &&
        penalty_residuals(inputs, fit.at_X) > 0) {
        fit.report.outcome = LeastSquaresStatus::stopped_by_caller;
        fit.report.converged_on = ConvergenceTest::none;
        fit.stop = FitStop::stuck_at_start;
    }
    Warnings found = diagnose_fit(inputs, fit, fit.at_X);
    fit.diagnosis.insert(fit.diagnosis.end(), found.begin(), found.end());
    return fit;
}

bool ended_on_limit(const LeastSquaresReport& report) {
    return report.outcome == LeastSquaresStatus::too_many_iterations ||
           report.outcome == LeastSquaresStatus::too_many_function_evaluations ||
           report.outcome == LeastSquaresStatus::too_many_jacobian_evaluations;
}

std::string limit_message(const LeastSquaresReport& report) {
    std::string limit;
    switch (report.outcome) {
        case LeastSquaresStatus::too_many_iterations:
            limit = "iteration limit (" + std::to_string(report.iterations) + " iterations)";
            break;
        case LeastSquaresStatus::too_many_function_evaluations:
            limit = "function-evaluation limit (" + std::to_string(report.function_evaluations) +
                    " evaluations)";
            break;
        case LeastSquaresStatus::too_many_jacobian_evaluations:
            limit = "Jacobian-evaluation limit (" + std::to_string(report.jacobian_evaluations) +
                    " Jacobians)";
            break;
        default:
            return {};
    }
    return "vlefit: the fit stopped at its " + limit +
           " before converging: the parameters are the best found, not an optimum";
}

}  // namespace vlefit
