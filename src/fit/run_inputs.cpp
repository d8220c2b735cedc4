#include "fit/run_inputs.hpp"

#include <algorithm>

namespace vlefit {

ParameterVector to_vector(const FitParameters& p) {
    return {p.v00, p.u0, p.m, p.kappa, p.epsilon, p.moment, p.xp, p.e_ii_K};
}

FitParameters from_vector(const double* X) {
    return FitParameters{X[0], X[1], X[2], X[3], X[4], X[5], X[6], X[7]};
}

std::vector<int> RunInputs::parameter_indices() const {
    std::vector<int> slots;
    for (int j = 0; j < parameter_slots; ++j)
        if (has_parameter(j)) slots.push_back(j);
    return slots;
}

ModelSpec RunInputs::model_at(const FitParameters& p) const {
    ModelSpec m = model;
    if (fitted_inputs[0]) m.moment = p.moment;
    if (fitted_inputs[1]) m.xp = p.xp;
    if (fitted_inputs[2]) m.e_ii_K = p.e_ii_K;
    return m;
}

EosModel make_eos_model(const RunInputs& inputs, const FitParameters& p) {
    return make_eos_model(inputs.model_at(p), p);
}

EosModel make_eos_model(const ModelSpec& terms, const FitParameters& p) {
    return EosModel(terms, SegmentParameters{p.v00, p.u0, p.m, p.kappa, p.epsilon});
}

RunInputs with_fast_evaluation(const RunInputs& inputs) {
    RunInputs fast = inputs;
    fast.scheme = EvaluationScheme::fast;
    fast.solve.newton = true;
    return fast;
}

double RunInputs::highest_T() const {
    double T_highest = 0.0;
    for (const DataSet& s : sets)
        for (const DataPoint& p : s.points) T_highest = std::max(T_highest, p.T);
    return T_highest;
}

}  // namespace vlefit
