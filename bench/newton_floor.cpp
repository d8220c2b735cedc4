// The floor of a residual vector: a deck's points solved by warm-started
// Newton at parameters a Jacobian column's step (1e-5 relative) from the
// command-line fit's answer, each point from its answer there, as the
// fit's own Jacobian columns and last iterations are solved. Run under
// callgrind with --toggle-collect='*floor_vectors*' (bench/instructions.sh
// does): the instructions of floor_vectors over the vectors it prints are
// what the equation of state and the Newton solve need per vector, with no
// least-squares solver around them.
//
//   vlefit_newton_floor DECK    prints the number of vectors solved
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "deck/deck_inputs.hpp"
#include "deck/input_deck.hpp"
#include "driver/command_line.hpp"
#include "driver/fit_file_options.hpp"
#include "fit/fit.hpp"
#include "fit/residuals.hpp"

using namespace vlefit;

namespace {

constexpr int rounds = 4;  // each free parameter stepped this many times

// Noinline so that callgrind can collect it alone. Returns the vectors solved.
__attribute__((noinline)) int floor_vectors(const RunInputs& fast, const ParameterVector& X, const Evaluation& at_X,
                                            const FitResult& fit, long& solves) {
    int vectors = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int j = 0; j < parameter_slots; ++j) {
            if (!fit.free(j)) continue;
            ParameterVector x = X;
            x[j] *= 1.0 + 1e-5 * (round % 2 == 0 ? 1.0 : -1.0);
            const Evaluation ev = evaluate_points(fast, x, &at_X);
            solves += ev.saturation_solves;
            ++vectors;
        }
    }
    return vectors;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vlefit_newton_floor DECK\n";
        return 64;
    }
    std::ostringstream echo;
    DeckContents deck;
    if (!read_input_deck_file(argv[1], echo, deck).ok) {
        std::cerr << "vlefit_newton_floor: " << argv[1] << ": the deck cannot be read\n";
        return 1;
    }
    const RunInputs inputs = make_run_inputs(deck);
    const CommandLine command_line;
    const FitOptions options = fit_options_for(command_line, inputs);
    std::ostringstream console;
    const FitResult fit = fit_parameters(inputs, inputs.start, options, console);
    const RunInputs fast = with_fast_evaluation(inputs);
    const Evaluation at_X = evaluate_points(fast, fit.X, &fit.at_X);
    long solves = 0;
    const int vectors = floor_vectors(fast, fit.X, at_X, fit, solves);
    std::printf("%d %ld\n", vectors, solves);
    return 0;
}
