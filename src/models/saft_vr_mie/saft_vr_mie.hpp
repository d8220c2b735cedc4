// SAFT-VR Mie for a pure fluid: the residual Helmholtz energy as the sum of
// its named contributions, monomer (hard sphere and the perturbation terms
// of the Mie segment), chain and association, written once over the number
// type (double, the Dual and Jet numbers of eos/jet.hpp).
//
// Sources: T. Lafitte, A. Apostolakou, C. Avendano, A. Galindo, C. S.
// Adjiman, E. A. Mueller and G. Jackson, J. Chem. Phys. 139 (2013) 154504,
// doi:10.1063/1.4819786 (equation numbers of its Appendix A); S. Dufal, T.
// Lafitte, A. J. Haslam, A. Galindo, G. N. I. Clark, C. Vega and G. Jackson,
// Mol. Phys. 113 (2015) 948, doi:10.1080/00268976.2015.1029027.
//
// Units: T in K, the molar density in mol/cm^3 (as everywhere in the
// program), sigma in A, energies over k_B in K, the bonding volume in A^3;
// a_res = A_res/(N k T) per molecule. No allocation, no virtual call.
#pragma once

#include "eos/jet.hpp"
#include "models/saft_vr_mie/association.hpp"
#include "models/saft_vr_mie/chain.hpp"
#include "models/saft_vr_mie/model.hpp"
#include "models/saft_vr_mie/monomer.hpp"
#include "models/saft_vr_mie/parameters.hpp"
#include "models/saft_vr_mie/segment_state.hpp"

namespace vlefit::saft_vr_mie {

// The contributions one by one (a report of the terms, the tests).
template <class S>
struct ContributionsT {
    SegmentStateT<S> segment;
    MonomerTermsT<S> monomer;
    ChainTermsT<S> chain;
    AssociationTermsT<S> association;
    S a_res;
};

template <class S>
ContributionsT<S> contributions_of(const Model& model, const SegmentStateT<S>& segment) {
    ContributionsT<S> c{segment, {}, {}, {}, 0.0};
    c.monomer = monomer_terms(model, c.segment);
    c.chain = chain_terms(model, c.segment, c.monomer);
    c.association = association_terms(model, c.segment);
    c.a_res = (c.monomer.a_mono + c.chain.a_chain) + c.association.a_assoc;  // Eq. A1 without the ideal gas
    return c;
}

template <class S>
ContributionsT<S> contributions(const Model& model, const S& T_K, const S& rho_mol_per_cc) {
    return contributions_of(model, segment_state(model, T_K, rho_mol_per_cc));
}

// A_res/(NkT) at T_K (K) and rho_mol_per_cc (mol/cm^3). No range is checked
// (see can_evaluate); a packing fraction of 1 gives non-finite results.
template <class S>
S a_res(const Model& model, const S& T_K, const S& rho_mol_per_cc) {
    return contributions(model, T_K, rho_mol_per_cc).a_res;
}

// Pressure in Pa from Z - 1 = rho da_res/drho at fixed T, by one Dual.
inline double pressure_Pa(const Model& model, double T_K, double rho_mol_per_cc) {
    const Dual<1> rho = Dual<1>::variable(rho_mol_per_cc, 0);
    const Dual<1> a = a_res(model, Dual<1>(T_K), rho);
    const double z = 1.0 + rho_mol_per_cc * a.g[0];
    // p = Z rho N_A k_B T with rho in mol/m^3 (1e6 per mol/cm^3).
    return z * (rho_mol_per_cc * 1.0e6) * (avogadro_per_mol * boltzmann_J_per_K) * T_K;
}

}  // namespace vlefit::saft_vr_mie
