// Time of one saturation point, one residual evaluation of a 50-point deck
// and whole fits of the example decks.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/input_deck.hpp"
#include "driver/residuals.hpp"
#include "driver/run_fit.hpp"
#include "equilibrium/saturation.hpp"

namespace {

using namespace vlefit;

// The records of an example deck, read with its transcript discarded.
std::unique_ptr<RunRecords> load_example(const std::string& name, std::ostringstream& console) {
    auto run = std::make_unique<RunRecords>();
    DeckContents deck;
    const DeckReadResult read =
        read_input_deck_file(std::string(VLEFIT_SOURCE_DIR) + "/examples/" + name, console, deck);
    if (!read.ok) return nullptr;
    run->config = deck.config;
    run->params = deck.start;
    run->vapour = deck.vapour;
    run->density = deck.density;
    run->console = &console;
    console.str("");
    return run;
}

std::array<double, 5> start_of(const RunRecords& run) {
    return {run.params.v00, run.params.u0, run.params.m, run.params.kappa, run.params.epsilon};
}

// One saturation point of methane (PC) at 140 K from the answer at 138 K,
// as inside a residual evaluation.
void BM_saturation_point(benchmark::State& state) {
    std::ostringstream console;
    auto run = load_example("methane_pc.txt", console);
    const EosModel model = make_eos_model(run->config, run->params, segment_diameter_A(run->params.v00));
    SaturationProblem problem{model, run->saturation, run->config.tolerance,
                              run->config.max_iterations, run->solver_errors, console};
    DensityGuess previous{0.8, 0.001};
    run->saturation.T = 138.0;
    solve_saturation_point(problem, previous, vapour_pressure_settings);
    for (auto _ : state) {
        DensityGuess guess = previous;
        run->saturation.T = 140.0;
        solve_saturation_point(problem, guess, vapour_pressure_settings);
        benchmark::DoNotOptimize(run->saturation.p_vapour);
    }
}
BENCHMARK(BM_saturation_point)->Unit(benchmark::kMicrosecond);

// One residual evaluation of a 25 + 25 point deck.
void BM_residual_evaluation(benchmark::State& state, const char* deck) {
    std::ostringstream console;
    auto run = load_example(deck, console);
    const std::array<double, 5> X = start_of(*run);
    const int M = run->vapour.count + run->density.count;
    std::vector<double> F(M);
    for (auto _ : state) {
        fit_residuals(M, 5, X.data(), F.data(), *run);
        benchmark::DoNotOptimize(F.data());
    }
}
BENCHMARK_CAPTURE(BM_residual_evaluation, methane_pc, "methane_pc.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_residual_evaluation, methanol_pc_2b, "methanol_pc_2b.txt")->Unit(benchmark::kMillisecond);

// A whole fit of an example deck; counters give the residual evaluations used.
void BM_fit_example(benchmark::State& state, const char* deck) {
    std::ostringstream console;
    auto run = load_example(deck, console);
    const std::array<double, 5> start = start_of(*run);
    FitResult fit;
    for (auto _ : state) {
        fit = fit_parameters(*run, start);
        benchmark::DoNotOptimize(fit.X.data());
    }
    state.counters["residual_evaluations"] = fit.function_evaluations + 5 * fit.jacobian_evaluations;
    state.counters["iterations"] = fit.iterations;
}
BENCHMARK_CAPTURE(BM_fit_example, methane_pc, "methane_pc.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_fit_example, hexane_hr, "hexane_hr.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_fit_example, methanol_pc_2b, "methanol_pc_2b.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_fit_example, co2_pc_quadrupolar, "co2_pc_quadrupolar.txt")->Unit(benchmark::kMillisecond);

}  // namespace
