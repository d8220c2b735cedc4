// The inputs of a fit, fixed once they are made (from a deck): the model, the
// settings of the saturation solves, the starting parameters and the data.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fit/data_sets.hpp"
#include "fit/records.hpp"
#include "models/fluid_model.hpp"
#include "equilibrium/saturation.hpp"
#include "properties/ideal_gas.hpp"
#include "properties/properties.hpp"

namespace vlefit {

// The parameters of a fit: a parameter set in the schema order of the
// run's family (models/family.hpp), up to max_parameters of them. The
// family's parameters that are fitted by default are always part of a fit;
// the others (a polar moment, an attractive exponent) are held at their
// value in the set unless the run fits them (RunInputs::fitted): a held one
// is no parameter of the fit at all and no document lists it.
inline constexpr int parameter_slots = max_parameters;
using ParameterVector = ParameterValues;

// How the points of an evaluation are solved.
//   classic: the hybrid solve (solve.newton false as the deck gives it), the
//     first point of each set warm-started from the previous evaluation, the
//     others from their neighbour's answer: the order of solves of the run
//     with no arguments, whose numbers must stay bit for bit.
//   fast (fits from the command line): Newton's method first (solve.newton),
//     every point warm-started from the previous evaluation's answer at the
//     same point, and a point without one started from the data at its
//     temperature (see evaluate_points).
enum class EvaluationScheme { classic, fast };

// A robust loss of the fit (scipy.optimize.least_squares' definitions), as a
// rescaling of each point's residual f: with z = (f/C)^2 and rho(z)
//   linear  z
//   soft_l1 2 (sqrt(1 + z) - 1)
//   huber   z for z <= 1, else 2 sqrt(z) - 1
//   cauchy  ln(1 + z)
// the solver sees f' = sign(f) C sqrt(rho(z)), so that its sum of squares is
// C^2 sum rho(z_i) and it stays a least-squares problem.
enum class LossForm { linear, soft_l1, huber, cauchy };

struct ResidualLoss {
    LossForm form = LossForm::linear;
    double scale = 1.0;  // C, in units of the (scaled) residual
};

// A residual f under `loss`, exact to rounding for every finite f and
// C > 0 where the value is a normal double (in forms without cancellation,
// and without overflow or underflow of z or C^2).
double apply_loss(const ResidualLoss& loss, double f);

struct RunInputs {
    ModelChoice model;    // family and options
    SolveSettings solve;  // of every saturation solve
    EvaluationScheme scheme = EvaluationScheme::classic;
    // Starting values of the fit, and the values of the held parameters.
    ParameterVector start{};
    // One set per kind of data, in the order of data_set_kinds (the
    // classic deck fills the first two).
    std::array<DataSet, data_kind_count> sets;
    // g/mol; reported, and used only by the kinds that need it (the speeds of
    // sound): never by the classic kinds.
    double molecular_weight = 0.0;
    IdealGasHeatCapacity cp0;  // of the kinds that need it; not given by a deck
    ResidualLoss loss;         // of every point's residual (linear: least squares)
    // The parameters not fitted by default that this run fits. None: the
    // fit of the family's usual parameters, as always.
    ParameterMask fitted{};
    // Published sets of the fluid (the parameter database's entry of the
    // run's model), screened by the automatic start before the family's
    // own candidates; empty: none.
    std::vector<StartingSet> published_starts;

    // The constants the properties of the further kinds take.
    FluidConstants fluid() const {
        FluidConstants f;
        f.cp0 = cp0;
        if (molecular_weight > 0.0) f.molar_mass_g_per_mol = molecular_weight;
        return f;
    }
    const FamilyDescription& family() const { return model.description(); }
    // The number of parameters of the family: the slots of a ParameterVector in use.
    int parameter_count() const { return family().parameter_count; }
    // Whether slot j of a ParameterVector is a parameter of this run.
    bool has_parameter(int j) const {
        const FamilyDescription& f = family();
        return j >= 0 && j < f.parameter_count && (f.parameters[j].fitted_by_default || fitted[static_cast<size_t>(j)]);
    }
    // The slots that are parameters of this run, in vector order.
    std::vector<int> parameter_indices() const;
    // p with the held parameters (those not of this run) at their values in
    // `start`: a parameter vector's held slots are never read elsewhere.
    ParameterVector complete(ParameterVector p) const {
        for (int j = 0; j < parameter_slots; ++j)
            if (!has_parameter(j)) p[static_cast<size_t>(j)] = start[static_cast<size_t>(j)];
        return p;
    }
    // The name and unit of parameter j.
    const char* parameter_name(int j) const { return family().parameters[j].name; }
    const char* parameter_unit(int j) const { return family().unit(model.options, j); }

    std::vector<DataPoint>& vapour() { return sets[vapour_pressure_set].points; }
    const std::vector<DataPoint>& vapour() const { return sets[vapour_pressure_set].points; }
    std::vector<DataPoint>& density() { return sets[liquid_density_set].points; }
    const std::vector<DataPoint>& density() const { return sets[liquid_density_set].points; }

    // Residuals of the fit: one per data point, the sets in list order.
    int residual_count() const {
        size_t M = 0;
        for (const DataSet& s : sets) M += s.points.size();
        return static_cast<int>(M);
    }
    // The index of set k's first residual.
    size_t first_residual(size_t k) const {
        size_t i = 0;
        for (size_t j = 0; j < k; ++j) i += sets[j].points.size();
        return i;
    }
    double highest_T() const;  // K; 0 without points
};

// The same inputs evaluated with the fast scheme (solve.newton set).
RunInputs with_fast_evaluation(const RunInputs& inputs);

// The model of the run at the parameter set p.
inline FluidModel make_fluid_model(const RunInputs& inputs, const ParameterVector& p) {
    return make_fluid_model(inputs.model, inputs.complete(p));
}
// Why the run's model cannot be evaluated at p; empty when it can.
inline std::string cannot_evaluate(const RunInputs& inputs, const ParameterVector& p) {
    return inputs.family().cannot_evaluate(inputs.model.options, inputs.complete(p));
}

}  // namespace vlefit
