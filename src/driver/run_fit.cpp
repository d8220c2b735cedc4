#include "driver/run_fit.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "driver/console_buffer.hpp"
#include "driver/data_check.hpp"
#include "driver/deck_validation.hpp"
#include "driver/figure_inputs.hpp"
#include "driver/fit.hpp"
#include "driver/free_format.hpp"
#include "driver/input_deck.hpp"
#include "driver/report_file.hpp"
#include "driver/reports.hpp"
#include "driver/residuals.hpp"
#include "driver/results.hpp"
#include "driver/run_inputs.hpp"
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
std::string resolved(const RunEnvironment& env, const std::string& path) {
    if (path.empty() || fs::path(path).is_absolute() || env.directory.empty() || env.directory == ".")
        return path;
    return env.directory + "/" + path;
}

std::string output_folder(const RunEnvironment& env) {
    return env.options.out_dir.empty() ? env.directory : resolved(env, env.options.out_dir);
}

// A file in the output folder; an absolute path stays as it is.
std::string in_output_folder(const RunEnvironment& env, const std::string& name) {
    const std::string folder = output_folder(env);
    if (fs::path(name).is_absolute() || folder.empty() || folder == ".") return name;
    return folder + "/" + name;
}

bool open_report(const RunEnvironment& env, const std::string& name, ReportFile& file) {
    if (file.failed()) {
        env.errors << "vlefit: cannot create the report file \"" << name << "\": " << file.reason() << "\n";
        return false;
    }
    return true;
}

bool close_report(const RunEnvironment& env, const std::string& name, ReportFile& file) {
    if (!file.commit()) {
        env.errors << "vlefit: cannot write the report file \"" << name << "\": " << file.reason() << "\n";
        return false;
    }
    return true;
}

