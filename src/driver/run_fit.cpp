#include "driver/run_fit.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "fit/automatic_start.hpp"
#include "fit/bootstrap.hpp"
#include "fit/parallel.hpp"
#include "driver/console_buffer.hpp"
#include "deck/data_check.hpp"
#include "deck/deck_validation.hpp"
#include "report/figure_inputs.hpp"
#include "fit/fit.hpp"
#include "fit/fit_review.hpp"
#include "format/free_format.hpp"
#include "deck/input_deck.hpp"
#include "report/file_target.hpp"
#include "report/report_file.hpp"
#include "deck/reports.hpp"
#include "fit/residuals.hpp"
#include "report/results.hpp"
#include "deck/deck_inputs.hpp"
#include "driver/fit_document.hpp"
#include "driver/fit_file_options.hpp"
#include "driver/mixture_run.hpp"
#include "driver/output_places.hpp"
#include "fitfile/fit_file.hpp"
#include "fit/run_inputs.hpp"
#include "report/export.hpp"
#include "report/derived_parameters.hpp"
#include "solvers/solvers.hpp"

namespace vlefit {

namespace {

namespace fs = std::filesystem;

// Waits for an empty line on the keyboard. End of input ends the pause too,
// so a run with no console input goes straight through.
void pause(const RunEnvironment& env) {
    if (env.options.no_pause) return;
    for (;;) {
        free_format_write(env.console, {"Press Enter to continue"});
        env.console.flush();
        std::string line;
        if (!std::getline(env.keyboard, line)) return;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) return;
    }
}

// A path of the options, taken from the run's directory when relative.
std::string resolved(const RunEnvironment& env, const std::string& path) { return path_in(env.directory, path); }

std::string output_folder(const RunEnvironment& env) {
    return env.options.out_dir.empty() ? env.directory : resolved(env, env.options.out_dir);
}

// A report in the output folder (init_guess, output.txt); the documents asked
// for by name (--json, --csv, --plot, --html) are taken from the working
// directory like any program's file arguments.
std::string in_output_folder(const RunEnvironment& env, const std::string& name) {
    return path_in(output_folder(env), name);
}

bool open_report(const RunEnvironment& env, const std::string& name, ReportFile& file) {
    if (file.failed()) {
        env.errors << "vlefit: cannot create the report file \"" << name << "\": " << file.reason() << "\n";
        return false;
    }
    return true;
}

bool close_report(const RunEnvironment& env, const std::string& name, ReportFile& file) {
    if (env.commits != nullptr) {
        std::vector<CommitQueue::Entry> group;
        group.push_back({"vlefit: cannot write the report file \"" + name + "\": ", std::move(file)});
        const std::string failure = env.commits->commit(env.commit_owner, std::move(group));
        if (failure.empty()) return true;
        env.errors << failure << "\n";
        return false;
    }
    if (!file.commit()) {
        env.errors << "vlefit: cannot write the report file \"" << name << "\": " << file.reason() << "\n";
        return false;
    }
    return true;
}

// One results file written whole: a temporary file renamed into place.
bool write_results_file(const RunEnvironment& env, const std::string& path, const std::string& text) {
    ReportFile file(resolved(env, path));
    if (!open_report(env, path, file)) return false;
    file.write(text);
    return close_report(env, path, file);
}

// The folders the run will write into exist (the output folder is created)
// before anything is read or computed, so that a bad target costs no fit.
bool prepare_targets(const RunEnvironment& env) {
    std::error_code ec;
    if (!env.options.out_dir.empty()) {
        const std::string folder = output_folder(env);
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder)) {
            env.errors << "vlefit: cannot create the output folder \"" << env.options.out_dir
                       << "\": " << (ec ? ec.message() : "not a directory") << "\n";
            return false;
        }
    }
    // Each document can be written now (a folder that lets files be created,
    // a name the file system takes), so that a bad one costs no fit.
    std::vector<const std::string*> files{&env.options.json_file, &env.options.csv_file, &env.options.html_file};
    for (const CommandLine::Export& e : env.options.exports) files.push_back(&e.file);
    for (const std::string* file : files) {
        if (file->empty()) continue;
        const fs::path parent = fs::path(resolved(env, *file)).parent_path();
        if (!parent.empty() && !fs::is_directory(parent, ec)) {
            env.errors << "vlefit: cannot write the results file \"" << *file << "\": the folder \""
                       << parent.string() << "\" does not exist\n";
            return false;
        }
        const std::string refused = check_writable(find_file_target(resolved(env, *file)));
        if (!refused.empty()) {
            env.errors << "vlefit: cannot write the results file \"" << *file << "\": " << refused << "\n";
            return false;
        }
    }
    if (!env.options.plot_dir.empty()) {
        const std::string folder = resolved(env, env.options.plot_dir);
        fs::create_directories(folder, ec);
        for (const char* name : {vapour_pressure_figure_name, coexistence_figure_name, deviations_figure_name,
                                 model_curve_file_name}) {
            const std::string refused = check_writable(find_file_target((fs::path(folder) / name).string()));
            if (!refused.empty()) {
                env.errors << "vlefit: cannot write the figure \"" << (fs::path(env.options.plot_dir) / name).string()
                           << "\": " << refused << "\n";
                return false;
            }
        }
    }
    return true;
}

