// `vlefit fit FILE.toml` for a mixture: the components from the file (or
// from their pure fits' results), the data files, the interaction
// parameters fitted (or evaluated when fixed), the transcript and the
// documents asked for. Today's binary files (two components, [mixture] kij,
// kij_a or kij_b, T_K,x1,y1,p_kPa tables) take the binary fit; pairs named
// in [mixture.kij], more components, a [[data]] kind or tables whose columns
// name the components take the fit of every pair (fit_mixture_interactions).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/run_fit.hpp"
#include "mixture/kij_fit.hpp"
#include "report/mixture_results.hpp"
#include "fitfile/fit_file.hpp"

namespace vlefit {

// The mixture fit of `file` (file.is_mixture()) with the options of the
// command line, without its transcript and documents: the components, the
// data points, the settings and the fit at the answer, or why the fit cannot
// be made (the options, the file, a component or a data file).
struct MixtureFit {
    int status = exit_ok;  // exit_usage_error or exit_deck_error when `run` is empty
    std::string error;     // then: the message, without the program's prefix
    std::vector<MixtureComponent> components;
    std::vector<BinaryPoint> data;
    KijFitSettings settings;
    std::optional<MixtureRun> run;  // the mixture at the answer and the fit's result
    // The file is a fit of named pairs, of more than two components or of
    // data naming their components: the N-component fit, which
    // run_mixture_fit runs (`run` is then empty, with `error` saying so).
    bool n_components = false;
};
MixtureFit fit_mixture_file(const FitFile& file, const CommandLine& options);

// Runs the mixture fit of `file` (file.is_mixture()) with the options of
// `env` (the file's [output] where the command line names no document).
// Returns the exit status: 0, 1 (the file, a component or a data file cannot
// be used), 2 (a document cannot be written), 3 (fewer residuals than fitted
// parameters, a fit of named pairs), 5 (the fit did not converge or a point
// is not solved at the answer), 64 (an option a mixture fit does not take).
int run_mixture_fit(const RunEnvironment& env, const FitFile& file);

// What makes a fit's result not usable, one sentence each: an early stop (its
// budget spent, or `unsolved_run_limit` evaluations in a row without a solved
// point), a limit reached, no point solved, points not solved.
std::vector<std::string> mixture_fit_problems(const KijFitResult& result, int unsolved_run_limit);
std::vector<std::string> mixture_fit_problems(const MixtureFitResult& result, int unsolved_run_limit);

}  // namespace vlefit
