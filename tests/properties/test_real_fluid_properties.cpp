// Published PC-SAFT parameters of methane and n-hexane (Gross and Sadowski,
// Ind. Eng. Chem. Res. 40 (2001) 1244) against the reference equations of
// state of the fluids (tests/data/extended): enthalpy of vaporization, speed
// of sound and heat capacity of the saturated liquid, second virial
// coefficient.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "properties/properties.hpp"

namespace vlefit {
namespace {

std::vector<std::vector<double>> read_table(const std::string& file) {
    std::ifstream in(std::string(VLEFIT_DATA_DIR) + "/extended/" + file);
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#' || line[0] == 'T') continue;
        std::vector<double> row;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) row.push_back(std::stod(field));
        rows.push_back(row);
    }
    return rows;
}

// The DIPPR 107 correlation of a fluid in cp0_correlations.csv.
IdealGasHeatCapacity aly_lee(const std::string& fluid) {
    std::ifstream in(std::string(VLEFIT_DATA_DIR) + "/extended/cp0_correlations.csv");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(fluid + ",DIPPR107,", 0) != 0) continue;
        std::istringstream fields(line.substr(fluid.size() + 10));
        double c[5];
        char comma;
        fields >> c[0] >> comma >> c[1] >> comma >> c[2] >> comma >> c[3] >> comma >> c[4];
        return IdealGasHeatCapacity::dippr107(c[0], c[1], c[2], c[3], c[4]);
    }
    return {};
}

struct RealFluid {
    const char* name;
    const char* file;
    SegmentParameters p;
    double molar_mass_g_per_mol;
    double Tc_K;
    // Largest deviations allowed below 0.85 Tc (percent): hvap, wL, cpL, B.
    double hvap, wL, cpL, B;
};

double percent(double model, double reference) { return 100.0 * (model / reference - 1.0); }

TEST(RealFluidProperties, PublishedParametersReproduceCaloricData) {
    const RealFluid fluids[] = {
        // Measured worst: hvap 1.5 %, wL 3.0 %, cpL 6.8 % (at the triple
        // point), B 7.7 % (at 1.47 Tc).
        {"Methane", "Methane", {21.6392, 150.03, 1.0, 0.0, 0.0}, 16.0428, 190.564, 2.0, 4.0, 8.0, 9.0},
        // hvap 3.1 %, cpL 1.6 %; the liquid speed of sound 15 to 20 % low at
        // low temperatures (within 2 % from 0.8 Tc)
        // (parameters fitted to vapour pressures and liquid densities only
        // miss the second-derivative properties of chain liquids: the reason
        // to fit them), B 26 % at 0.6 Tc.
        {"n-Hexane", "n-Hexane", {23.33626, 236.77, 3.0576, 0.0, 0.0}, 86.17536, 507.82, 4.0, 22.0, 2.5, 28.0},
    };
    for (const RealFluid& f : fluids) {
        ModelSpec terms;  // PC dispersion, no polar or association term
        const EosModel model(terms, f.p);
        FluidConstants fluid;
        fluid.cp0 = aly_lee(f.name);
        fluid.molar_mass_g_per_mol = f.molar_mass_g_per_mol;
        ASSERT_TRUE(fluid.cp0.given()) << f.name;
        const auto rows = read_table(std::string(f.file) + ".csv");
        ASSERT_GE(rows.size(), 20u) << f.name;
        double worst[3] = {0.0, 0.0, 0.0};
        for (const auto& row : rows) {
            const double T = row[0];
            if (T > 0.85 * f.Tc_K) continue;
            SCOPED_TRACE(::testing::Message() << f.name << " T " << T);
            const SaturationProperties sat = saturation_properties(model, T, fluid);
            ASSERT_TRUE(is_physical(sat.status));
            // cp0 of the correlation against the table's (a check of the reader).
            EXPECT_NEAR(sat.liquid.cp0_J_per_mol_K, row[6], 2e-3 * row[6]);
            const double dev[3] = {percent(sat.hvap_kJ_per_mol, row[4]),
                                   percent(sat.liquid.speed_of_sound_m_per_s, row[5]),
                                   percent(sat.liquid.cp_J_per_mol_K, row[7])};
            EXPECT_LT(std::fabs(dev[0]), f.hvap) << "hvap " << sat.hvap_kJ_per_mol << " vs " << row[4];
            EXPECT_LT(std::fabs(dev[1]), f.wL) << "wL " << sat.liquid.speed_of_sound_m_per_s << " vs " << row[5];
            if (f.wL > 10.0 && T < 0.7 * f.Tc_K) {  // too compressible a cold liquid
                EXPECT_LT(dev[1], -5.0);
            }
            EXPECT_LT(std::fabs(dev[2]), f.cpL) << "cpL " << sat.liquid.cp_J_per_mol_K << " vs " << row[7];
            for (int k = 0; k < 3; ++k) worst[k] = std::max(worst[k], std::fabs(dev[k]));
        }
        double worst_B = 0.0;
        for (const auto& row : read_table(std::string(f.file) + "-virial.csv")) {
            if (row[0] > 1.5 * f.Tc_K) continue;  // B near its zero: relative deviations meaningless
            const double B = second_virial_cc_per_mol(model, row[0]);
            const double dev = percent(B, row[1]);
            EXPECT_LT(std::fabs(dev), f.B) << f.name << " T " << row[0] << " B " << B << " vs " << row[1];
            worst_B = std::max(worst_B, std::fabs(dev));
        }
        char line[160];
        std::snprintf(line, sizeof line, "hvap %.2f %%, wL %.2f %%, cpL %.2f %%, B %.2f %%", worst[0], worst[1],
                      worst[2], worst_B);
        RecordProperty(f.name, line);
    }
}

}  // namespace
}  // namespace vlefit
