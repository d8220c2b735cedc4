// Pure-fluid PC-SAFT parameters of the mixture tests (Gross and Sadowski,
// Ind. Eng. Chem. Res. 40 (2001) 1244 and 41 (2002) 5510; Rehner and Gross,
// J. Chem. Eng. Data 65 (2020) 5698 for the 3B and 4C water).
#pragma once

#include <string>
#include <vector>

#include "eos/segment.hpp"
#include "mixture/mixture_eos.hpp"

namespace vlefit::mixture_test {

struct PcFluid {
    const char* name;
    double m, sigma_A, u0_K;
    AssociationScheme scheme;
    double kappa, epsilon_K;
};

inline const PcFluid methane{"methane", 1.0, 3.7039, 150.03, AssociationScheme::none, 0.0, 0.0};
inline const PcFluid ethane{"ethane", 1.6069, 3.5206, 191.42, AssociationScheme::none, 0.0, 0.0};
inline const PcFluid n_hexane{"n-hexane", 3.0576, 3.7983, 236.77, AssociationScheme::none, 0.0, 0.0};
inline const PcFluid carbon_dioxide{"carbon dioxide", 2.0729, 2.7852, 169.21, AssociationScheme::none, 0.0, 0.0};
inline const PcFluid methanol{"methanol", 1.5255, 3.23, 188.9, AssociationScheme::two_site, 0.035176, 2899.5};
inline const PcFluid water{"water", 1.0656, 3.0007, 366.51, AssociationScheme::two_site, 0.034868, 2500.7};
inline const PcFluid water_3b{"water 3B", 1.6330279759286626, 2.4570046159550527, 238.31794591948915,
                              AssociationScheme::three_site, 0.037807044304069184, 2749.004567423258};
inline const PcFluid water_4c{"water 4C", 1.8668282082622842, 2.395032022200541, 169.7751872692369,
                              AssociationScheme::four_site, 0.13373757842938191, 1772.0393059972052};

inline EosModel model_of(const PcFluid& f) {
    // Terms: PC dispersion, no polar term, the fluid's association scheme.
    return EosModel({Dispersion::pc, PolarTerm::none, f.scheme, 0.0, 0.0, 0.0},
                    SegmentParameters{segment_volume_cc_per_mol(f.sigma_A), f.u0_K, f.m, f.kappa, f.epsilon_K});
}

inline MixtureComponent component_of(const PcFluid& f) { return {f.name, model_of(f)}; }

inline BinaryMixture mixture_of(const PcFluid& a, const PcFluid& b, InteractionParameter kij = {}) {
    return *make_binary_mixture(component_of(a), component_of(b), kij).mixture;
}

// A mixture of the N-component model from fluids and a symmetric N x N k_ij
// matrix (row by row; empty: all zero).
inline PcSaftMixture pc_saft_mixture_of(const std::vector<const PcFluid*>& fluids, const std::vector<double>& k = {}) {
    std::vector<MixtureComponent> components;
    for (const PcFluid* f : fluids) components.push_back(component_of(*f));
    std::vector<PairInteraction> pairs;
    const int n = static_cast<int>(fluids.size());
    if (!k.empty())
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) pairs.push_back({i, j, {k[i * n + j], 0.0}});
    return *make_pc_saft_mixture(components, pairs).mixture;
}

inline std::vector<PcFluid> fluids_of(const std::vector<const PcFluid*>& fluids) {
    std::vector<PcFluid> r;
    for (const PcFluid* f : fluids) r.push_back(*f);
    return r;
}

}  // namespace vlefit::mixture_test
