// The continuation of a binary's two-phase branches (see trace.hpp).
#include "mixture/trace.hpp"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "eos/constants.hpp"
#include "eos/jet.hpp"
#include "equilibrium/saturation.hpp"

namespace vlefit {

const char* trace_stop_name(TraceStop stop) {
    switch (stop) {
        case TraceStop::pure_end: return "pure-end";
        case TraceStop::critical_point: return "critical-point";
        case TraceStop::three_phase: return "three-phase";
        case TraceStop::end_of_range: return "end-of-range";
        case TraceStop::step_too_small: return "step-too-small";
        case TraceStop::no_start: return "no-start";
        case TraceStop::invalid: return "invalid";
    }
    return "invalid";
}

namespace {

constexpr int n_unknowns = 6;
using Vec = Eigen::Matrix<double, n_unknowns, 1>;
using Mat = Eigen::Matrix<double, n_unknowns, n_unknowns>;
enum Unknown { ux1 = 0, ulnK1 = 1, ulnK2 = 2, ulnq = 3, ulnrA = 4, ulnrB = 5 };

// R T in kPa cm^3/mol, as the model's pressure has it.
double rt_kpa_cc(double T) { return constants::gas_constant_cc_atm * T * constants::kpa_per_atm; }

// Phi and its derivatives at the partial number densities n (1/A^3): the
// gradient g_i = mu_i^res/kT, the Hessian H, P = p/kT (1/A^3), Q_k = dP/dn_k
// and, on an isobar, the temperature derivatives at fixed n.
struct PhaseValues {
    double g[2] = {}, H[2][2] = {}, P = 0.0, Q[2] = {};
    double gT[2] = {}, PT = 0.0;
};

PhaseValues phase_values(const PcSaftMixtureState& s, const PcSaftCoefficientsT<Jet<2>>* sT, const double* n) {
    PhaseValues v;
    const Jet<2> r[2] = {Jet<2>::variable(n[0], 0), Jet<2>::variable(n[1], 1)};
    const Jet<2> phi = pc_saft_helmholtz_density(s, r);
    for (int i = 0; i < 2; ++i) {
        v.g[i] = phi.g[i];
        for (int j = 0; j < 2; ++j) v.H[i][j] = phi.hessian(i, j);
    }
    v.P = n[0] + n[1] + n[0] * v.g[0] + n[1] * v.g[1] - phi.v;
    for (int k = 0; k < 2; ++k) v.Q[k] = 1.0 + n[0] * v.H[0][k] + n[1] * v.H[1][k];
    if (sT != nullptr) {
        double phi_T = 0.0;
        for (int i = 0; i < 2; ++i) {
            Jet<2> rt[2] = {Jet<2>(n[0]), Jet<2>(n[1])};
            rt[i] = Jet<2>::variable(n[i], 1);
            const Jet<2> p = pc_saft_helmholtz_density(*sT, rt);
            phi_T = p.g[0];
            v.gT[i] = p.hessian(0, 1);
        }
        v.PT = n[0] * v.gT[0] + n[1] * v.gT[1] - phi_T;
    }
    return v;
}

// The problem of one branch: the fixed T or p and the mixture.
struct Problem {
    const PcSaftMixture* mixture;
    TraceKind kind;
    double fixed;  // T_K of an isotherm, p_kPa of an isobar
    long* calls;
};

double temperature_of(const Problem& pr, const Vec& u) { return pr.kind == TraceKind::isotherm ? pr.fixed : std::exp(u[ulnq]); }
double pressure_of(const Problem& pr, const Vec& u) { return pr.kind == TraceKind::isotherm ? std::exp(u[ulnq]) : pr.fixed; }

// The compositions of both phases, or false where one is outside [0, 1].
bool compositions(const Vec& u, double* x, double* y) {
    x[0] = u[ux1];
    x[1] = 1.0 - u[ux1];
    y[0] = std::exp(u[ulnK1]) * x[0];
    y[1] = std::exp(u[ulnK2]) * x[1];
    for (int i = 0; i < 2; ++i)
        // y is normalised by the equations, not by construction: an iterate
        // may pass 1 by a little on its way to a pure end.
        if (!(x[i] >= 0.0 && x[i] <= 1.0 && y[i] >= 0.0 && y[i] <= 1.0 + 1e-7)) return false;
    return std::isfinite(u[ulnrA]) && std::isfinite(u[ulnrB]) && std::isfinite(u[ulnq]);
}

// The five equilibrium equations and their Jacobian (5 x 6) at u.
bool equations(const Problem& pr, const Vec& u, double* F, double J[5][n_unknowns]) {
    double x[2], y[2];
    if (!compositions(u, x, y)) return false;
    const double T = temperature_of(pr, u), p = pressure_of(pr, u);
    if (!(T > 0.0) || !std::isfinite(T) || !(p > 0.0) || !std::isfinite(p)) return false;
    const PcSaftMixtureState s = mixture_state(*pr.mixture, T);
    PcSaftCoefficientsT<Jet<2>> sT;
    const bool isobar = pr.kind == TraceKind::isobar;
    if (isobar) sT = pc_saft_coefficients(*pr.mixture, Jet<2>::variable(T, 0));
    const double rA = std::exp(u[ulnrA]) * constants::avogadro_e24, rB = std::exp(u[ulnrB]) * constants::avogadro_e24;
    const double nA[2] = {rA * x[0], rA * x[1]}, nB[2] = {rB * y[0], rB * y[1]};
    const PhaseValues a = phase_values(s, isobar ? &sT : nullptr, nA);
    const PhaseValues b = phase_values(s, isobar ? &sT : nullptr, nB);
    if (pr.calls) *pr.calls += 2;
    const double Pt = p / rt_kpa_cc(T) * constants::avogadro_e24;
    const double K[2] = {std::exp(u[ulnK1]), std::exp(u[ulnK2])};
    for (int i = 0; i < 2; ++i) F[i] = u[ulnK1 + i] + b.g[i] + u[ulnrB] - a.g[i] - u[ulnrA];
    F[2] = K[0] * x[0] + K[1] * x[1] - 1.0;
    // The pressures relative to each phase's ideal-gas pressure plus p: the
    // rounding of a dense liquid's density is then no residual above 1e-14.
    const double DA = Pt + rA, DB = Pt + rB;
    F[3] = (a.P - Pt) / DA;
    F[4] = (b.P - Pt) / DB;
    for (int i = 0; i < 5; ++i)
        if (!std::isfinite(F[i])) return false;
    if (J == nullptr) return true;
    // d n / d unknown of each phase.
    double dA[n_unknowns][2] = {}, dB[n_unknowns][2] = {};
    dA[ux1][0] = rA;
    dA[ux1][1] = -rA;
    dA[ulnrA][0] = nA[0];
    dA[ulnrA][1] = nA[1];
    dB[ux1][0] = rB * K[0];
    dB[ux1][1] = -rB * K[1];
    dB[ulnK1][0] = nB[0];
    dB[ulnK2][1] = nB[1];
    dB[ulnrB][0] = nB[0];
    dB[ulnrB][1] = nB[1];
    for (int c = 0; c < n_unknowns; ++c) {
        for (int i = 0; i < 2; ++i) {
            J[i][c] = b.H[i][0] * dB[c][0] + b.H[i][1] * dB[c][1] - a.H[i][0] * dA[c][0] - a.H[i][1] * dA[c][1];
        }
        J[3][c] = (a.Q[0] * dA[c][0] + a.Q[1] * dA[c][1]) / DA;
        J[4][c] = (b.Q[0] * dB[c][0] + b.Q[1] * dB[c][1]) / DB;
        J[2][c] = 0.0;
    }
    J[0][ulnK1] += 1.0;
    J[1][ulnK2] += 1.0;
    for (int i = 0; i < 2; ++i) {
        J[i][ulnrB] += 1.0;
        J[i][ulnrA] -= 1.0;
    }
    J[2][ux1] = K[0] - K[1];
    J[2][ulnK1] = K[0] * x[0];
    J[2][ulnK2] = K[1] * x[1];
    if (isobar) {
        for (int i = 0; i < 2; ++i) J[i][ulnq] = T * (b.gT[i] - a.gT[i]);
        // Pt is p/kT: d Pt / d ln T = -Pt.
        J[3][ulnq] = (T * a.PT + Pt) / DA;
        J[4][ulnq] = (T * b.PT + Pt) / DB;
    } else {
        J[3][ulnq] = -Pt / DA;
        J[4][ulnq] = -Pt / DB;
    }
    return true;
}

// The closing (sixth) equation of the continuation: c . u = target.
struct Closure {
    Vec c = Vec::Zero();
    double target = 0.0;
    int unknown_index = -1;  // the unknown held, when the equation holds one
    static Closure unknown(int k, double value) {
        Closure s;
        s.c[k] = 1.0;
        s.target = value;
        s.unknown_index = k;
        return s;
    }
    static Closure density_ratio(double value) {
        Closure s;
        s.c[ulnrA] = 1.0;
        s.c[ulnrB] = -1.0;
        s.target = value;
        return s;
    }
};

struct Solve {
    bool converged = false;
    Vec u;
    int iterations = 0;
};

// Newton's method from `start`, each step shortened so that no mole
// fraction leaves [0, 1] and no logarithm moves by more than 1.
Solve newton(const Problem& pr, const Vec& start, const Closure& closure, const TraceSettings& set) {
    Solve r;
    r.u = start;
    double F[5], J[5][n_unknowns];
    for (int it = 0; it < set.newton_iterations; ++it) {
        r.iterations = it + 1;
        if (!equations(pr, r.u, F, J)) return r;
        Mat A;
        Vec b;
        for (int i = 0; i < 5; ++i) {
            for (int c = 0; c < n_unknowns; ++c) A(i, c) = J[i][c];
            b[i] = -F[i];
        }
        A.row(5) = closure.c.transpose();
        b[5] = closure.target - closure.c.dot(r.u);
        double worst = std::fabs(b[5]);
        for (int i = 0; i < 5; ++i) worst = std::max(worst, std::fabs(F[i]));
        const Vec du = A.partialPivLu().solve(b);
        if (!du.allFinite()) return r;
        double scale = 1.0;
        const double largest = du.cwiseAbs().maxCoeff();
        if (largest > 1.0) scale = 1.0 / largest;
        Vec next = r.u + scale * du;
        double x[2], y[2];
        // The unknown held stays exactly at its value (a pure end at x1 = 0
        // or 1, not next to it).
        if (closure.unknown_index >= 0) next[closure.unknown_index] = closure.target;
        for (int cut = 0; cut < 30 && !compositions(next, x, y); ++cut) {
            scale *= 0.5;
            next = r.u + scale * du;
        }
        if (!compositions(next, x, y)) return r;
        r.u = next;
        if (worst < set.tolerance && largest < 1e-9) {
            r.converged = true;
            return r;
        }
        if (scale == 1.0 && largest < 1e-13) {
            r.converged = equations(pr, r.u, F, nullptr);
            return r;
        }
    }
    // A last check of the residuals where the steps have stalled at rounding.
    if (equations(pr, r.u, F, nullptr)) {
        double worst = 0.0;
        for (int i = 0; i < 5; ++i) worst = std::max(worst, std::fabs(F[i]));
        r.converged = worst < 10.0 * set.tolerance;
    }
    return r;
}

// The unit tangent of the curve at u, oriented along `previous` (or so that
// the component `k` of it is positive when `previous` is zero).
bool tangent(const Problem& pr, const Vec& u, const Vec& previous, int k, double sign, Vec& t) {
    double F[5], J[5][n_unknowns];
    if (!equations(pr, u, F, J)) return false;
    Mat A;
    for (int i = 0; i < 5; ++i)
        for (int c = 0; c < n_unknowns; ++c) A(i, c) = J[i][c];
    A.row(5) = (previous.squaredNorm() > 0.0 ? previous : Vec::Unit(k)).transpose();
    Vec b = Vec::Zero();
    b[5] = 1.0;
    t = A.partialPivLu().solve(b);
    if (!t.allFinite() || t.norm() == 0.0) return false;
    t.normalize();
    if (previous.squaredNorm() > 0.0) {
        if (t.dot(previous) < 0.0) t = -t;
    } else if (sign * t[k] < 0.0) {
        t = -t;
    }
    return true;
}

// The point of u with its fugacity check from the model's ln phi.
TracePoint point_of(const Problem& pr, const Vec& u, const TraceSettings& set, const CriticalConstants* cc,
                    bool check_stability) {
    TracePoint p;
    double x[2], y[2];
    compositions(u, x, y);
    p.T_K = temperature_of(pr, u);
    p.p_kPa = pressure_of(pr, u);
    p.x1 = x[0];
    p.y1 = std::min(1.0, y[0]);
    p.rho_a = std::exp(u[ulnrA]);
    p.rho_b = std::exp(u[ulnrB]);
    const PcSaftMixtureState s = mixture_state(*pr.mixture, p.T_K);
    double mua[2], lpa[2], mub[2], lpb[2];
    const MixturePressure a = mixture_fugacity(s, p.rho_a, x, mua, lpa);
    const MixturePressure b = mixture_fugacity(s, p.rho_b, y, mub, lpb);
    double worst = 0.0;
    for (int i = 0; i < 2; ++i) {
        // ln f_i = ln x_i + ln phi_i + ln p; a component absent from both
        // phases has f_i = 0 in both.
        if (x[i] == 0.0 && y[i] == 0.0) continue;
        const double fa = std::log(x[i]) + lpa[i] + std::log(a.p_kPa);
        const double fb = std::log(y[i]) + lpb[i] + std::log(b.p_kPa);
        worst = std::max(worst, std::fabs(fa - fb));
    }
    p.largest_fugacity_difference = worst;
    if (check_stability && x[0] > 0.0 && x[1] > 0.0) {
        StabilitySettings ss;
        ss.eos_calls = set.eos_calls;
        const StabilityResult st = tangent_plane_stability(*pr.mixture, s, p.p_kPa, {x[0], x[1]}, p.rho_a, cc, ss);
        p.stable = st.status != StabilityStatus::unstable;
    }
    return p;
}

// The start of a branch at a pure end: the pure saturation at T (isotherm)
// or its boiling temperature at p (isobar, by the secant in 1/T of ln p_sat),
// with the infinite-dilution K of the other component.
bool pure_start(const Problem& pr, int end, const CriticalConstants& cc, Vec& u) {
    const int c = end == 1 ? 0 : 1;  // the pure component at x1 = end
    const EosModel& model = pr.mixture->components[c].model;
    auto saturation = [&](double T) {
        return solve_saturation_point(model, T, SolveSettings{1e-12, 200}, fixed_start(model.m), vapour_pressure_retries);
    };
    double T = pr.fixed;
    SaturationPoint sat;
    if (pr.kind == TraceKind::isotherm) {
        sat = saturation(T);
        if (!is_physical(sat.status)) return false;
    } else {
        // Wilson's estimate, then the secant of ln p_sat in 1/T.
        const double p = pr.fixed;
        const double a = 5.373 * (1.0 + cc.omega[c]);
        T = cc.Tc_K[c] / (1.0 + std::log(cc.pc_kPa[c] / p) / a);
        if (!(T > 0.0) || !std::isfinite(T) || T >= cc.Tc_K[c]) return false;
        T = std::min(T, 0.98 * cc.Tc_K[c]);
        double T0 = 0.0, f0 = 0.0;
        bool solved = false;
        for (int it = 0; it < 40; ++it) {
            sat = saturation(T);
            if (!is_physical(sat.status)) {
                T = 0.5 * (T + (T0 > 0.0 ? T0 : 0.9 * T));
                continue;
            }
            const double f = std::log(sat.p_vapour_kPa / p);
            if (std::fabs(f) < 1e-12) {
                solved = true;
                break;
            }
            double Tn;
            if (T0 > 0.0 && f != f0) {
                const double inv = 1.0 / T - f * (1.0 / T - 1.0 / T0) / (f - f0);
                Tn = 1.0 / inv;
            } else {
                Tn = T * (1.0 - 0.02 * (f > 0.0 ? 1.0 : -1.0));
            }
            T0 = T;
            f0 = f;
            if (!(Tn > 0.0) || !std::isfinite(Tn)) return false;
            T = std::min(Tn, 0.999 * cc.Tc_K[c]);
        }
        if (!solved && !is_physical(sat.status)) return false;
    }
    const PcSaftMixtureState s = mixture_state(*pr.mixture, T);
    const double x[2] = {end == 1 ? 1.0 : 0.0, end == 1 ? 0.0 : 1.0};
    MixtureFugacity l = mixture_fugacity(s, sat.rho_liquid, x);
    MixtureFugacity v = mixture_fugacity(s, sat.rho_vapour, x);
    u[ux1] = x[0];
    // The pure component's own K is 1; the other's at infinite dilution.
    u[ulnK1] = end == 1 ? 0.0 : l.ln_phi[0] - v.ln_phi[0];
    u[ulnK2] = end == 1 ? l.ln_phi[1] - v.ln_phi[1] : 0.0;
    u[ulnq] = pr.kind == TraceKind::isotherm ? std::log(sat.p_vapour_kPa) : std::log(T);
    u[ulnrA] = std::log(sat.rho_liquid);
    u[ulnrB] = std::log(sat.rho_vapour);
    return true;
}

// The quadratic through three points (s_k, v_k) at s = 0.
double extrapolate_to_zero(const double* s, const double* v) {
    double r = 0.0;
    for (int i = 0; i < 3; ++i) {
        double w = 1.0;
        for (int j = 0; j < 3; ++j)
            if (j != i) w *= (0.0 - s[j]) / (s[i] - s[j]);
        r += w * v[i];
    }
    return r;
}

std::string text_of(const char* format, double a, double b = 0.0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Traces one branch from the solved point u0 along the initial direction
// (the unknown `k0` growing with `sign`): a vapour-liquid branch ends at the
// other pure end, at x1_three_phase (NaN: none) or at the critical point; a
// liquid-liquid one at lnq_end (NaN: none) or where its liquids meet.
// Azeotropes found on the way are added to `azeotropes`.
TracedBranch trace_branch(const Problem& pr, Vec u0, int k0, double sign, const TraceSettings& set,
                          const CriticalConstants* cc, double x1_three_phase, double lnq_end, bool liquid_liquid,
                          std::vector<TracePoint>* azeotropes) {
    TracedBranch br;
    const bool check = set.check_stability && !liquid_liquid;
    // A point is kept only with equal fugacities by the model's own ln phi.
    auto keep = [&](const Vec& u) {
        const TracePoint p = point_of(pr, u, set, cc, check);
        if (!(p.largest_fugacity_difference <= set.accept)) return false;
        br.points.push_back(p);
        return true;
    };
    if (!keep(u0)) {
        br.stop = TraceStop::no_start;
        br.message = "the first point's fugacities differ by more than the settings accept";
        return br;
    }
    Vec t;
    if (!tangent(pr, u0, Vec::Zero(), k0, sign, t)) {
        br.stop = TraceStop::step_too_small;
        br.message = "no tangent at the first point";
        return br;
    }
    Vec u = u0;
    double h = set.first_step;
    bool approaching = false;  // steps in ln(rho_A / rho_B)
    std::vector<Vec> near;     // the points of those steps
    auto density_gap = [](const Vec& v) { return v[ulnrA] - v[ulnrB]; };
    auto finish_at = [&](const Closure& closure, const Vec& guess, TraceStop stop, const std::string& message) {
        // From the interpolated guess, else from the last point itself.
        Solve s = newton(pr, guess, closure, set);
        if (!s.converged) s = newton(pr, u, closure, set);
        const bool solved = s.converged && keep(s.u);
        br.stop = solved ? stop : TraceStop::step_too_small;
        br.message = solved ? message : "the end point (" + message + ") could not be solved";
        return br;
    };
    while (static_cast<int>(br.points.size()) < set.max_points) {
        if (approaching) {
            const double d = density_gap(u);
            if (std::fabs(d) <= set.critical_density && near.size() >= 3) {
                // The critical point from the last three points in d.
                const size_t m = near.size();
                double ds[3];
                for (int i = 0; i < 3; ++i) ds[i] = density_gap(near[m - 3 + i]);
                Vec uc;
                for (int c = 0; c < n_unknowns; ++c) {
                    double vs[3];
                    for (int i = 0; i < 3; ++i) vs[i] = near[m - 3 + i][c];
                    uc[c] = extrapolate_to_zero(ds, vs);
                }
                TracePoint& cp = br.critical;
                cp.T_K = temperature_of(pr, uc);
                cp.p_kPa = pressure_of(pr, uc);
                cp.x1 = cp.y1 = uc[ux1];
                cp.rho_a = cp.rho_b = std::exp(uc[ulnrA]);
                br.stop = TraceStop::critical_point;
                br.message = text_of("the phases become one at the critical point x1 = %.6g", uc[ux1]);
                return br;
            }
            const Vec& a = near.size() >= 2 ? near[near.size() - 2] : u;
            Vec guess = u;
            const double target = 0.5 * d;
            const double da = density_gap(a) - d;
            if (near.size() >= 2 && da != 0.0) guess = u + (u - a) * ((target - d) / (-da));
            const Solve s = newton(pr, guess, Closure::density_ratio(target), set);
            if (!s.converged || !keep(s.u)) {
                br.stop = TraceStop::step_too_small;
                br.message = text_of("the approach to the critical point stopped at ln(rho_A/rho_B) = %.3g", d);
                return br;
            }
            u = s.u;
            near.push_back(u);
            continue;
        }
        const Vec pred = u + h * t;
        int k = 0;
        t.cwiseAbs().maxCoeff(&k);
        if (!liquid_liquid) {
            // The predictor passes the other pure end or the three-phase liquid.
            const double end = sign > 0.0 ? 1.0 : 0.0;
            if (sign * (pred[ux1] - end) >= 0.0 && sign * (end - u[ux1]) > 0.0)
                return finish_at(Closure::unknown(ux1, end), u + (pred - u) * ((end - u[ux1]) / (pred[ux1] - u[ux1])),
                                 TraceStop::pure_end, "reached the other pure component");
            if (std::isfinite(x1_three_phase) && sign * (pred[ux1] - x1_three_phase) >= 0.0 &&
                sign * (x1_three_phase - u[ux1]) > 0.0)
                return finish_at(Closure::unknown(ux1, x1_three_phase),
                                 u + (pred - u) * ((x1_three_phase - u[ux1]) / (pred[ux1] - u[ux1])),
                                 TraceStop::three_phase, text_of("reached the three-phase liquid x1 = %.6g", x1_three_phase));
        }
        const Solve s = newton(pr, pred, Closure::unknown(k, pred[k]), set);
        bool ok = s.converged;
        if (ok) {
            // The same branch: not past the critical point, not on the trivial solution.
            const double d_new = density_gap(s.u), d_old = density_gap(u);
            if (d_new * d_old <= 0.0 || std::fabs(d_new) < 0.5 * set.critical_density) ok = false;
            if ((s.u - u).norm() > 3.0 * h + 1e-12) ok = false;
        }
        TracePoint kept;
        if (ok) {
            kept = point_of(pr, s.u, set, cc, check);
            ok = kept.largest_fugacity_difference <= set.accept;
        }
        if (!ok) {
            h *= 0.5;
            if (h < set.min_step) {
                br.stop = TraceStop::step_too_small;
                br.message = text_of("no step could be solved beyond x1 = %.6g (ln K_1 = %.3g)", u[ux1], u[ulnK1]);
                return br;
            }
            continue;
        }
        const Vec& v = s.u;
        // The three-phase liquid.
        if (std::isfinite(x1_three_phase) && (u[ux1] - x1_three_phase) * (v[ux1] - x1_three_phase) <= 0.0 &&
            u[ux1] != x1_three_phase) {
            return finish_at(Closure::unknown(ux1, x1_three_phase),
                             u + (v - u) * ((x1_three_phase - u[ux1]) / (v[ux1] - u[ux1])), TraceStop::three_phase,
                             text_of("reached the three-phase liquid x1 = %.6g", x1_three_phase));
        }
        // The end of a liquid-liquid branch's range.
        if (std::isfinite(lnq_end) && (v[ulnq] - lnq_end) * (u[ulnq] - lnq_end) <= 0.0) {
            return finish_at(Closure::unknown(ulnq, lnq_end), u + (v - u) * ((lnq_end - u[ulnq]) / (v[ulnq] - u[ulnq])),
                             TraceStop::end_of_range, "reached the end of its range");
        }
        // An azeotrope between u and v.
        if (!liquid_liquid && azeotropes != nullptr && u[ulnK1] * v[ulnK1] < 0.0 && u[ux1] > 0.0 && u[ux1] < 1.0) {
            const Solve a = newton(pr, u + (v - u) * (u[ulnK1] / (u[ulnK1] - v[ulnK1])), Closure::unknown(ulnK1, 0.0), set);
            if (a.converged) {
                TracePoint az = point_of(pr, a.u, set, cc, check);
                az.y1 = az.x1;
                azeotropes->push_back(az);
            }
        }
        Vec tn;
        if (!tangent(pr, v, t, k, sign, tn)) {
            h *= 0.5;
            if (h < set.min_step) {
                br.stop = TraceStop::step_too_small;
                br.message = text_of("no tangent beyond x1 = %.6g (ln K_1 = %.3g)", u[ux1], u[ulnK1]);
                return br;
            }
            continue;
        }
        u = v;
        t = tn;
        br.points.push_back(kept);
        if (liquid_liquid && std::fabs(u[ulnK1]) < 0.02) {
            br.stop = TraceStop::critical_point;
            br.message = "the two liquids become one";
            return br;
        }
        if (!liquid_liquid && std::fabs(density_gap(u)) < set.near_critical) {
            approaching = true;
            near.push_back(u);
            continue;
        }
        if (s.iterations <= 4) h = std::min(set.max_step, 1.5 * h);
        else if (s.iterations > 8) h *= 0.7;
    }
    br.stop = TraceStop::step_too_small;
    br.message = "the branch has more points than the settings allow";
    return br;
}

// The three-phase temperature of a binary at p: the secant in 1/T of ln
// p3(T) - ln p from T_guess (binary_three_phase_pressure at each T).
ThreePhaseEquilibrium three_phase_temperature(const PcSaftMixture& mixture, double p, double T_guess,
                                              const CriticalConstants& cc, const TraceSettings& set) {
    FlashSettings fs;
    fs.eos_calls = set.eos_calls;
    ThreePhaseEquilibrium e = binary_three_phase_pressure(mixture, T_guess, fs, &cc);
    double T = T_guess;
    // A guess just outside the range of two liquids: a little lower.
    for (int k = 1; k <= 8 && e.status != ThreePhaseStatus::solved; ++k) {
        T = T_guess * (1.0 - 0.005 * k);
        e = binary_three_phase_pressure(mixture, T, fs, &cc);
    }
    if (e.status != ThreePhaseStatus::solved) return e;
    double T0 = 0.0, f0 = 0.0;
    for (int it = 0; it < 40; ++it) {
        const double f = std::log(e.p_kPa / p);
        // At the solve's rounding the secant's steps stall.
        if (std::fabs(f) < 1e-13 || (T0 > 0.0 && std::fabs(f) < 1e-10 && std::fabs(T - T0) < 1e-11 * T)) return e;
        // The first step from the slope of a vapour pressure: ln p ~ a - b/T, b ~ 10 T.
        const double inv = T0 > 0.0 && f != f0 ? 1.0 / T - f * (1.0 / T - 1.0 / T0) / (f - f0) : 1.0 / T + f / (10.0 * T);
        T0 = T;
        f0 = f;
        T = 1.0 / inv;
        if (!(T > 0.0) || !std::isfinite(T)) break;
        e = binary_three_phase_pressure(mixture, T, fs, &cc);
        if (e.status != ThreePhaseStatus::solved) return e;
    }
    e.status = ThreePhaseStatus::not_found;
    e.message = "the three-phase temperature at this pressure was not converged";
    return e;
}

BinaryPhaseDiagram trace_diagram(const PcSaftMixture& mixture, TraceKind kind, double fixed,
                                 const TraceSettings& set) {
    BinaryPhaseDiagram d;
    d.kind = kind;
    (kind == TraceKind::isotherm ? d.T_K : d.p_kPa) = fixed;
    d.three_phase.status = ThreePhaseStatus::not_found;
    if (mixture.size() != 2 || !(fixed > 0.0) || !std::isfinite(fixed)) {
        TracedBranch b;
        b.stop = TraceStop::invalid;
        b.message = mixture.size() != 2 ? "a phase diagram is traced for a binary"
                                        : "the temperature or pressure must be positive and finite";
        d.vle.push_back(b);
        d.three_phase.status = ThreePhaseStatus::invalid;
        return d;
    }
    const CriticalConstants cc = critical_constants(mixture);
    const Problem pr{&mixture, kind, fixed, set.eos_calls};
    double xa = NAN, xb = NAN;
    if (kind == TraceKind::isotherm) {
        FlashSettings fs;
        fs.eos_calls = set.eos_calls;
        d.three_phase = binary_three_phase_pressure(mixture, fixed, fs, &cc);
        if (d.three_phase.status == ThreePhaseStatus::solved) {
            xa = d.three_phase.x_liquid1[0];
            xb = d.three_phase.x_liquid2[0];
        } else if (d.three_phase.message.empty()) {
            d.three_phase.message = "every traced liquid is stable: no two liquids at this pressure";
        }
    } else if (!set.check_stability) {
        d.three_phase.message = "not looked for: an isobar's three phases are found from its liquids' stability";
    } else {
        // A first trace: where a liquid of it is not stable, the three-phase
        // temperature is near its last stable liquid.
        for (int end : {0, 1}) {
            Vec u0;
            if (!pure_start(pr, end, cc, u0)) continue;
            const Solve s = newton(pr, u0, Closure::unknown(ux1, end), set);
            if (!s.converged) continue;
            const TracedBranch b = trace_branch(pr, s.u, ux1, end == 0 ? 1.0 : -1.0, set, &cc, NAN, NAN, false, nullptr);
            double T_stable = NAN;
            bool split = false;
            for (const TracePoint& p : b.points) {
                if (!p.stable) {
                    split = true;
                    break;
                }
                T_stable = p.T_K;
            }
            if (split && std::isfinite(T_stable)) {
                d.three_phase = three_phase_temperature(mixture, fixed, T_stable, cc, set);
                break;
            }
            if (b.stop == TraceStop::pure_end) break;
        }
        if (d.three_phase.status == ThreePhaseStatus::solved) {
            xa = d.three_phase.x_liquid1[0];
            xb = d.three_phase.x_liquid2[0];
        } else if (d.three_phase.message.empty()) {
            d.three_phase.message = "every traced liquid is stable: no two liquids at this pressure";
        }
    }
    for (int end : {0, 1}) {
        if (end == 1 && !d.vle.empty() && d.vle.front().stop == TraceStop::pure_end) break;
        Vec u0;
        TracedBranch b;
        if (!pure_start(pr, end, cc, u0)) {
            b.stop = TraceStop::no_start;
            b.message = std::string("component ") + (end == 0 ? "2" : "1") + " has no saturation point " +
                        (kind == TraceKind::isotherm ? "at this temperature" : "at this pressure");
            d.vle.push_back(b);
            continue;
        }
        const Solve s = newton(pr, u0, Closure::unknown(ux1, end), set);
        if (!s.converged) {
            b.stop = TraceStop::no_start;
            b.message = "the pure component's equilibrium could not be solved in the mixture's equations";
            d.vle.push_back(b);
            continue;
        }
        d.vle.push_back(trace_branch(pr, s.u, ux1, end == 0 ? 1.0 : -1.0, set, &cc, end == 0 ? xa : xb, NAN, false,
                                     &d.azeotropes));
    }
    // The same azeotrope found from both ends is kept once.
    std::sort(d.azeotropes.begin(), d.azeotropes.end(),
              [](const TracePoint& a, const TracePoint& b) { return a.x1 < b.x1; });
    d.azeotropes.erase(std::unique(d.azeotropes.begin(), d.azeotropes.end(),
                                   [](const TracePoint& a, const TracePoint& b) { return std::fabs(a.x1 - b.x1) < 1e-8; }),
                       d.azeotropes.end());
    if (d.three_phase.status == ThreePhaseStatus::solved) {
        // The tie lines from the three-phase liquids upwards in p or down in T.
        const ThreePhaseEquilibrium& e = d.three_phase;
        const bool isotherm = kind == TraceKind::isotherm;
        Vec u;
        u[ux1] = e.x_liquid1[0];
        u[ulnK1] = std::log(e.x_liquid2[0] / e.x_liquid1[0]);
        u[ulnK2] = std::log(e.x_liquid2[1] / e.x_liquid1[1]);
        u[ulnq] = std::log(isotherm ? e.p_kPa : e.T_K);
        u[ulnrA] = std::log(e.rho_liquid1);
        u[ulnrB] = std::log(e.rho_liquid2);
        const Solve s = newton(pr, u, Closure::unknown(ulnq, u[ulnq]), set);
        if (s.converged) {
            const double end = isotherm ? std::log(set.lle_pressure_factor * e.p_kPa)
                                        : std::log(set.lle_temperature_factor * e.T_K);
            d.lle = trace_branch(pr, s.u, ulnq, isotherm ? 1.0 : -1.0, set, &cc, NAN, end, true, nullptr);
        } else {
            d.lle.stop = TraceStop::no_start;
            d.lle.message = "the three-phase liquids could not be solved as a tie line";
        }
    }
    return d;
}

}  // namespace

BinaryPhaseDiagram trace_pxy(const PcSaftMixture& mixture, double T_K, const TraceSettings& settings) {
    return trace_diagram(mixture, TraceKind::isotherm, T_K, settings);
}

BinaryPhaseDiagram trace_Txy(const PcSaftMixture& mixture, double p_kPa, const TraceSettings& settings) {
    return trace_diagram(mixture, TraceKind::isobar, p_kPa, settings);
}

}  // namespace vlefit
