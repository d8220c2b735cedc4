#include "fit/fit_review.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fit/automatic_start.hpp"
#include "fit/parallel.hpp"

namespace vlefit {

namespace {

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

size_t thread_count(const FitOptions& options) {
    return options.threads > 0 ? static_cast<size_t>(options.threads) : allowed_threads();
}

// The options of one extra fit: one start, the run's control otherwise.
FitOptions single_fit(const FitOptions& options) {
    FitOptions single = options;
    single.starts = 1;
    return single;
}

// Each parameter held by a default bound, refitted from the answer with that
// bound released; its warning then says what the data alone give.
void release_default_bounds(const RunInputs& inputs, FitResult& fit, const FitOptions& options) {
    if (!options.bounds) return;
    for (int j = 0; j < parameter_slots; ++j) {
        if (!fit.at_default_bound[j]) continue;
        const BoundSide side = fit.at_bound[j];
        const std::optional<double> bound = released_bound(inputs.family(), j, side);
        if (!bound) continue;
        FitOptions released = single_fit(options);
        (side == BoundSide::lower ? released.bounds->lower[j] : released.bounds->upper[j]) = *bound;
        std::ostream discard(nullptr);
        const FitResult r = fit_parameters(inputs, fit.X, released, discard);
        const bool converged = r.report.outcome == LeastSquaresStatus::converged;
        const ReleasedFit what{*bound, r.X, r.sum_of_squares, converged, r.at_bound[j] == side};
        // The same optimum without the bound (a small kappa within 0.1 % of
        // the box width of its edge): the bound holds nothing, and the
        // parameter is what the data give.
        const double margin = 1e-6 * fit.sum_of_squares + 1e-12 * inputs.residual_count();
        const bool same = converged && std::fabs(r.sum_of_squares - fit.sum_of_squares) <= margin;
        const std::string plain = not_determined_warning(inputs, fit, j).message;
        for (Warning& w : fit.diagnosis) {
            if (w.code != "not-determined" || w.message != plain) continue;
            if (!same) {
                w = not_determined_warning(inputs, fit, j, what);
                continue;
            }
            const ParameterBounds box = default_bounds(inputs.model);
            const bool lower = side == BoundSide::lower;
            w = make_note("near-bound", std::string(inputs.parameter_name(j)) + " = " + number(fit.X[j]) + " lies within " +
                                            number(near_bound_fraction * 100) + " % of the box width of its default " +
                                            (lower ? "lower" : "upper") + " bound " +
                                            number(lower ? box.lower[j] : box.upper[j]) +
                                            ", but with that bound released (to " + number(*bound) +
                                            ") the fit reaches the same optimum (" + inputs.parameter_name(j) + " = " +
                                            number(r.X[j]) + "): the bound does not hold it");
        }
    }
}

// "2.47 % (vapour pressure), 1.2 % (liquid density)" of every set with points.
std::string deviations_text(const RunInputs& inputs, const Evaluation& ev) {
    const AverageDeviations aad = average_deviations(inputs, ev);
    std::string text;
    for (size_t k = 0; k < data_kind_count; ++k) {
        if (inputs.sets[k].points.empty()) continue;
        text += (text.empty() ? "" : ", ") + number(aad.sets[k]) + " % (" + data_set_kinds[k]->figure_label + ")";
    }
    return text;
}

// Whether two parameter sets differ by more than 15 % in some free parameter.
bool differ(const ParameterVector& a, const ParameterVector& b, const FitResult& fit) {
    for (int j = 0; j < parameter_slots; ++j) {
        if (!fit.free(j)) continue;
        const double scale = std::max(std::fabs(a[j]), std::fabs(b[j]));
        if (scale > 0.0 && std::fabs(a[j] - b[j]) > 0.15 * scale) return true;
    }
    return false;
}

// The inputs with at most `per_set` points of each set, evenly spread over
// it and its first and last among them: enough to rank candidate starts,
// and to estimate the critical point from, at a fraction of the cost.
RunInputs thinned(const RunInputs& inputs, size_t per_set) {
    RunInputs out = inputs;
    for (size_t k = 0; k < data_kind_count; ++k) {
        const std::vector<DataPoint>& all = inputs.sets[k].points;
        if (all.size() <= per_set) continue;
        std::vector<DataPoint> kept;
        for (size_t i = 0; i < per_set; ++i) kept.push_back(all[i * (all.size() - 1) / (per_set - 1)]);
        out.sets[k].points = std::move(kept);
    }
    return out;
}

// After one start from given values: the automatic start's candidates
// screened by the fit's objective, the best distinct one (not near the
// answer) fitted, and a warning when one reaches a lower sum of squares.
void screen_for_lower_optimum(const RunInputs& inputs, FitResult& fit, const FitOptions& options) {
    bool any_free = false;
    for (int j = 0; j < parameter_slots; ++j) any_free = any_free || fit.free(j);
    if (!any_free || !std::isfinite(fit.sum_of_squares)) return;
    // The screen with the fast scheme when the fit has it (Newton first,
    // every point started from the data), on a sample of the points, each
    // candidate only up to its first point without an equilibrium (it then
    // ranks last): the ranking only picks a start.
    EvaluationLimits limits;
    limits.stop_at_unsolved = true;
    const RunInputs sample = thinned(inputs, review_screen_points);
    const AutomaticStart screen =
        automatic_start(options.fast_evaluation ? with_fast_evaluation(sample) : sample, options, {}, limits);
    std::vector<ParameterVector> candidates;
    std::vector<std::string> origins;
    for (const StartCandidate& c : screen.ranked) {
        if (static_cast<int>(candidates.size()) == review_candidate_fits) break;
        if (!std::isfinite(c.sum_of_squares) || !differ(c.X, fit.X, fit)) continue;
        bool distinct = true;
        for (const ParameterVector& taken : candidates) distinct = distinct && differ(c.X, taken, fit);
        if (!distinct) continue;
        candidates.push_back(c.X);
        origins.push_back(c.origin);
    }
    const FitOptions single = single_fit(options);
    std::vector<FitResult> fits(candidates.size());
    parallel_for(candidates.size(), thread_count(options), [&](size_t k) {
        std::ostream discard(nullptr);
        fits[k] = fit_parameters(inputs, candidates[k], single, discard);
    });
    // Lower by more than the tolerance of "the same optimum" of several starts.
    const double S = fit.sum_of_squares;
    const double margin = 1e-6 * S + 1e-12 * inputs.residual_count();
    size_t best = fits.size();
    for (size_t k = 0; k < fits.size(); ++k) {
        const FitResult& f = fits[k];
        if (f.report.outcome != LeastSquaresStatus::converged || !(f.sum_of_squares < S - margin)) continue;
        if (best == fits.size() || f.sum_of_squares < fits[best].sum_of_squares) best = k;
    }
    if (best == fits.size()) return;
    const FitResult& lower = fits[best];
    std::string values;
    for (int j : inputs.parameter_indices()) {
        if (!fit.free(j)) continue;
        values += (values.empty() ? "" : ", ") + std::string(inputs.parameter_name(j)) + " = " + number(lower.X[j]);
    }
    fit.diagnosis.push_back(make_warning(
        "local-optimum",
        "the fit from this start ended at a local optimum: from the start the data suggest (" + origins[best] +
            ") the fit reaches a lower sum of squares, " + number(lower.sum_of_squares) + " against " + number(S) +
            ", at " + values + " (average absolute deviations " + deviations_text(inputs, lower.at_X) + " against " +
            deviations_text(inputs, fit.at_X) + "); fit from several starts (--starts 10) or from these values"));
}

}  // namespace

void review_fit(const RunInputs& inputs, FitResult& fit, const FitOptions& options, const FitReviewOptions& review) {
    release_default_bounds(inputs, fit, options);
    if (review.single_given_start && options.starts == 1) screen_for_lower_optimum(inputs, fit, options);
}

}  // namespace vlefit
