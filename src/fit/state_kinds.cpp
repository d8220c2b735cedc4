// Kinds of data taken at states other than the saturation point: the
// single-phase density (mol/cm3) and speed of sound (m/s) at the datum's
// temperature and pressure (the stable root of density_at_pressure), the
// second virial coefficient B(T) (cm3/mol, no solve), and the model's
// critical temperature (K) and pressure (kPa) as targets (their values
// set by evaluate_points from the one critical point of an evaluation).
#include "fit/data_sets.hpp"

namespace vlefit {

namespace {

double value_of(const PointResult& r) { return r.value; }

double single_phase_density(const FluidModel&, const FluidConstants&, const DataPoint&, const PointResult& r) {
    return is_physical(r.status) ? r.rho_liquid : 0.0;
}

double single_phase_speed_of_sound(const FluidModel& model, const FluidConstants& fluid, const DataPoint& point,
                                   const PointResult& r) {
    if (!is_physical(r.status)) return 0.0;  // as the classic kinds: residual -1
    return state_properties(model, point.T, r.rho_liquid, fluid).speed_of_sound_m_per_s;
}

// The standard uncertainty of a second virial coefficient without one of
// its own (cm3/mol).
constexpr double second_virial_uncertainty_cc_per_mol = 50.0;

double second_virial(const FluidModel& model, const FluidConstants&, const DataPoint& point, const PointResult&) {
    return second_virial_cc_per_mol(model, point.T);
}

}  // namespace

const DataKind density_kind{"density",
                            "mol/cm3",
                            "rho_exp_mol_per_cc",
                            false,
                            "density at (T, p)",
                            "single-phase densities",
                            "no stable single-phase state for a density at ",
                            value_of,
                            KindState::single_phase,
                            single_phase_density,
                            false};

const DataKind speed_of_sound_kind{"speed_of_sound",
                                   "m/s",
                                   "w_exp_m_per_s",
                                   false,
                                   "speed of sound at (T, p)",
                                   "single-phase speeds of sound",
                                   "no stable single-phase state for a speed of sound at ",
                                   value_of,
                                   KindState::single_phase,
                                   single_phase_speed_of_sound,
                                   true};

const DataKind second_virial_kind{"second_virial",
                                  "cm3/mol",
                                  "B_exp_cc_per_mol",
                                  false,
                                  "second virial coefficient",
                                  "second virial coefficients",
                                  "",
                                  value_of,
                                  KindState::temperature,
                                  second_virial,
                                  false,
                                  DeviationForm::absolute,
                                  second_virial_uncertainty_cc_per_mol};

const DataKind critical_temperature_kind{"critical_temperature",
                                         "K",
                                         "Tc_exp_K",
                                         false,
                                         "critical temperature",
                                         "critical temperatures",
                                         "",
                                         value_of,
                                         KindState::critical_point,
                                         nullptr,  // the critical point's T_K (evaluate_points)
                                         false};

const DataKind critical_pressure_kind{"critical_pressure",
                                      "kPa",
                                      "pc_exp_kPa",
                                      false,
                                      "critical pressure",
                                      "critical pressures",
                                      "",
                                      value_of,
                                      KindState::critical_point,
                                      nullptr,  // the critical point's p_kPa (evaluate_points)
                                      false};

}  // namespace vlefit
