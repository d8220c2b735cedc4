// What the deck holds: model switches and fixed inputs, the starting values
// of the five fitted parameters and the two experimental data sets.
#pragma once

#include <vector>
#include <cstdint>

namespace vlefit {

// Model switches and fixed inputs, written only while the deck is read.
struct RunConfig {
    int32_t dispersion_kind = 0;  // 0: HR dispersion; any other value: PC dispersion
    int32_t polar_kind = 0;       // 1: dipolar, 2: quadrupolar, other: no polar term
    int32_t association = 0;      // 1: association term; other: none
    int32_t site_count = 0;       // association sites; read only when association == 1
    double moment = 0.0;          // dipole moment (debye) or quadrupole moment (debye*A)
    double xp = 0.0;              // mole fraction of polar segments, valid 0..1
    double e_ii = 0.0;            // HR dispersion temperature parameter e/k, K
    double molecular_weight = 0.0;  // g/mol; echoed only
    double tolerance = 0.0;       // relative error bound of each saturation solve
    int32_t max_iterations = 0;   // iteration limit of each saturation solve
};

// The adjustable parameters, in the order of the least-squares vector.
struct FitParameters {
    double v00 = 0.0;      // temperature-independent segment volume, cm^3/mol
    double u0 = 0.0;       // segment energy u0/k, K
    double m = 0.0;        // segment number
    double kappa = 0.0;    // association volume
    double epsilon = 0.0;  // association energy eps/k, K
    // The model inputs a fit file may fit (RunInputs::fitted_inputs); a deck
    // holds them in RunConfig, and they are read here only when fitted.
    double moment = 0.0;   // dipole (debye) or quadrupole (debye*A) moment
    double xp = 0.0;       // fraction of polar segments
    double e_ii_K = 0.0;   // HR temperature parameter e/k, K
};

// Points per data set of the classic run's deck (the run with no arguments).
inline constexpr int32_t max_points_per_set = 500;
// Points per data set of a deck read anywhere else (given on the command
// line, in a batch, converted, or data handed over from Python): as many as
// a data table of a fit file may hold (src/data's max_data_rows), so that a
// converted deck stays a fit file that can be read; enough for any measured
// data set.
inline constexpr int32_t max_points_per_set_beyond_classic = 10'000;

// One point of each data set, as the deck gives it.
struct VaporPressurePoint {
    double T = 0.0;      // K
    double P_exp = 0.0;  // experimental vapour pressure, kPa
};

struct LiquidDensityPoint {
    double T = 0.0;          // K
    double rho_l_exp = 0.0;  // experimental saturated liquid density, mol/cm^3
};

// count is the number of points the deck announces (0..max_points_per_set;
// the reader refuses other counts) and points holds that many.
struct VaporPressureSet {
    int32_t count = 0;
    std::vector<VaporPressurePoint> points;
};

struct LiquidDensitySet {
    int32_t count = 0;
    std::vector<LiquidDensityPoint> points;
};

}  // namespace vlefit