// One results file written whole: a temporary file renamed into place.
bool write_results_file(const RunEnvironment& env, const std::string& path, const std::string& text) {
    ReportFile file(in_output_folder(env, path));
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
    for (const std::string* file : {&env.options.json_file, &env.options.csv_file}) {
        if (file->empty()) continue;
        const fs::path parent = fs::path(in_output_folder(env, *file)).parent_path();
        if (!parent.empty() && !fs::is_directory(parent, ec)) {
            env.errors << "vlefit: cannot write the results file \"" << *file << "\": the folder \""
                       << parent.string() << "\" does not exist\n";
            return false;
        }
    }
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
bool write_figures_and_page(const RunEnvironment& env, const std::string& deck_path, const RunResults& r) {
    const RunInputs& inputs = r.inputs;
    FitFigures figures = fit_figures(inputs, r.final_evaluation, fs::path(deck_path).filename().string());
    double T_lowest = INFINITY;
    for (const auto& p : inputs.vapour) T_lowest = std::min(T_lowest, p.T);
    for (const auto& p : inputs.density) T_lowest = std::min(T_lowest, p.T);
    const CriticalPoint& critical = r.analysis.critical;
    if (r.final_evaluation.admissible && std::isfinite(T_lowest) && critical.found()) {
        const EosModel model = make_eos_model(inputs.model, from_vector(r.fit.X.data()));
        figures.critical = critical;
        figures.curve = model_coexistence_curve(model, T_lowest, critical, inputs.solve);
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
        const std::string folder = in_output_folder(env, o.plot_dir);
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
        page.parameters = parameter_entries(from_vector(r.fit.X.data()));
        const ParameterUncertainty& u = r.analysis.uncertainty;
        for (size_t j = 0; j < page.parameters.size() && j < u.parameters.size(); ++j) {
            page.parameters[j].fitted = u.parameters[j].fitted;
            page.parameters[j].standard_error = u.parameters[j].standard_error;
        }
        if (u.names.size() > 1) page.correlation = CorrelationMatrix{u.names, u.correlation};
        page.facts = {{"fit", termination_text(r.fit.report)},
                      {"iterations", std::to_string(r.fit.report.iterations)},
                      {"function evaluations", std::to_string(r.fit.report.function_evaluations)},
                      {"sum of squares", shortest(r.analysis.sum_of_squares)}};
        const WriteResult written = write_html_report(in_output_folder(env, o.html_file), page, svgs);
        if (!written.ok) {
            env.errors << written.error << "\n";
            return false;
        }
    }
    return true;
}

// The fitting control of a command line: the default bounds unless
// unbounded, changed as asked.
FitOptions fit_options(const CommandLine& o) {
    FitOptions options = controlled_fit_options();
    options.fixed = o.fixed;
    options.weight_p = o.weight_p;
    options.weight_rho = o.weight_rho;
    options.starts = o.starts;
    options.threads = o.fit_threads;
    if (!o.bounded) {
        options.bounds.reset();
    } else {
        for (const CommandLine::BoundChange& c : o.bound_changes) {
            options.bounds->lower[c.parameter] = c.lower;
            options.bounds->upper[c.parameter] = c.upper;
        }
    }
    return options;
}

void write_fitted_parameters(std::ostream& out, const char* caption, const ParameterVector& X, double xp) {
    free_format_write(out, {caption, X[2], X[0], X[1], X[3], X[4], xp});
}

// Points of an evaluation without a physical equilibrium.
int failed_point_count(const Evaluation& ev) {
    int failed = 0;
    for (const auto* set : {&ev.vapour, &ev.density})
        for (const PointResult& p : *set)
            if (!ev.admissible || !is_physical(p.status)) ++failed;
    return failed;
}

int run(const RunEnvironment& env, bool& final_report_written, RunOutcome& outcome) {
    std::ostream& console = env.console;
    if (!prepare_targets(env)) return exit_report_error;

    // The deck, then the first pause.
    const std::string deck_path = resolved(env, env.options.deck.empty() ? deck_file_name : env.options.deck);
    DeckContents deck;
    const DeckReadResult read = read_input_deck_file(deck_path, console, deck);
    if (!read.ok) {
        console.flush();
        env.errors << read.error << "\n";
        return exit_deck_error;
    }
    // Every value checked before anything is computed: warnings go on, an error ends the run.
    if (!report_deck_check(console, env.errors, read, check_deck(deck, deck_path))) return exit_deck_error;
    const RunInputs inputs = make_run_inputs(deck);
    outcome.deck_read = true;
    outcome.model = inputs.model;
    outcome.vapour_points = static_cast<int>(inputs.vapour.size());
    outcome.density_points = static_cast<int>(inputs.density.size());
    pause(env);

    // The starting parameters and their report.
    const int M = inputs.residual_count();
    const ParameterVector start = to_vector(inputs.start);
    ReportFile init_guess(in_output_folder(env, initial_report_name));
    if (!open_report(env, initial_report_name, init_guess)) return exit_report_error;
    const Evaluation initial = evaluate_points(inputs, inputs.start);
    // The data against the model at the start (units, columns, implausible
    // values): warnings in the classic run, an error on the command line.
    const DataCheck data_check = check_data_against_model(inputs, initial, deck_path, deck.lines);
    if (!data_check.findings.empty()) {
        console.flush();
        const bool refused = env.options.extended && data_check.refused;
        for (const Warning& w : data_check.findings)
            env.errors << (refused ? "vlefit: " + w.message : w.line) << "\n";
        if (refused) {
            env.errors << "vlefit: nothing is fitted: the data do not look like T (K), P (kPa) and rho_l "
                          "(mol/cm3) for this model, as said above\n";
            return exit_deck_error;
        }
    }
    write_point_diagnostics(console, inputs, initial);
    free_format_write(console, {"For Initial guess:"});
    free_format_write(console, {"TK,rhol,rhov,Psat,Psat(exp),%Diff in pr."});
    for (size_t i = 0; i < inputs.vapour.size(); ++i) {
        const std::string row = point_row(inputs.vapour[i], initial.vapour[i]);
        console << row << "\n";
        init_guess.write(row + "\n");
    }
    if (!close_report(env, initial_report_name, init_guess)) return exit_report_error;
    pause(env);

    // Five parameters need at least five residuals.
    if (M < parameter_count) {
        console.flush();
        env.errors << "vlefit: at least " << parameter_count << " data points are needed to fit "
                   << parameter_count << " parameters; the deck has " << M << "\n";
        return exit_too_few_points;
    }

    // The fit and what the solver did. With no arguments the classic fit;
    // with any, the fit within bounds and with the options given.
    const CommandLine& o = env.options;
    const auto fit_start = std::chrono::steady_clock::now();
    FitResult fit;
    if (o.extended) {
        const FitOptions options = fit_options(o);
        const std::string refused = option_error(options);
        if (!refused.empty()) {
            env.errors << "vlefit: " << refused << "\n";
            return exit_usage_error;
        }
        fit = fit_parameters(inputs, start, options, console);
    } else {
        fit = fit_parameters(inputs, start, console);
    }
    const double fit_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - fit_start).count();
    free_format_write(console, {"***** Optimization done*******"});
    console << solver_counts_block(fit.report.iterations, fit.report.function_evaluations,
                                   fit.report.jacobian_evaluations);
    write_fitted_parameters(console, "Final fitted parameters m,v00,u0,kappa,epsilon,xp, lambda:", fit.X,
                            inputs.model.xp);

    // The final evaluation and its report.
    const Evaluation& final_ev = fit.at_X;
    write_point_diagnostics(console, inputs, final_ev);
    // What looks wrong with the fit: a limit reached, unsolved points at the
    // answer, deviations far above the model's, a bound, no move at all.
    const Warnings diagnosis = o.extended ? fit.diagnosis : diagnose_fit(inputs, fit, final_ev);
    if (!diagnosis.empty()) {
        console.flush();
        for (const Warning& w : diagnosis) env.errors << w.line << "\n";
    }
    ReportFile output(in_output_folder(env, final_report_name));
    if (!open_report(env, final_report_name, output)) return exit_report_error;
    write_fitted_parameters(console, "Final fitted parameters m,v00,u0,kappa,epsilon,xp:", fit.X,
                            inputs.model.xp);
    double vapour_sum = 0.0;
    double density_sum = 0.0;
    free_format_write(console, {"SET 1:"});
    for (size_t i = 0; i < inputs.vapour.size(); ++i) {
        const std::string row = point_row(inputs.vapour[i], final_ev.vapour[i]);
        console << row << "\n";
        vapour_sum += percent_deviation(final_ev.vapour[i].p_kPa, inputs.vapour[i].P_exp);
        output.write(row + "\n");
    }
    free_format_write(console, {"SET 2:"});
    for (size_t i = 0; i < inputs.density.size(); ++i) {
        const std::string row = point_row(inputs.density[i], final_ev.density[i]);
        console << row << "\n";
        output.write(row + "\n");
        density_sum += percent_deviation(final_ev.density[i].rho_liquid, inputs.density[i].rho_l_exp);
    }
    const int NP = static_cast<int>(inputs.vapour.size());
    const int ND = static_cast<int>(inputs.density.size());
    const double vapour_average = vapour_sum / static_cast<double>(NP);
    const double density_average = density_sum / static_cast<double>(ND);
    console << deviation_block(NP, vapour_average, ND, density_average);
    if (!close_report(env, final_report_name, output)) return exit_report_error;
    final_report_written = true;
    outcome.fitted = true;
    outcome.start = start;
    outcome.X = fit.X;
    const AverageDeviations aad = average_deviations(inputs, final_ev);
    outcome.aad_vapour_percent = aad.vapour_pressure;
    outcome.aad_density_percent = aad.liquid_density;
    outcome.failed_points = failed_point_count(final_ev);
    outcome.report = fit.report;
    outcome.fit_seconds = fit_seconds;

    // Beyond the classic run: the fit analysed at its answer, and the results
    // documents.
    const bool documents = !o.json_file.empty() || !o.csv_file.empty() || !o.plot_dir.empty() ||
                           !o.html_file.empty();
    if (o.extended || documents) {
        std::array<bool, parameter_count> fitted;
        for (int j = 0; j < parameter_count; ++j) fitted[j] = !fit.fixed[j];
        const FitAnalysis analysis = analyse_fit(inputs, fit.X, fitted, final_ev);
        const RunResults results{deck_path, inputs, start, fitted, fit, fit_seconds, final_ev, analysis};
        for (int j = 0; j < parameter_count; ++j)
            outcome.standard_error[j] = analysis.uncertainty.parameters[static_cast<size_t>(j)].standard_error;
        if (o.extended) console << uncertainty_block(results) << starts_block(fit);
        if (!o.json_file.empty() && !write_results_file(env, o.json_file, results_json_text(results)))
            return exit_report_error;
        if (!o.csv_file.empty() && !write_results_file(env, o.csv_file, results_csv(inputs, final_ev)))
            return exit_report_error;
        if ((!o.plot_dir.empty() || !o.html_file.empty()) && !write_figures_and_page(env, deck_path, results))
            return exit_report_error;
    }

    // The last pause.
    pause(env);
    return exit_ok;
}

}  // namespace

int run_fit(const RunEnvironment& env) { return run_fit_outcome(env).status; }

RunOutcome run_fit_outcome(const RunEnvironment& env) {
    RunOutcome outcome;
    bool final_report_written = false;
    int status = exit_ok;
    try {
        status = run(env, final_report_written, outcome);
    } catch (const SolverStop& stop) {
        env.console.flush();
        env.errors << "vlefit: the solver library stopped the run (error code " << stop.code << ")\n";
        status = exit_solver_stopped;
    }
    if (!final_report_written) note_earlier_final_report(env);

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