// The fitted parameters for other programs (--export), each file written
// whole; the formats were checked against the model before the fit.
bool write_exports(const RunEnvironment& env, const std::string& deck_path, const std::string& name,
                   const RunInputs& inputs, const ParameterVector& X) {
    ParameterRecord record;
    record.name = name.empty() ? fs::path(deck_path).stem().string() : name;
    record.molar_mass_g_per_mol = inputs.molecular_weight;
    record.model = inputs.model;
    record.values = inputs.complete(X);  // with the fitted model inputs
    for (const CommandLine::Export& e : env.options.exports) {
        // Refused before the fit at the start's model inputs; a fitted one
        // can still end where the format has no counterpart.
        const std::string refused = export_refusal(e.format, record.model, record.values);
        if (!refused.empty()) {
            env.errors << "vlefit: --export " << export_format_name(e.format) << ":" << e.file << ": " << refused
                       << "\n";
            return false;
        }
    }
    for (const CommandLine::Export& e : env.options.exports)
        for (const ExportFile& file : export_files(e.format, record, e.file))
            if (!write_results_file(env, file.path, file.text)) return false;
    return true;
}

// A run that ends before its final report says whether the folder still holds
// the final report of an earlier run, which could be mistaken for this one's.
void note_earlier_final_report(const RunEnvironment& env) {
    std::error_code ec;
    if (!fs::exists(in_output_folder(env, final_report_name), ec)) return;
    std::string folder = output_folder(env);
    if (folder.empty() || folder == ".") {
        const fs::path here = fs::current_path(ec);
        folder = ec ? "the working directory" : here.string();
    }
    env.errors << "vlefit: an " << final_report_name << " from an earlier run is left in " << folder << "\n";
}

