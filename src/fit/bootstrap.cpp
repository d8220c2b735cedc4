#include "fit/bootstrap.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <thread>

#include "fit/parallel.hpp"

namespace vlefit {

namespace {

// The p-quantile of sorted values, linear between the order statistics
// (Hyndman and Fan's definition 7, as R's and NumPy's default).
double quantile(const std::vector<double>& sorted, double p) {
    // Needs at least one value, in ascending order. With 200 values and p = 0.025, h is 4.975, so
    // the result lies 0.975 of the way from sorted[4] to sorted[5]; hi is capped so that p = 1
    // stays inside the array.
    const double h = (static_cast<double>(sorted.size()) - 1.0) * p;
    const size_t lo = static_cast<size_t>(std::floor(h));
    const size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

bool every_point_solved(const Evaluation& ev) {
    if (!ev.admissible) return false;
    for (const auto& set : ev.sets)
        for (const PointResult& r : set)
            if (!is_physical(r.status)) return false;
    return true;
}

}  // namespace

std::vector<int> bootstrap_sample(std::uint64_t seed, int replica, int set, int n) {
    // The generator of one replica and set depends on nothing else, so the
    // replicas are the same on any number of threads and in any order.
    // seed_seq and mt19937_64 are fully defined by the standard; the
    // distributions are not, hence the plain remainder (its bias is below
    // n / 2^64). An empty set draws nothing: no generator is seeded for it
    // (seeding one costs as much as drawing thousands of points, and most
    // kinds of data are empty in most runs).
    if (n <= 0) return {};
    std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                           static_cast<std::uint32_t>(replica), static_cast<std::uint32_t>(set)};
    std::mt19937_64 random(sequence);
    std::vector<int> picks(static_cast<size_t>(n));
    for (int& k : picks) k = static_cast<int>(random() % static_cast<std::uint64_t>(n));
    std::sort(picks.begin(), picks.end());
    return picks;
}

RunInputs bootstrap_replica(const RunInputs& inputs, std::uint64_t seed, int replica) {
    // The copy carries over everything but the points; each set is redrawn to its own original
    // size, so no set gains points at the expense of another.
    RunInputs out = inputs;
    for (size_t set = 0; set < data_kind_count; ++set) {
        const std::vector<DataPoint>& points = inputs.sets[set].points;
        std::vector<DataPoint>& drawn = out.sets[set].points;
        drawn.clear();
        for (int k : bootstrap_sample(seed, replica, static_cast<int>(set), static_cast<int>(points.size())))
            drawn.push_back(points[static_cast<size_t>(k)]);
    }
    return out;
}

BootstrapResult bootstrap_fit(const RunInputs& inputs, const FitResult& fit, const FitOptions& options,
                              const BootstrapSettings& settings) {
    BootstrapResult result;
    result.replicas = std::max(settings.replicas, 0);
    result.seed = settings.seed;

    FitOptions each = options;
    each.starts = 1;  // from the answer: the replica's optimum is the one near it
    each.threads = 1;
    const size_t threads = settings.threads > 0 ? static_cast<size_t>(settings.threads) : allowed_threads();

    struct Replica {
        bool converged = false;
        ParameterVector X{};
    };
    std::vector<Replica> replicas(static_cast<size_t>(result.replicas));
    parallel_for(replicas.size(), threads, [&](size_t r) {
        const RunInputs data = bootstrap_replica(inputs, settings.seed, static_cast<int>(r));
        std::ostream discard(nullptr);  // the replicas' point diagnostics
        const FitResult refit = fit_parameters(data, fit.X, each, discard);
        replicas[r].converged = refit.report.outcome == LeastSquaresStatus::converged && every_point_solved(refit.at_X);
        replicas[r].X = refit.X;
    });

    for (const Replica& r : replicas)
        if (r.converged) ++result.converged;
    const int failed = result.replicas - result.converged;
    if (result.converged < minimum_bootstrap_replicas) {
        result.warnings.push_back(make_warning(
            "bootstrap-failed", "only " + std::to_string(result.converged) + " of " +
                                    std::to_string(result.replicas) +
                                    " bootstrap replicas converged with every point solved: too few for "
                                    "intervals, none are given"));
        return result;
    }
    if (failed * 20 > result.replicas)  // more than 5 %
        result.warnings.push_back(make_warning(
            "bootstrap-failures", std::to_string(failed) + " of " + std::to_string(result.replicas) +
                                      " bootstrap replicas did not converge with every point solved: the "
                                      "bootstrap intervals are those of the others, which may be too narrow"));

    for (int j = 0; j < parameter_slots; ++j) {
        if (!fit.free(j)) continue;
        std::vector<double> values;
        for (const Replica& r : replicas)
            if (r.converged) values.push_back(r.X[j]);
        std::sort(values.begin(), values.end());
        double mean = 0.0;
        for (double v : values) mean += v;
        mean /= static_cast<double>(values.size());
        double ssq = 0.0;
        for (double v : values) ssq += (v - mean) * (v - mean);
        BootstrapParameter p;
        p.mean = mean;
        p.standard_deviation = std::sqrt(ssq / static_cast<double>(values.size() - 1));
        p.ci95 = Interval{quantile(values, 0.025), quantile(values, 0.975)};
        result.parameters[static_cast<size_t>(j)] = p;
    }
    return result;
}

}  // namespace vlefit
