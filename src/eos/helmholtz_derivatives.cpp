// The terms evaluated on Jet<2> numbers: variable 0 the temperature, variable 1
// the reduced density.
#include "eos/helmholtz_derivatives.hpp"

#include "eos/jet.hpp"

namespace vlefit {

HelmholtzDerivatives eos_derivatives(const EosModel& model, double T_K, double rho_star) {
    const StateJet T = StateJet::variable(T_K, 0);
    const StateJet rho = StateJet::variable(rho_star, 1);
    const ResidualPropertiesT<StateJet> r = eos_residual(EosStateT<StateJet>(model, T), rho);
    // The value and Z - 1 of the model itself (the jet's association term
    // takes its cancellation-free forms, whose values differ in the last
    // digits from the closed forms of the double model).
    const ResidualProperties plain = eos_residual(model, T_K, rho_star);
    HelmholtzDerivatives d;
    d.a = plain.a_res;
    d.a_T = r.a_res.g[0];
    d.a_rho = r.a_res.g[1];
    d.a_TT = r.a_res.hessian(0, 0);
    d.a_rhorho = r.a_res.hessian(1, 1);
    d.a_Trho = r.a_res.hessian(0, 1);
    d.z_res = plain.z_res;
    return d;
}

}  // namespace vlefit
