// The documents of a binary-mixture fit: its results JSON (the components,
// the interaction parameter with its standard error, the fit's outcome, the
// deviations and every point as a bubble pressure and, where measured, a
// vapour composition) and the per-point CSV.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "mixture/kij_fit.hpp"
#include "report/write_files.hpp"

namespace vlefit {

inline constexpr const char* mixture_results_file_name = "mixture_results.json";
inline constexpr const char* mixture_points_file_name = "mixture_points.csv";

struct MixtureRun {
    BinaryMixture mixture;  // with the interaction parameter of the answer
    KijForm form = KijForm::constant;
    KijFitResult result;
};

// What a fit came to: "converged" (fitted to convergence, or evaluated, with
// every point solved), "partial" (some points not solved), "not-converged"
// (the fit ended on a limit or stopped early, with points solved), "failed"
// (no point solved at the answer).
const char* mixture_status_name(const KijFitResult& result);

// The results document:
//   {"components": [{"name", "m", "sigma_A", "v00_cc_per_mol", "u0_K",
//                    "association", "kappa", "epsilon_K"}, ...],
//    "status": mixture_status_name,
//    "kij": {"form": "constant" | "a+b/T", "fitted", "parameters":
//            [{"name", "value", "standard_error"}]},
//    "fit": {"outcome" (the solver's, or "failed" without a solved point),
//            "solver_outcome", "stop": null | "evaluation-budget" |
//            "no-point-solved", "iterations", "function_evaluations",
//            "eos_calls"} | null,
//    "statistics": {"points", "solved_points", "aad_p_percent", "aad_y1",
//                   "observations", "degrees_of_freedom", "sum_of_squares"},
//    "points": [{"set": "bubble_pressure" | "vapour_composition", "T_K",
//                "x1", "experimental", "model", "deviation_percent",
//                "status", "line"}, ...]}
// A bubble pressure is in kPa, its deviation 100 (model - exp)/exp; a vapour
// composition is y1, with deviation_percent 100 (model - exp)/exp and
// "deviation" model - exp. A point that was not solved has "model" and the
// deviations null and its "message"; aad_p_percent is null without a solved
// point, aad_y1 without one with y1.
nlohmann::json mixture_results_json(const MixtureRun& run);

// One line per point: T_K,x1,p_kPa,p_model_kPa,p_deviation_percent,y1,
// y1_model,y1_deviation,status (empty cells where there is no value).
std::string mixture_points_csv(const KijFitResult& result);

// Writes both documents into `directory` (write_files_atomically).
WriteResult write_mixture_results(const std::string& directory, const MixtureRun& run);

// The results document of a fit of named pairs (N components, data of
// every kind): the components as above, and
//   "status": as mixture_status_name,
//   "kij": {"form": "pairs", "pairs": [{"pair", "components": [name, name],
//            "form": "constant" | "a+b/T", "fitted", "parameters": [{"name",
//            "value", "standard_error"}]}], "correlations": {"parameters":
//            ["PAIR NAME", ...], "matrix": [[...]]} | null},
//   "fit": as above, "statistics": {"points", "solved_points",
//            "aad_p_percent", "aad_T_percent", "aad_composition",
//            "observations", "degrees_of_freedom", "sum_of_squares"},
//   "points": [{"set": the kind ("bubble_pressure", ..., "liquid_liquid") or
//            "vapour_composition" / "liquid_composition" (the incipient
//            phase's), "file", "line", "T_K", "p_kPa", "x"/"y"/"x_liquid1"/
//            "x_liquid2" (the measured compositions), "experimental",
//            "model", "deviation_percent", "deviation", "status",
//            "roots"}, ...]
// where a composition's experimental and model values are arrays of every
// component's mole fraction, its deviation the first N - 1 differences.
nlohmann::json mixture_fit_results_json(const PcSaftMixture& mixture, const MixtureFitResult& result);

// What a fit of named pairs came to (the names of mixture_status_name).
const char* mixture_fit_status_name(const MixtureFitResult& result);

// One line per point: kind,file,line,T_K,p_kPa,T_model_K,p_model_kPa,
// deviation_percent, then x_<c>, y_<c>, xL1_<c>, xL2_<c> measured and of the
// model for every component c, status (empty cells where there is no value).
std::string mixture_fit_points_csv(const PcSaftMixture& mixture, const MixtureFitResult& result);

}  // namespace vlefit
