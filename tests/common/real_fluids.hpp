// The real-fluid decks: every fluid of the shared data with the PC and the HR
// model, started from published parameter sets (PC: Gross & Sadowski; HR:
// Huang & Radosz), with the average absolute deviations each model reaches
// over the whole range. Used by the fit tests and the start-point study.
#pragma once

#include "first_family.hpp"

#include <array>
#include <ostream>

#include "common/fluid_data.hpp"
#include "fit/run_inputs.hpp"

namespace vlefit::test_data {

struct RealFluidCase {
    const char* name;
    const char* data_file;
    int dispersion_kind, association, site_count;
    double v00, u0, m, kappa, epsilon, e_ii;
    double vapour_limit, density_limit;  // % average absolute deviation allowed

    ParameterVector start() const { return {v00, u0, m, kappa, epsilon}; }
};

inline std::ostream& operator<<(std::ostream& os, const RealFluidCase& c) { return os << c.name; }

inline constexpr RealFluidCase real_fluid_cases[] = {
    {"methane_PC", "Methane.csv", 1, 0, 0, 21.63920, 150.03, 1.0, 0, 0, 0, 1.0, 1.0},
    {"hexane_PC", "n-Hexane.csv", 1, 0, 0, 23.33626, 236.77, 3.0576, 0, 0, 0, 1.0, 1.0},
    {"co2_PC", "CarbonDioxide.csv", 1, 0, 0, 9.20095, 169.21, 2.0729, 0, 0, 0, 1.0, 1.0},
    {"acetone_PC", "Acetone.csv", 1, 0, 0, 14.69592, 253.406, 2.77409, 0, 0, 0, 1.0, 2.0},
    {"methanol_PC_2B", "Methanol.csv", 1, 1, 2, 14.35063, 188.9, 1.5255, 0.035176, 2899.5, 0, 1.0, 1.0},
    {"water_PC_2B", "Water.csv", 1, 1, 2, 11.50618, 366.51, 1.0656, 0.034868, 2500.7, 0, 2.0, 2.0},
    {"methane_HR", "Methane.csv", 0, 0, 0, 21.576, 190.29, 1.0, 0, 0, 1.0, 5.0, 5.0},
    {"hexane_HR", "n-Hexane.csv", 0, 0, 0, 12.475, 202.72, 4.724, 0, 0, 10.0, 5.0, 5.0},
    {"co2_HR", "CarbonDioxide.csv", 0, 0, 0, 13.578, 216.08, 1.417, 0, 0, 40.0, 5.0, 5.0},
    {"acetone_HR", "Acetone.csv", 0, 0, 0, 7.765, 210.92, 4.504, 0, 0, 10.0, 5.0, 5.0},
    {"methanol_HR_2B", "Methanol.csv", 0, 1, 2, 12.0, 216.13, 1.776, 0.0486, 2714.0, 10.0, 5.0, 5.0},
    {"water_HR_3B", "Water.csv", 0, 1, 3, 10.0, 528.17, 1.179, 0.01593, 1809.0, 1.0, 5.0, 5.0},
};

// The inputs of a case: 25 vapour pressures and 25 liquid densities (none
// when the data file is missing), saturation solves to 1e-10 in 200 steps.
inline RunInputs load_real_fluid(const RealFluidCase& c) {
    RunInputs in;
    ModelSpec terms;
    terms.dispersion = c.dispersion_kind == 0 ? Dispersion::hr : Dispersion::pc;
    terms.association =
        c.association == 1 ? static_cast<AssociationScheme>(c.site_count) : AssociationScheme::none;
    terms.e_ii_K = c.e_ii;
    set_model(in, terms);
    in.solve = SolveSettings{1e-10, 200};
    for (const SaturationDataPoint& p : load_saturation_data(c.data_file)) {
        in.vapour().push_back({p.T_K, p.psat_kPa});
        in.density().push_back({p.T_K, p.rhoL});
    }
    return in;
}

// Starts v00, u0 and m perturbed uniformly by up to +-30 % around the
// published set (kappa and epsilon as published), from a fixed 64-bit
// linear congruential sequence, so every platform draws the same starts.
inline ParameterVector perturbed_start(const RealFluidCase& c, unsigned long long& state) {
    auto uniform = [&state]() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
    };
    ParameterVector s = c.start();
    for (int j = 0; j < 3; ++j) s[j] *= 1.0 + 0.6 * (uniform() - 0.5);
    return s;
}

}  // namespace vlefit::test_data
