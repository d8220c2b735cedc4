// The least-squares fit of the five parameters to the data sets, and its
// controls: fixed parameters, weights of the data sets, bounds kept by a
// smooth change of variables, several starts fitted in parallel, and a
// diagnosis of a fit that did not find an optimum.
#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "fit/residuals.hpp"
#include "fit/run_inputs.hpp"
#include "fit/uncertainty.hpp"
#include "fit/warnings.hpp"
#include "solvers/solvers.hpp"

namespace vlefit {

using ParameterFlags = std::array<bool, parameter_slots>;

// A box for the fitted parameters (v00 in cm^3/mol, u0 and epsilon in K).
struct ParameterBounds {
    ParameterVector lower{};
    ParameterVector upper{};
};

// The default box of the model's family under its options (models/family.hpp).
ParameterBounds default_bounds(const ModelChoice& model);



// How to fit. A default-constructed FitOptions is the classic fit: every
// parameter free, unit weights, no bounds, one start.
struct FitOptions {
    ParameterFlags fixed{};  // true: the parameter keeps its start value bit for bit
    // Weights of the squared residuals: the fit minimises
    // weight_p * sum fp^2 + weight_rho * sum frho^2. Within weight_min to
    // weight_max.
    double weight_p = 1.0;
    double weight_rho = 1.0;
    // Bounds on every fitted parameter, kept by the change of variables
    // x = c + r sin(z - 2) (c centre, r half width of the box): lmdif works on
    // z, and every x it tries lies in the box. None: unbounded.
    std::optional<ParameterBounds> bounds;
    // Number of starting points: the given start plus starts - 1 points spread
    // over the box +-50 % around it (free parameters only) by a Halton
    // sequence, taken in sequence order among those where every point has a
    // physical equilibrium (up to 4 candidates per start; when too few
    // qualify, the others fill the list, most solved points first). Each start
    // is fitted; the best is kept.
    int starts = 1;
    int threads = 0;  // threads for several starts; 0: one per CPU this process may use
    // Digits of accuracy of the residuals, which come from saturation solves
    // converged to the deck's tolerance: lmdif's forward-difference step is
    // 10^(-digits/2) |x|. 10 (a step of 1e-5) is right for a tolerance of
    // 1e-10, the classic fit's value always; a fit with options follows the
    // deck (difference_digits_for).
    int difference_digits = 10;
    // The relative step of the central-difference Jacobian of the analysis at
    // the answer: 1e-4 for a tolerance of 1e-10 (jacobian_step_for).
    double jacobian_step = jacobian_relative_step;
    // The fast evaluation (EvaluationScheme::fast: Newton's method, every
    // point warm-started, cold points from the data) for the fit and its
    // analysis; the classic fit keeps the classic scheme of its inputs.
    bool fast_evaluation = false;
    // With the fast evaluation: lmder with the Jacobian by implicit
    // differentiation at the solved states (implicit_jacobian) instead of
    // lmdif's forward differences. Off by default: lmder's columns are exact
    // and cost 0.36 to 0.53 of lmdif's per Jacobian (bench/jacobian_cost.sh),
    // but it reaches the optimum more exactly than lmdif stops (a sum of
    // squares 5e-10 to 2e-8 lower on the example decks and HR propane, above
    // the fit's relative tolerance of 1e-10), which would move every
    // command-line result by 1e-6 to 4e-5 relative, and HR propane over its
    // whole range costs it 1.5 times lmdif's fit (Newton fails for points of
    // some of its trial steps and the hybrid solve takes over). The figures:
    // docs/performance.md.
    bool implicit_jacobian = false;
};

// The digits of residuals solved to a relative `tolerance`: -log10 of it,
// rounded, within 4 to 14 (10 for 1e-10). A forward difference is then
// least disturbed by the solves' noise (its step near sqrt(tolerance)).
int difference_digits_for(double tolerance);

// The central-difference step for residuals solved to `tolerance`: the
// noise error tolerance / h and the truncation error h^2 are balanced at
// h ~ tolerance^(1/3), scaled so that 1e-10 gives 1e-4 exactly; within 1e-6
// to 1e-2.
double jacobian_step_for(double tolerance);

// The options the command line starts from: the classic fit within the
// default bounds of the model, with the fast evaluation.
FitOptions controlled_fit_options(const ModelChoice& model = {});

// Where a fitted parameter ended relative to its box.
enum class BoundSide { inside, lower, upper };

// Where a default bound of parameter j on `side` is released to, to see what
// the data alone give: the family's released bound (models/family.hpp).
// None where the default bound is a limit of physics or of the model.
std::optional<double> released_bound(const FamilyDescription& family, int j, BoundSide side);

// A parameter within this fraction of its box width from a bound is
// reported as at that bound.
inline constexpr double near_bound_fraction = 1e-3;

// The starts of a multi-start fit and where they ended.
struct StartSummary {
    int starts = 1;
    int best_start = 0;    // index of the best (0 is the given start)
    int reached_best = 1;  // starts whose sum of squares is within 1e-6 (relative) of the best, or 1e-12 per residual
    // The starts that ended elsewhere: index and sum of squares.
    struct Elsewhere {
        int start = 0;
        double sum_of_squares = 0.0;
    };
    std::vector<Elsewhere> elsewhere;
    // Smallest and largest value of each parameter among the starts that
    // reached the best: the width of the valley around the optimum.
    ParameterVector lowest{};
    ParameterVector highest{};
};

// What the fit returned: the best parameters found and how it ended.
struct FitResult {
    ParameterVector X{};  // v00, u0, m, kappa, epsilon, then the model inputs (their start when not fitted)
    LeastSquaresReport report;     // of the fit that gave X
    // With report.outcome stopped_by_caller: the budget of work was spent, or
    // every residual stayed a penalty (see ResidualContext).
    FitStop stop = FitStop::none;

