// The binary interaction parameter k_ij (constant, or a + b/T) of a PC-SAFT
// mixture fitted to bubble pressures and, where given, vapour compositions,
// by cminpack lmdif (least_squares), with standard errors from the Jacobian
// at the answer (qrfac and covar), the average absolute deviations and each
// point's status. With the parameter fixed the data are only evaluated.
//
// Residuals: (p_model - p) / p of every point and w_y (y1_model - y1) of every
// point with a vapour composition (or each divided by its datum's uncertainty,
// with weigh_by_uncertainty); a point whose bubble point cannot be solved
// contributes failed_point_residual to each of its (unweighted) residuals.
//
// The fit's work is bounded as a pure fit's is: a budget of calls of the
// mixture's equation of state over all its solves (kij_fit_eos_call_budget),
// and a limit on residual vectors in a row in which no point is solved (the
// fit learns nothing on such a plateau). Either ends the fit early, at its
// best point so far (report outcome stopped_by_caller, `stop` says which).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mixture/binary_equilibrium.hpp"
#include "mixture/equilibria_n.hpp"
#include "mixture/flash.hpp"
#include "solvers/least_squares.hpp"

namespace vlefit {

// One isothermal bubble point of a binary data file.
struct BinaryPoint {
    double T_K = 0.0;
    double x1 = 0.0;                // liquid mole fraction of component 1
    std::optional<double> y1;       // vapour mole fraction of component 1
    double p_kPa = 0.0;             // bubble pressure
    int line = 0;                   // source line, 0: none
    std::optional<double> u_p_kPa;  // standard uncertainty of p
    std::optional<double> u_y1;     // standard uncertainty of y1
};

enum class KijForm {
    constant,       // k_ij = a
    inverse_T,      // k_ij = a + b / T
};

struct KijFitSettings {
    bool fit = true;  // false: evaluate the data at `start` only
    KijForm form = KijForm::constant;
    InteractionParameter start;  // the start of the fit, or the fixed value
    bool use_vapour_composition = true;  // y1 residuals where the data have y1
    double vapour_weight = 1.0;          // w_y
    // Weigh every residual by its datum's uncertainty instead: (p_model - p)
    // / u_p and (y1_model - y1) / u_y1; every point then needs u_p_kPa (and
    // u_y1 where its y1 is used).
    bool weigh_by_uncertainty = false;
    double failed_point_residual = 1.0;
    LeastSquaresSettings least_squares{};
    EquilibriumSettings equilibrium{};
    // Relative step of the central-difference Jacobian for the standard
    // errors (absolute for a parameter at 0).
    double jacobian_step = 1e-5;
    // Equation-of-state calls the fit may spend (the solves of its start
    // and of every residual vector); 0: kij_fit_eos_call_budget of the data,
    // negative: no budget.
    long eos_call_budget = 0;
    // Residual vectors in a row without a solved point before the fit stops
    // (0: no limit): five Jacobians of two parameters with their trial steps.
    int unsolved_run_limit = 15;
};

// The default budget of a fit to `points` bubble points: 4,000,000 + 300,000
// per point (8.2 million for 14 points, about 5 s of an associating mixture).
// The reference tables' fits (9 to 15 points) take 0.9 to 2.4 million calls,
// the synthetic fits of the tests 0.45 to 1.8 million (three points, one of
// them without a bubble point, 1.25 million): a third of their budget or
// less. A point without a bubble point at a trial parameter costs the
// continuations from both pure ends at every residual vector. About 1 to 4
// million calls take a second (associating mixtures are the slower).
long kij_fit_eos_call_budget(std::size_t points);

// Why the fit's own control ended it, if it did.
enum class KijFitStop {
    none,
    budget_spent,      // the budget of equation-of-state calls was spent
    no_point_solved,   // unsolved_run_limit residual vectors in a row solved no point
};

// The model at one data point.
struct BinaryPointResult {
    BinaryPoint datum;
    EquilibriumStatus status = EquilibriumStatus::failed;
    std::string message;        // why not solved
    double p_model_kPa = 0.0;
    double y1_model = 0.0;
    double rho_liquid = 0.0;    // mol/cm^3
    double rho_vapour = 0.0;    // mol/cm^3
    double p_deviation_percent = 0.0;          // 100 (p_model - p) / p
    std::optional<double> y1_deviation;        // y1_model - y1
};

struct KijParameter {
    std::string name;  // "kij" for a constant, else "kij_a" and "kij_b_K"
    double value = 0.0;
    std::optional<double> standard_error;
};

struct KijFitResult {
    bool fitted = false;  // false: evaluated at the fixed parameter
    InteractionParameter kij;
    std::vector<KijParameter> parameters;
    std::optional<LeastSquaresReport> report;  // the fit's, when fitted
    KijFitStop stop = KijFitStop::none;         // with report outcome stopped_by_caller
    long eos_calls = 0;                         // of the fit and of the answer's evaluation
    long eos_call_budget = 0;                   // the fit's (0: none)
    std::vector<BinaryPointResult> points;     // in data order
    int solved_points = 0;
    // Mean |100 (p_model - p)/p| over the solved points; none without one.
    std::optional<double> aad_p_percent;
    std::optional<double> aad_y1;        // mean |y1_model - y1| over solved points with y1
    int observations = 0;                // residuals
    int degrees_of_freedom = 0;
    double sum_of_squares = 0.0;         // of the weighted residuals
    // Non-empty: the data or settings were refused (nothing else is set), or
    // no point could be solved (the rest is set, every point failed).
    std::string error;

