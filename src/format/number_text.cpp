#include "format/number_text.hpp"

#include <charconv>

namespace vlefit {

std::string shortest(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace vlefit
