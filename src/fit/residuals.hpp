// Every data point's equilibrium at one parameter set, and the residual
// vector of the fit built from them: relative deviations of the computed
// vapour pressures and saturated liquid densities from the data.
#pragma once

#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "fit/run_inputs.hpp"
#include "equilibrium/coexistence.hpp"
#include "equilibrium/critical_point.hpp"
#include "equilibrium/saturation.hpp"
#include "solvers/solvers.hpp"

namespace vlefit {

// The results of every data set at one parameter set (one per point, the
// sets in the order of data_set_kinds). An inadmissible set
// (xp outside 0..1, v00 or m not positive, or no finite segment diameter)
// solves no point: every result is zero.
struct Evaluation {
    bool admissible = false;
    std::array<std::vector<PointResult>, data_kind_count> sets;
    std::vector<PointResult>& vapour() { return sets[vapour_pressure_set]; }
    const std::vector<PointResult>& vapour() const { return sets[vapour_pressure_set]; }
    std::vector<PointResult>& density() { return sets[liquid_density_set]; }
    const std::vector<PointResult>& density() const { return sets[liquid_density_set]; }
    // The parameters it was evaluated with: where the next evaluation's warm
    // starts move the liquid after a large step.
    ParameterVector parameters{};
    int saturation_solves = 0;         // solves made for it
    long eos_calls = 0;                // equation-of-state evaluations of those solves
    // False when a work limit ended it before every point was solved (the
    // points not reached keep their zero, failed results).
    bool complete = true;
    // True when points were left without a physical equilibrium after a
    // shortened solve, in a trial step the least-squares solver rejects
    // whatever its residuals (EvaluationLimits::rejecting_sum): its
    // residuals are those of that rejected step only, and no later request
    // for the same parameters takes it.
    bool cut_short = false;
};

// Where the temperatures of a run's data recur, built once per data set so
// that an evaluation looks nothing up point by point: every point of every
// set belongs to the group of its temperature (points at equal T share one;
// a NaN temperature is a group of its own), and each group holds the first
// positive, finite value measured at it of the kinds a start is made from
// (0 where none is).
struct PointIndex {
    std::array<std::vector<uint32_t>, data_kind_count> group;  // per set and point
    size_t groups = 0;
    std::vector<double> liquid_density, vapour_density, vapour_pressure;  // per group
};
PointIndex index_points(const RunInputs& inputs);
// Whether `index` has a group for every point of inputs' sets (a cheap
// check of their sizes: an index of other data is not used).
bool fits_sets(const PointIndex& index, const RunInputs& inputs);

// What may end or shorten an evaluation.
struct EvaluationLimits {
    // Positive: no further point is solved once the solves of this
    // evaluation have made that many equation-of-state calls; the
    // evaluation is then marked incomplete.
    long eos_call_limit = 0;
    // The screening of several starts, which only asks whether every point
    // has a physical equilibrium: no further point is solved after the first
    // saturation point without one; the evaluation is then marked
    // incomplete too.
    bool stop_at_unsolved = false;
    // The fast scheme within a fit: once the weighted sum of squares of the
    // residuals of the points solved so far exceeds this (scales: the fit's
    // residual weights, empty or all zero for unit weights), the fit's solver
    // rejects the step whatever the other residuals are; every later point
    // that Newton's method does not solve then gets one hybrid attempt of at
    // most 20 iterations instead of the retries and the search from the
    // equation of state (the costliest solves of a fit), and is failed (or
    // not_stable) with that attempt's code when it does not converge to a
    // physical equilibrium. A point solved by Newton's method or by that
    // first attempt within 20 iterations has the answer it has without the
    // limit, so the warm starts of the next evaluation are the same.
    double rejecting_sum = INFINITY;
    const std::vector<double>* scales = nullptr;
    // index_points(inputs) made by the caller once for many evaluations; null:
    // the evaluation makes its own.
    const PointIndex* index = nullptr;
};

// Solves every data point at parameters p, the sets in list order. Within
// each set a point starts from the previous point's answer; the first
// (vapour-pressure) set's first point from the fixed pair, every later set
// from the first set's first answer (or the fixed pair when it has none). A
// point of a later set at a temperature already solved in this evaluation
// takes that physical equilibrium.
//
// With `previous` (an evaluation at nearby parameters, as within a fit) the
// first point of each set starts from previous's physical answer at that
// point, and only when that start does not reach a physical equilibrium
// from the usual start with the usual retries. Near the triple point the
// solve from the fixed pair is by far the costliest of the evaluation.
//
// With a positive `eos_call_limit`, no further point is solved once the
// solves of this evaluation have made that many equation-of-state calls:
// the evaluation is then marked incomplete.
Evaluation evaluate_points(const RunInputs& inputs, const ParameterVector& p,
                           const Evaluation* previous = nullptr, long eos_call_limit = 0);
// The same with every limit of EvaluationLimits.
Evaluation evaluate_points(const RunInputs& inputs, const ParameterVector& p, const Evaluation* previous,
                           const EvaluationLimits& limits);

// The physical equilibria of an evaluation (every set, in point order) as
// coexistence states: where the model's curve and its critical point are
// continued from. Empty for an inadmissible evaluation.
std::vector<CoexistencePoint> solved_coexistence(const RunInputs& inputs, const Evaluation& evaluation);

// The model's critical point as the end of the coexistence curve through the
// evaluation's highest-temperature physical equilibrium (with the run's
// saturation settings); from the highest data temperature alone when no
// point has one.
CriticalPoint data_critical_point(const FluidModel& model, const RunInputs& inputs,
                                  const Evaluation& evaluation);

// The M residuals of an evaluation: (computed - experimental)/experimental
// for every point, the sets in list order (the vapour pressures
// (Psat - P_exp)/P_exp, then the liquid densities). An inadmissible
// evaluation, or one with any residual not finite, gets 100000 in every entry.
// A finite residual beyond +-100000 is that penalty with its sign: a datum
// far off the model (a pressure of 1e-300 kPa) then gives sums of squares
// that stay finite, and no parameter set the model can be evaluated at ever
// looks worse to the fit than one it cannot.
void evaluation_residuals(const RunInputs& inputs, const Evaluation& evaluation, double* F);

// The console lines of the points that have no physical equilibrium, in
// point order: the solver's code, and what the answer is when that is known.
void write_point_diagnostics(std::ostream& console, const RunInputs& inputs,
                             const Evaluation& evaluation);

// Work done by the residual function over a fit.
struct ResidualCounts {
    long residual_vectors = 0;
    long saturation_solves = 0;
    long eos_calls = 0;
};

// The parameters the model of a run reads: kappa and epsilon only with
// association (otherwise zero here); the model-input slots as p holds them.
ParameterVector effective_parameters(const RunInputs& inputs, const ParameterVector& p);

// An evaluation with the effective parameters it was made at.
struct RememberedEvaluation {
    ParameterVector parameters{};
    Evaluation evaluation;
};

// Context of the residual function handed to the least-squares solver: the
// run's inputs and the state of one fit.
//
// Each evaluation's first points start from the previous evaluation's
// answers, so an answer depends in its last digits on the evaluations before
// it. The recent evaluations are remembered so that parameters the model
// does not read (kappa and epsilon without association) still change no
// residual at all: an evaluation at the effective parameters of a
// remembered one returns that one. The finite-difference columns of such
// parameters stay exactly zero, as the fit needs them to be.
//
// The fit's work is bounded: a budget of equation-of-state calls over all its
// saturation solves, and a limit on residual vectors in a row in which every
// entry is the penalty 100000 (a fit on such a plateau learns nothing). The
// call that finds one of them spent (the budget also within an evaluation,
// which then stops at the point that spends it) throws FitStopRequest, and
// the least-squares solver returns its best point so far. A fit with options
// whose free parameters never left a start where residuals are the penalty
// (or points have no physical equilibrium) is held stuck_at_start: the
// solver's convergence there (the penalty's zero slope hides the others')
// is no optimum.
enum class FitStop { none, budget_spent, stuck_on_penalty, stuck_at_start };

struct ResidualContext {
    ResidualContext(const RunInputs& run_inputs, std::ostream& diagnostics)
        : inputs(run_inputs), console(diagnostics) {}

