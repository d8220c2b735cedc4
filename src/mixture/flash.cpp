// The isothermal-isobaric flash (stability, successive substitution with
// Rachford-Rice, Newton's method on the Gibbs energy) and the three-phase
// pressure of a binary.
#include "mixture/flash.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <Eigen/Dense>

#include "solvers/equations.hpp"

namespace vlefit {

// The invalid status has no case of its own: it shares the default branch, as does an integer
// outside the enumeration cast to it. The strings are literals, so the caller never frees them.
const char* flash_status_name(FlashStatus status) {
    switch (status) {
        case FlashStatus::one_phase: return "one-phase";
        case FlashStatus::vapour_liquid: return "vapour-liquid";
        case FlashStatus::liquid_liquid: return "liquid-liquid";
        case FlashStatus::failed: return "failed";
        default: return "invalid";
    }
}

const char* three_phase_status_name(ThreePhaseStatus status) {
    switch (status) {
        case ThreePhaseStatus::solved: return "solved";
        case ThreePhaseStatus::not_found: return "not-found";
        default: return "invalid";
    }
}

// Newton's method inside a shrinking bracket, with bisection as the fallback. The root need not
// lie within 0 to 1; tp_flash relies on getting such a value back and clamps it itself.
double rachford_rice(const std::vector<double>& z, const std::vector<double>& K) {
    double k_min = INFINITY, k_max = 0.0;
    for (std::size_t i = 0; i < K.size(); ++i) {
        if (!(K[i] > 0.0) || !std::isfinite(K[i])) return NAN;
        // A component with z = 0 contributes no term and hence no pole, so its K must not set the
        // bracket, although it must still be positive and finite. If nothing is present, k_max
        // stays 0 and the next test returns NaN.
        if (z[i] <= 0.0) continue;
        k_min = std::min(k_min, K[i]);
        k_max = std::max(k_max, K[i]);
    }
    if (!(k_max > 1.0) || !(k_min < 1.0)) return NAN;
    // f(beta) falls monotonically between the poles 1/(1 - K_max) and 1/(1 - K_min).
    double lo = 1.0 / (1.0 - k_max), hi = 1.0 / (1.0 - k_min);
    auto f = [&](double beta, double* df) {
        double s = 0.0, d = 0.0;
        for (std::size_t i = 0; i < K.size(); ++i) {
            if (z[i] <= 0.0) continue;
            const double t = K[i] - 1.0;
            const double q = 1.0 + beta * t;
            s += z[i] * t / q;
            d -= z[i] * t * t / (q * q);
        }
        *df = d;
        return s;
    };
    // As lo < 0 and hi > 1, 0.5 lies inside the bracket. The clamp moves it only when K-factors
    // very close to 1 make the bracket so wide that the margin of 1e-12 of its width reaches past
    // 0.5.
    double beta = std::clamp(0.5, lo + 1e-12 * (hi - lo), hi - 1e-12 * (hi - lo));
    for (int it = 0; it < 200; ++it) {
        double df = 0.0;
        const double v = f(beta, &df);
        if (v == 0.0) return beta;
        // f decreases with beta, so a positive value puts the root to the right. Narrowing the
        // bracket at each pass is what makes the bisection below converge where Newton's step
        // overshoots.
        if (v > 0.0) lo = beta; else hi = beta;
        double next = beta - v / df;
        // Written as a negation so that a NaN step also falls back to bisection.
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (std::fabs(next - beta) <= 1e-16 * std::max(1.0, std::fabs(beta))) return next;
        beta = next;
    }
    return beta;
}

namespace {

// The two phases of a split from the amounts n_B of phase B (per mole of
// feed; n_A = z - n_B).
struct Split {
    double beta = 0.0;  // amount of phase B
    std::vector<double> xa, xb;
    MixturePhaseState a, b;
    double g = NAN;
    std::vector<double> difference;  // ln f_i(B) - ln f_i(A)
    bool found = false;
};

// Evaluates both phases for given amounts nb, without iterating. The sum of nb must lie strictly
// between 0 and 1, since both compositions are divided by it or its complement, and each present
// component needs 0 < nb[i] < z[i] for finite logarithms.
Split split_of(const PcSaftMixtureState& s, double p, const std::vector<double>& z, const std::vector<double>& nb,
               long* calls) {
    const int n = s.n;
    Split r;
    double beta = 0.0;
    for (double v : nb) beta += v;
    r.beta = beta;
    r.xa.assign(n, 0.0);
    r.xb.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        r.xb[i] = nb[i] / beta;
        r.xa[i] = (z[i] - nb[i]) / (1.0 - beta);
    }
    r.a = mixture_phase_at(s, p, r.xa.data(), calls);
    r.b = mixture_phase_at(s, p, r.xb.data(), calls);
    if (!r.a.found || !r.b.found) return r;
    r.found = true;
    // Weighted by the phase amounts, so g is per mole of feed and can be compared between trial
    // splits with different beta.
    r.g = (1.0 - beta) * r.a.g + beta * r.b.g;
    r.difference.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        // An absent component has mole fraction 0 in both phases; skipping it avoids log(0) and
        // leaves its difference at 0, so that it has no say in convergence.
        if (z[i] <= 0.0) continue;
        r.difference[i] = (std::log(r.xb[i]) + r.b.fugacity.ln_phi[i]) - (std::log(r.xa[i]) + r.a.fugacity.ln_phi[i]);
    }
    return r;
}

