// Chen-Kreglewski (HR) dispersion contribution: a double power series in the
// reduced segment energy u/kT and the reduced packing fraction eta/tau.
#include "eos/dispersion_hr.hpp"

#include "eos/jet.hpp"

namespace vlefit {

// D_ij of Chen and Kreglewski, written as the published values and held in
// single precision on purpose: the model's parameters were fitted with the
// widened single-precision numbers (e.g. -8.8043 is used as -8.804300308227539).
// Row i-1 multiplies (u/kT)^i, column j-1 multiplies (eta/tau)^j.
const double hr_d_table[4][9] = {
    {static_cast<double>(-8.8043f), static_cast<double>(4.164627f), static_cast<double>(-48.203555f),
     static_cast<double>(140.4362f), static_cast<double>(-195.23339f), static_cast<double>(113.515f),
     0.0, 0.0, 0.0},
    {static_cast<double>(2.9396f), static_cast<double>(-6.0865383f), static_cast<double>(40.137956f),
     static_cast<double>(-76.230797f), static_cast<double>(-133.70055f), static_cast<double>(860.25349f),
     static_cast<double>(-1535.3224f), static_cast<double>(1221.4261f), static_cast<double>(-409.10539f)},
    {static_cast<double>(-2.8225f), static_cast<double>(4.7600148f), static_cast<double>(11.257177f),
     static_cast<double>(-66.382743f), static_cast<double>(69.248785f), 0.0,
     0.0, 0.0, 0.0},
    {static_cast<double>(0.34f), static_cast<double>(-3.1875014f), static_cast<double>(12.231796f),
     static_cast<double>(-12.110681f), 0.0, 0.0,
     0.0, 0.0, 0.0},
};

template <class S, class P>
TermDerivativesT<S> dispersion_hr(const P& m, const S& eta, const P& u0_K, const P& e_ii_K, const S& T_K) {
    // Temperature-dependent segment energy u/k in K, then the reduced energy
    // and the packing fraction relative to close packing.
    const S u_K = (e_ii_K / T_K + 1.0) * u0_K;
    const S x = u_K / T_K;
    const S y = eta / hr_tau;

    // y^0 .. y^9 by repeated multiplication (no pow on the hot path).
    S y_pow[10];
    y_pow[0] = 1.0;
    for (int j = 1; j < 10; ++j) y_pow[j] = y_pow[j - 1] * y;

    // For each power i of x: S_i = sum_j D_ij y^j and dS_i/dy = sum_j j D_ij y^(j-1).
    S a_sum = 0.0;
    S a_y_sum = 0.0;
    S x_pow = 1.0;
    for (int i = 0; i < 4; ++i) {
        x_pow *= x;
        S s = 0.0;
        S s_y = 0.0;
        for (int j = 0; j < 9; ++j) {
            s += hr_d_table[i][j] * y_pow[j + 1];
            s_y += static_cast<double>(j + 1) * hr_d_table[i][j] * y_pow[j];
        }
        a_sum += x_pow * s;
        a_y_sum += x_pow * s_y;
    }

    TermDerivativesT<S> r;
    r.a = m * a_sum;
    r.a_eta = m * a_y_sum / hr_tau;  // d/deta = (1/tau) d/dy
    return r;
}

template TermDerivativesT<double> dispersion_hr(const double&, const double&, const double&, const double&,
                                                const double&);
template TermDerivativesT<DensityDual> dispersion_hr(const double&, const DensityDual&, const double&, const double&,
                                                    const DensityDual&);
template TermDerivativesT<StateJet> dispersion_hr(const double&, const StateJet&, const double&, const double&,
                                                 const StateJet&);
template TermDerivativesT<long double> dispersion_hr(const double&, const long double&, const double&, const double&,
                                                    const long double&);
#define VLEFIT_INSTANTIATE(K)                                                                             \
    template TermDerivativesT<ParameterDual<K>> dispersion_hr(const ParameterDual<K>&, const ParameterDual<K>&, \
                                                              const ParameterDual<K>&, const ParameterDual<K>&, \
                                                              const ParameterDual<K>&);
VLEFIT_PARAMETER_DUALS(VLEFIT_INSTANTIATE)
#undef VLEFIT_INSTANTIATE

double dispersion_hr_eta_eta(double m, double eta, double u0_K, double e_ii_K, double T_K) {
    const double u_K = (e_ii_K / T_K + 1.0) * u0_K;
    const double x = u_K / T_K;
    const double y = eta / hr_tau;
    double sum = 0.0;
    double x_pow = 1.0;
    for (int i = 0; i < 4; ++i) {
        x_pow *= x;
        // sum_j j (j - 1) D_ij y^(j-2), j = 2..9
        double s_yy = 0.0;
        double y_pow = 1.0;
        for (int j = 1; j < 9; ++j) {
            s_yy += static_cast<double>((j + 1) * j) * hr_d_table[i][j] * y_pow;
            y_pow *= y;
        }
        sum += x_pow * s_yy;
    }
    return m * sum / (hr_tau * hr_tau);
}

}  // namespace vlefit
