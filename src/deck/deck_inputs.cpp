#include "deck/deck_inputs.hpp"

namespace vlefit {

ModelSpec model_spec(const RunConfig& config) {
    ModelSpec terms;
    terms.dispersion = config.dispersion_kind == 0 ? Dispersion::hr : Dispersion::pc;
    terms.polar = config.polar_kind == 1   ? PolarTerm::dipolar
                 : config.polar_kind == 2 ? PolarTerm::quadrupolar
                                          : PolarTerm::none;
    terms.association = AssociationScheme::none;
    if (config.association == 1) {
        switch (config.site_count) {
            case 2: terms.association = AssociationScheme::two_site; break;
            case 3: terms.association = AssociationScheme::three_site; break;
            case 4: terms.association = AssociationScheme::four_site; break;
            default: break;  // no scheme modelled: non-associating
        }
    }
    terms.e_ii_K = config.e_ii;
    terms.moment = config.moment;
    terms.xp = config.xp;
    return terms;
}

RunInputs make_run_inputs(const DeckContents& deck) {
    RunInputs inputs;
    const ModelSpec terms = model_spec(deck.config);
    inputs.model.family = 0;  // the deck is the first family's own input
    inputs.model.options = saft::options_of(terms);
    inputs.solve = SolveSettings{deck.config.tolerance, deck.config.max_iterations};
    // The classic run's answers are the equation solver's, unpolished: its
    // fit differences the residuals, and a polish moves its fitted
    // parameters in the eighth digit (with_fast_evaluation polishes).
    inputs.solve.polish = false;
    const FitParameters& p = deck.start;
    inputs.start = saft::values_of(SegmentParameters{p.v00, p.u0, p.m, p.kappa, p.epsilon}, terms);
    for (const VaporPressurePoint& p : deck.vapour.points) inputs.vapour().push_back({p.T, p.P_exp, std::nullopt});
    for (const LiquidDensityPoint& p : deck.density.points) inputs.density().push_back({p.T, p.rho_l_exp, std::nullopt});
    inputs.molecular_weight = deck.config.molecular_weight;
    return inputs;
}

}  // namespace vlefit
