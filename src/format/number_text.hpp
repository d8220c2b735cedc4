// Numbers as the documents write them.
#pragma once

#include <string>

namespace vlefit {

// A double in the shortest form that reads back to the same bits.
std::string shortest(double value);

}  // namespace vlefit
