// libFuzzer target: the deck reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "discard.hpp"
#include "deck/input_deck.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream deck(std::string(reinterpret_cast<const char*>(data), size));
    vlefit_fuzz::DiscardBuffer discard;
    std::ostream console(&discard);
    auto contents = std::make_unique<vlefit::DeckContents>();
    vlefit::read_input_deck(deck, vlefit::deck_file_name, console, *contents);
    return 0;
}
