// Mixture operations: a binary bubble point (from Raoult's start and from a
// neighbouring point's), the isothermal p-x-y curve (time per point in the
// counter) and a ternary flash; bench/mixture_instructions.sh counts their
// instructions with callgrind (bench/mixture_count.cpp).
#include <benchmark/benchmark.h>

#include "mixture/binary_equilibrium.hpp"
#include "mixture/flash.hpp"

namespace {

using namespace vlefit;

// Takes m, sigma and u0 in that order, while SegmentParameters wants volume, u0, m, so sigma is
// first turned into a segment volume and the rest are reordered. The zeros switch off the polar
// and association inputs.
MixtureComponent pc(const char* name, double m, double sigma, double u0) {
    return {name, EosModel({Dispersion::pc, PolarTerm::none, AssociationScheme::none, 0.0, 0.0, 0.0},
                           SegmentParameters{segment_volume_cc_per_mol(sigma), u0, m, 0.0, 0.0})};
}

// The function-local static is built on the first call and then shared by the binary benchmarks,
// so later iterations don't pay for building the models.
const BinaryMixture& methane_ethane() {
    static const BinaryMixture mix =
        *make_binary_mixture(pc("methane", 1.0, 3.7039, 150.03), pc("ethane", 1.6069, 3.5206, 191.42)).mixture;
    return mix;
}

void BM_binary_bubble_point(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bubble_point(methane_ethane(), 200.0, 0.3));
}
BENCHMARK(BM_binary_bubble_point);

void BM_binary_bubble_point_from_neighbour(benchmark::State& state) {
    // Solved before the loop, so only the solve at 0.3 is timed, started from the answer at 0.31.
    const BinaryEquilibrium start = bubble_point(methane_ethane(), 200.0, 0.31);
    for (auto _ : state) benchmark::DoNotOptimize(bubble_point(methane_ethane(), 200.0, 0.3, {}, &start));
}
BENCHMARK(BM_binary_bubble_point_from_neighbour);

void BM_pxy_curve(benchmark::State& state) {
    std::size_t points = 0;
    for (auto _ : state) {
        const PxyCurve c = trace_pxy(methane_ethane(), 200.0);
        points = c.points.size();
        benchmark::DoNotOptimize(c);
    }
    state.counters["points"] = static_cast<double>(points);
    // A rate divides the count by the elapsed time and kInvert turns that over, giving seconds per
    // point: 50 points over 100 iterations in 2 s give 2 / 5000 = 0.0004 s.
    state.counters["per_point"] = benchmark::Counter(static_cast<double>(points) * state.iterations(),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_pxy_curve);

void BM_ternary_flash(benchmark::State& state) {
    const PcSaftMixture mix = *make_pc_saft_mixture({pc("methane", 1.0, 3.7039, 150.03),
                                                     pc("ethane", 1.6069, 3.5206, 191.42),
                                                     pc("n-hexane", 3.0576, 3.7983, 236.77)})
                                   .mixture;
    // Computed once outside the loop and passed by pointer, which keeps this call out of the flash
    // time.
    const CriticalConstants c = critical_constants(mix);
    for (auto _ : state) benchmark::DoNotOptimize(tp_flash(mix, 250.0, 2000.0, {0.4, 0.3, 0.3}, {}, &c));
}
BENCHMARK(BM_ternary_flash);

}  // namespace
