// `vlefit convert DECK DIR`: the fit file and data files equivalent to a deck.
#pragma once

#include <iosfwd>
#include <string>

#include "driver/command_line.hpp"

namespace vlefit {

// Reads and checks the deck, then writes DIR/fit.toml, DIR/vapour_pressure.csv
// and DIR/liquid_density.csv (each whole, or not at all), naming the files
// written on `console`. Relative paths are taken from `directory`. Returns
// the exit status: 0, 1 for a deck error, 2 when a file cannot be written.
int convert_deck(const ConvertOptions& options, const std::string& directory, std::ostream& console,
                 std::ostream& errors);

}  // namespace vlefit
