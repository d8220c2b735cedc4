// Reading the input deck: a fixed sequence of prompts, free-format reads and
// echoes that fills RunConfig, the starting FitParameters and both data sets.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "fit/records.hpp"
#include "fit/warnings.hpp"

namespace vlefit {

// Name of the deck in the working directory.
inline constexpr const char* deck_file_name = "input.TXT";

// Deck lines (from 1) of the two values of a data point.
struct PointLines {
    int32_t T = 0;
    int32_t value = 0;  // P_exp or rho_l_exp
};

// The deck line each value was read from, so that a check can name it; 0 for
// a value that was not read (site_count without association, points beyond
// the count).
struct DeckLines {
    int32_t dispersion_kind = 0;
    int32_t polar_kind = 0;
    int32_t association = 0;
    int32_t site_count = 0;
    int32_t v00 = 0;
    int32_t u0 = 0;
    int32_t m = 0;
    int32_t moment = 0;
    int32_t xp = 0;
    int32_t kappa = 0;
    int32_t epsilon = 0;
    int32_t e_ii = 0;
    int32_t molecular_weight = 0;
    int32_t tolerance = 0;
    int32_t max_iterations = 0;
    int32_t vapour_count = 0;
    int32_t density_count = 0;
    std::vector<PointLines> vapour;   // one per vapour-pressure point
    std::vector<PointLines> density;  // one per density point
    int32_t trailing_lines = 0;       // non-blank lines after the last data point
    int32_t first_trailing_line = 0;  // the first of them; 0 when there is none
};

// What the deck supplies.
struct DeckContents {
    RunConfig config;
    FitParameters start;  // starting values of the fit
    VaporPressureSet vapour;
    LiquidDensitySet density;
    DeckLines lines;
};

struct DeckReadResult {
    bool ok = false;
    std::string error;                  // when !ok: one line naming the deck, line and value
    Warnings warnings;  // the deck is usable as read
    bool stopped = false;  // the read was given up on a stop (read_input_deck_file)
};

// Reads the deck from `deck` (named `deck_name` in messages), writing every
// prompt and echo to `console`. `contents` is reset first; values are stored
// as read with the line of each. A negative point count, a count above
// `capacity` (the classic run's max_points_per_set unless the caller reads
// decks beyond it) and a line longer than max_input_line_length are
// refused; a count of 0 means no points. Non-blank lines after the last data
// point give a warning with their number. On failure what was echoed stays on
// the console and the result carries the message; nothing is printed to the
// error stream here.
DeckReadResult read_input_deck(std::istream& deck, const std::string& deck_name,
                               std::ostream& console, DeckContents& contents,
                               int32_t capacity = max_points_per_set);

// Opens the deck file at `path` (also its name in messages) and reads it as
// read_input_deck does; a file that cannot be opened (or is a directory)
// gives a "cannot open" result naming it and the system's reason, a failed
// read (an I/O error) a "cannot read" result with the system's reason. With
// `stop`, a deck that keeps the reader waiting (a FIFO without a writer) is
// given up as soon as *stop is non-zero (the result has `stopped`).
DeckReadResult read_input_deck_file(const std::string& path, std::ostream& console, DeckContents& contents,
                                    const std::atomic<int>* stop = nullptr,
                                    int32_t capacity = max_points_per_set);

}  // namespace vlefit
