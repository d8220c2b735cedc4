// The Jacobian of the fit's residuals with respect to the parameters by
// implicit differentiation of the equilibrium conditions at the solved
// states, without solving any point again.
//
// At each point's temperature the coexisting molar densities rho_l, rho_v
// (mol/cm^3) satisfy G = (p(rho_l) - p(rho_v), mu(rho_l) - mu(rho_v)) = 0 with
// p = (1 + z_res) rho R T and mu/kT = ln rho + a_res + z_res. Then
//   d rho / d theta = -G_rho^-1 G_theta,
//   G_rho = [[R T P_l, -R T P_v], [P_l / rho_l, -P_v / rho_v]],  P = 1 + z + rho* dz/drho*,
// and G_theta holds the parameter derivatives of p and mu of both phases at
// fixed molar densities: dp/dtheta = rho R T dz_res/dtheta and dmu/dtheta =
// d(a_res + z_res)/dtheta, exact to rounding, from the family's
// residual_parameter_derivatives (models/fluid_model.hpp: a_res on parameter
// duals, every column of a temperature's pair of phases in one evaluation
// each); for a family without them, central differences of equation-of-state
// evaluations at those fixed states (step 1e-5 |theta|; smooth functions of
// the parameters, so accurate to about 1e-10), four evaluations per point and
// parameter. The vapour pressure's derivative is dp_v/dtheta at fixed rho_v
// plus R T P_v d rho_v / d theta. A further kind's value v (DataKind::model_value)
// adds d v/d theta at fixed densities (central differences in the
// parameter) to its density derivatives (central differences) times d rho/d theta: from the equilibrium at a saturation
// point, -(dp/d theta)_rho / (dp/d rho)_theta at a single-phase (T, p);
// B(T) has no state.
#pragma once

#include <array>
#include <vector>

#include "fit/residuals.hpp"

namespace vlefit {

struct ImplicitJacobian {
    // False when the evaluation has a point without a physical state, a
    // penalty residual, a critical-point target or a robust loss: then there
    // is no Jacobian here (the caller differences the residuals).
    bool available = false;
    std::vector<double> J;  // M x parameter_slots, column-major; zero columns where not asked for
    long eos_calls = 0;     // equation-of-state evaluations made
};

// The Jacobian of evaluation_residuals(inputs, at_X) at parameters X (the
// parameters at_X was made at), for the parameters with columns[j].
ImplicitJacobian implicit_jacobian(const RunInputs& inputs, const ParameterVector& X, const Evaluation& at_X,
                                   const std::array<bool, parameter_slots>& columns,
                                   const PointIndex* index = nullptr);  // index_points(inputs), or made here

}  // namespace vlefit
