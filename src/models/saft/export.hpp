// The first family's parameters for other programs.
//
//   feos       a PC-SAFT pure record in JSON (a list of one record, as in
//              feos's parameters/pcsaft/*.json): identifier.name, molarweight,
//              m, sigma (A), epsilon_k (K), association_sites [{na, nb,
//              kappa_ab, epsilon_k_ab}].
//   clapeyron  Clapeyron's database CSV: PCSAFT (species, Mw, segment, sigma,
//              epsilon, n_H, n_e) for a PC model, CKSAFT (species, Mw,
//              segment, vol, epsilon, c, n_H, n_e) for an HR model; an
//              associating model adds the assoc file "<stem>_assoc.csv"
//              beside it (species1, site1, species2, site2, epsilon_assoc,
//              bondvol).
//   teqp       teqp's JSON model {"kind": "PCSAFT", "model": {"coeffs": [...]}}
//              (m, sigma_Angstrom, epsilon_over_k).
//
// What maps one to one: m; u0/k = epsilon/k of PC; sigma = segment_diameter_A(v00),
// the relation by which the published PC-SAFT sigma values give v00; v00 = vol
// of CK-SAFT; e/k = c of CK-SAFT; kappa and epsilon/k of association =
// kappa_ab and epsilon_k_ab (bondvol, epsilon_assoc); the schemes 2B, 3B and 4C
// = na/nb (n_H/n_e) 1/1, 2/1 and 2/2. What has no counterpart is refused: an
// HR model outside Clapeyron, association in teqp's plain PC-SAFT, and every
// polar term with a moment (this program's Pade dipolar and quadrupolar
// terms over a fraction xp of the segments are not the polar terms of those
// programs, whatever xp).
#pragma once

#include <string>

#include "models/family.hpp"

namespace vlefit::saft {

ExportText export_text(ExportTarget target, const OptionChoices& options, const ParameterValues& values,
                       const std::string& fluid, double molar_mass_g_per_mol, const std::string& path);

// The inverse: a set that one of those files holds, as export_text writes
// it (feos and teqp: a file of one fluid, PC; Clapeyron: PCSAFT or CKSAFT,
// one row, with its assoc file's text when it has sites). A file of another
// family's (feos's saftvrmie record with "lr", teqp's other kinds, other
// Clapeyron tables) is not_this_family.
ImportedSet import_text(ExportTarget target, const std::string& text, const std::string& assoc_text);

}  // namespace vlefit::saft