double largest(const std::vector<double>& v) {
    double m = 0.0;
    for (double e : v) m = std::max(m, std::fabs(e));
    return m;
}

FlashPhase phase_of(const MixturePhaseState& ph, const std::vector<double>& x, double fraction) {
    FlashPhase f;
    f.kind = ph.kind;
    f.fraction = fraction;
    f.x = x;
    f.rho = ph.rho;
    f.ln_phi = ph.fugacity.ln_phi;
    return f;
}

}  // namespace

// The caller may pass critical constants to save computing them on each call, as
// binary_three_phase_pressure does for its series of feeds. With a null pointer they are computed
// here.
FlashResult tp_flash(const PcSaftMixture& mixture, double T, double p, const std::vector<double>& z,
                     const FlashSettings& settings, const CriticalConstants* critical) {
    FlashResult r;
    r.T_K = T;
    r.p_kPa = p;
    const int n = mixture.size();
    if (!(T > 0.0) || !std::isfinite(T) || !(p > 0.0) || !std::isfinite(p) || static_cast<int>(z.size()) != n) {
        r.status = FlashStatus::invalid;
        r.message = "the temperature and pressure must be positive and finite, with one mole fraction per component";
        return r;
    }
    const PcSaftMixtureState s = mixture_state(mixture, T);
    const CriticalConstants computed = critical == nullptr ? critical_constants(mixture) : CriticalConstants{};
    // The reference binds either to the caller's constants or to the local above, which therefore
    // has to live as long as cc is used.
    const CriticalConstants& cc = critical == nullptr ? computed : *critical;
    StabilitySettings stability = settings.stability;
    // The stability test counts into the flash's counter unless the caller gave it one of its own.
    if (stability.eos_calls == nullptr) stability.eos_calls = settings.eos_calls;
    r.stability = tangent_plane_stability(mixture, s, p, z, 0.0, &cc, stability);
    // A failed stability test is reported as invalid with the test's message; the status failed is
    // kept for an unstable feed whose split is not converged.
    if (r.stability.status == StabilityStatus::failed) {
        r.status = FlashStatus::invalid;
        r.message = r.stability.message;
        return r;
    }
    const MixturePhaseState feed = mixture_phase_at(s, p, z.data(), settings.eos_calls);
    r.g_feed = feed.g;
    if (r.stability.status == StabilityStatus::stable) {
        r.status = FlashStatus::one_phase;
        r.phases.push_back(phase_of(feed, z, 1.0));
        r.g = feed.g;
        return r;
    }

    // Successive substitution from K = w / z of the unstable trial, until
    // the K-factors change by less than newton_switch; then Newton's
    // method, with a substitution in place of any Newton step that does not
    // lower the Gibbs energy.
    std::vector<double> K(n, 1.0);
    for (int i = 0; i < n; ++i)
        if (z[i] > 0.0) K[i] = r.stability.best.w[i] / z[i];
    // Maps the rows of Newton's system to component numbers. Absent components must stay out of
    // it, because their 1/x terms would be infinite.
    std::vector<int> present;
    for (int i = 0; i < n; ++i)
        if (z[i] > 0.0) present.push_back(i);
    const int k = static_cast<int>(present.size());
    std::vector<double> nb(n, 0.0);
    Split split;
    // One substitution from K: Rachford-Rice, the amounts of B, the split.
    auto substitute = [&]() {
        const double beta = rachford_rice(z, K);
        if (!std::isfinite(beta)) return false;
        // A phase fraction outside (0, 1) (a negative flash) is held just
        // inside while the K-factors settle.
        const double b = std::clamp(beta, 1e-10, 1.0 - 1e-10);
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            // The compositions come from the unclamped root and only the amount uses the clamped
            // b. With z = {0.5, 0.5}, K = {2, 0.5} and beta = 0.5, xa = {1/3, 2/3} and nb = {1/3,
            // 1/6}, which sums to 0.5.
            const double xa = z[i] / (1.0 + beta * (K[i] - 1.0));
            nb[i] = std::clamp(b * K[i] * xa, 0.0, z[i]);
            sum += nb[i];
        }
        // Rescaling makes the amounts add up to b again after the clamping and rounding of the
        // single terms.
        for (double& v : nb) v *= b / sum;
        split = split_of(s, p, z, nb, settings.eos_calls);
        return split.found;
    };
    // Needs a split that was found, since K is rebuilt from its fugacity coefficients. The largest
    // change of ln K is returned for the decision to hand over to Newton's method; substitute has
    // to follow before the new K affects the split.
    auto update_k = [&]() {
        double change = 0.0;
        for (int i : present) {
            const double next = split.a.fugacity.ln_phi[i] - split.b.fugacity.ln_phi[i];
            change = std::max(change, std::fabs(next - std::log(K[i])));
            K[i] = std::exp(next);
        }
        return change;
    };
    if (!substitute()) {
        r.status = FlashStatus::failed;
        r.message = "the split has no phase fraction or no density at the trial's K-factors";
        return r;
    }
    bool newton = false;
    // Both stages draw on one count of passes, so substitutions that end early leave more passes
    // to Newton's method.
    const int budget = settings.substitutions + settings.newton_iterations;
    for (int it = 0; it < budget && largest(split.difference) >= settings.tolerance; ++it) {
        if (!newton) {
            ++r.substitutions;
            const double change = update_k();
            if (!substitute()) break;
            // The hand-over is one-way: once set, newton stays true, and later substitutions only
            // stand in for single refused steps.
            newton = change < settings.newton_switch || r.substitutions >= settings.substitutions;
            continue;
        }
        // Newton's method on G(n_B) = sum over phases of n ln f per mole of
        // feed: grad_i = ln f_i(B) - ln f_i(A),
        // H = (I/x_B - 1 + D_B)/beta + (I/x_A - 1 + D_A)/(1 - beta).
        ++r.newton_iterations;
        const MixtureFugacityDerivatives da = mixture_fugacity_derivatives(s, split.a.rho, split.xa.data());
        const MixtureFugacityDerivatives db = mixture_fugacity_derivatives(s, split.b.rho, split.xb.data());
        if (settings.eos_calls != nullptr) *settings.eos_calls += 2;
        Eigen::MatrixXd H(k, k);
        Eigen::VectorXd g(k);
        for (int a = 0; a < k; ++a) {
            const int i = present[a];
            g(a) = split.difference[i];
            for (int c = 0; c < k; ++c) {
                const int j = present[c];
                // a and c count present components while i and j address the full n by n array of
                // derivatives. Moving moles into B takes them out of A, which turns the minus sign
                // of A's term in the gradient into a plus here.
                H(a, c) = (db.dln_phi_dn[i * n + j] - 1.0) / split.beta +
                          (da.dln_phi_dn[i * n + j] - 1.0) / (1.0 - split.beta);
            }
            // The ideal-mixing part, equal to 1/n_i(B) + 1/n_i(A). For beta = 0.5, xb = 2/3 and xa
            // = 1/3 it is 3 + 6 = 9.
            H(a, a) += 1.0 / (split.beta * split.xb[i]) + 1.0 / ((1.0 - split.beta) * split.xa[i]);
        }
        // Where H is not positive definite (a split still near the feed's
        // spinodal) it is shifted along the identity until it is, so that
        // the step descends (a modified Newton step).
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(H, Eigen::EigenvaluesOnly);
        const double lowest = eigen.eigenvalues().minCoeff(), highest = eigen.eigenvalues().maxCoeff();
        // For a positive highest eigenvalue the shift lifts the lowest to a hundredth of it. With
        // 100 and -5 the shift is 6, and the eigenvalues then run from 1 to 106.
        if (!(lowest > 1e-8 * highest)) H += Eigen::MatrixXd::Identity(k, k) * (1e-2 * highest - lowest);
        const Eigen::VectorXd step = H.ldlt().solve(-g);
        // Inside 0 < n_B < z: at most nine tenths of the way to a bound.
        double factor = 1.0;
        for (int a = 0; a < k && step.allFinite(); ++a) {
            const int i = present[a];
            // One common factor keeps the step's direction. With nb = 0.2 and a step of -0.5 it
            // becomes 0.36, so 0.18 is removed and 0.02 remains.
            if (step(a) < 0.0) factor = std::min(factor, -0.9 * nb[i] / step(a));
            if (step(a) > 0.0) factor = std::min(factor, 0.9 * (z[i] - nb[i]) / step(a));
        }
        Split next;
        // Up to six lengths are tried, the last 1/32 of the first. A step that is not finite or
        // does not point downhill skips the loop and leaves next.found false, which leads to the
        // substitution below.
        for (int halving = 0; halving < 6 && step.allFinite() && step.dot(g) < 0.0; ++halving, factor *= 0.5) {
            std::vector<double> trial = nb;
            for (int a = 0; a < k; ++a) trial[present[a]] += factor * step(a);
            next = split_of(s, p, z, trial, settings.eos_calls);
            // Lower in G, or (within G's rounding) closer to equal fugacities.
            if (next.found && (next.g < split.g - 1e-12 * std::max(1.0, std::fabs(split.g)) ||
                               (next.g <= split.g + 1e-12 * std::max(1.0, std::fabs(split.g)) &&
                                largest(next.difference) < largest(split.difference)))) {
                nb = trial;
                break;
            }
            // A refused trial may well have been found; clearing the flag keeps it from being
            // accepted after the last halving.
            next.found = false;
        }
        if (next.found) {
            split = next;
            continue;
        }
        // No descent: a substitution instead.
        ++r.substitutions;
        // A refused trial changed neither nb nor split, so K is rebuilt from the last accepted
        // split. The returned change is ignored because the hand-over has already taken place.
        update_k();
        if (!substitute()) break;
    }
    r.largest_fugacity_difference = largest(split.difference);
    double separation = 0.0;
    for (int i = 0; i < n; ++i) separation += std::fabs(split.xa[i] - split.xb[i]);
    // The limit is looser than the default tolerance, so a run that used up its passes at a
    // difference of 5e-12 still counts. The separation test rejects the trivial solution, in which
    // two identical phases satisfy equal fugacities.
    if (!(r.largest_fugacity_difference < 1e-10) || separation < 1e-6 || !(split.beta > 0.0 && split.beta < 1.0)) {
        r.status = FlashStatus::failed;
        char text[200];
        std::snprintf(text, sizeof text,
                      "the split did not converge (largest difference of ln f %.3g, phase fraction %.6g, "
                      "compositions apart by %.3g)",
                      r.largest_fugacity_difference, split.beta, separation);
        r.message = text;
        return r;
    }
    FlashPhase a = phase_of(split.a, split.xa, 1.0 - split.beta);
    FlashPhase b = phase_of(split.b, split.xb, split.beta);
    // The swap comes after each phase has received its fraction, so fraction, composition and
    // density stay together.
    if (b.rho < a.rho) std::swap(a, b);
    r.phases = {a, b};
    r.g = split.g;
    const bool vapour = a.kind == MixturePhase::vapour || b.kind == MixturePhase::vapour;
    r.status = vapour ? FlashStatus::vapour_liquid : FlashStatus::liquid_liquid;
    return r;
}

