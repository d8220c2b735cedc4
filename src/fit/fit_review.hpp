// A second look at a fit with options, made once for a run (never for a
// bootstrap replica, nor for each of several starts): a parameter held by a
// default bound is refitted with that bound released, to say what the data
// alone give; and after a single start from given values, the candidates of
// the automatic start are screened and the few best fitted, to warn when
// one of them reaches a lower optimum.
#pragma once

#include <cstddef>
#include <string>

#include "fit/fit.hpp"
#include "fit/run_inputs.hpp"

namespace vlefit {

// How many of the automatic start's candidates a single-start fit's review
// fits (the best distinct from the answer, after the screen): the best
// screened candidate reaches the lowest optimum where one start misses it
// (dipolar acetone: the 4 best of 21 do, 11 in all).
inline constexpr int review_candidate_fits = 1;
// The points of each set the candidates are screened on (evenly spread,
// the first and the last among them).
inline constexpr size_t review_screen_points = 8;

struct FitReviewOptions {
    // The fit started from values given by the user (not the automatic
    // start, which chose its starts from the same candidates) and from one
    // start: only then are the candidates screened for a lower optimum.
    bool single_given_start = false;
};

// Reviews `fit`, the fit of `inputs` with `options` (fit_parameters with
// options, or fit_from_automatic_start): the not-determined warnings of its
// diagnosis get what the fit with the bound released gives, and a warning
// "local-optimum" is added to it when a candidate start reaches a lower sum
// of squares (naming its parameters, sum and deviations). Point diagnostics
// of the extra fits are not written. The same inputs give the same review,
// on any number of threads.
void review_fit(const RunInputs& inputs, FitResult& fit, const FitOptions& options,
                const FitReviewOptions& review);

}  // namespace vlefit
