// Laws of the hard segment that several contributions share: the segment
// diameter from v00, its temperature dependence, the packing fraction and the
// Carnahan-Starling contact value. Each has one definition here.
#pragma once

#include <cmath>

#include "eos/constants.hpp"

namespace vlefit {

// Temperature-independent segment diameter in A from v00 in cm^3/mol:
// sigma^3 = 6 tau v00 / (pi N_A), grouped left to right as the published
// parameters were computed; the exponent is the double 1/3.
inline double segment_diameter_A(double v00) {
    return std::pow((((v00 * 6.0) * constants::close_packing) / constants::pi) /
                        constants::avogadro_e24,
                    1.0 / 3.0);
}

// The segment volume v00 (cm^3/mol) of a segment diameter sigma (A): the
// inverse of segment_diameter_A, sigma^3 = 6 tau v00 / (pi N_A), with the
// same constants, so that segment_diameter_A(segment_volume_cc_per_mol(s))
// is s to rounding. Published PC-SAFT sigma values give v00 this way.
inline double segment_volume_cc_per_mol(double sigma_A) {
    const double sigma3 = (sigma_A * sigma_A) * sigma_A;
    return ((sigma3 * constants::avogadro_e24) * constants::pi) / (6.0 * constants::close_packing);
}

// Ratio of the temperature-dependent to the temperature-independent segment
// diameter, d/sigma = 1 - 0.12 exp(-3 u0/T) (Chen and Kreglewski, Ber.
// Bunsenges. Phys. Chem. 81 (1977) 1048), with the single-precision 0.12.
// S is the number type of the temperature (double, or a jet), P that of the
// parameter (double, or the same dual as S when the derivatives are those
// with respect to the parameters).
template <class S, class P>
S diameter_ratio(const P& u0_K, const S& T_K) {
    using std::exp;
    return 1.0 - constants::diameter_coefficient * exp(-((u0_K * 3.0) / T_K));
}

// Temperature-dependent segment diameter d in A.
template <class S, class P>
S hot_diameter_A(const P& sigma_A, const P& u0_K, const S& T_K) {
    return sigma_A * diameter_ratio(u0_K, T_K);
}

// Cube of d/sigma; the cube is taken by multiplication.
template <class S, class P>
S temperature_factor(const P& u0_K, const S& T_K) {
    const S ratio = diameter_ratio(u0_K, T_K);
    return ratio * ratio * ratio;
}

// Segment packing fraction eta = rho* m (pi/6) (d/sigma)^3, grouped left to
// right on purpose.
template <class S, class P>
S packing_fraction(const S& rho_star, const P& m, const S& f) {
    return (((rho_star * m) * constants::pi) / 6.0) * f;
}

// Its inverse: the reduced density of a packing fraction eta.
inline double reduced_density_of_packing(double eta, double m, double f) {
    return ((eta * 6.0) / constants::pi) / (m * f);
}

// Reduced density per unit of packing fraction, 6 / (pi m f), for scans over
// eta (grouped as the scan multiplies it).
inline double reduced_density_per_packing(double m, double f) { return 6.0 / (constants::pi * m * f); }

// Carnahan-Starling contact value of the hard-sphere radial distribution
// function, g = (1 - eta/2) / (1 - eta)^3, and dg/deta (Carnahan and
// Starling, J. Chem. Phys. 51 (1969) 635; Chapman et al., Ind. Eng. Chem.
// Res. 29 (1990) 1709, eq. 6).
template <class S>
struct ContactValueT {
    S g = 0.0;
    S g_eta = 0.0;
};
using ContactValue = ContactValueT<double>;

// d^2 g/deta^2 = 12 (1 - eta/2)/(1 - eta)^5 - 3/(1 - eta)^4.
inline double contact_value_eta_eta(double eta) {
    const double h = 1.0 - eta;
    const double h4 = (h * h) * (h * h);
    return 12.0 * (1.0 - eta * 0.5) / (h4 * h) - 3.0 / h4;
}

template <class S>
ContactValueT<S> contact_value(const S& eta) {
    const S h = 1.0 - eta;
    const S h2 = h * h;
    const S h3 = h2 * h;
    // 1 - eta/2 and 1 - eta*0.5 are the same double (halving is exact), and
    // so is (2 - eta)/(2 h^3): scaling by 2 commutes with rounding.
    const S c = 1.0 - eta * 0.5;
    return {c / h3, c * 3.0 / (h2 * h2) - 1.0 / (h3 * 2.0)};
}

}  // namespace vlefit