    static constexpr size_t remembered_limit = 8;  // more than the columns of one Jacobian

    const RunInputs& inputs;
    const PointIndex index = index_points(inputs);  // of inputs' sets, which stay as they are
    std::ostream& console;                   // the diagnostics of every evaluation
    std::vector<RememberedEvaluation> recent;  // newest last
    ResidualCounts counts;

    // Written by the least-squares solver before each call
    // (LeastSquaresSettings::rejecting_sum), with the solver's residual
    // weights: see EvaluationLimits. Infinity: no such limit.
    double rejecting_sum = INFINITY;
    std::vector<double> scales;
    long eos_call_budget = 0;   // 0: no budget
    int penalty_run_limit = 0;  // 0: no limit
    int penalty_run = 0;        // residual vectors in a row that were all penalty
    FitStop stop = FitStop::none;
};

// The budget of equation-of-state calls of one fit to M residuals:
// 2,000,000 + 6,000 M (8 million, about three seconds, for 500 + 500
// points). The examples and golden decks take 1,000 to 17,000 calls per
// point over the whole fit (the most: 25 methanol densities with
// association from a rough start, a fifth of its budget), fits of the real
// fluids from starts 30 % off up to 25,000 (55 % of the budget); a fit
// whose points have no equilibrium (a temperature far outside the data)
// takes about 1,000 per point and residual vector. About 2.5 million calls
// take a second.
long fit_eos_call_budget(int M);

// Residual vectors in a row that are all penalty before a fit is stopped:
// five Jacobians of five parameters with their trial steps. A fit whose start
// has only penalties ends by itself after one Jacobian (its columns are zero).
inline constexpr int fit_penalty_run_limit = 30;

// FCN of the least-squares solver: the residuals of X = (v00, u0, m, kappa,
// epsilon, moment, xp, e_ii: a ParameterVector, or its first N entries, the
// others then zero); user is a ResidualContext. Throws FitStopRequest once the fit's
// budget is spent or it is stuck on penalties (ctx.stop says which).
void fit_residuals(int M, int N, const double* X, double* F, void* user);

// The evaluation at p after a fit: the remembered one when the fit evaluated
// p (as it did its answer, unless that dropped out of `recent`), otherwise a
// new one whose first points start from the newest remembered answers.
// Adds no counts.
Evaluation evaluation_at(const ResidualContext& ctx, const ParameterVector& p);

// Percent deviations |computed - experimental| / experimental * 100: the
// deviation columns of the classic report and every average absolute
// deviation.
double percent_deviation(double computed, double experimental);

}  // namespace vlefit
