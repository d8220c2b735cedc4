#include "driver/run_fit.hpp"

#include <array>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "driver/console_buffer.hpp"
#include "driver/free_format.hpp"
#include "driver/input_deck.hpp"
#include "driver/report_file.hpp"
#include "driver/reports.hpp"
#include "driver/residuals.hpp"
#include "solvers/solvers.hpp"

namespace vlefit {

namespace {

constexpr int parameter_count = 5;
constexpr int max_residuals = 2 * max_points_per_set;

// Fixed storage of the least-squares solver.
struct FitWorkspace {
    std::array<double, parameter_count> XSCALE{};  // all 0: internal scaling chooses
    std::array<double, max_residuals> FSCALE{};    // all 0: unit weights
    std::array<double, max_residuals> residuals{};
    std::array<double, max_residuals * parameter_count> FJAC{};
};

// Waits for an empty line on the keyboard. End of input ends the pause too,
// so a run with no console input goes straight through.
void pause(const RunEnvironment& env) {
    for (;;) {
        free_format_write(env.console, {"Press Enter to continue"});
        env.console.flush();
        std::string line;
        if (!std::getline(env.keyboard, line)) return;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) return;
    }
}

std::string in_directory(const RunEnvironment& env, const char* name) {
    if (env.directory.empty() || env.directory == ".") return name;
    return env.directory + "/" + name;
}

bool open_report(const RunEnvironment& env, const char* name, ReportFile& file) {
    if (file.failed()) {
        env.errors << "vlefit: cannot create the report file \"" << name << "\": " << file.reason()
                   << "\n";
        return false;
    }
    return true;
}

bool close_report(const RunEnvironment& env, const char* name, ReportFile& file) {
    if (!file.commit()) {
        env.errors << "vlefit: cannot write the report file \"" << name << "\": " << file.reason()
                   << "\n";
        return false;
    }
    return true;
}

// A run that ends before its final report says whether the folder still holds
// the final report of an earlier run, which could be mistaken for this one's.
void note_earlier_final_report(const RunEnvironment& env) {
    std::error_code ec;
    if (!std::filesystem::exists(in_directory(env, final_report_name), ec)) return;
    std::string folder = env.directory;
    if (folder.empty() || folder == ".") {
        const std::filesystem::path here = std::filesystem::current_path(ec);
        folder = ec ? "the working directory" : here.string();
    }
    env.errors << "vlefit: an " << final_report_name << " from an earlier run is left in " << folder
               << "\n";
}

void write_fitted_parameters(std::ostream& out, const char* caption,
                             const std::array<double, parameter_count>& X, const RunConfig& config) {
    free_format_write(out, {caption, X[2], X[0], X[1], X[3], X[4], config.xp});
}

int run(const RunEnvironment& env, RunRecords& run, std::array<double, max_residuals>& residuals,
        bool& final_report_written) {
    std::ostream& console = env.console;
    run.console = &console;

    // The deck, then the first pause.
    DeckContents deck;
    const DeckReadResult read =
        read_input_deck_file(in_directory(env, deck_file_name), console, deck);
    if (!read.ok) {
        console.flush();
        env.errors << read.error << "\n";
        return exit_deck_error;
    }
    run.config = deck.config;
    run.params = deck.start;
    run.vapour = deck.vapour;
    run.density = deck.density;
    pause(env);

    // The starting parameters and their report.
    const int M = run.vapour.count + run.density.count;
    const std::array<double, parameter_count> start = {deck.start.v00, deck.start.u0, deck.start.m,
                                                       deck.start.kappa, deck.start.epsilon};
    ReportFile init_guess(in_directory(env, initial_report_name));
    if (!open_report(env, initial_report_name, init_guess)) return exit_report_error;
    fit_residuals(M, parameter_count, start.data(), residuals.data(), run);
    free_format_write(console, {"For Initial guess:"});
    free_format_write(console, {"TK,rhol,rhov,Psat,Psat(exp),%Diff in pr."});
    for (int i = 0; i < run.vapour.count; ++i) {
        const std::string row = point_row(run.vapour.points[i]);
        console << row << "\n";
        init_guess.write(row + "\n");
    }
    if (!close_report(env, initial_report_name, init_guess)) return exit_report_error;
    pause(env);

    // Five parameters need at least five residuals.
    if (M < parameter_count) {
        console.flush();
        env.errors << "vlefit: at least " << parameter_count
                   << " data points are needed to fit " << parameter_count
                   << " parameters; the deck has " << M << "\n";
        return exit_too_few_points;
    }

    // The fit and what the solver did.
    const FitResult fit = fit_parameters(run, start);
    free_format_write(console, {"***** Optimization done*******"});
    console << solver_counts_block(fit.iterations, fit.function_evaluations,
                                   fit.jacobian_evaluations);
    write_fitted_parameters(console, "Final fitted parameters m,v00,u0,kappa,epsilon,xp, lambda:",
                            fit.X, run.config);

    // The final evaluation and its report.
    fit_residuals(M, parameter_count, fit.X.data(), residuals.data(), run);
    ReportFile output(in_directory(env, final_report_name));
    if (!open_report(env, final_report_name, output)) return exit_report_error;
    write_fitted_parameters(console, "Final fitted parameters m,v00,u0,kappa,epsilon,xp:", fit.X,
                            run.config);
    double vapour_sum = 0.0;
    double density_sum = 0.0;
    free_format_write(console, {"SET 1:"});
    for (int i = 0; i < run.vapour.count; ++i) {
        const VaporPressurePoint& point = run.vapour.points[i];
        const std::string row = point_row(point);
        console << row << "\n";
        vapour_sum += percent_deviation(point.Psat, point.P_exp);
        output.write(row + "\n");
    }
    free_format_write(console, {"SET 2:"});
    for (int i = 0; i < run.density.count; ++i) {
        const LiquidDensityPoint& point = run.density.points[i];
        const std::string row = point_row(point);
        console << row << "\n";
        output.write(row + "\n");
        density_sum += percent_deviation(point.rhol, point.rho_l_exp);
    }
    const double vapour_average = vapour_sum / static_cast<double>(run.vapour.count);
    const double density_average = density_sum / static_cast<double>(run.density.count);
    console << deviation_block(run.vapour.count, vapour_average, run.density.count,
                               density_average);
    if (!close_report(env, final_report_name, output)) return exit_report_error;
    final_report_written = true;

    // The last pause.
    pause(env);
    return exit_ok;
}

}  // namespace