namespace {

// The logistic function maps any real u into 0 to 1, so the solver can work without bounds on the
// mole fractions. Its inverse, logit, needs x strictly between 0 and 1.
double logistic(double u) { return 1.0 / (1.0 + std::exp(-u)); }
double logit(double x) { return std::log(x / (1.0 - x)); }

// Handed to the equations through the solver's user pointer. It owns nothing: the state and the
// counter must outlive the solve.
struct ThreePhaseContext {
    const PcSaftMixtureState* state;
    long* calls;
};

struct ThreePhases {
    double xa[2], xb[2], y[2], p;
    MixturePhaseState a, b, v;
    bool found = false;
};

// The unknowns u are the logits of component 1 in the two liquids and the vapour, then ln p.
// Unlike split_of, this asks for a given kind of root for each phase, so the liquids cannot switch
// to the vapour root during the solve.
ThreePhases three_phases_at(const ThreePhaseContext& c, const double* u) {
    ThreePhases t;
    // Both mole fractions from the logit, without the cancellation of 1 - x.
    t.xa[0] = logistic(u[0]), t.xa[1] = logistic(-u[0]);
    t.xb[0] = logistic(u[1]), t.xb[1] = logistic(-u[1]);
    t.y[0] = logistic(u[2]), t.y[1] = logistic(-u[2]);
    t.p = std::exp(u[3]);
    t.a = mixture_phase_at(*c.state, t.p, t.xa, MixturePhase::liquid, c.calls);
    t.b = mixture_phase_at(*c.state, t.p, t.xb, MixturePhase::liquid, c.calls);
    t.v = mixture_phase_at(*c.state, t.p, t.y, MixturePhase::vapour, c.calls);
    t.found = t.a.found && t.b.found && t.v.found;
    return t;
}

// Four equations for four unknowns: each liquid is matched to the vapour for both components, and
// equality between the liquids follows. The common ln p cancels and is left out. Returning false
// marks a point that could not be evaluated.
bool three_phase_equations(const double* u, double* F, int /*n*/, void* user) {
    const ThreePhaseContext& c = *static_cast<const ThreePhaseContext*>(user);
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(u[i])) return false;
    const ThreePhases t = three_phases_at(c, u);
    if (!t.found) return false;
    for (int i = 0; i < 2; ++i) {
        const double fv = std::log(t.y[i]) + t.v.fugacity.ln_phi[i];
        F[i] = std::log(t.xa[i]) + t.a.fugacity.ln_phi[i] - fv;
        F[2 + i] = std::log(t.xb[i]) + t.b.fugacity.ln_phi[i] - fv;
    }
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(F[i])) return false;
    return true;
}

}  // namespace

