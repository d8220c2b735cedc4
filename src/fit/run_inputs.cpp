#include "fit/run_inputs.hpp"

#include <algorithm>

namespace vlefit {

ParameterVector to_vector(const FitParameters& p) { return {p.v00, p.u0, p.m, p.kappa, p.epsilon}; }

FitParameters from_vector(const double* X) { return FitParameters{X[0], X[1], X[2], X[3], X[4]}; }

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