FitResult fit_parameters(RunRecords& run, const std::array<double, parameter_count>& start) {
    // Fixed storage of the solver (about 50 kB), allocated once per fit.
    auto w = std::make_unique<FitWorkspace>();
    const int M = run.vapour.count + run.density.count;
    const int LDFJAC = M;
    LeastSquaresSettings settings;
    DUNLSF_defaults(settings);
    settings.max_iterations = 500;
    settings.max_function_evaluations = 2000;
    ERSET(run.solver_errors, 4, 1, 0);
    FitResult outcome;
    DUNLSF(fit_residuals_callback, &run, M, parameter_count, start.data(), w->XSCALE.data(),
           w->FSCALE.data(), settings, outcome.X.data(), w->residuals.data(), w->FJAC.data(),
           LDFJAC, run.solver_errors);
    outcome.iterations = settings.max_iterations;
    outcome.function_evaluations = settings.max_function_evaluations;
    outcome.jacobian_evaluations = settings.max_jacobian_evaluations;
    return outcome;
}

int run_fit(const RunEnvironment& env) {
    // The records are large (fixed capacities); they live on the heap for the
    // whole run, allocated once.
    auto records = std::make_unique<RunRecords>();
    auto residuals = std::make_unique<std::array<double, max_residuals>>();
    bool final_report_written = false;
    int status = exit_ok;
    try {
        status = run(env, *records, *residuals, final_report_written);
    } catch (const SolverStop& stop) {
        env.console.flush();
        env.errors << "vlefit: the solver library stopped the run (error code " << stop.code
                   << ")\n";
        status = exit_solver_stopped;
    }
    if (!final_report_written) note_earlier_final_report(env);

    // The transcript is the only place the fitted parameters appear: losing
    // it (a full disk, a closed stdout) fails the run.
    env.console.flush();
    if (!env.console) {
        env.errors << "vlefit: cannot write the console transcript: "
                   << console_failure_reason(env.console) << "\n";
        if (status == exit_ok) status = exit_report_error;
    }
    return status;
}

}  // namespace vlefit
