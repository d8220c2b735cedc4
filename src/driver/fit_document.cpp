#include "driver/fit_document.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>

#include "deck/data_check.hpp"
#include "deck/deck_inputs.hpp"
#include "deck/deck_validation.hpp"
#include "fit/automatic_start.hpp"
#include "fit/fit_review.hpp"
#include "fit/residuals.hpp"
#include "report/file_target.hpp"
#include "solvers/solvers.hpp"

namespace vlefit {

namespace {

void append(Warnings& to, const Warnings& more) { to.insert(to.end(), more.begin(), more.end()); }

// A failure of the lines the command line writes for it: each without the
// program's prefix (the deck's reader and the data check write it into
// their messages for the command line).
FitFailure failure(int status, const std::vector<std::string>& written) {
    const std::string prefix = "vlefit: ";
    FitFailure out{status, {}};
    for (const std::string& text : written) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
            out.lines.push_back(std::move(line));
            start = end + 1;
        }
    }
    return out;
}

bool ends_with_toml(const std::string& path) {
    if (path.size() < 5) return false;
    std::string tail = path.substr(path.size() - 5);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".toml";
}

}  // namespace

std::string FitFailure::message() const {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

int moved_parameter_count(const RunInputs& inputs, const FitOptions& options) {
    // As the fit holds them (fit_parameters).
    const ParameterFlags inert = inert_parameters(inputs.model);
    int n = 0;
    for (int j : inputs.parameter_indices())
        if (!options.fixed[static_cast<size_t>(j)] && !(options.bounds && inert[static_cast<size_t>(j)])) ++n;
    return n;
}

int FitDocument::status() const {
    if (failure) return failure->status;
    bool unsolved = !fit.at_X.admissible;
    for (const auto& set : fit.at_X.sets)
        for (const PointResult& p : set) unsolved = unsolved || !is_physical(p.status);
    return fit.report.outcome != LeastSquaresStatus::converged || unsolved ? exit_result_unusable : exit_ok;
}

RunResults FitDocument::results() const {
    return RunResults{source,   inputs,    start,   fitted,   fit, seconds, fit.at_X,
                      analysis, options, warnings, version_number(), &sources};
}

RequestRead read_fit_request(const std::string& directory, const std::string& path, const CommandLine& options) {
    RequestRead out;
    const std::string deck_path = path_in(directory, path.empty() ? deck_file_name : path);
    if (ends_with_toml(deck_path)) {
        FitFileRun run;
        try {
            run = prepare_fit_file_run(deck_path, options);
        } catch (const FitFileError& e) {
            out.failure = failure(exit_deck_error, {std::string(e.what())});
            return out;
        }
        FitRequest request;
        request.source = deck_path;
        request.inputs = std::move(run.inputs);
        request.options = fit_options_for(run.options, request.inputs);
        request.bootstrap = run.options.bootstrap;
        request.seed = run.options.seed;
        request.threads = run.options.fit_threads;
        request.warnings = run.warnings;
        request.check_data = false;
        request.sources = run.sources;
        request.automatic = run.automatic;
        request.given = run.given;
        out.warnings = run.warnings;
        if (!run.automatic_summary.empty()) out.console = run.automatic_summary + "\n";
        out.request = std::move(request);
        return out;
    }
    std::ostringstream console;
    DeckContents deck;
    const DeckReadResult read = read_input_deck_file(deck_path, console, deck, nullptr, max_points_per_set_beyond_classic);
    out.console = console.str();
    out.warnings = read.warnings;
    if (!read.ok) {
        out.failure = failure(exit_deck_error, {read.error});
        return out;
    }
    const DeckCheck check = check_deck(deck, deck_path, max_points_per_set_beyond_classic);
    append(out.warnings, check.warnings);
    FitRequest request;
    request.warnings = out.warnings;
    request.deck = true;
    if (!check.ok()) {
        out.failure = failure(exit_deck_error, {*check.error});
        return out;
    }
    request.source = deck_path;
    request.inputs = make_run_inputs(deck);
    request.lines = deck.lines;
    request.options = fit_options_for(options, request.inputs);
    request.bootstrap = options.bootstrap;
    request.seed = options.seed;
    request.threads = options.fit_threads;
    out.request = std::move(request);
    return out;
}

FitDocument fit_document(const FitRequest& request) {
    FitDocument doc;
    doc.source = request.source;
    doc.inputs = request.inputs;
    doc.sources = request.sources;
    doc.options = request.options;
    doc.warnings = request.warnings;
    const RunInputs& inputs = doc.inputs;
    std::ostringstream console;
    try {
        doc.start = inputs.start;
        // The data against the model at the start: any finding about the
        // data refuses the fit, as on the command line.
        // The start evaluated as the command line evaluates it, with the fast
        // scheme, and handed to the fit as its first vector.
        const Evaluation initial = evaluate_points(with_fast_evaluation(inputs), inputs.start);
        const DataCheck data_check = request.check_data
                                         ? check_data_against_model(inputs, initial, request.source, request.lines)
                                         : check_values_against_model(inputs, initial, request.sources);
        if (data_check.refused) {
            std::vector<std::string> lines;
            for (const Warning& w : data_check.findings) lines.push_back(w.message);
            lines.push_back(request.check_data ? nothing_fitted_deck : nothing_fitted_values);
            doc.failure = failure(exit_deck_error, std::move(lines));
            return doc;
        }
        append(doc.warnings, data_check.findings);
        write_point_diagnostics(console, inputs, initial);

        const int M = inputs.residual_count();
        const int N = moved_parameter_count(inputs, doc.options);
        if (M < N) {
            doc.failure = failure(exit_too_few_points,
                                  {"at least " + std::to_string(N) +
                                   " data points are needed to fit " + std::to_string(N) +
                                   " parameters; " + (request.deck ? "the deck has " : "the data have ") +
                                       std::to_string(M)});
            doc.console = console.str();
            return doc;
        }
        std::string refused = option_error(doc.options);
        if (refused.empty()) refused = fixed_start_error(inputs, doc.start, doc.options);
        if (!refused.empty()) {
            doc.failure = failure(exit_usage_error, {refused});
            doc.console = console.str();
            return doc;
        }

        const auto fit_start = std::chrono::steady_clock::now();
        doc.fit = request.automatic ? fit_from_automatic_start(inputs, doc.options, console, request.given).fit
                                    : fit_parameters(inputs, doc.start, doc.options, console, &initial);
        review_fit(inputs, doc.fit, doc.options, FitReviewOptions{!request.automatic});
        doc.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fit_start).count();
        write_point_diagnostics(console, inputs, doc.fit.at_X);
        append(doc.warnings, doc.fit.diagnosis);

        for (int j = 0; j < parameter_slots; ++j) doc.fitted[j] = doc.fit.free(j);
        doc.analysis =
            analyse_fit(inputs, doc.fit.X, doc.fitted, doc.fit.at_X, analysis_options(doc.fit, doc.options));
        if (request.bootstrap > 0)
            add_bootstrap(doc.analysis,
                          bootstrap_fit(inputs, doc.fit, doc.options, {request.bootstrap, request.seed, request.threads}));
        append(doc.warnings, doc.analysis.warnings);
    } catch (const SolverAbort& stop) {
        doc.failure = failure(exit_solver_stopped, {"the solver library stopped the run (error code " +
                                                    std::to_string(stop.code) + ")"});
    }
    doc.console = console.str();
    return doc;
}

FitDocument fit_file_document(const std::string& directory, const std::string& path, const CommandLine& options) {
    RequestRead read = read_fit_request(directory, path, options);
    if (!read.request) {
        FitDocument doc;
        doc.source = path_in(directory, path);
        doc.failure = read.failure;
        doc.warnings = read.warnings;
        doc.console = read.console;
        return doc;
    }
    FitDocument doc = fit_document(*read.request);
    doc.console = read.console + doc.console;
    return doc;
}

}  // namespace vlefit
