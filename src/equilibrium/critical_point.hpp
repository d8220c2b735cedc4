// Critical point of the pure model fluid: the temperature at which the
// van der Waals loop of the pressure isotherm closes, where dp/drho = 0 and
// d2p/drho2 = 0 at constant temperature.
#pragma once

#include "eos/eos.hpp"

namespace vlefit {

// Settings of the critical-point search, defaults beside the fields.
struct CriticalPointSettings {
    // Isotherm scan for a van der Waals loop: packing fractions from eta_min
    // to eta_max, log-spaced up to eta_log_end, then linear with step
    // eta_step. A loop narrower than eta_step can be missed; at 0.999 Tc the
    // loop of the models here spans about 0.01 in eta.
    double eta_min = 1e-6;
    double eta_log_end = 0.01;
    int log_points = 40;       // points from eta_min to eta_log_end
    double eta_step = 5e-4;    // linear spacing from eta_log_end to eta_max
    double eta_max = 0.7;

    // Bracketing: from the guess, multiply or divide T by bracket_factor
    // until one end has a loop and the other none, at most bracket_steps times.
    double bracket_factor = 1.1;
    int bracket_steps = 40;
    // Bisection on "has a loop" until (T_high - T_low) <= this * T_high.
    double bisection_tolerance = 1e-7;

    // Relative density step of the five-point differences of p(rho). The
    // second derivative loses about 5 eps p / h^2 to rounding and h^4 p^(6)/90
    // to truncation: 2e-3 keeps both near 1e-10 of p / rho^2.
    double difference_step = 2e-3;
    // Polishing solve (cminpack hybrd) of both conditions in (T, rho*).
    double solve_tolerance = 1e-13;  // hybrd xtol on T and rho* scaled to 1
    int max_evaluations = 400;
    // Accepted when both scaled conditions are at most this:
    // |dp/drho| rho / p and |d2p/drho2| rho^2 / p.
    double condition_tolerance = 1e-9;
};

enum class CriticalPointStatus {
    found,
    no_loop_found,      // no temperature with a loop between guess / factor^steps and the guess
    loop_persists,      // the loop does not close up to guess * factor^steps
    polish_failed,      // the conditions were not met from the bisection's end point
};

struct CriticalPoint {
    CriticalPointStatus status = CriticalPointStatus::polish_failed;
    double T_K = 0.0;             // K
    double p_kPa = 0.0;           // kPa
    double rho_mol_per_cc = 0.0;  // mol/cm^3
    double rho_star = 0.0;        // molecules per sigma^3
    double eta = 0.0;             // segment packing fraction
    // Scaled conditions at the answer: (dp/drho) rho / p and (d2p/drho2) rho^2 / p.
    double dp_scaled = 0.0;
    double d2p_scaled = 0.0;

    bool found() const { return status == CriticalPointStatus::found; }
};

// Pressure (kPa) of the model at T_K and reduced density rho_star, with the
// arithmetic order of the saturation equations.
double model_pressure_kPa(const EosModel& model, double T_K, double rho_star);

// Molar density (mol/cm^3) of a reduced density (molecules per sigma^3).
double molar_density_per_cc(const EosModel& model, double rho_star);

// True when the pressure isotherm at T_K decreases between two neighbouring
// points of the scan of packing fractions in `settings`; points where the
// pressure is not finite are skipped.
bool has_van_der_waals_loop(const EosModel& model, double T_K,
                            const CriticalPointSettings& settings = {});

// Critical point of `model`, searched from T_guess_K (e.g. the highest
// temperature of the data): bisection on the loop brackets Tc, then both
// conditions are solved in (T, rho*). model.sigma_A must hold
// segment_diameter_A(model.v00). The fields other than status are those of the
// last iterate when the status is not `found`.
CriticalPoint model_critical_point(const EosModel& model, double T_guess_K,
                                   const CriticalPointSettings& settings = {});

}  // namespace vlefit