// Finds a liquid-liquid split, estimates the bubble point of one liquid from it, then solves for
// all three phases together. The status starts as not_found, so the unsuccessful returns after the
// input check only add a message.
ThreePhaseEquilibrium binary_three_phase_pressure(const PcSaftMixture& mixture, double T,
                                                  const FlashSettings& settings, const CriticalConstants* critical) {
    ThreePhaseEquilibrium r;
    r.T_K = T;
    if (mixture.size() != 2 || !(T > 0.0) || !std::isfinite(T)) {
        r.status = ThreePhaseStatus::invalid;
        r.message = "the three-phase pressure is that of a binary at a positive, finite temperature";
        return r;
    }
    const CriticalConstants computed = critical == nullptr ? critical_constants(mixture) : CriticalConstants{};
    const CriticalConstants& cc = critical == nullptr ? computed : *critical;
    const PcSaftMixtureState s = mixture_state(mixture, T);
    // Two liquids at a pressure above the vapour pressures (Wilson's, which
    // need not be accurate): the split of a feed across the range.
    const std::vector<double> K = wilson_k(cc, T, 1.0);  // p_sat,i estimates in kPa
    const double p_high = 3.0 * std::max(K[0], K[1]);
    FlashResult lle;
    // Ten feeds from 0.05 to 0.95. A feed outside the two-liquid region comes back as a single
    // phase, so one composition alone would not settle whether the liquids split.
    for (double z1 = 0.05; z1 < 1.0; z1 += 0.1) {
        lle = tp_flash(mixture, T, p_high, {z1, 1.0 - z1}, settings, &cc);
        if (lle.status == FlashStatus::liquid_liquid) break;
    }
    if (lle.status != FlashStatus::liquid_liquid) {
        r.message = "no two liquids were found at this temperature";
        return r;
    }
    // tp_flash orders its phases by density; here they are reordered so that xa is the liquid
    // poorer in component 1.
    const std::vector<double>& xa = lle.phases[0].x[0] < lle.phases[1].x[0] ? lle.phases[0].x : lle.phases[1].x;
    const std::vector<double>& xb = lle.phases[0].x[0] < lle.phases[1].x[0] ? lle.phases[1].x : lle.phases[0].x;
    // The liquid's fugacities hardly depend on p: p_bubble = sum_i f_i(L)
    // with an ideal vapour.
    const MixturePhaseState la = mixture_phase_at(s, p_high, xa.data(), MixturePhase::liquid, settings.eos_calls);
    double f[2], p_start = 0.0;
    for (int i = 0; i < 2; ++i) {
        // The partial pressures of the ideal vapour. For f = {30, 10} the start is p = 40 kPa with
        // y1 = 0.75, whose logit is ln 3.
        f[i] = xa[i] * std::exp(la.fugacity.ln_phi[i]) * p_high;
        p_start += f[i];
    }
    ThreePhaseContext c{&s, settings.eos_calls};
    const double start[4] = {logit(xa[0]), logit(xb[0]), logit(std::clamp(f[0] / p_start, 1e-12, 1.0 - 1e-12)),
                             std::log(p_start)};
    double u[4];
    auto silent = ErrorActions::status_only();
    silent.terminal = {false, false};
    const EquationReport report = solve_equations(three_phase_equations, nullptr, &c, 4, start, u,
                                                  EquationSettings{1e-13, 2000, 0.0, true, 100.0}, silent);
    double F[4] = {NAN, NAN, NAN, NAN};
    // The outcome is judged by evaluating the equations again at the returned u; the solver's own
    // status only goes into the message.
    const bool evaluated = three_phase_equations(u, F, 4, &c);
    const ThreePhases t = three_phases_at(c, u);
    r.largest_fugacity_difference = evaluated ? std::max({std::fabs(F[0]), std::fabs(F[1]), std::fabs(F[2]), std::fabs(F[3])}) : NAN;
    // Two equal liquids would also satisfy the equations, hence the minimum distance in
    // composition. The vapour must have less than half the density of the lighter liquid, which
    // rules out a third liquid-like root.
    if (!evaluated || !(r.largest_fugacity_difference < 1e-10) || std::fabs(t.xa[0] - t.xb[0]) < 1e-4 ||
        !(t.v.rho < 0.5 * std::min(t.a.rho, t.b.rho))) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "the three-phase equations did not converge to two distinct liquids and a vapour (solver status "
                      "%d, largest residual %.3g)",
                      static_cast<int>(report.status), r.largest_fugacity_difference);
        r.message = text;
        return r;
    }
    r.status = ThreePhaseStatus::solved;
    r.p_kPa = t.p;
    r.x_liquid1 = {t.xa[0], t.xa[1]};
    r.x_liquid2 = {t.xb[0], t.xb[1]};
    // The solver is free to end with the liquids exchanged. The densities below are picked by the
    // same test, so each stays with its composition.
    if (t.xa[0] > t.xb[0]) {
        std::swap(r.x_liquid1, r.x_liquid2);
    }
    r.y = {t.y[0], t.y[1]};
    r.rho_liquid1 = t.xa[0] > t.xb[0] ? t.b.rho : t.a.rho;
    r.rho_liquid2 = t.xa[0] > t.xb[0] ? t.a.rho : t.b.rho;
    r.rho_vapour = t.v.rho;
    return r;
}

}  // namespace vlefit
