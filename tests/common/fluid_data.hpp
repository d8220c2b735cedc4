// Helpers shared by the tests: the saturation data of real fluids and the
// segment volume of a published segment diameter.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eos/constants.hpp"

namespace vlefit::test_data {

// One saturation state of a data file: T in K, pressure in kPa, densities in
// mol/cm^3.
struct SaturationDataPoint {
    double T_K = 0.0;
    double psat_kPa = 0.0;
    double rhoL = 0.0;
    double rhoV = 0.0;
};

// The states of `file` in tests/data; empty when it is missing.
inline std::vector<SaturationDataPoint> load_saturation_data(const std::string& file) {
    std::ifstream in(std::string(VLEFIT_DATA_DIR) + "/" + file);
    std::vector<SaturationDataPoint> points;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#' || line[0] == 'T') continue;
        SaturationDataPoint p;
        char comma;
        std::istringstream(line) >> p.T_K >> comma >> p.psat_kPa >> comma >> p.rhoL >> comma >> p.rhoV;
        points.push_back(p);
    }
    return points;
}

// v00 in cm^3/mol of a segment diameter in A: the inverse of
// sigma = (6 * 0.74048 * v00 / (pi * N_A))^(1/3).
inline double v00_from_sigma(double sigma_A) {
    return sigma_A * sigma_A * sigma_A * constants::pi * constants::avogadro_e24 /
           (6.0 * constants::close_packing);
}

}  // namespace vlefit::test_data
