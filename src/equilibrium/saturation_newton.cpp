#include "equilibrium/saturation_newton.hpp"

#include <algorithm>
#include <cmath>

namespace vlefit {

namespace {

constexpr int newton_iteration_limit = 30;
constexpr int step_halvings = 10;
constexpr double largest_log_step = 1.0;  // a factor e in a density per step
// The liquid brought to the vapour's pressure first when the first coupled
// step is above liquid_first_threshold (in ln rho*): at most
// liquid_first_limit steps of at most largest_liquid_step, until a step is
// within liquid_first_tolerance.
constexpr double liquid_first_threshold = 1.0;
constexpr int liquid_first_limit = 8;
constexpr double largest_liquid_step = 0.2;
constexpr double liquid_first_tolerance = 1e-4;

// The phase at r; false when the model gives no usable state there (a
// packing fraction of 1 or beyond, a value that is not finite).
bool evaluate_phase(const EosState& state, double r, NewtonPhase& phase, int& eos_calls, bool& differenced) {
    const EosModel& model = *state.model;
    if (!(r > 0.0) || !std::isfinite(r) || !(packing_fraction(r, model.m, state.f) < 1.0)) return false;
    const ResidualDerivatives d = eos_residual_derivatives(state, r);
    ++eos_calls;
    double z_rho = d.z_res_rho;
    if (!std::isfinite(z_rho)) {
        // A central difference: truncation error near 1e-10 and round-off
        // near 1e-11 of dz/dr for the terms' smooth density dependence.
        const double h = 1e-5 * r;
        if (!(packing_fraction(r + h, model.m, state.f) < 1.0)) return false;
        const double z_plus = eos_residual(state, r + h).z_res;
        const double z_minus = eos_residual(state, r - h).z_res;
        eos_calls += 2;
        z_rho = (z_plus - z_minus) / ((r + h) - (r - h));
        differenced = true;
    }
    phase.r = r;
    phase.properties = d.properties;
    phase.z_res_rho = z_rho;
    phase.p = r * (1.0 + d.properties.z_res);
    phase.mu = std::log(r) + (d.properties.a_res + d.properties.z_res);
    phase.p_rho = 1.0 + d.properties.z_res + r * z_rho;
    return std::isfinite(phase.p) && std::isfinite(phase.mu) && std::isfinite(phase.p_rho);
}

// The phase moved from r to r exp(du), to first order: dz = z_r dr,
// da = (z / r) dr (as z = r da/dr).
NewtonPhase moved(const NewtonPhase& at, double du) {
    NewtonPhase out = at;
    const double r = at.r * std::exp(du);
    const double dr = r - at.r;
    out.r = r;
    out.properties.z_res = at.properties.z_res + at.z_res_rho * dr;
    out.properties.a_res = at.properties.a_res + at.properties.z_res / at.r * dr;
    out.p = r * (1.0 + out.properties.z_res);
    out.mu = std::log(r) + (out.properties.a_res + out.properties.z_res);
    return out;
}

bool stable(const NewtonPhase& phase) { return phase.p_rho > 0.0; }

// The liquid alone brought to the vapour's pressure: a 1-D Newton in
// ln rho*_l on p_l = p_v, steps of at most largest_liquid_step, until a step
// is within liquid_first_tolerance or the liquid would leave its stable
// branch (then it stays where it last was).
void liquid_to_vapour_pressure(const EosState& state, NewtonPhase& liquid, const NewtonPhase& vapour,
                               NewtonSaturation& out, bool& differenced) {
    for (int k = 0; k < liquid_first_limit; ++k) {
        if (!stable(liquid) || !(vapour.p > 0.0)) return;
        double du = (vapour.p - liquid.p) / (liquid.r * liquid.p_rho);
        if (!std::isfinite(du)) return;
        du = std::clamp(du, -largest_liquid_step, largest_liquid_step);
        NewtonPhase next;
        if (!evaluate_phase(state, liquid.r * std::exp(du), next, out.eos_calls, differenced) || !stable(next) ||
            !(next.r > vapour.r))
            return;
        liquid = next;
        ++out.iterations;
        if (std::fabs(du) <= liquid_first_tolerance) return;
    }
}


// The checks of a physical equilibrium, as the hybrid solve's answer is
// checked: distinct phases, a positive pressure, both phases mechanically
// stable, pressures and chemical potentials equal.
bool physical(const NewtonPhase& liquid, const NewtonPhase& vapour) {
    if (!((liquid.r - vapour.r) / liquid.r > 1e-3)) return false;
    if (!(vapour.p > 0.0)) return false;
    if (!stable(liquid) || !stable(vapour)) return false;
    if (!(std::fabs(liquid.mu - vapour.mu) <= 1e-3)) return false;
    return std::fabs(liquid.p - vapour.p) <= 1e-2 * vapour.p + 1e-9 * liquid.r;
}

}  // namespace

NewtonSaturation newton_saturation(const EosState& state, double tolerance, const DensityGuess& start) {
    NewtonSaturation out;
    const EosModel& model = *state.model;
    NewtonPhase liquid, vapour;
    // A differenced d z_res / d rho* makes the convergence only linear: the
    // second test then assumes no more.
    bool differenced = false;
    if (!evaluate_phase(state, start.liquid, liquid, out.eos_calls, differenced) ||
        !evaluate_phase(state, start.vapour, vapour, out.eos_calls, differenced))
        return out;
    out.iterations = 1;

    double previous_step = 0.0;  // max |du| of the last full (undamped) step; 0: none
    for (int k = 0; k < newton_iteration_limit; ++k) {
        if (!stable(liquid) || !stable(vapour) || !((liquid.r - vapour.r) / liquid.r > 1e-3)) return out;
        const double dp = liquid.p - vapour.p;
        const double dmu = liquid.mu - vapour.mu;
        const double gap = vapour.r - liquid.r;  // < 0
        const double du_l = (dp - vapour.r * dmu) / (liquid.p_rho * gap);
        const double du_v = (dp - liquid.r * dmu) / (vapour.p_rho * gap);
        if (!std::isfinite(du_l) || !std::isfinite(du_v)) return out;
        const double step = std::max(std::fabs(du_l), std::fabs(du_v));

        // A first step that would be damped (a cold start from the data, a
        // large trial step of the fit) comes mostly from a liquid density
        // off the isobar: the stiff liquid turns a small density error into
        // large errors in p and mu, which the coupled step hands to the
        // vapour. The liquid is then first brought to the vapour's pressure
        // alone, which leaves the coupled iteration little more than the
        // vapour pressure's own error. A start whose first step is not
        // damped is not touched.
        if (k == 0 && step > liquid_first_threshold) {
            liquid_to_vapour_pressure(state, liquid, vapour, out, differenced);
            continue;  // the coupled step from there
        }

        // Converged: this step is within the tolerance, or the convergence
        // of the last two steps puts the next error there with a margin of
        // ten: quadratic with the model's derivative (e_next ~ C step^2 with
        // C ~ step / previous^2), at least linear with a differenced one
        // (e_next ~ rate step with rate ~ step / previous).
        const bool contracting = previous_step > 0.0 && step <= 1e-3 && step <= 0.5 * previous_step;
        const double predicted = differenced ? step * step / previous_step
                                             : step * step * step / (previous_step * previous_step);
        if (step <= tolerance || (contracting && predicted <= 0.1 * tolerance)) {
            const NewtonPhase l = moved(liquid, du_l);
            const NewtonPhase v = moved(vapour, du_v);
            if (!physical(l, v)) return out;
            out.converged = true;
            out.liquid = l;
            out.vapour = v;
            return out;
        }

        // Step control: at most a factor e per density, the liquid's packing
        // fraction at most halfway to 1.
        double scale = std::min(1.0, largest_log_step / step);
        const double eta = packing_fraction(liquid.r, model.m, state.f);
        if (eta * std::exp(scale * du_l) > 0.5 * (1.0 + eta)) scale = std::log(0.5 * (1.0 + eta) / eta) / du_l;
        NewtonPhase next_l, next_v;
        bool accepted = false;
        for (int h = 0; h <= step_halvings && !accepted; ++h, scale *= 0.5) {
            const double r_l = liquid.r * std::exp(scale * du_l);
            const double r_v = vapour.r * std::exp(scale * du_v);
            if (!(r_v < r_l)) continue;
            accepted = evaluate_phase(state, r_l, next_l, out.eos_calls, differenced) &&
                       evaluate_phase(state, r_v, next_v, out.eos_calls, differenced) && stable(next_l) && stable(next_v);
            if (accepted) previous_step = scale == 1.0 ? step : 0.0;
        }
        if (!accepted) return out;
        liquid = next_l;
        vapour = next_v;
        ++out.iterations;
    }
    return out;
}

}  // namespace vlefit
