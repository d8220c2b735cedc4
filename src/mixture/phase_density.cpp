// Phase densities of a mixture: Newton's method from a dense or an ideal-gas
// start, with a scan of the packing fraction as the fallback.
#include "mixture/phase_density.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <boost/math/tools/toms748_solve.hpp>

#include "eos/constants.hpp"

namespace vlefit {

namespace {

// The packing fractions of the root scan: geometric from eta_low to 0.05,
// then evenly to 0.735 (below close packing, 0.7405).
constexpr int geometric_points = 28;
constexpr int linear_points = 56;
constexpr double eta_switch = 0.05;
constexpr double eta_top = 0.735;

struct Counter {
    long* calls;
    int count = 0;
    void add() {
        ++count;
        if (calls != nullptr) ++*calls;
    }
};

double refine_root(const PcSaftMixtureState& state, double p_kPa, const double* x, double lo, double hi,
                   double f_lo, double f_hi, Counter& counter) {
    auto f = [&](double eta) {
        counter.add();
        const double rho = mixture_density_of_packing(state, eta, x);
        return mixture_pressure(state, rho, x).p_kPa / p_kPa - 1.0;
    };
    std::uintmax_t iterations = 200;
    const auto bracket = boost::math::tools::toms748_solve(f, lo, hi, f_lo, f_hi,
                                                           boost::math::tools::eps_tolerance<double>(50), iterations);
    return mixture_density_of_packing(state, 0.5 * (bracket.first + bracket.second), x);
}

std::vector<double> scan_roots(const PcSaftMixtureState& state, double p_kPa, const double* x, Counter& counter) {
    std::vector<double> roots;
    if (!(p_kPa > 0.0) || !std::isfinite(p_kPa)) return roots;
    // The ideal gas's packing fraction at p: the least dense root lies near it.
    const double rho_ideal = p_kPa / (constants::kpa_per_atm * constants::gas_constant_cc_atm * state.T_K);
    const double eta_ideal = mixture_packing_fraction(state, rho_ideal, x);
    const double eta_low = std::min(1e-12, 0.01 * eta_ideal);
    double eta_prev = 0.0, f_prev = -1.0;  // p(0) = 0 < p
    bool first = true;
    const int total = geometric_points + linear_points;
    for (int k = 0; k <= total; ++k) {
        double eta;
        if (k <= geometric_points) {
            eta = eta_low * std::pow(eta_switch / eta_low, static_cast<double>(k) / geometric_points);
        } else {
            eta = eta_switch + (eta_top - eta_switch) * (k - geometric_points) / linear_points;
        }
        const double rho = mixture_density_of_packing(state, eta, x);
        counter.add();
        const double f = mixture_pressure(state, rho, x).p_kPa / p_kPa - 1.0;
        if (!std::isfinite(f)) continue;
        if (!first && f_prev < 0.0 && f >= 0.0) {
            roots.push_back(f == 0.0 ? rho : refine_root(state, p_kPa, x, eta_prev, eta, f_prev, f, counter));
        }
        first = false;
        eta_prev = eta;
        f_prev = f;
    }
    return roots;
}

// The root of p(rho) = p in the bracket [lo, hi] of densities (p - p_kPa of
// opposite signs at the ends) by TOMS 748; 0 when its slope is not positive.
double bracketed_density(const PcSaftMixtureState& state, double p_kPa, const double* x, double lo, double hi,
                         double f_lo, double f_hi, Counter& counter) {
    auto f = [&](double rho) {
        counter.add();
        return mixture_pressure(state, rho, x).p_kPa / p_kPa - 1.0;
    };
    std::uintmax_t iterations = 100;
    const auto bracket = boost::math::tools::toms748_solve(f, lo, hi, f_lo / p_kPa, f_hi / p_kPa,
                                                           boost::math::tools::eps_tolerance<double>(50), iterations);
    const double rho = 0.5 * (bracket.first + bracket.second);
    counter.add();
    return mixture_pressure(state, rho, x).dp_drho_kPa_cc_per_mol > 0.0 ? rho : 0.0;
}

// Newton's method from rho on one side of the root; 0 when an iterate
// leaves the branch (see the header). An iterate that steps past the root
// onto the branch's other side, close to the last iterate, closes a bracket
// that TOMS 748 then narrows.
double newton_density(const PcSaftMixtureState& state, double p_kPa, const double* x, double rho,
                      MixturePhase phase, bool from_guess, Counter& counter) {
    const double rho_max = mixture_density_of_packing(state, constants::close_packing, x);
    const double side = phase == MixturePhase::liquid ? 1.0 : -1.0;  // sign of p(rho) - p on the wanted side
    const double slack = 1e-12 * p_kPa;  // rounding at the root
    double last_rho = 0.0, last_f = 0.0;  // the last iterate on the wanted side
    bool has_last = false;
    for (int it = 0; it < 60; ++it) {
        counter.add();
        const MixturePressure m = mixture_pressure(state, rho, x);
        const double f = m.p_kPa - p_kPa;
        if (!std::isfinite(f) || !(m.dp_drho_kPa_cc_per_mol > 0.0)) return 0.0;
        if (side * f < -slack) {
            // Past the root: a bracket with the last iterate on the wanted
            // side when the two are close (one branch); the vapour may also
            // start above its root (Z > 1 at the ideal gas's density), and a
            // guess on either side.
            if (has_last) {
                if (std::fabs(rho - last_rho) > 0.25 * std::max(rho, last_rho)) return 0.0;
                return bracketed_density(state, p_kPa, x, std::min(rho, last_rho), std::max(rho, last_rho),
                                         rho < last_rho ? f : last_f, rho < last_rho ? last_f : f, counter);
            }
            if (!((from_guess || phase == MixturePhase::vapour) && it == 0)) return 0.0;
        } else {
            last_rho = rho;
            last_f = f;
            has_last = true;
        }
        const double step = f / m.dp_drho_kPa_cc_per_mol;
        const double next = rho - step;
        if (!(next > 0.0) || !(next < rho_max)) return 0.0;
        // Quadratic convergence: after a step of 1e-11 the error is far
        // below rounding.
        if (f == 0.0 || std::fabs(step) <= 1e-11 * rho) return next;
        rho = next;
    }
    return 0.0;
}

}  // namespace

std::vector<double> mixture_density_roots(const PcSaftMixtureState& state, double p_kPa, const double* x,
                                          long* eos_calls) {
    Counter counter{eos_calls};
    return scan_roots(state, p_kPa, x, counter);
}

namespace {

PhaseDensity phase_density(const PcSaftMixtureState& state, double p_kPa, const double* x, MixturePhase phase,
                           long* eos_calls, double guess, bool scan) {
    PhaseDensity r;
    if (!(p_kPa > 0.0) || !std::isfinite(p_kPa)) return r;
    Counter counter{eos_calls};
    if (guess > 0.0 && std::isfinite(guess)) {
        r.rho = newton_density(state, p_kPa, x, guess, phase, true, counter);
        if (r.rho > 0.0) {
            r.newton = true;
            r.evaluations = counter.count;
            return r;
        }
    }
    double start = 0.0;
    if (phase == MixturePhase::liquid) {
        // The densest start below close packing whose pressure is above p.
        for (double eta : {0.5, 0.6, 0.68, 0.72}) {
            const double rho = mixture_density_of_packing(state, eta, x);
            counter.add();
            const double p = mixture_pressure(state, rho, x).p_kPa;
            if (p > p_kPa && std::isfinite(p)) {
                start = rho;
                break;
            }
        }
    } else {
        start = p_kPa / (constants::kpa_per_atm * constants::gas_constant_cc_atm * state.T_K);
    }
    if (start > 0.0) {
        r.rho = newton_density(state, p_kPa, x, start, phase, false, counter);
        r.newton = r.rho > 0.0;
    }
    if (!r.newton && scan) {
        const std::vector<double> roots = scan_roots(state, p_kPa, x, counter);
        if (!roots.empty()) r.rho = phase == MixturePhase::liquid ? roots.back() : roots.front();
    }
    r.evaluations = counter.count;
    return r;
}

}  // namespace

PhaseDensity mixture_phase_density(const PcSaftMixtureState& state, double p_kPa, const double* x,
                                   MixturePhase phase, long* eos_calls, double guess) {
    return phase_density(state, p_kPa, x, phase, eos_calls, guess, true);
}

PhaseDensity mixture_branch_density(const PcSaftMixtureState& state, double p_kPa, const double* x,
                                    MixturePhase phase, long* eos_calls, double guess) {
    return phase_density(state, p_kPa, x, phase, eos_calls, guess, false);
}

}  // namespace vlefit
