// One command-line fit of a deck with lmdif (forward differences of the
// solved residuals) or lmder (the implicit Jacobian at the solved states),
// for callgrind (bench/jacobian_cost.sh): the fit is `timed_fit`, lmdif's
// Jacobians are cminpack's fdjac2, lmder's are mapped_jacobian.
//
//   vlefit_jacobian_cost DECK lmdif|lmder
//
// prints the fitted parameters (17 digits), the sum of squares, the
// residual evaluations, the Jacobians, the residual vectors solved and the
// equation-of-state calls of the fit.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "deck/deck_inputs.hpp"
#include "deck/input_deck.hpp"
#include "driver/command_line.hpp"
#include "driver/fit_file_options.hpp"
#include "fit/fit.hpp"
#include "fit/residuals.hpp"

using namespace vlefit;

namespace {

// Noinline so that callgrind can collect it alone: the start's evaluation
// and the fit, as the command line makes them.
__attribute__((noinline)) FitResult timed_fit(const RunInputs& inputs, const FitOptions& options,
                                              std::ostream& console) {
    const Evaluation initial = evaluate_points(with_fast_evaluation(inputs), inputs.start);
    return fit_parameters(inputs, inputs.start, options, console, &initial);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[2], "lmdif") != 0 && std::strcmp(argv[2], "lmder") != 0)) {
        std::cerr << "usage: vlefit_jacobian_cost DECK lmdif|lmder\n";
        return 64;
    }
    std::ostringstream echo;
    DeckContents deck;
    if (!read_input_deck_file(argv[1], echo, deck).ok) {
        std::cerr << "vlefit_jacobian_cost: " << argv[1] << ": the deck cannot be read\n";
        return 1;
    }
    const RunInputs inputs = make_run_inputs(deck);
    const CommandLine command_line;
    FitOptions options = fit_options_for(command_line, inputs);
    options.implicit_jacobian = std::strcmp(argv[2], "lmder") == 0;
    std::ostringstream console;
    const FitResult fit = timed_fit(inputs, options, console);
    for (int j = 0; j < parameter_slots; ++j)
        if (fit.free(j)) std::printf("%.17g ", fit.X[static_cast<size_t>(j)]);
    std::printf("%.17g %d %d %ld %ld\n", fit.sum_of_squares, fit.report.function_evaluations,
                fit.report.jacobian_evaluations, fit.counts.residual_vectors, fit.counts.eos_calls);
    return 0;
}
