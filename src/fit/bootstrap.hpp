// The bootstrap of a fit: the data points of each set drawn with replacement,
// the fit repeated on every such replica from the fitted answer with the same
// options, and the spread of the refitted parameters (standard deviation,
// percentile 95 % interval). It assumes nothing about the size of the
// errors of either set nor about the linearity of the model near the answer,
// only that the points are independent draws.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "fit/fit.hpp"
#include "fit/run_inputs.hpp"
#include "fit/warnings.hpp"
#include "fit/uncertainty.hpp"

namespace vlefit {

inline constexpr std::uint64_t default_bootstrap_seed = 1;
// Fewer replicas do not give a 95 % interval worth the name: the 2.5 % tail
// must hold a replica or two.
inline constexpr int minimum_bootstrap_replicas = 20;
inline constexpr int maximum_bootstrap_replicas = 100000;

struct BootstrapSettings {
    int replicas = 200;
    std::uint64_t seed = default_bootstrap_seed;
    int threads = 0;  // 0: one per CPU this process may use; the answer does not depend on it
};

// The spread of one fitted parameter over the replicas that converged.
struct BootstrapParameter {
    double mean = 0.0;
    double standard_deviation = 0.0;  // with N - 1
    Interval ci95;                    // 2.5 % and 97.5 % percentiles (linear between order statistics)
};

struct BootstrapResult {
    int replicas = 0;   // asked for
    int converged = 0;  // replicas whose fit converged with every point solved: the sample
    std::uint64_t seed = default_bootstrap_seed;
    // Free parameters of the fit only, when at least minimum_bootstrap_replicas converged.
    std::array<std::optional<BootstrapParameter>, parameter_slots> parameters{};
    Warnings warnings;  // replicas that failed, too few to give intervals
};

// The indices (0 .. n - 1, ascending, with repeats) of the points of data set
// `set` (0 vapour pressures, 1 liquid densities) of size n in replica
// `replica`: a function of the four arguments alone.
std::vector<int> bootstrap_sample(std::uint64_t seed, int replica, int set, int n);

// The replica's data: the points bootstrap_sample picks, in the deck's order.
RunInputs bootstrap_replica(const RunInputs& inputs, std::uint64_t seed, int replica);

// The bootstrap of `fit` (made with `options` on `inputs`): every replica
// fitted from fit.X with the same fixed parameters, weights and bounds, one
// start each, the replicas spread over threads.
BootstrapResult bootstrap_fit(const RunInputs& inputs, const FitResult& fit, const FitOptions& options,
                              const BootstrapSettings& settings);

}  // namespace vlefit
