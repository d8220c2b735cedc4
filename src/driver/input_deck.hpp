// Reading the input deck: a fixed sequence of prompts, free-format reads and
// echoes that fills RunConfig, the starting FitParameters and both data sets.
#pragma once

#include <iosfwd>
#include <string>

#include "driver/records.hpp"

namespace vlefit {

// Name of the deck in the working directory.
inline constexpr const char* deck_file_name = "input.TXT";

// What the deck supplies.
struct DeckContents {
    RunConfig config;
    FitParameters start;  // starting values of the fit
    VaporPressureSet vapour;
    LiquidDensitySet density;
};

struct DeckReadResult {
    bool ok = false;
    std::string error;  // when !ok: one line naming the deck, line and value
};

// Reads the deck from `deck` (named `deck_name` in messages), writing every
// prompt and echo to `console`. `contents` is reset first; values are stored
// as read, except that a point count of 0 or less is stored as 0 and a count
// above max_points_per_set is refused. On failure what was echoed stays on
// the console and the result carries the message; nothing is printed to the
// error stream here.
DeckReadResult read_input_deck(std::istream& deck, const std::string& deck_name,
                               std::ostream& console, DeckContents& contents);

// Opens the deck file at `path` (also its name in messages) and reads it as
// read_input_deck does; a file that cannot be opened gives a "cannot open"
// result naming it.
DeckReadResult read_input_deck_file(const std::string& path, std::ostream& console,
                                    DeckContents& contents);

}  // namespace vlefit
