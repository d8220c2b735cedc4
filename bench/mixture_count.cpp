// One of each mixture operation of bench/bench_mixture.cpp, each in a
// function of its own, for callgrind's instruction counts
// (bench/mixture_instructions.sh toggles collection on count_*): a binary
// bubble point from Raoult's start and from a neighbouring point's, the
// isothermal p-x-y curve (its points are printed, for the count per point)
// and a ternary flash. With -DVLEFIT_NO_FLASH it builds against a tree
// without the flash (to count the same binary operations there).
#include <cstdio>

#include "mixture/binary_equilibrium.hpp"
#ifndef VLEFIT_NO_FLASH
#include "mixture/flash.hpp"
#endif

using namespace vlefit;

namespace {

MixtureComponent pc(const char* name, double m, double sigma, double u0) {
    return {name, EosModel({Dispersion::pc, PolarTerm::none, AssociationScheme::none, 0.0, 0.0, 0.0},
                           SegmentParameters{segment_volume_cc_per_mol(sigma), u0, m, 0.0, 0.0})};
}

}  // namespace

__attribute__((noinline)) BinaryEquilibrium count_bubble_point(const BinaryMixture& mix) {
    return bubble_point(mix, 200.0, 0.3);
}

__attribute__((noinline)) BinaryEquilibrium count_warm_bubble_point(const BinaryMixture& mix,
                                                                    const BinaryEquilibrium& start) {
    return bubble_point(mix, 200.0, 0.3, {}, &start);
}

// The same without the tangent-plane check of each answer (teqp's
// mix_VLE_Tx and trace_VLE_isotherm_binary make none).
__attribute__((noinline)) BinaryEquilibrium count_unchecked_bubble_point(const BinaryMixture& mix,
                                                                         const BinaryEquilibrium& start) {
    EquilibriumSettings settings;
    settings.check_stability = false;
    return bubble_point(mix, 200.0, 0.3, settings, &start);
}

__attribute__((noinline)) PxyCurve count_pxy_curve(const BinaryMixture& mix) { return trace_pxy(mix, 200.0); }

__attribute__((noinline)) PxyCurve count_unchecked_pxy_curve(const BinaryMixture& mix) {
    EquilibriumSettings settings;
    settings.check_stability = false;
    return trace_pxy(mix, 200.0, settings);
}

#ifndef VLEFIT_NO_FLASH
__attribute__((noinline)) FlashResult count_ternary_flash(const PcSaftMixture& mix, const CriticalConstants& c) {
    return tp_flash(mix, 250.0, 2000.0, {0.4, 0.3, 0.3}, {}, &c);
}
#endif

int main() {
    const MixtureComponent methane = pc("methane", 1.0, 3.7039, 150.03);
    const MixtureComponent ethane = pc("ethane", 1.6069, 3.5206, 191.42);
    const BinaryMixture mix = *make_binary_mixture(methane, ethane).mixture;
    const BinaryEquilibrium b = count_bubble_point(mix);
    const BinaryEquilibrium neighbour = bubble_point(mix, 200.0, 0.31);
    const BinaryEquilibrium w = count_warm_bubble_point(mix, neighbour);
    const BinaryEquilibrium u = count_unchecked_bubble_point(mix, neighbour);
    const PxyCurve curve = count_pxy_curve(mix);
    const PxyCurve unchecked = count_unchecked_pxy_curve(mix);
    std::printf("bubble %.12g kPa, warm %.12g kPa, unchecked %.12g kPa, p-x-y points %zu, unchecked p-x-y points %zu\n",
                b.p_kPa, w.p_kPa, u.p_kPa, curve.points.size(), unchecked.points.size());
#ifndef VLEFIT_NO_FLASH
    const PcSaftMixture ternary =
        *make_pc_saft_mixture({methane, ethane, pc("n-hexane", 3.0576, 3.7983, 236.77)}).mixture;
    const CriticalConstants c = critical_constants(ternary);
    const FlashResult f = count_ternary_flash(ternary, c);
    std::printf("flash %s, vapour fraction %.12g\n", flash_status_name(f.status), f.phases.empty() ? 0.0 : f.phases[0].fraction);
#endif
    return 0;
}
