// Time of one saturation point, one residual evaluation of a 50-point deck
// and whole fits of the example decks and of the decks in bench/decks, with
// the work each fit did: residual vectors, saturation solves and
// equation-of-state evaluations.
#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/first_family.hpp"
#include "fit/bootstrap.hpp"
#include "deck/input_deck.hpp"
#include "solvers/solvers.hpp"
#include "fit/residuals.hpp"
#include "fit/fit.hpp"
#include "deck/deck_inputs.hpp"
#include "fit/run_inputs.hpp"
#include "equilibrium/saturation.hpp"

namespace {

using namespace vlefit;

// The inputs of a deck (a path relative to the source tree, or a file name
// in examples/), read with its transcript discarded.
RunInputs load_example(const std::string& name) {
    std::ostringstream console;
    DeckContents deck;
    const std::string path = name.find('/') == std::string::npos ? "examples/" + name : name;
    read_input_deck_file(std::string(VLEFIT_SOURCE_DIR) + "/" + path, console, deck);
    return make_run_inputs(deck);
}

// The fit of fit_parameters (same solver, settings and residual function)
// with the residual function's context in reach, for its counts.
ResidualCounts counted_fit(const RunInputs& in, const ParameterVector& start,
                           std::ostream& console, ParameterVector& X) {
    const int M = in.residual_count();
    LeastSquaresSettings settings;
    settings.max_iterations = 500;
    settings.max_function_evaluations = 2000;
    std::vector<double> zeros(M, 0.0), F(M), FJAC(static_cast<size_t>(M) * parameter_count);
    ResidualContext context{in, console};
    least_squares(fit_residuals, &context, M, parameter_count, start.data(), zeros.data(),
                  zeros.data(), settings, X.data(), F.data(), FJAC.data(), M,
                  ErrorActions::status_only(&console));
    return context.counts;
}

// One saturation point of methane (PC) at 140 K from the answer at 138 K,
// as inside a residual evaluation.
void BM_saturation_point(benchmark::State& state) {
    const RunInputs in = load_example("methane_pc.txt");
    const FluidModel model = make_fluid_model(in, in.start);
    const DensityGuess previous =
        solve_saturation_point(model, 138.0, in.solve, DensityGuess{0.8, 0.001}, vapour_pressure_retries)
            .next_start;
    for (auto _ : state) {
        const SaturationPoint s =
            solve_saturation_point(model, 140.0, in.solve, previous, vapour_pressure_retries);
        benchmark::DoNotOptimize(s.p_vapour_kPa);
    }
}
BENCHMARK(BM_saturation_point)->Unit(benchmark::kMicrosecond);

// One residual evaluation of a 25 + 25 point deck.
void BM_residual_evaluation(benchmark::State& state, const char* deck) {
    const RunInputs in = load_example(deck);
    std::ostringstream console;
    ResidualContext context{in, console};
    const ParameterVector X = to_vector(in.start);
    std::vector<double> F(in.residual_count());
    for (auto _ : state) {
        fit_residuals(in.residual_count(), parameter_count, X.data(), F.data(), &context);
        benchmark::DoNotOptimize(F.data());
    }
}
BENCHMARK_CAPTURE(BM_residual_evaluation, methane_pc, "methane_pc.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_residual_evaluation, methanol_pc_2b, "methanol_pc_2b.txt")->Unit(benchmark::kMillisecond);

// A whole fit of an example deck; counters give the residual evaluations used.
void BM_fit_example(benchmark::State& state, const char* deck) {
    const RunInputs in = load_example(deck);
    const ParameterVector start = to_vector(in.start);
    std::ostringstream console;
    FitResult fit;
    for (auto _ : state) {
        console.str("");
        fit = fit_parameters(in, start, console);
        benchmark::DoNotOptimize(fit.X.data());
    }
    state.counters["iterations"] = fit.report.iterations;
    ParameterVector X{};
    const ResidualCounts counts = counted_fit(in, start, console, X);
    state.counters["residual_vectors"] = static_cast<double>(counts.residual_vectors);
    state.counters["saturation_solves"] = static_cast<double>(counts.saturation_solves);
    state.counters["eos_calls"] = static_cast<double>(counts.eos_calls);
    // The counted fit must be the fit that was timed.
    if (X != fit.X) state.SkipWithError("the counted fit differs from fit_parameters");
}
BENCHMARK_CAPTURE(BM_fit_example, methane_pc, "methane_pc.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_fit_example, hexane_hr, "hexane_hr.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_fit_example, methanol_pc_2b, "methanol_pc_2b.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_fit_example, co2_pc_quadrupolar, "co2_pc_quadrupolar.txt")->Unit(benchmark::kMillisecond);
// PC n-decane from 243.5 K (near the triple point) to 560 K.
BENCHMARK_CAPTURE(BM_fit_example, decane_pc_whole_range, "bench/decks/decane_pc_whole_range.txt")
    ->Unit(benchmark::kMillisecond);
// HR propane from its triple point to 340 K.
BENCHMARK_CAPTURE(BM_fit_example, propane_hr_whole_range, "bench/decks/propane_hr_whole_range.txt")
    ->Unit(benchmark::kMillisecond);

// The fit of a run from the command line (bounded, the fast evaluation:
// Newton, every point warm-started), from the start's evaluation as the run
// makes it; with `implicit`, lmder with the implicit Jacobian. Counters: the
// work of the fit (the start's evaluation included).
void BM_fit_command_line(benchmark::State& state, const char* deck, bool implicit) {
    const RunInputs in = load_example(deck);
    const ParameterVector start = to_vector(in.start);
    FitOptions options = controlled_fit_options();
    options.implicit_jacobian = implicit;
    std::ostringstream console;
    FitResult fit;
    for (auto _ : state) {
        console.str("");
        const Evaluation initial = evaluate_points(with_fast_evaluation(in), in.start);
        fit = fit_parameters(in, start, options, console, &initial);
        benchmark::DoNotOptimize(fit.X.data());
    }
    state.counters["iterations"] = fit.report.iterations;
    state.counters["residual_vectors"] = static_cast<double>(fit.counts.residual_vectors);
    state.counters["saturation_solves"] = static_cast<double>(fit.counts.saturation_solves);
    state.counters["eos_calls"] = static_cast<double>(fit.counts.eos_calls);
}
BENCHMARK_CAPTURE(BM_fit_command_line, methane_pc, "methane_pc.txt", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_fit_command_line, methanol_pc_2b, "methanol_pc_2b.txt", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_fit_command_line, decane_pc_whole_range, "bench/decks/decane_pc_whole_range.txt", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_fit_command_line, propane_hr_whole_range, "bench/decks/propane_hr_whole_range.txt", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_fit_command_line, methanol_pc_2b_lmder, "methanol_pc_2b.txt", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_fit_command_line, decane_pc_whole_range_lmder, "bench/decks/decane_pc_whole_range.txt", true)
    ->Unit(benchmark::kMillisecond);

// The bootstrap of methanol (PC 2B), 200 replicas each refitted from the
// answer, on 1 and on 8 threads (wall time).
void BM_bootstrap_methanol(benchmark::State& state) {
    const RunInputs in = load_example("methanol_pc_2b.txt");
    std::ostringstream console;
    const FitOptions options = controlled_fit_options();
    const FitResult fit = fit_parameters(in, to_vector(in.start), options, console);
    BootstrapResult result;
    for (auto _ : state) {
        result = bootstrap_fit(in, fit, options, {200, default_bootstrap_seed, static_cast<int>(state.range(0))});
        benchmark::DoNotOptimize(result.converged);
    }
    state.counters["converged"] = result.converged;
}
BENCHMARK(BM_bootstrap_methanol)->Arg(1)->Arg(8)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

using namespace vlefit;

// One fit of a real fluid with the command line's defaults (bounded), with
// one start and with several, from the published start and from a start
// 30 % off (v00 x 1.3, u0 x 0.7, m x 1.3). Wall time: the starts run in
// parallel threads, so compare the time per iteration of Arg(8) with Arg(1).
RunInputs real_fluid(const char* data_file, Dispersion dispersion) {
    RunInputs in;
    { ModelSpec terms_ = model_spec(in); terms_.dispersion = dispersion; set_model(in, terms_); }
    { ModelSpec terms_ = model_spec(in); terms_.e_ii_K = dispersion == Dispersion::hr ? 40.0 : 0.0; set_model(in, terms_); }
    in.solve = SolveSettings{1e-10, 200};
    std::ifstream file(std::string(VLEFIT_SOURCE_DIR) + "/tests/data/" + data_file);
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#' || line[0] == 'T') continue;
        double T, p, rhoL, rhoV;
        char comma;
        std::istringstream(line) >> T >> comma >> p >> comma >> rhoL >> comma >> rhoV;
        in.vapour().push_back({T, p});
        in.density().push_back({T, rhoL});
    }
    return in;
}

void BM_fit_starts(benchmark::State& state, Dispersion dispersion, ParameterVector start,
                   bool rough) {
    const RunInputs in = real_fluid("CarbonDioxide.csv", dispersion);
    if (in.vapour().empty()) {
        state.SkipWithError("shared data missing");
        return;
    }
    if (rough) {
        start[v00_index] *= 1.3;
        start[u0_index] *= 0.7;
        start[m_index] *= 1.3;
    }
    FitOptions options = controlled_fit_options();
    options.starts = static_cast<int>(state.range(0));
    std::ostringstream console;
    FitResult fit;
    for (auto _ : state) {
        console.str("");
        fit = fit_parameters(in, start, options, console);
        benchmark::DoNotOptimize(fit.X.data());
    }
    state.counters["reached_best"] = fit.starts.reached_best;
    state.counters["sum_of_squares"] = fit.sum_of_squares;
}
BENCHMARK_CAPTURE(BM_fit_starts, co2_pc_published, Dispersion::pc,
                  ParameterVector{9.20095, 169.21, 2.0729, 0, 0}, false)
    ->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_fit_starts, co2_pc_rough, Dispersion::pc,
                  ParameterVector{9.20095, 169.21, 2.0729, 0, 0}, true)
    ->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_fit_starts, co2_hr_published, Dispersion::hr,
                  ParameterVector{13.578, 216.08, 1.417, 0, 0}, false)
    ->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_fit_starts, co2_hr_rough, Dispersion::hr,
                  ParameterVector{13.578, 216.08, 1.417, 0, 0}, true)
    ->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