    // The rest is filled by every fit; the diagnosis only by the fit with
    // options.
    Evaluation at_X;          // every point at X, as the fit evaluated it (evaluation_at)
    // The work of the residual function over every start (the start's
    // evaluation handed in included, the screening of starts not).
    ResidualCounts counts;
    ParameterVector start{};  // where the fit that gave X started
    double sum_of_squares = 0.0;  // weighted, at X: the fit's objective
    // Parameters held at their start: asked for, or without influence on any
    // residual (kappa and epsilon without association).
    ParameterFlags fixed{};
    ParameterFlags inert{};  // the second kind
    // The slots that are parameters of the run (RunInputs::has_parameter):
    // the five, and the model inputs it fits.
    ParameterFlags in_run{};
    // Whether the fit moved parameter j: one of the run's, not held.
    bool free(int j) const { return in_run[static_cast<size_t>(j)] && !fixed[static_cast<size_t>(j)]; }
    std::array<BoundSide, parameter_slots> at_bound{};  // free parameters only, when bounded
    // Of those at a bound: the bound is the default box's (default_bounds)
    // and no limit of physics (released_bound has one beyond it). Such a
    // parameter is held by the box, not determined by the data.
    ParameterFlags at_default_bound{};
    StartSummary starts;
    // Warnings for the caller to print on the error stream and to put into
    // the results (see diagnose_fit). Empty: nothing suspicious.
    Warnings diagnosis;
};

// Fits the parameters from `start` (iteration limit 500, function-evaluation
// limit 2000, the other settings at their defaults). The point diagnostics of
// every residual evaluation go to `console`. This is the classic fit,
// fit_parameters(inputs, start, FitOptions{}, console) without the
// evaluation behind the diagnosis. `initial`, when given, is
// evaluate_points(inputs, start) as the caller made it (for the start's
// report): the fit takes it as its first residual vector instead of solving
// it again, which changes no number of the fit.
FitResult fit_parameters(const RunInputs& inputs, const ParameterVector& start,
                         std::ostream& console, const Evaluation* initial = nullptr);

// The fit with options. With one start the point diagnostics go to `console`
// as they are made; with several, each start writes into a buffer of its own
// and only the best start's lines are written to `console`, once all are done.
// Fixed parameters keep their start values bit for bit; lmdif sees only the
// free ones. Without bounds, kappa and epsilon of a model without association
// stay in lmdif's vector (so its path is exactly the classic one) but their
// Jacobian columns, exactly zero, are served without evaluating the model;
// with bounds they are left out. A start outside the box, or on its edge, is
// moved 1 % of the box width inside. The result carries the diagnosis.
// Options that make no sense (see option_error) throw std::invalid_argument.
FitResult fit_parameters(const RunInputs& inputs, const ParameterVector& start,
                         const FitOptions& options, std::ostream& console,
                         const Evaluation* initial = nullptr);

// The accepted weights of a kind of data's squared residuals. Beyond them
// the weighted sum of squares leaves the range where the solver's tests
// mean anything (a weight of 1e-20 makes any start pass the absolute
// tolerance, one of 5e-324 rounds every square to zero), and the ratio of
// two kinds' weights, 1e12 at most, already hides one below the other's
// rounding.
inline constexpr double weight_min = 1e-6;
inline constexpr double weight_max = 1e6;

// What is wrong with options: weights outside weight_min to weight_max,
// fewer than one start, or a lower bound not below its upper bound. Empty
// when they are usable.
std::string option_error(const FitOptions& options, const FamilyDescription& family = family_at(0));

// What is wrong with a start under the options: a fixed parameter (one the
// run fits and the model reads; not kappa and epsilon without association)
// whose value lies outside its bounds, e.g. "m is fixed at 10, outside its
// bounds [1, 2]: ...". A start of a free parameter outside them is moved
// inside and said so instead. Empty when usable.
std::string fixed_start_error(const RunInputs& inputs, const ParameterVector& start, const FitOptions& options);

// The parameters without influence on any residual under the model's
// options (association parameters without sites): flags for every slot.
ParameterFlags inert_parameters(const ModelChoice& model);

// The starting points of a multi-start fit: `start`, then count - 1 points
// start_j * (1 + (2 h_j - 1) / 2) for the free parameters j (h from the
// Halton sequence, bases 2, 3, 5, 7, 11, 13, 17, 19 taken by the free
// parameters in turn, indices 1, 2, ...); fixed
// parameters keep their start values. Always the same for the same arguments.
std::vector<ParameterVector> spread_starts(const ParameterVector& start, const ParameterFlags& fixed,
                                           int count);

// Element k (k >= 0) of the van der Corput sequence in `base`: the radical
// inverse of k, in [0, 1).
double radical_inverse(int k, int base);

// The weighted sum of squares of the residuals of an evaluation.
double weighted_sum_of_squares(const RunInputs& inputs, const Evaluation& evaluation,
                               double weight_p, double weight_rho);

// Average absolute deviations (%) of every set at an evaluation; NaN for a
// set without points (no deviation, not a deviation of 0: the documents
// write null, the console "n/a").
struct AverageDeviations {
    double vapour_pressure = 0.0;  // = sets[vapour_pressure_set]
    double liquid_density = 0.0;   // = sets[liquid_density_set]
    // Per kind, in list order, in deviation_unit(kind): per cent, or the
    // kind's unit for an absolute kind; NaN for an empty set.
    std::array<double, data_kind_count> sets{};
};
// The weight of set k's squared residuals: weight_p and weight_rho
// (--weights) for the vapour pressures and liquid densities, the set's own
// weight for every further kind.
inline double set_weight(const RunInputs& inputs, size_t k, double weight_p, double weight_rho) {
    return k == vapour_pressure_set ? weight_p : k == liquid_density_set ? weight_rho : inputs.sets[k].weight;
}

AverageDeviations average_deviations(const RunInputs& inputs, const Evaluation& evaluation);

// An average absolute deviation above this (%, either set) is a failed fit:
// the models reach 0.1-4 % on whole-range data of real fluids (PC below 2 %,
// HR below 5 %), so ten percent is never an optimum worth reporting as one.
inline constexpr double failed_fit_deviation_percent = 10.0;

// The average absolute deviation (%) above which a set of `kind` is far off
// what the model reaches: failed_fit_deviation_percent for the saturation
// pressure and densities, the enthalpy of vaporization, single-phase
// densities and the critical targets; 25 % for speeds of sound and 20 % for
// liquid heat capacities, which the models represent less well (speeds of
// sound 10-12 % off at the optimum of real fits, whatever the start: the
// second derivatives of a_res carry the model's error twice); infinity for
// the second virial coefficients, whose percentages mean nothing where B
// crosses zero.
double far_off_deviation_percent(const DataKind& kind);

// The warning lines of a fit, each beginning "vlefit: warning: ": the limit
// the fit ended on (limit_message) or its early stop (evaluation-budget,
// fit-stuck-penalty), an evaluation that is inadmissible or has
// points without a physical equilibrium at X, an average absolute deviation
// of a set above far_off_deviation_percent of its kind, a free parameter at (near) a bound, and
// a fit whose free parameters never left their start (no change above 1e-9
// relative). `at_optimum` is the evaluation at result.X.
Warnings diagnose_fit(const RunInputs& inputs, const FitResult& result,
                                      const Evaluation& at_optimum);

// The warning of a free parameter held by a default bound (code
// "not-determined"): the data do not determine it, and what helps. With
// `released` (the fit with that bound released: its parameters, sum of
// squares and whether it converged) it says what the data alone give.
struct ReleasedFit {
    double bound = 0.0;        // the released bound
    ParameterVector X{};
    double sum_of_squares = 0.0;
    bool converged = false;
    bool at_released_bound = false;  // ended at the released bound too
};
Warning not_determined_warning(const RunInputs& inputs, const FitResult& fit, int j,
                               const std::optional<ReleasedFit>& released = std::nullopt);

// "mixed-residuals": some points are weighed by their own uncertainties
// ((model - datum)/u) while points of a relative kind have relative
// residuals; it names the sets of each (one of diagnose_fit's warnings).
std::optional<Warning> mixed_residuals_warning(const RunInputs& inputs);

// Whether the fit ended on one of its limits rather than a convergence test.
bool ended_on_limit(const LeastSquaresReport& report);

// One line naming the limit a fit ended on, e.g. "the fit stopped at its
// iteration limit (500) ...".
std::string limit_message(const LeastSquaresReport& report);

}  // namespace vlefit