// The figures and the report page of a fit, written after every other file
// so that a bad target loses nothing else.
bool write_figures_and_page(const RunEnvironment& env, const std::string& deck_path, const std::string& fluid_name,
                            const RunResults& r) {
    const RunInputs& inputs = r.inputs;
    // The figures are titled by the fluid a fit file names, else by the deck.
    FitFigures figures = fit_figures(inputs, r.final_evaluation,
                                     fluid_name.empty() ? fs::path(deck_path).filename().string() : fluid_name);
    // The model's curve, continued from the fit's own solved points.
    const CriticalPoint& critical = r.analysis.critical;
    if (critical.found()) figures.critical = critical;
    if (r.final_evaluation.admissible) {
        const FluidModel model = make_fluid_model(inputs, r.fit.X);
        figures.curve = model_coexistence_curve(model, solved_coexistence(inputs, r.final_evaluation),
                                                figures.critical, inputs.solve);
    }
    FigureSet svgs;
    try {
        svgs = render_figures(figures);
    } catch (const std::exception& e) {
        env.errors << "vlefit: cannot draw the figures: " << e.what() << "\n";
        return false;
    }
    const CommandLine& o = env.options;
    if (!o.plot_dir.empty()) {
        const std::string folder = resolved(env, o.plot_dir);
        std::error_code ec;
        fs::create_directories(folder, ec);
        const WriteResult written = write_figures(folder, svgs);
        if (!written.ok) {
            env.errors << written.error << "\n";
            return false;
        }
    }
    if (!o.html_file.empty()) {
        ReportPage page;
        page.figures = figures;
        page.deck_path = deck_path;
        page.parameters = parameter_entries(inputs.model, r.fit.X);
        const ParameterUncertainty& u = r.analysis.uncertainty;
        const FamilyDescription& family = inputs.family();
        // The page's entries are the usual parameters in schema order: entry
        // k is the k-th of them.
        std::vector<int> usual;
        for (int j = 0; j < family.parameter_count; ++j)
            if (family.parameters[j].fitted_by_default) usual.push_back(j);
        for (size_t k = 0; k < page.parameters.size() && k < usual.size(); ++k) {
            const ParameterEstimate& e = u.parameters[static_cast<size_t>(usual[k])];
            page.parameters[k].fitted = e.fitted;
            page.parameters[k].standard_error = e.standard_error;
        }
        // The parameters not fitted by default that the run fits, after them.
        for (int j : inputs.parameter_indices()) {
            if (family.parameters[j].fitted_by_default) continue;
            const ParameterEstimate& e = u.parameters[static_cast<size_t>(j)];
            page.parameters.push_back({inputs.parameter_name(j), inputs.parameter_unit(j), r.fit.X[j], e.fitted,
                                       e.standard_error});
        }
        // Each derived parameter right after the one it comes from.
        for (const DerivedEstimate& d : derived_estimates(inputs.model, r.fit.X, u.parameters)) {
            ParameterEntry entry{d.short_name, d.display_unit, d.estimate.value, d.estimate.fitted,
                                 d.estimate.standard_error};
            entry.derived_from = d.from_name;
            const auto at = std::find(usual.begin(), usual.end(), d.from_index);
            page.parameters.insert(page.parameters.begin() + (at - usual.begin()) + 1, entry);
        }
        if (u.names.size() > 1) page.correlation = CorrelationMatrix{u.names, u.correlation};
        page.facts = {{"fit", termination_text(r.fit.report)},
                      {"iterations", std::to_string(r.fit.report.iterations)},
                      {"function evaluations", std::to_string(r.fit.report.function_evaluations)},
                      {r.analysis.weight_p != 1.0 || r.analysis.weight_rho != 1.0 ? "weighted sum of squares"
                                                                                   : "sum of squares",
                       shortest(r.analysis.sum_of_squares)}};
        for (const Warning& w : r.warnings)
            (w.severity == Severity::note ? page.notes : page.warnings).emplace_back(w.code, w.message);
        if (r.sources != nullptr)
            for (const SourceSummary& s : source_summaries(inputs, r.final_evaluation, *r.sources))
                page.sources.push_back({data_set_kinds[s.set]->plural, s.file, s.doi, s.points,
                                        std::isfinite(s.mean_normalised) ? std::optional<double>(s.mean_normalised)
                                                                         : std::nullopt});
        const WriteResult written = write_html_report(resolved(env, o.html_file), page, svgs);
        if (!written.ok) {
            env.errors << written.error << "\n";
            return false;
        }
    }
    return true;
}

// The model's terms as a fit file's run names them on the console.
std::string model_line(const ModelChoice& model) {
    const FamilyDescription& family = model.description();
    if (family.console_terms != nullptr) return family.console_terms(model.options);
    std::string text = family.name;
    for (int i = 0; i < family.option_count; ++i)
        text += std::string(", ") + family.options[i].name + " " + family.options[i].choices[model.options[i]];
    return text;
}

// The fitted parameters in the family's console order after its caption
// (the classic report's "Final fitted parameters m,v00,u0,kappa,epsilon,xp:"),
// or every parameter in schema order after their names.
void write_fitted_parameters(std::ostream& out, const RunInputs& inputs, bool final, const ParameterVector& X) {
    const FamilyDescription& family = inputs.family();
    std::vector<int> order;
    if (family.console_order != nullptr)
        order.assign(family.console_order, family.console_order + family.console_count);
    else
        for (int j = 0; j < family.parameter_count; ++j) order.push_back(j);
    std::string caption;
    if (const char* given = final ? family.final_caption : family.fitted_caption) {
        caption = given;
    } else {
        caption = "Final fitted parameters ";
        for (size_t k = 0; k < order.size(); ++k) caption += (k ? "," : "") + std::string(family.parameters[order[k]].name);
        caption += ":";
    }
    std::vector<FreeItem> items{caption.c_str()};
    const ParameterVector complete = inputs.complete(X);
    for (int j : order) items.push_back(complete[j]);
    free_format_write(out, items.data(), items.size());
}