    // No point solved at the answer: the fit failed, whatever its solver says.
    bool failed() const { return !points.empty() && solved_points == 0; }
    // Fitted to convergence (or evaluated) with every point solved.
    bool usable() const {
        return error.empty() && !points.empty() && solved_points == static_cast<int>(points.size()) &&
               (!report || report->outcome == LeastSquaresStatus::converged);
    }
};

KijFitResult fit_interaction(const BinaryMixture& mixture, const std::vector<BinaryPoint>& data,
                             const KijFitSettings& settings = {});

// The data at a fixed interaction parameter: fit_interaction without a fit.
KijFitResult evaluate_interaction(const BinaryMixture& mixture, const std::vector<BinaryPoint>& data,
                                  const InteractionParameter& kij, const KijFitSettings& settings = {});

// The interaction parameters of every pair of an N-component mixture fitted
// at once to data of several kinds (fit_mixture_interactions).
//
// Each pair (i, j) has k_ij = a + b/T, a constant unless its form is
// inverse_T, fitted or held at its start. Residuals of a point by its kind:
//   bubble_pressure, dew_pressure        (p_model - p) / p;
//   bubble_temperature, dew_temperature  (T_model - T) / T;
// and w (z_model - z) of the first N - 1 mole fractions of the incipient
// phase where the point gives it (y of a bubble point, x of a dew point);
//   liquid_liquid                        x_model - x of the first N - 1 mole
//   fractions of both liquids (each liquid of the model matched to the
//   nearer measured one), from the TP flash of the tie line's middle at the
//   point's pressure (liquid_liquid_pressure_kPa where it has none).
// Where the bubble or dew search finds several roots the one nearest the
// measured value is the model's. A point that is not solved contributes
// failed_point_residual to each of its residuals. Inside the fit every
// point is solved from its answer at the previous parameters (hybrd, no
// scan), the full search where that fails; the answer's points are checked
// for stability.
enum class MixtureDatumKind { bubble_pressure, bubble_temperature, dew_pressure, dew_temperature, liquid_liquid };

// "bubble_pressure", "bubble_temperature", "dew_pressure", "dew_temperature",
// "liquid_liquid".
const char* mixture_datum_kind_name(MixtureDatumKind kind);

struct MixtureDatum {
    MixtureDatumKind kind = MixtureDatumKind::bubble_pressure;
    double T_K = NAN;    // K; the measured value of a temperature kind
    double p_kPa = NAN;  // kPa; the measured value of a pressure kind (NaN: none, liquid_liquid only)
    // Mole fractions of every component; empty where not given.
    std::vector<double> x, y, x_liquid1, x_liquid2;
    std::string file;  // where the point comes from (messages and reports)
    int line = 0;
};

struct PairSetting {
    int i = 0, j = 1;      // components, counted from 0
    std::string name;      // as reports name it ("methane-ethane")
    KijForm form = KijForm::constant;
    InteractionParameter start;  // the start, or the held value
    bool fixed = false;
};

struct MixtureFitSettings {
    bool fit = true;                   // false: every pair held (evaluate only)
    bool use_compositions = true;      // composition residuals where the data give them
    double composition_weight = 1.0;   // w of the incipient phase's residuals
    double failed_point_residual = 1.0;
    double liquid_liquid_pressure_kPa = 101.325;
    LeastSquaresSettings least_squares{};
    SaturationSettings saturation{};
    FlashSettings flash{};
    double jacobian_step = 1e-5;  // of the standard errors: relative, at least of 1 (a) and 1000 K (b)
    // Equation-of-state calls the fit may spend; 0: mixture_fit_eos_call_budget, negative: none.
    long eos_call_budget = 0;
    int unsolved_run_limit = 15;
};

// 4,000,000 + 400,000 per point: the fits of the tests take 0.27 to 1.1
// million (the synthetic ternary's 16 points 0.36 million, methanol + water
// as a named pair 1.1 million, three tie lines 0.7 million), a tenth of
// their budget or less. A point without a neighbouring answer to start from
// costs a whole search (a scan of its pressure or temperature).
long mixture_fit_eos_call_budget(std::size_t points);

struct MixtureFitParameter {
    std::string pair;  // the pair's name
    std::string name;  // "kij", "kij_a" or "kij_b_K"
    double value = 0.0;
    bool fitted = false;
    std::optional<double> standard_error;
};

struct MixtureDatumResult {
    MixtureDatum datum;
    // "solved", "not-stable" (the given phase is metastable at the model's
    // answer), "not-found" (no bubble or dew point, no liquid-liquid split),
    // "failed"; with several roots the nearest is taken and `roots` counts them.
    std::string status = "failed";
    std::string message;
    int roots = 0;
    double T_model_K = NAN, p_model_kPa = NAN;
    std::vector<double> x_model, y_model, x_liquid1_model, x_liquid2_model;
    // 100 (model - measured) / measured of the point's p or T (NaN for liquid_liquid).
    double deviation_percent = NAN;
    bool solved() const { return status == "solved"; }
    bool has_model() const { return status == "solved" || status == "not-stable"; }
};

struct MixtureFitResult {
    bool fitted = false;
    std::vector<PairSetting> pairs;            // as given
    std::vector<InteractionParameter> kij;     // each pair's answer
    std::vector<MixtureFitParameter> parameters;  // every pair's, held ones too
    // Correlations of the fitted parameters (in their order among
    // `parameters`, held ones left out), where the standard errors exist.
    std::vector<std::vector<double>> correlations;
    std::optional<LeastSquaresReport> report;
    KijFitStop stop = KijFitStop::none;
    long eos_calls = 0;
    long eos_call_budget = 0;
    std::vector<MixtureDatumResult> points;
    int solved_points = 0;
    std::optional<double> aad_p_percent;     // over the solved points of pressure kinds
    std::optional<double> aad_T_percent;     // over those of temperature kinds
    std::optional<double> aad_composition;   // mean |z_model - z| of every composition residual of solved points
    int observations = 0;
    int degrees_of_freedom = 0;
    double sum_of_squares = 0.0;
    std::string error;

    bool failed() const { return !points.empty() && solved_points == 0; }
    bool usable() const {
        return error.empty() && !points.empty() && solved_points == static_cast<int>(points.size()) &&
               (!report || report->outcome == LeastSquaresStatus::converged);
    }
};

// The mixture's own k_ij are replaced by the pairs' (a pair not listed keeps
// the mixture's). Refused (error set, nothing else): no data, a pair naming
// a component outside the mixture or given twice, a datum without what its
// kind needs, fewer residuals than fitted parameters.
MixtureFitResult fit_mixture_interactions(const PcSaftMixture& mixture, const std::vector<MixtureDatum>& data,
                                          const std::vector<PairSetting>& pairs,
                                          const MixtureFitSettings& settings = {});

}  // namespace vlefit
