// The inputs of a fit from a classic deck.
#pragma once

#include "deck/input_deck.hpp"
#include "fit/run_inputs.hpp"

namespace vlefit {

// The deck's integer switches decoded: dispersion 0 is HR and any other value
// PC; polar 1 dipolar, 2 quadrupolar, any other value none; association 1
// with 2, 3 or 4 sites the matching scheme, anything else none.
ModelSpec model_spec(const RunConfig& config);

RunInputs make_run_inputs(const DeckContents& deck);

}  // namespace vlefit
