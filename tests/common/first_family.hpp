// The first family's model and parameter vector as the tests write them: a
// ModelSpec and the five segment parameters, converted to the fit's model
// choice and schema-ordered vector (src/models/saft).
#pragma once

#include "eos/eos.hpp"
#include "fit/records.hpp"
#include "fit/residuals.hpp"
#include "fit/run_inputs.hpp"
#include "models/saft/family.hpp"

namespace vlefit {

// Schema positions of the first family.
inline constexpr int v00_index = saft::v00, u0_index = saft::u0, m_index = saft::m, kappa_index = saft::kappa,
                     epsilon_index = saft::epsilon, moment_index = saft::moment, xp_index = saft::xp,
                     e_ii_index = saft::e_ii;
inline constexpr int parameter_count = 5;  // the segment parameters, always fitted
inline constexpr const char* parameter_names[parameter_slots] = {"v00",     "u0",     "m",  "kappa",
                                                                 "epsilon", "moment", "xp", "e_ii"};

// The run's model: the terms' options, and their held values in the start.
inline void set_model(RunInputs& in, const ModelSpec& terms) {
    in.model.family = 0;
    in.model.options = saft::options_of(terms);
    in.start[saft::moment] = terms.moment;
    in.start[saft::xp] = terms.xp;
    in.start[saft::e_ii] = terms.e_ii_K;
}

// The run's terms with the held values of its start.
inline ModelSpec model_spec(const RunInputs& in) { return saft::terms_of(in.model.options, in.start); }

inline ParameterVector to_vector(const FitParameters& p) {
    return {p.v00, p.u0, p.m, p.kappa, p.epsilon, p.moment, p.xp, p.e_ii_K};
}

inline FitParameters from_vector(const double* X) {
    return FitParameters{X[0], X[1], X[2], X[3], X[4], X[5], X[6], X[7]};
}

inline const ParameterVector& to_vector(const ParameterVector& p) { return p; }

// The start of a run: the run's parameters of X, the held values kept.
inline void set_start(RunInputs& in, const ParameterVector& X) {
    for (int j = 0; j < parameter_slots; ++j)
        if (in.has_parameter(j))
            in.start[static_cast<size_t>(j)] = X[static_cast<size_t>(j)];
}

// The start of a run: the segment parameters of `p`, the held values kept.
inline void set_start(RunInputs& in, const FitParameters& p) { set_start(in, to_vector(p)); }

// The evaluation and the model at the segment parameters of `p` (the held
// values the run's).
inline Evaluation evaluate_points(const RunInputs& in, const FitParameters& p, const Evaluation* previous = nullptr,
                                  long eos_call_limit = 0) {
    return evaluate_points(in, to_vector(p), previous, eos_call_limit);
}
inline Evaluation evaluate_points(const RunInputs& in, const FitParameters& p, const Evaluation* previous,
                                  const EvaluationLimits& limits) {
    return evaluate_points(in, to_vector(p), previous, limits);
}
inline FluidModel make_eos_model(const RunInputs& in, const FitParameters& p) {
    return make_fluid_model(in, to_vector(p));
}
inline EosModel make_eos_model(const ModelSpec& terms, const FitParameters& p) {
    return EosModel(terms, SegmentParameters{p.v00, p.u0, p.m, p.kappa, p.epsilon});
}

}  // namespace vlefit
