// The documents of a fit: the results document (JSON), the per-point table
// (CSV) and the console blocks of the uncertainty and of several starts.
#pragma once

#include <array>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "fit/analysis.hpp"
#include "fit/fit.hpp"
#include "fit/set_deviations.hpp"
#include "fit/residuals.hpp"
#include "fit/run_inputs.hpp"
#include "fit/data_sources.hpp"
#include "fit/warnings.hpp"
#include "format/number_text.hpp"

namespace vlefit {

// Everything the results document holds.
struct RunResults {
    std::string deck_path;
    const RunInputs& inputs;
    ParameterVector start{};
    std::array<bool, parameter_slots> fitted{};
    FitResult fit;
    double seconds = 0.0;           // wall time of the fit
    const Evaluation& final_evaluation;
    const FitAnalysis& analysis;
    // The fit's settings: what parameters were asked to stay fixed, the
    // weights and the bounds (none: unbounded).
    FitOptions options{};
    const Warnings& warnings;       // every warning of the run, in the order written
    std::string program_version = {};  // e.g. "0.2.0"
    // Where every point came from (a fit file's data files: the file, line
    // and DOI of each); null or a set without entries: not known (a deck).
    const DataSources* sources = nullptr;
};

// How a point was solved, as the results name it.
const char* status_name(PointStatus status, bool evaluated);

// How a fit ended, in words.
std::string termination_text(const LeastSquaresReport& report);

// The points of one data set from one source (a data file), at the fit's
// answer: how many, the DOI of the file, and the mean of the residuals
// (model - datum) / u of the points with a stated uncertainty u (NaN when
// none has one, or none was solved).
struct SourceSummary {
    std::size_t set = 0;  // position in data_set_kinds
    std::string file;     // as the fit file names it
    std::string doi;
    std::size_t points = 0;
    std::size_t normalised_points = 0;  // with an uncertainty, solved
    double mean_normalised = 0.0;       // NaN without such points
};

// Per set and file, in the order of the sets and of the files' first points.
std::vector<SourceSummary> source_summaries(const RunInputs& inputs, const Evaluation& ev, const DataSources& sources);

// A warning (code "sources-disagree") for each set two of whose sources'
// mean normalised residuals differ by more than `limit` (their stated
// standard uncertainties): the set, the two files and the two means.
std::vector<Warning> source_consistency_warnings(const std::vector<SourceSummary>& summaries, double limit = 2.0);

nlohmann::json results_json(const RunResults& results);
std::string results_json_text(const RunResults& results);

// The per-point table: a header row, then one row per point, RFC 4180,
// numbers in shortest round-trip form; a value that does not exist (null in
// the JSON document: NaN or infinite) is an empty field.
std::string results_csv(const RunInputs& inputs, const Evaluation& ev);

// The console block after the classic report: parameters with standard
// errors and intervals, correlations, condition number, the bootstrap's
// intervals when there is one, critical point.
std::string uncertainty_block(const RunResults& results);

// The console block of a fit from several starts: how many reached the best
// optimum, where the others ended, the spread of the parameters among the
// best. Empty for a single start.
std::string starts_block(const FitResult& fit, const RunInputs& inputs);

// The console block of the kinds beyond the saturation pressure and
// densities (enthalpies of vaporization, speeds of sound, ... the critical
// point's targets): for each such set with points, every point (T, the
// experimental and the model's value in the kind's unit, the deviation in
// percent, the state's status) and the set's average absolute deviation.
// Empty for a run without them.
std::string further_sets_block(const RunInputs& inputs, const Evaluation& ev);

}  // namespace vlefit
