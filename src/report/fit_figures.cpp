#include "report/fit_figures.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "format/number_text.hpp"

namespace vlefit {


std::string model_curve_csv(const CoexistenceCurve& curve) {
    std::string out = "T_K,p_kPa,rho_l_mol_per_cc,rho_v_mol_per_cc\r\n";
    for (size_t i = 0; i < curve.states.size(); ++i) {
        const CoexistenceState& s = curve.states[i];
        if (s.gap_before && i > 0) out += ",,,\r\n";
        out += shortest(s.T_K) + "," + shortest(s.p_kPa) + "," + shortest(s.rho_liquid) + "," +
               shortest(s.rho_vapour) + "\r\n";
    }
    return out;
}

}  // namespace vlefit
