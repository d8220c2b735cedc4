// A fit for a program rather than a person at a console: the deck (or the
// fit's inputs given as values) fitted as the command line fits it with
// options, the analysis at the answer, and everything the results document
// holds, returned as one value. Nothing is written to a file; the point
// diagnostics of the console are kept as text.
//
// The same stages as `vlefit --json FILE DECK`: the deck read and checked,
// the data checked against the model at the start, at least five points,
// the fit with the command line's fitting control, its analysis and the
// bootstrap when asked for; so that results_json_text(document.results())
// is the command line's document for the same deck and options.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "deck/input_deck.hpp"
#include "driver/command_line.hpp"
#include "driver/fit_file_options.hpp"
#include "driver/run_fit.hpp"
#include "fit/analysis.hpp"
#include "fit/bootstrap.hpp"
#include "fit/fit.hpp"
#include "fit/run_inputs.hpp"
#include "fit/warnings.hpp"
#include "report/results.hpp"

namespace vlefit {

// What to fit: the inputs, where they came from, and how.
struct FitRequest {
    // The deck's path as the documents name it ("deck" of the results), or
    // the name of data given as values; data-check findings begin with it.
    std::string source;
    RunInputs inputs;
    DeckLines lines;      // where each datum was read; empty for data given as values
    bool deck = false;    // the inputs are a deck's (messages say "the deck")
    FitOptions options;   // fit_options_for(...) for the command line's fitting control
    int bootstrap = 0;    // replicas; 0: none
    std::uint64_t seed = default_bootstrap_seed;
    int threads = 0;      // of the starts and the bootstrap; 0: one per processor
    Warnings warnings;    // of reading the inputs (the deck's reader and range check)
    // A deck's data (and data given as values) are checked against the
    // model as a deck's; a fit file's, whose files name their units, only
    // value by value (check_values_against_model), named by `sources`.
    bool check_data = true;
    DataSources sources;
    // The starts are picked from the data (a fit file without them):
    // fit_from_automatic_start with `given`, the parameters whose start it gives.
    bool automatic = false;
    ParameterFlags given{};
};

// The parameters a fit with `options` moves, whose count the data's must
// reach: the run's (RunInputs::parameter_indices), less those it holds
// (fixed, or without influence on any residual in a bounded fit).
int moved_parameter_count(const RunInputs& inputs, const FitOptions& options);

// A request that could not be made, or a fit that ended before its answer.
struct FitFailure {
    int status = exit_ok;  // the command line's exit status (exit_deck_error, ..., exit_usage_error)
    // The lines the command line writes to its error stream for it (the
    // warnings before the error among them), each without its newline and
    // without the program's prefix "vlefit: ".
    std::vector<std::string> lines;
    std::string message() const;  // the lines joined with newlines
};

// A fit and its analysis: what results_json, results_csv and the exports are
// made from.
struct FitDocument {
    std::optional<FitFailure> failure;  // set: the fit did not reach an answer; nothing below is
    std::string console;                // the point diagnostics the console would show
    std::string source;
    RunInputs inputs;
    ParameterVector start{};
    std::array<bool, parameter_slots> fitted{};
    FitResult fit;
    double seconds = 0.0;  // wall time of the fit
    FitAnalysis analysis;
    FitOptions options;
    Warnings warnings;     // every warning, in the order the command line writes them
    DataSources sources;   // a fit file's: the file, line and DOI of every point

    // The command line's exit status for this result: exit_ok, or
    // exit_result_unusable when the fit did not converge or points have no
    // physical equilibrium at the answer.
    int status() const;
    // The results document's view of this value (refers to it: keep the
    // document alive and unchanged while the view is used).
    RunResults results() const;
};


// Reads and checks the deck at `path` (relative to `directory`) as the
// command line does, with the fitting control of `options`. A file ending
// in ".toml" is a fit file, read as `vlefit fit` reads it (its [output] is
// not written: a request writes nothing).
struct RequestRead {
    std::optional<FitRequest> request;  // empty: `failure` says why
    FitFailure failure;
    Warnings warnings;                  // the reader's and the check's, also before a failure
    std::string console;                // the reader's echo
};
RequestRead read_fit_request(const std::string& directory, const std::string& path, const CommandLine& options);

// Fits a request: the data checked against the model at the start, the point
// count, the fit, the analysis, the bootstrap.
FitDocument fit_document(const FitRequest& request);

// read_fit_request, then fit_document.
FitDocument fit_file_document(const std::string& directory, const std::string& path, const CommandLine& options);

}  // namespace vlefit
