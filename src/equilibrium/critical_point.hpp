// Critical point of the pure model fluid: the end of its coexistence curve,
// where the van der Waals loop of the pressure isotherm closes and
// dp/drho = 0 and d2p/drho2 = 0 at constant temperature.
#pragma once

#include "models/fluid_model.hpp"
#include "equilibrium/coexistence.hpp"

namespace vlefit {

// Settings of the critical-point search, defaults beside the fields.
struct CriticalPointSettings {
    // Isotherm scan of has_van_der_waals_loop: packing fractions from eta_min
    // to eta_max, log-spaced up to eta_log_end, then linear with step
    // eta_step. A loop narrower than eta_step can be missed; at 0.999 Tc the
    // loop of the models here spans about 0.01 in eta.
    double eta_min = 1e-6;
    double eta_log_end = 0.01;
    int log_points = 40;       // points from eta_min to eta_log_end
    double eta_step = 5e-4;    // linear spacing from eta_log_end to eta_max
    double eta_max = 0.7;

    // From a guess alone: the first coexistence is looked for at the guess,
    // then at temperatures divided by bracket_factor, at most bracket_steps
    // times.
    double bracket_factor = 1.1;
    int bracket_steps = 40;

    // Continuation up the coexistence curve: the first step raises T by
    // first_step T; later steps go half way to the critical temperature
    // extrapolated from the last two states ((rho_l - rho_v)^2 linear in T,
    // the classical closing of the curve), at most max_step T. It ends when
    // (rho_l - rho_v) / (rho_l + rho_v) <= closing_gap (about 3e-4 below Tc
    // for the models here) or after continuation_steps states; the curve is
    // taken as not followed to its end when the last gap ratio is above
    // open_gap.
    double first_step = 0.02;
    double max_step = 0.05;
    double closing_gap = 0.05;
    double open_gap = 0.3;
    int continuation_steps = 200;
    SolveSettings solve;            // of the saturation solves
    ContinuationSettings continuation;

    // Density derivatives of p at the polish: where the model has the
    // analytic d(Z - 1)/drho, dp/drho is analytic and d2p/drho2 its central
    // difference, Richardson-extrapolated from steps h and h/2 with
    // h = analytic_step rho; otherwise five-point differences of p,
    // Richardson-extrapolated from h and h/2 with h = difference_step rho
    // (error h^6; the rounding of p, some 10 eps where Z - 1 nearly cancels
    // one, gives about 1e-10 of p / rho^2 in the second derivative).
    double analytic_step = 1e-3;
    double difference_step = 8e-3;
    // The independent check: without the analytic derivative, seven-point
    // differences with step check_step rho.
    double check_step = 6e-3;
    // Polishing solve (cminpack hybrd) of both conditions in (T, rho*).
    double solve_tolerance = 1e-13;  // hybrd xtol on T and rho* scaled to 1
    int max_evaluations = 400;
    // Accepted when both scaled conditions are at most this, with both
    // derivative estimates: |dp/drho| rho / p and |d2p/drho2| rho^2 / p.
    double condition_tolerance = 1e-9;
};

enum class CriticalPointStatus {
    found,
    no_loop_found,         // no coexistence at the guess or below it (within the bracket)
    loop_persists,         // the coexistence curve could not be followed up to where it closes
    polish_failed,         // the conditions were not met from the continuation's end
    not_connected,         // the polished point does not close the continued curve
    beyond_close_packing,  // the polished point lies above the close-packing fraction
};

struct CriticalPoint {
    CriticalPointStatus status = CriticalPointStatus::polish_failed;
    double T_K = 0.0;             // K
    double p_kPa = 0.0;           // kPa
    double rho_mol_per_cc = 0.0;  // mol/cm^3
    double rho_star = 0.0;        // molecules per sigma^3
    double eta = 0.0;             // segment packing fraction
    // Scaled conditions at the answer: (dp/drho) rho / p and (d2p/drho2) rho^2 / p,
    // with the polish's derivatives and with the independent check's.
    double dp_scaled = 0.0;
    double d2p_scaled = 0.0;
    double dp_check_scaled = 0.0;
    double d2p_check_scaled = 0.0;

    bool found() const { return status == CriticalPointStatus::found; }
};


// True when the pressure isotherm at T_K decreases between two neighbouring
// points of the scan of packing fractions in `settings`; points where the
// pressure is not finite are skipped.
bool has_van_der_waals_loop(const FluidModel& model, double T_K,
                            const CriticalPointSettings& settings = {});

// Critical point of `model` as the end of the coexistence curve through
// `start` (e.g. the highest-temperature solved data point of a fit): the
// curve is continued upwards until its phases close in (see the settings),
// then dp/drho = 0 and d2p/drho2 = 0 are solved in (T, rho*) from the
// extrapolated end. Found only when both conditions hold with two
// independent derivative estimates, the packing fraction is below close
// packing, and the point lies above and inside the last continued state
// (rho_v < rho_c < rho_l): a closing loop elsewhere on the isotherm is
// never reported. model.sigma_A must hold segment_diameter_A(model.v00).
// The fields other than status are those of the last iterate when the status
// is not `found`.
CriticalPoint critical_point_from_coexistence(const FluidModel& model, const CoexistencePoint& start,
                                              const CriticalPointSettings& settings = {});

// The same from a temperature alone (e.g. the highest temperature of the
// data): the curve is started from the saturation solve with its model
// search at T_guess_K, or at the first of T_guess_K / bracket_factor^k
// where that finds a coexistence.
CriticalPoint model_critical_point(const FluidModel& model, double T_guess_K,
                                   const CriticalPointSettings& settings = {});

// Scaled critical conditions at (T_K, rho*): (dp/drho) rho / p and
// (d2p/drho2) rho^2 / p, with the polish's derivatives (`check` false) or the
// independent check's (`check` true).
struct CriticalConditions {
    double dp = 0.0;
    double d2p = 0.0;
};
CriticalConditions critical_conditions(const FluidModel& model, double T_K, double rho_star,
                                       const CriticalPointSettings& settings, bool check);

}  // namespace vlefit