// Points of an evaluation without a physical equilibrium.
int failed_point_count(const Evaluation& ev) {
    int failed = 0;
    for (const auto& set : ev.sets)
        for (const PointResult& p : set)
            if (!ev.admissible || !is_physical(p.status)) ++failed;
    return failed;
}

// Warnings on the error stream, after the transcript so far, and into the
// run's result.
void pass_on(const RunEnvironment& env, const Warnings& warnings, RunOutcome& outcome) {
    if (warnings.empty()) return;
    env.console.flush();
    for (const Warning& w : warnings) env.errors << w.line << "\n";
    outcome.warnings.insert(outcome.warnings.end(), warnings.begin(), warnings.end());
}

// One run's request and what its stages hand on to the next: the deck read,
// the fit's inputs from it, the fit.
struct RunState {
    std::string deck_path;  // the deck or fit file, as the run names it
    std::string fluid_name;  // of the exports; empty: the deck's file name without extension
    bool from_deck = true;   // false: a fit file (no deck lines, units given by the data files)
    bool classic_reports = true;  // init_guess and output.txt are written
    bool automatic = false;  // the starts are picked from the data (a fit file without them)
    ParameterFlags given{};  // with `automatic`: the parameters whose start the file gives
    DataSources sources;     // of a fit file: the data file and line of every point
    DeckContents deck;
    RunInputs inputs;       // never changed once made
    ParameterVector start{};
    Evaluation initial;     // every point at the start; the fit's first residual vector
    FitResult fit;
    double fit_seconds = 0.0;
    // The bootstrap of the fit, begun on the pool of threads as soon as the
    // fit is done, beside the fit's review and its reports (it starts from
    // the fit's answer, which the review does not change).
    std::unique_ptr<Background<BootstrapResult>> bootstrap;
    bool final_report_written = false;
    // A fit file's documents as placed when the run began, with the command
    // line they were placed under: checked again just before they are
    // written, in case a file took one of their places during the fit.
    std::optional<FitFile> placed;
    CommandLine command_line;
};

// The fit file's documents may still be written where they were placed.
std::optional<int> recheck_places(const RunEnvironment& env, const RunState& run) {
    if (!run.placed) return std::nullopt;
    FitFile file = *run.placed;
    const OutputPlacement placement = place_fit_file_outputs(file, run.command_line, env.directory);
    if (placement.status == 0) return std::nullopt;
    env.console.flush();
    env.errors << "vlefit: " << placement.error << "\n";
    return placement.status;
}

std::optional<int> accept_inputs(const RunEnvironment& env, RunState& run, RunOutcome& outcome);

// The deck read and checked, the fit's inputs from it, then the first pause.
std::optional<int> read_deck(const RunEnvironment& env, RunState& run, RunOutcome& outcome) {
    std::ostream& console = env.console;
    run.deck_path = resolved(env, env.options.deck.empty() ? deck_file_name : env.options.deck);
    // The classic run keeps its deck's capacity; a run with arguments reads more.
    const int32_t capacity = env.options.extended ? max_points_per_set_beyond_classic : max_points_per_set;
    const DeckReadResult read = read_input_deck_file(run.deck_path, console, run.deck, env.stop, capacity);
    outcome.stopped = read.stopped;
    if (!read.ok) {
        console.flush();
        env.errors << read.error << "\n";
        return exit_deck_error;
    }
    // Every value checked before anything is computed: warnings go on, an error ends the run.
    const DeckCheck check = check_deck(run.deck, run.deck_path, capacity);
    outcome.warnings = read.warnings;
    outcome.warnings.insert(outcome.warnings.end(), check.warnings.begin(), check.warnings.end());
    if (!report_deck_check(console, env.errors, read, check)) return exit_deck_error;
    run.inputs = make_run_inputs(run.deck);
    return accept_inputs(env, run, outcome);
}

