// The first family: the SAFT model of src/eos (hard-sphere chain, HR or PC
// dispersion, Wertheim association, a dipolar or quadrupolar term over a
// fraction of the segments). Its parameters, in schema order, are the
// segment volume v00, the segment energy u0, the segment number m, the
// association volume kappa and energy epsilon, and the three model inputs
// held unless asked: the polar moment, the polar fraction xp and HR's e_ii.
// The classic deck is this family's own input.
#pragma once

#include "eos/eos.hpp"
#include "models/family.hpp"

namespace vlefit::saft {

// Schema positions.
enum Parameter : int { v00 = 0, u0, m, kappa, epsilon, moment, xp, e_ii, parameter_count };
// Option positions and the indices of their choices (the fit file's names:
// dispersion "PC" "HR"; association "none" "2B" "3B" "4C"; polar "none"
// "dipolar" "quadrupolar").
enum Option : int { dispersion_option = 0, association_option, polar_option, option_count };

const FamilyDescription& family_description();

// The options and values of a model, and back.
OptionChoices options_of(const ModelSpec& terms);
ModelSpec terms_of(const OptionChoices& options, const ParameterValues& values);
SegmentParameters segments_of(const ParameterValues& values);
ParameterValues values_of(const SegmentParameters& p, const ModelSpec& terms);

// The model of a set.
inline EosModel make_model(const OptionChoices& options, const ParameterValues& values) {
    return EosModel(terms_of(options, values), segments_of(values));
}

}  // namespace vlefit::saft
