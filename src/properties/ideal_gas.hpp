// The ideal-gas isobaric heat capacity of a fluid, which the equation of state
// (a residual model) does not supply: a polynomial in T or the DIPPR 107
// (Aly-Lee) form.
#pragma once

#include <cmath>

namespace vlefit {

struct IdealGasHeatCapacity {
    enum class Form {
        none,        // not given: the total heat capacities and the speed of sound are NaN
        polynomial,  // cp0/R = c0 + c1 T + c2 T^2 + c3 T^3 + c4 T^4, T in K
        dippr107,    // cp0 = c0 + c1 [(c2/T)/sinh(c2/T)]^2 + c3 [(c4/T)/cosh(c4/T)]^2, J/(mol K)
    };
    Form form = Form::none;
    double c[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    // The R of the polynomial form's cp0/R, J/(mol K) (the value its fit used).
    double R_J_per_mol_K = 8.314462618;

    static IdealGasHeatCapacity polynomial(double c0, double c1, double c2, double c3, double c4,
                                           double R_J_per_mol_K = 8.314462618) {
        IdealGasHeatCapacity h;
        h.form = Form::polynomial;
        h.c[0] = c0, h.c[1] = c1, h.c[2] = c2, h.c[3] = c3, h.c[4] = c4;
        h.R_J_per_mol_K = R_J_per_mol_K;
        return h;
    }
    // DIPPR 107 with c0, c1, c3 in J/(mol K) and c2, c4 in K (Aly and Lee,
    // Fluid Phase Equilib. 6 (1981) 169).
    static IdealGasHeatCapacity dippr107(double c0, double c1, double c2, double c3, double c4) {
        IdealGasHeatCapacity h;
        h.form = Form::dippr107;
        h.c[0] = c0, h.c[1] = c1, h.c[2] = c2, h.c[3] = c3, h.c[4] = c4;
        return h;
    }

    bool given() const { return form != Form::none; }

    // cp0 in J/(mol K) at T_K (K); NaN when not given.
    double cp0_J_per_mol_K(double T_K) const {
        switch (form) {
            case Form::polynomial:
                return R_J_per_mol_K * (c[0] + T_K * (c[1] + T_K * (c[2] + T_K * (c[3] + T_K * c[4]))));
            case Form::dippr107: {
                const double x = c[2] / T_K, y = c[4] / T_K;
                const double s = x / std::sinh(x), t = y / std::cosh(y);
                return c[0] + c[1] * (s * s) + c[3] * (t * t);
            }
            default: return NAN;
        }
    }
};

}  // namespace vlefit