// What every run does with its inputs once made: an export the model has no
// counterpart in is refused, the counts go into the outcome, then the first
// pause.
std::optional<int> accept_inputs(const RunEnvironment& env, RunState& run, RunOutcome& outcome) {
    std::ostream& console = env.console;
    const RunInputs& inputs = run.inputs;
    // --fix and --bounds name parameters of the run's family.
    {
        CommandLine resolved_names = env.options;
        const std::string refused = resolve_parameter_names(resolved_names, inputs.family());
        if (!refused.empty()) {
            console.flush();
            env.errors << "vlefit: " << refused << "\n";
            return exit_usage_error;
        }
    }
    // An export the model has no counterpart in is refused before anything is computed.
    for (const CommandLine::Export& e : env.options.exports) {
        const std::string refused = export_refusal(e.format, inputs.model, inputs.start);
        if (refused.empty()) continue;
        console.flush();
        env.errors << "vlefit: --export " << export_format_name(e.format) << ":" << e.file << ": " << refused
                   << "\n";
        return exit_report_error;
    }
    outcome.deck_read = true;
    outcome.model = inputs.model;
    outcome.vapour_points = static_cast<int>(inputs.vapour().size());
    outcome.density_points = static_cast<int>(inputs.density().size());
    for (size_t k = 0; k < data_kind_count; ++k) outcome.points[k] = static_cast<int>(inputs.sets[k].points.size());
    pause(env);
    return std::nullopt;
}

// The fit file read and checked and the inputs made from its data files;
// the settings it gives go into `options` where the command line gave none.
std::optional<int> read_fit_file_stage(const RunEnvironment& env, FitFile file, CommandLine& options, RunState& run,
                                       RunOutcome& outcome) {
    std::ostream& console = env.console;
    run.from_deck = false;
    run.classic_reports = !env.options.out_dir.empty();
    FitFileRun prepared;
    try {
        prepared = prepare_fit_file_run(std::move(file), env.options);
    } catch (const FitFileError& e) {
        console.flush();
        env.errors << "vlefit: " << e.what() << "\n";
        return exit_deck_error;
    }
    options = prepared.options;
    run.inputs = std::move(prepared.inputs);
    run.fluid_name = prepared.file.name;
    run.automatic = prepared.automatic;
    run.given = prepared.given;
    run.sources = std::move(prepared.sources);
    outcome.warnings = prepared.warnings;
    const RunInputs& inputs = run.inputs;
    console << "Fit file " << env.options.fit_file << ": " << prepared.file.name << ", "
            << model_line(inputs.model) << "\n";
    console << "Data:";
    const char* separator = " ";
    for (size_t k = 0; k < data_kind_count; ++k) {
        if (inputs.sets[k].points.empty()) continue;
        console << separator << inputs.sets[k].points.size() << " " << data_set_kinds[k]->plural;
        separator = ", ";
    }
    console << "\n";
    if (!prepared.automatic_summary.empty()) console << prepared.automatic_summary << "\n";
    return std::nullopt;
}

