#pragma once

namespace vlefit {

// Result of the hard-sphere, chain and dispersion contributions: the
// contribution's reduced Helmholtz energy A/(NkT) and its first derivative
// with respect to the segment packing fraction eta at constant temperature.
// S is the number type (double, or a jet of eos/jet.hpp carrying derivatives
// in temperature and density).
template <class S>
struct TermDerivativesT {
    S a = 0.0;
    S a_eta = 0.0;
};
using TermDerivatives = TermDerivativesT<double>;

// The same with the second eta derivative, for d(Z - 1)/drho.
struct TermSecondDerivatives {
    double a = 0.0;
    double a_eta = 0.0;
    double a_eta_eta = 0.0;
};

}  // namespace vlefit
