// The fit's inputs from a deck file, as a run reads it (its echo dropped);
// a deck that cannot be read fails the test that asked for it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "deck/deck_inputs.hpp"
#include "deck/input_deck.hpp"

namespace vlefit::testing_support {

inline RunInputs deck_inputs(const std::filesystem::path& path) {
    std::ostringstream console;
    DeckContents deck;
    const DeckReadResult read = read_input_deck_file(path.string(), console, deck);
    EXPECT_TRUE(read.ok) << read.error;
    return make_run_inputs(deck);
}

// One of examples/ by its file name.
inline RunInputs example_inputs(const std::string& name) {
    return deck_inputs(std::filesystem::path(VLEFIT_SOURCE_DIR) / "examples" / name);
}

}  // namespace vlefit::testing_support
