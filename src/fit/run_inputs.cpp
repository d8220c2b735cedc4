#include "fit/run_inputs.hpp"

#include <algorithm>
#include <cmath>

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
    fast.solve.polish = true;
    return fast;
}

double RunInputs::highest_T() const {
    double T_highest = 0.0;
    for (size_t k = 0; k < data_kind_count; ++k) {
        if (data_set_kinds[k]->state == KindState::critical_point) continue;  // targets, not data at T
        for (const DataPoint& p : sets[k].points) T_highest = std::max(T_highest, p.T);
    }
    return T_highest;
}

double apply_loss(const ResidualLoss& loss, double f) {
    if (loss.form == LossForm::linear) return f;
    const double C = loss.scale;
    const double z = (f / C) * (f / C);
    double rho = z;
    switch (loss.form) {
        case LossForm::soft_l1: rho = 2.0 * (std::sqrt(1.0 + z) - 1.0); break;
        case LossForm::huber: rho = z <= 1.0 ? z : 2.0 * std::sqrt(z) - 1.0; break;
        case LossForm::cauchy: rho = std::log1p(z); break;
        default: break;
    }
    return std::copysign(C * std::sqrt(rho), f);
}

}  // namespace vlefit
