// The one check between reading the deck and computing: every value against
// the range where the model is defined and the physics makes sense.
//
// A value outside its range is a deck error naming the file, the line, the
// value and the accepted range. A switch value or polar fraction whose
// meaning outside the usual set is defined (any other dispersion_kind is PC,
// an xp outside 0 to 1 makes every evaluation inadmissible, ...) stands, with
// a warning line saying what it does.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "deck/input_deck.hpp"
#include "fit/parameter_limits.hpp"
#include "fit/warnings.hpp"

namespace vlefit {


struct DeckCheck {
    std::optional<std::string> error;   // the first value refused, one line
    Warnings warnings;  // in deck order
    bool ok() const { return !error.has_value(); }
};

// Checks the values of `deck` (named `deck_name` in messages) in deck order.
// Warnings are collected up to the first error. `capacity`: the points a set
// may hold, as read_input_deck was given it.
DeckCheck check_deck(const DeckContents& deck, const std::string& deck_name,
                     int32_t capacity = max_points_per_set);

// Writes the reader's warnings, then the check's warnings and error, one
// line each, to `errors` (after flushing `console`, so that the lines follow
// the transcript). True when the run may go on.
bool report_deck_check(std::ostream& console, std::ostream& errors, const DeckReadResult& read,
                       const DeckCheck& check);

}  // namespace vlefit
