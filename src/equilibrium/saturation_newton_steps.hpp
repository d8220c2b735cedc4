// The steps of saturation_newton.hpp's solves on a state of any type the
// model boundary's functions take (a FluidState, or a FamilyState inside a
// solve that has dispatched on the family once): the public functions and
// the saturation solve run the same code.
#pragma once

#include <algorithm>
#include <cmath>

#include "equilibrium/saturation_newton.hpp"

namespace vlefit::saturation_newton_detail {

inline constexpr int newton_iteration_limit = 30;
inline constexpr int step_halvings = 10;
inline constexpr double largest_log_step = 1.0;  // a factor e in a density per step

// The phase at r; false when the model gives no usable state there (a
// packing fraction of 1 or beyond, a value that is not finite).
template <class S>
bool evaluate_phase(const S& state, double r, NewtonPhase& phase, int& eos_calls, bool& differenced) {
    if (!(r > 0.0) || !std::isfinite(r) || !(packing_fraction(state, r) < 1.0)) return false;
    const ResidualDerivatives d = eos_residual_derivatives(state, r);
    ++eos_calls;
    double z_rho = d.z_res_rho;
    if (!std::isfinite(z_rho)) {
        // A central difference: truncation error near 1e-10 and round-off
        // near 1e-11 of dz/dr for the terms' smooth density dependence.
        const double h = 1e-5 * r;
        if (!(packing_fraction(state, r + h) < 1.0)) return false;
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

// The phase at r from the equation of state's value alone: p and mu at r,
// its dp/dr (p_rho, z_res_rho) kept as they were; false as evaluate_phase.
template <class S>
bool evaluate_value(const S& state, double r, NewtonPhase& phase, int& eos_calls) {
    if (!(r > 0.0) || !std::isfinite(r) || !(packing_fraction(state, r) < 1.0)) return false;
    const ResidualProperties res = eos_residual(state, r);
    ++eos_calls;
    phase.r = r;
    phase.properties = res;
    phase.p = r * (1.0 + res.z_res);
    phase.mu = std::log(r) + (res.a_res + res.z_res);
    return std::isfinite(phase.p) && std::isfinite(phase.mu);
}

// The phase moved from r to r exp(du), to first order: dz = z_r dr,
// da = (z / r) dr (as z = r da/dr).
inline NewtonPhase moved(const NewtonPhase& at, double du) {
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

inline bool stable(const NewtonPhase& phase) { return phase.p_rho > 0.0; }

// The checks of a physical equilibrium, as the hybrid solve's answer is
// checked: distinct phases, a positive pressure, both phases mechanically
// stable, pressures and chemical potentials equal.
inline bool physical(const NewtonPhase& liquid, const NewtonPhase& vapour) {
    if (!((liquid.r - vapour.r) / liquid.r > 1e-3)) return false;
    if (!(vapour.p > 0.0)) return false;
    if (!stable(liquid) || !stable(vapour)) return false;
    if (!(std::fabs(liquid.mu - vapour.mu) <= 1e-3)) return false;
    return std::fabs(liquid.p - vapour.p) <= 1e-2 * vapour.p + 1e-9 * liquid.r;
}

// The sum of the two scaled conditions of an equilibrium.
inline double scaled_conditions(const NewtonPhase& liquid, const NewtonPhase& vapour) {
    return std::fabs(liquid.p - vapour.p) / liquid.r + std::fabs(liquid.mu - vapour.mu);
}

inline constexpr int polish_step_limit = 4;

template <class S>
PolishedSaturation polish_saturation(const S& state, double tolerance, const NewtonPhase& liquid,
                                     const NewtonPhase& vapour);

template <class S>
PolishedSaturation polish_saturation(const S& state, double tolerance, const DensityGuess& answer) {
    PolishedSaturation out;
    bool differenced = false;
    NewtonPhase liquid, vapour;
    if (!evaluate_phase(state, answer.liquid, liquid, out.eos_calls, differenced) ||
        !evaluate_phase(state, answer.vapour, vapour, out.eos_calls, differenced)) {
        out.conditions = NAN;
        return out;
    }
    PolishedSaturation polished = polish_saturation(state, tolerance, liquid, vapour);
    polished.eos_calls += out.eos_calls;
    return polished;
}

template <class S>
PolishedSaturation polish_saturation(const S& state, double tolerance, const NewtonPhase& liquid,
                                     const NewtonPhase& vapour) {
    PolishedSaturation out;
    out.liquid = liquid;
    out.vapour = vapour;
    out.conditions = scaled_conditions(out.liquid, out.vapour);
    const double target = 0.1 * tolerance;
    for (int k = 0; k < polish_step_limit && !(out.conditions <= target); ++k) {
        const NewtonPhase& l = out.liquid;
        const NewtonPhase& v = out.vapour;
        if (!stable(l) || !stable(v)) break;
        const double dp = l.p - v.p;
        const double dmu = l.mu - v.mu;
        const double gap = v.r - l.r;
        const double du_l = (dp - v.r * dmu) / (l.p_rho * gap);
        const double du_v = (dp - l.r * dmu) / (v.p_rho * gap);
        // A polish makes small steps only: anything larger is not the
        // neighbourhood of this answer.
        if (!(std::fabs(du_l) < 1e-2) || !(std::fabs(du_v) < 1e-2)) break;
        // The chord method: the steps keep the start's dp/drho (a polish moves
        // the densities by far less than it changes), so each costs one plain
        // evaluation of each phase.
        NewtonPhase next_l = l, next_v = v;
        if (!evaluate_value(state, l.r * std::exp(du_l), next_l, out.eos_calls) ||
            !evaluate_value(state, v.r * std::exp(du_v), next_v, out.eos_calls))
            break;
        const double next = scaled_conditions(next_l, next_v);
        if (!(next < out.conditions) || !stable(next_l) || !stable(next_v) || !(next_v.r < next_l.r)) break;
        out.liquid = next_l;
        out.vapour = next_v;
        out.conditions = next;
        out.improved = true;
    }
    return out;
}

template <class S>
NewtonSaturation newton_saturation(const S& state, double tolerance, const DensityGuess& start) {
    NewtonSaturation out;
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
            out.evaluated_liquid = liquid;
            out.evaluated_vapour = vapour;
            return out;
        }

        // Step control: at most a factor e per density, the liquid's packing
        // fraction at most halfway to 1.
        double scale = std::min(1.0, largest_log_step / step);
        const double eta = packing_fraction(state, liquid.r);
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

}  // namespace vlefit::saturation_newton_detail