// The starting parameters: the data checked against the model there, their
// table and init_guess, then the second pause.
std::optional<int> report_start(const RunEnvironment& env, RunState& run, RunOutcome& outcome) {
    std::ostream& console = env.console;
    const RunInputs& inputs = run.inputs;
    // The starting parameters and their report.
    run.start = inputs.start;
    std::optional<ReportFile> init_guess;
    if (run.classic_reports) {
        init_guess.emplace(in_output_folder(env, initial_report_name));
        if (!open_report(env, initial_report_name, *init_guess)) return exit_report_error;
    }
    // A fit from the command line evaluates with the fast scheme from here on.
    run.initial = evaluate_points(env.options.extended ? with_fast_evaluation(inputs) : inputs, inputs.start);
    const Evaluation& initial = run.initial;
    // The data against the model at the start (units, columns, implausible
    // values): warnings in the classic run, an error on the command line.
    // A fit file's data files name their units: its values are checked one
    // by one, each named by its file and line.
    const DataCheck data_check = run.from_deck ? check_data_against_model(inputs, initial, run.deck_path, run.deck.lines)
                                               : check_values_against_model(inputs, initial, run.sources);
    if (!data_check.findings.empty()) {
        console.flush();
        const bool refused = env.options.extended && data_check.refused;
        for (const Warning& w : data_check.findings)
            env.errors << (refused ? "vlefit: " + w.message : w.line) << "\n";
        if (refused) {
            env.errors << (run.from_deck ? nothing_fitted_deck : nothing_fitted_values) << "\n";
            return exit_deck_error;
        }
        outcome.warnings.insert(outcome.warnings.end(), data_check.findings.begin(), data_check.findings.end());
    }
    write_point_diagnostics(console, inputs, initial);
    free_format_write(console, {"For Initial guess:"});
    free_format_write(console, {"TK,rhol,rhov,Psat,Psat(exp),%Diff in pr."});
    for (size_t i = 0; i < inputs.vapour().size(); ++i) {
        const std::string row = vapour_pressure_row(inputs.vapour()[i], initial.vapour()[i]);
        console << row << "\n";
        if (init_guess) init_guess->write(row + "\n");
    }
    if (init_guess && !close_report(env, initial_report_name, *init_guess)) return exit_report_error;
    pause(env);

    // The classic fit's five parameters (and the model inputs fitted) need
    // as many residuals; a fit with options, those it moves.
    const int M = inputs.residual_count();
    const int N = env.options.extended ? moved_parameter_count(inputs, fit_options_for(env.options, inputs))
                                       : static_cast<int>(inputs.parameter_indices().size());
    if (M < N) {
        console.flush();
        env.errors << "vlefit: at least " << N << " data points are needed to fit " << N
                   << " parameters; the deck has " << M << "\n";
        return exit_too_few_points;
    }
    return std::nullopt;
}

// The fit and what the solver did. With no arguments the classic fit; with
// any, the fit within bounds and with the options given.
std::optional<int> fit_data(const RunEnvironment& env, RunState& run, RunOutcome&) {
    std::ostream& console = env.console;
    const RunInputs& inputs = run.inputs;
    const CommandLine& o = env.options;
    const auto fit_start = std::chrono::steady_clock::now();
    if (o.extended) {
        const FitOptions options = fit_options_for(o, inputs);
        std::string refused = option_error(options);
        if (refused.empty()) refused = fixed_start_error(inputs, run.start, options);
        if (!refused.empty()) {
            env.errors << "vlefit: " << refused << "\n";
            return exit_usage_error;
        }
        run.fit = run.automatic ? fit_from_automatic_start(inputs, options, console, run.given).fit
                                : fit_parameters(inputs, run.start, options, console, &run.initial);
        // On one thread the bootstrap waits for its turn (write_documents).
        const size_t threads = o.fit_threads > 0 ? static_cast<size_t>(o.fit_threads) : allowed_threads();
        if (o.bootstrap > 0 && threads > 1) {
            const BootstrapSettings settings{o.bootstrap, o.seed, o.fit_threads};
            run.bootstrap = std::make_unique<Background<BootstrapResult>>(
                [&inputs, fit = run.fit, options, settings] { return bootstrap_fit(inputs, fit, options, settings); });
        }
        // What a second look finds: the data alone beyond a default bound,
        // a lower optimum from the data's own starts.
        review_fit(inputs, run.fit, options, FitReviewOptions{!run.automatic});
    } else {
        run.fit = fit_parameters(inputs, run.start, console, &run.initial);
    }
    run.fit_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - fit_start).count();
    free_format_write(console, {"***** Optimization done*******"});
    const FitResult& fit = run.fit;
    console << solver_counts_block(fit.report.iterations, fit.report.function_evaluations,
                                   fit.report.jacobian_evaluations);
    write_fitted_parameters(console, inputs, false, fit.X);
    return std::nullopt;
}

