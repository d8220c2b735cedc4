// Binary PC-SAFT: the N-component model of models/saft/mixture_model with
// two components, behind the binary interface of fixed two-element arrays.
#include "mixture/mixture_eos.hpp"

#include <cmath>
#include <utility>

namespace vlefit {

// Only family 0 has a mixture form, so another family returns nullopt with `error` set. For family
// 0 `error` is left untouched, and the result is whatever saft::make_model returns.
std::optional<EosModel> component_model(const ModelChoice& model, const ParameterValues& values, std::string& error) {
    if (model.family != 0) {
        error = std::string("the mixture model is PC-SAFT: a component of the ") + model.description().name +
                " family has no mixture form here";
        return std::nullopt;
    }
    return saft::make_model(model.options, values);
}

MixtureBuild make_binary_mixture(const MixtureComponent& first, const MixtureComponent& second,
                                 const InteractionParameter& kij) {
    MixtureBuild build;
    const MixtureComponent* parts[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        // The first component is checked before the second and the first message wins, so
        // `mixture` stays empty whenever `error` is set.
        build.error = mixture_component_error(*parts[i], i);
        if (!build.error.empty()) return build;
    }
    // Both coefficients are tested separately because k_ij is formed as a + b/T, and a NaN or
    // infinity in either would spread to the cross energy at every temperature.
    if (!std::isfinite(kij.a) || !std::isfinite(kij.b_K)) {
        build.error = "the interaction parameter k_ij = a + b/T must be finite";
        return build;
    }
    build.mixture = BinaryMixture{{first, second}, kij};
    return build;
}

BinaryMixture with_interaction(BinaryMixture mixture, const InteractionParameter& kij) {
    mixture.kij = kij;
    return mixture;
}

PcSaftMixture as_pc_saft_mixture(const BinaryMixture& mixture) {
    PcSaftMixture m;
    m.components = {mixture.components[0], mixture.components[1]};
    // The matrix is stored by rows as k11, k12, k21, k22. The pair's parameter goes into both
    // off-diagonal places to keep it symmetric, and the diagonal stays at zero.
    m.kij = {InteractionParameter{}, mixture.kij, mixture.kij, InteractionParameter{}};
    return m;
}

MixtureState::MixtureState(const BinaryMixture& mix, double T)
    : mixture(&mix), T_K(T), model(mixture_state(as_pc_saft_mixture(mix), T)) {
    for (int i = 0; i < 2; ++i) {
        m[i] = model.m[i];
        d_A[i] = model.d_A[i];
        sites_a[i] = model.sites_a[i];
        sites_b[i] = model.sites_b[i];
        for (int j = 0; j < 2; ++j) {
            // The flat index i * 2 + j unpacks the N-component model's row storage, so element
            // [1][0] comes from position 2.
            sigma3_A3[i][j] = model.sigma3_A3[i * 2 + j];
            epsilon_over_T[i][j] = model.epsilon_over_T[i * 2 + j];
            bond_A3[i][j] = model.bond_A3[i * 2 + j];
        }
    }
    associating = model.associating;
}

double mixture_density_of_packing(const MixtureState& s, double eta, const Composition& x) {
    return mixture_density_of_packing(s.model, eta, x.data());
}

double mixture_packing_fraction(const MixtureState& s, double rho, const Composition& x) {
    return mixture_packing_fraction(s.model, rho, x.data());
}

MixtureProperties mixture_properties(const MixtureState& s, double rho, const Composition& x) {
    // One evaluation counts once, and it is counted before the work, so callers can compare the
    // counter with a budget.
    if (s.eos_calls != nullptr) ++*s.eos_calls;
    MixtureProperties r;
    const MixturePressure f = mixture_fugacity(s.model, rho, x.data(), r.mu_res.data(), r.ln_phi.data());
    r.a_res = f.a_res;
    r.z_res = f.z_res;
    r.p_kPa = f.p_kPa;
    r.eta = mixture_packing_fraction(s.model, rho, x.data());
    return r;
}

MixtureProperties mixture_properties(const BinaryMixture& mixture, double T_K, double rho,
                                     const Composition& x) {
    // This overload builds a new state for each call and its counter is null, so the call is not
    // counted. Build one MixtureState and reuse it for repeated calls at one temperature.
    return mixture_properties(MixtureState(mixture, T_K), rho, x);
}

}  // namespace vlefit
