// The inputs of a fit, fixed once they are made (from a deck): the model, the
// settings of the saturation solves, the starting parameters and the data.
#pragma once

#include <array>
#include <vector>

#include "fit/data_sets.hpp"
#include "fit/records.hpp"
#include "eos/eos.hpp"
#include "equilibrium/saturation.hpp"
#include "properties/ideal_gas.hpp"
#include "properties/properties.hpp"

namespace vlefit {

// The parameters of a fit: the five segment parameters v00, u0, m, kappa,
// epsilon (parameter_count), always part of it, then the three model inputs
// a fit file may ask to fit: the polar moment, the polar fraction xp and HR's
// e_ii/k. A model input the run does not fit (RunInputs::fitted_inputs) is
// no parameter at all: it is held at ModelSpec's value, its slot of the
// vector is never read, and no document lists it.
inline constexpr int parameter_count = 5;
inline constexpr int model_input_count = 3;
inline constexpr int parameter_slots = parameter_count + model_input_count;
using ParameterVector = std::array<double, parameter_slots>;
using ModelInputFlags = std::array<bool, model_input_count>;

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
    ModelSpec model;
    SolveSettings solve;  // of every saturation solve
    EvaluationScheme scheme = EvaluationScheme::classic;
    FitParameters start;  // starting values of the fit
    // One set per kind of data, in the order of data_set_kinds (the
    // classic deck fills the first two).
    std::array<DataSet, data_kind_count> sets;
    // g/mol; reported, and used only by the kinds that need it (the speeds of
    // sound): never by the classic kinds.
    double molecular_weight = 0.0;
    IdealGasHeatCapacity cp0;  // of the kinds that need it; not given by a deck
    ResidualLoss loss;         // of every point's residual (linear: least squares)
    // The model inputs this run fits (moment, xp, e_ii_K, in slot order):
    // their values then come from the parameters (start.moment, ...), not
    // from `model`. None: the fit of the five alone, as always.
    ModelInputFlags fitted_inputs{};

    // The constants the properties of the further kinds take.
    FluidConstants fluid() const {
        FluidConstants f;
        f.cp0 = cp0;
        if (molecular_weight > 0.0) f.molar_mass_g_per_mol = molecular_weight;
        return f;
    }
    // Whether slot j of a ParameterVector is a parameter of this run.
    bool has_parameter(int j) const { return j < parameter_count || fitted_inputs[static_cast<size_t>(j - parameter_count)]; }
    // The slots that are parameters of this run, in vector order.
    std::vector<int> parameter_indices() const;
    // The model at parameters p: `model` with the fitted inputs taken from p.
    ModelSpec model_at(const FitParameters& p) const;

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

ParameterVector to_vector(const FitParameters& p);
FitParameters from_vector(const double* X);

// The equation of state of a parameter set (the model inputs of `terms`).
EosModel make_eos_model(const ModelSpec& terms, const FitParameters& p);
// The same with the run's fitted model inputs from p.
EosModel make_eos_model(const RunInputs& inputs, const FitParameters& p);

}  // namespace vlefit
