// The start-point study of the real-fluid decks: for every fluid of the shared
// data x PC and HR, N starts with v00, u0 and m perturbed by up to +-30 %
// around the published set (fixed sequence), each fitted three ways: the
// classic fit, the bounded fit (the command line's defaults) and the bounded
// fit with 8 starts. Prints, per deck and way, how many fits reached the best
// optimum found for the deck (sum of squares within 1e-6 relative) and the
// median wall time of a fit; for the bounded single fits also how many missed
// the optimum by more than a factor 10 and how many of those carried no
// warning, and for the classic fits how many ended with m or v00 outside the
// default bounds.
//
//   vlefit_fit_study [starts per deck, default 20] [deck name filter]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/first_family.hpp"
#include "common/real_fluids.hpp"
#include "fit/fit.hpp"

using namespace vlefit;

namespace {

struct Run {
    FitResult fit;
    double seconds = 0.0;
};

Run timed_fit(const RunInputs& in, const ParameterVector& start, const FitOptions* options) {
    std::ostringstream console;
    const auto t0 = std::chrono::steady_clock::now();
    Run run;
    run.fit = options ? fit_parameters(in, start, *options, console) : fit_parameters(in, start, console);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!options) {  // the classic fit's objective, for comparison
        const Evaluation ev = evaluate_points(in, from_vector(run.fit.X.data()));
        run.fit.sum_of_squares = weighted_sum_of_squares(in, ev, 1.0, 1.0);
    }
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int per_deck = argc > 1 ? std::atoi(argv[1]) : 20;
    const std::string filter = argc > 2 ? argv[2] : "";
    const FitOptions bounded = controlled_fit_options();
    FitOptions multi = bounded;
    multi.starts = 8;
    const ParameterBounds box = default_bounds(ModelChoice{});

    std::printf("%-16s %-22s %-22s %-22s %s\n", "deck", "classic rate/median", "bounded rate/median",
                "starts 8 rate/median", "bounded misses>10x (unwarned), classic outside box");
    int total = 0, total_reached[3] = {0, 0, 0};
    for (const test_data::RealFluidCase& c : test_data::real_fluid_cases) {
        if (!filter.empty() && std::string(c.name).find(filter) == std::string::npos) continue;
        const RunInputs in = test_data::load_real_fluid(c);
        if (in.vapour().empty()) {
            std::printf("%-16s data file missing\n", c.name);
            continue;
        }
        unsigned long long state = 20240613ULL;
        std::vector<Run> runs[3];
        for (int k = 0; k < per_deck; ++k) {
            const ParameterVector start = test_data::perturbed_start(c, state);
            runs[0].push_back(timed_fit(in, start, nullptr));
            runs[1].push_back(timed_fit(in, start, &bounded));
            runs[2].push_back(timed_fit(in, start, &multi));
        }
        double best = INFINITY;
        for (const auto& way : runs)
            for (const Run& r : way) best = std::min(best, r.fit.sum_of_squares);

        std::string cells[3];
        for (int w = 0; w < 3; ++w) {
            int reached = 0;
            std::vector<double> times;
            for (const Run& r : runs[w]) {
                if (std::fabs(r.fit.sum_of_squares - best) <= 1e-6 * best) ++reached;
                times.push_back(r.seconds);
            }
            total_reached[w] += reached;
            char cell[64];
            std::snprintf(cell, sizeof cell, "%2d/%-2d %6.3f s", reached, per_deck, median(times));
            cells[w] = cell;
        }
        int misses = 0, unwarned = 0, outside = 0;
        for (const Run& r : runs[1]) {
            if (r.fit.sum_of_squares > 10 * best) {
                ++misses;
                if (r.fit.diagnosis.empty()) ++unwarned;
            }
        }
        for (const Run& r : runs[0]) {
            const ParameterVector& X = r.fit.X;
            if (X[m_index] < box.lower[m_index] || X[m_index] > box.upper[m_index] ||
                X[v00_index] < box.lower[v00_index] || X[v00_index] > box.upper[v00_index])
                ++outside;
        }
        total += per_deck;
        std::printf("%-16s %-22s %-22s %-22s %d (%d), %d   best S %.6g\n", c.name, cells[0].c_str(),
                    cells[1].c_str(), cells[2].c_str(), misses, unwarned, outside, best);
        for (int w = 0; w < 3; ++w)
            for (size_t k = 0; k < runs[w].size(); ++k) {
                const Run& r = runs[w][k];
                if (std::fabs(r.fit.sum_of_squares - best) <= 1e-6 * best) continue;
                std::printf("    %s start %zu: S %.4g, m %.4g, v00 %.4g, u0 %.4g, %zu warning(s)%s%s\n",
                            w == 0 ? "classic" : w == 1 ? "bounded" : "starts8", k,
                            r.fit.sum_of_squares, r.fit.X[m_index], r.fit.X[v00_index],
                            r.fit.X[u0_index], r.fit.diagnosis.size(),
                            r.fit.diagnosis.empty() ? "" : ": ",
                            r.fit.diagnosis.empty() ? "" : r.fit.diagnosis[0].line.c_str());
            }
        std::fflush(stdout);
    }
    std::printf("all decks: classic %d/%d, bounded %d/%d, starts 8 %d/%d reached the best\n",
                total_reached[0], total, total_reached[1], total, total_reached[2], total);
    return 0;
}