// The final evaluation, the fit's diagnosis, the final tables and output.txt.
std::optional<int> report_fit(const RunEnvironment& env, RunState& run, RunOutcome& outcome) {
    std::ostream& console = env.console;
    const RunInputs& inputs = run.inputs;
    const CommandLine& o = env.options;
    const FitResult& fit = run.fit;
    const Evaluation& final_ev = fit.at_X;
    write_point_diagnostics(console, inputs, final_ev);
    // What looks wrong with the fit: a limit reached, unsolved points at the
    // answer, deviations far above the model's, a bound, no move at all.
    const Warnings diagnosis = o.extended ? fit.diagnosis : diagnose_fit(inputs, fit, final_ev);
    pass_on(env, diagnosis, outcome);
    std::optional<ReportFile> output;
    if (run.classic_reports) {
        output.emplace(in_output_folder(env, final_report_name));
        if (!open_report(env, final_report_name, *output)) return exit_report_error;
    }
    write_fitted_parameters(console, inputs, true, fit.X);
    double vapour_sum = 0.0;
    double density_sum = 0.0;
    free_format_write(console, {"SET 1:"});
    for (size_t i = 0; i < inputs.vapour().size(); ++i) {
        const std::string row = vapour_pressure_row(inputs.vapour()[i], final_ev.vapour()[i]);
        console << row << "\n";
        vapour_sum += percent_deviation(final_ev.vapour()[i].p_kPa, inputs.vapour()[i].value);
        if (output) output->write(row + "\n");
    }
    free_format_write(console, {"SET 2:"});
    for (size_t i = 0; i < inputs.density().size(); ++i) {
        const std::string row = liquid_density_row(inputs.density()[i], final_ev.density()[i]);
        console << row << "\n";
        if (output) output->write(row + "\n");
        density_sum += percent_deviation(final_ev.density()[i].rho_liquid, inputs.density()[i].value);
    }
    const int NP = static_cast<int>(inputs.vapour().size());
    const int ND = static_cast<int>(inputs.density().size());
    const double vapour_average = vapour_sum / static_cast<double>(NP);
    const double density_average = density_sum / static_cast<double>(ND);
    console << deviation_block(NP, vapour_average, ND, density_average);
    console << further_sets_block(inputs, final_ev);  // nothing without the further kinds
    if (output && !close_report(env, final_report_name, *output)) return exit_report_error;
    run.final_report_written = true;
    outcome.fitted = true;
    outcome.start = run.start;
    outcome.X = fit.X;
    outcome.in_run = fit.in_run;
    const AverageDeviations aad = average_deviations(inputs, final_ev);
    outcome.aad_vapour_percent = aad.vapour_pressure;
    outcome.aad_density_percent = aad.liquid_density;
    outcome.aad_percent = aad.sets;
    outcome.failed_points = failed_point_count(final_ev);
    outcome.report = fit.report;
    outcome.fit_seconds = run.fit_seconds;
    return std::nullopt;
}

// Beyond the classic run: the fit analysed at its answer, the results
// documents, the figures and the exports.
std::optional<int> write_documents(const RunEnvironment& env, RunState& run, RunOutcome& outcome) {
    std::ostream& console = env.console;
    const RunInputs& inputs = run.inputs;
    const CommandLine& o = env.options;
    const FitResult& fit = run.fit;
    const Evaluation& final_ev = fit.at_X;
    const bool documents = !o.json_file.empty() || !o.csv_file.empty() || !o.plot_dir.empty() ||
                           !o.html_file.empty();
    if (o.extended || documents) {
        std::array<bool, parameter_slots> fitted;
        for (int j = 0; j < parameter_slots; ++j) fitted[j] = fit.free(j);
        const FitOptions options = o.extended ? fit_options_for(o, inputs) : FitOptions{};
        FitAnalysis analysis = analyse_fit(inputs, fit.X, fitted, final_ev, analysis_options(fit, options));
        if (run.bootstrap)
            add_bootstrap(analysis, run.bootstrap->get());
        else if (o.bootstrap > 0)
            add_bootstrap(analysis, bootstrap_fit(inputs, fit, options, {o.bootstrap, o.seed, o.fit_threads}));
        // What the analysis found suspicious, after the fit's own warnings.
        pass_on(env, analysis.warnings, outcome);
        // Sources of one set that disagree beyond their stated uncertainties.
        pass_on(env, source_consistency_warnings(source_summaries(inputs, final_ev, run.sources)), outcome);
        const RunResults results{run.deck_path, inputs, run.start, fitted, fit, run.fit_seconds, final_ev, analysis,
                                 options,   outcome.warnings, version_number(), &run.sources};
        for (int j = 0; j < parameter_slots; ++j)
            outcome.standard_error[j] = analysis.uncertainty.parameters[static_cast<size_t>(j)].standard_error;
        if (o.extended) console << uncertainty_block(results) << starts_block(fit, inputs);
        if (const std::optional<int> status = recheck_places(env, run)) return status;
        if (!o.json_file.empty() && !write_results_file(env, o.json_file, results_json_text(results)))
            return exit_report_error;
        if (!o.csv_file.empty() && !write_results_file(env, o.csv_file, results_csv(inputs, final_ev)))
            return exit_report_error;
        if ((!o.plot_dir.empty() || !o.html_file.empty()) && !write_figures_and_page(env, run.deck_path, run.fluid_name, results))
            return exit_report_error;
        if (!write_exports(env, run.deck_path, run.fluid_name, inputs, fit.X)) return exit_report_error;
    }
    return std::nullopt;
}

