#include "driver/run_fit.hpp"

#include <fstream>
#include <iostream>
#include <string>

#include "driver/deck_validation.hpp"
#include "driver/fit.hpp"
#include "driver/free_format.hpp"
#include "driver/input_deck.hpp"
#include "driver/reports.hpp"
#include "driver/residuals.hpp"
#include "driver/run_inputs.hpp"
#include "solvers/solvers.hpp"

namespace vlefit {

namespace {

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

bool open_report(const RunEnvironment& env, const char* name, std::ofstream& file) {
    file.open(in_directory(env, name), std::ios::out | std::ios::trunc);
    if (!file) {
        env.errors << "vlefit: cannot create the report file \"" << name << "\"\n";
        return false;
    }
    return true;
}

bool close_report(const RunEnvironment& env, const char* name, std::ofstream& file) {
    file.close();
    if (!file) {
        env.errors << "vlefit: cannot write the report file \"" << name << "\"\n";
        return false;
    }
    return true;
}

void write_fitted_parameters(std::ostream& out, const char* caption, const ParameterVector& X,
                             double xp) {
    free_format_write(out, {caption, X[2], X[0], X[1], X[3], X[4], xp});
}

int run(const RunEnvironment& env) {
    std::ostream& console = env.console;

    // The deck, then the first pause.
    DeckContents deck;
    const DeckReadResult read =
        read_input_deck_file(in_directory(env, deck_file_name), console, deck);
    if (!read.ok) {
        console.flush();
        env.errors << read.error << "\n";
        return exit_deck_error;
    }
    // Every value checked before anything is computed: warnings go on, an error ends the run.
    if (!report_deck_check(console, env.errors, read, check_deck(deck, in_directory(env, deck_file_name))))
        return exit_deck_error;
    const RunInputs inputs = make_run_inputs(deck);
    pause(env);

    // The starting parameters and their report.
    const int M = inputs.residual_count();
    const ParameterVector start = to_vector(inputs.start);
    std::ofstream init_guess;
    if (!open_report(env, initial_report_name, init_guess)) return exit_report_error;
    const Evaluation initial = evaluate_points(inputs, inputs.start);
    write_point_diagnostics(console, inputs, initial);
    free_format_write(console, {"For Initial guess:"});
    free_format_write(console, {"TK,rhol,rhov,Psat,Psat(exp),%Diff in pr."});
    for (size_t i = 0; i < inputs.vapour.size(); ++i) {
        const std::string row = point_row(inputs.vapour[i], initial.vapour[i]);
        console << row << "\n";
        init_guess << row << "\n";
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
    const FitResult fit = fit_parameters(inputs, start, console);
    free_format_write(console, {"***** Optimization done*******"});
    console << solver_counts_block(fit.report.iterations, fit.report.function_evaluations,
                                   fit.report.jacobian_evaluations);
    if (ended_on_limit(fit.report)) {
        console.flush();
        env.errors << limit_message(fit.report) << "\n";
    }
    write_fitted_parameters(console, "Final fitted parameters m,v00,u0,kappa,epsilon,xp, lambda:",
                            fit.X, inputs.model.xp);

    // The final evaluation and its report.
    const Evaluation final_ev = evaluate_points(inputs, from_vector(fit.X.data()));
    write_point_diagnostics(console, inputs, final_ev);
    std::ofstream output;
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
        output << row << "\n";
    }
    free_format_write(console, {"SET 2:"});
    for (size_t i = 0; i < inputs.density.size(); ++i) {
        const std::string row = point_row(inputs.density[i], final_ev.density[i]);
        console << row << "\n";
        output << row << "\n";
        density_sum += percent_deviation(final_ev.density[i].rho_liquid, inputs.density[i].rho_l_exp);
    }
    const int NP = static_cast<int>(inputs.vapour.size());
    const int ND = static_cast<int>(inputs.density.size());
    const double vapour_average = vapour_sum / static_cast<double>(NP);
    const double density_average = density_sum / static_cast<double>(ND);
    console << deviation_block(NP, vapour_average, ND, density_average);
    if (!close_report(env, final_report_name, output)) return exit_report_error;

    // The last pause.
    pause(env);
    return exit_ok;
}

}  // namespace

int run_fit(const RunEnvironment& env) {
    try {
        return run(env);
    } catch (const SolverStop& stop) {
        env.console.flush();
        env.errors << "vlefit: the solver library stopped the run (error code " << stop.code
                   << ")\n";
        return exit_solver_stopped;
    }
}

}  // namespace vlefit