// The stages after the inputs are made, the last pause and the verdict.
int finish(const RunEnvironment& env, RunState& state, RunOutcome& outcome) {
    for (auto stage : {report_start, fit_data, report_fit, write_documents})
        if (const std::optional<int> status = stage(env, state, outcome)) return *status;
    const CommandLine& o = env.options;
    const FitResult& fit = state.fit;
    // The last pause.
    pause(env);
    // On the command line a result that is not usable is not a success.
    if (o.extended && (fit.report.outcome != LeastSquaresStatus::converged || outcome.failed_points > 0))
        return exit_result_unusable;
    return exit_ok;
}

int run(const RunEnvironment& env, RunState& state, RunOutcome& outcome) {
    if (env.options.fit_file.empty()) {
        if (!prepare_targets(env)) return exit_report_error;
        if (const std::optional<int> status = read_deck(env, state, outcome)) return *status;
        return finish(env, state, outcome);
    }
    state.deck_path = resolved(env, env.options.fit_file);
    FitFile file;
    try {
        file = read_fit_file(state.deck_path, env.stop);
    } catch (const FitFileError& e) {
        outcome.stopped = e.stopped;
        env.console.flush();
        env.errors << "vlefit: " << e.what() << "\n";
        state.classic_reports = !env.options.out_dir.empty();
        return exit_deck_error;
    }
    // Where the documents it names go, and whether they may go there, is
    // settled before anything else of it is read.
    const OutputPlacement placement = place_fit_file_outputs(file, env.options, env.directory);
    if (placement.status != 0) {
        env.console.flush();
        env.errors << "vlefit: " << placement.error << "\n";
        state.classic_reports = !env.options.out_dir.empty();
        return placement.status;
    }
    state.placed = file;
    state.command_line = env.options;
    // A binary mixture's fit file runs the mixture's fit.
    if (file.is_mixture()) {
        state.classic_reports = false;
        return run_mixture_fit(env, file);
    }
    // A fit file names documents of its own: the targets are checked once
    // it is read, still before anything is computed.
    CommandLine options = env.options;
    if (const std::optional<int> status = read_fit_file_stage(env, std::move(file), options, state, outcome)) return *status;
    const RunEnvironment with_file{env.directory, env.console, env.errors, env.keyboard,
                                   options,       env.stop,    env.commits, env.commit_owner};
    if (!prepare_targets(with_file)) return exit_report_error;
    if (const std::optional<int> status = accept_inputs(with_file, state, outcome)) return *status;
    return finish(with_file, state, outcome);
}

}  // namespace

int run_fit(const RunEnvironment& env) { return run_fit_outcome(env).status; }

RunOutcome run_fit_outcome(const RunEnvironment& env) {
    RunOutcome outcome;
    RunState state;
    int status = exit_ok;
    try {
        status = run(env, state, outcome);
    } catch (const SolverAbort& stop) {
        env.console.flush();
        env.errors << "vlefit: the solver library stopped the run (error code " << stop.code << ")\n";
        status = exit_solver_stopped;
    }
    if (!state.final_report_written && state.classic_reports) note_earlier_final_report(env);

    // The transcript is the only place the fitted parameters appear: losing
    // it (a full disk, a closed stdout) fails the run.
    env.console.flush();
    if (!env.console) {
        env.errors << "vlefit: cannot write the console transcript: " << console_failure_reason(env.console)
                   << "\n";
        if (status == exit_ok) status = exit_report_error;
    }
    outcome.status = status;
    return outcome;
}

}  // namespace vlefit
