// Numbers as the documents write them.
#pragma once

#include <cstdint>
#include <string>

namespace vlefit {

// A double in the shortest form that reads back to the same bits.
std::string shortest(double value);

// round(magnitude * 10^power), exact and with ties to even, for a finite
// magnitude >= 0 below 2^52 and power from 0 to 22, when the result fits in
// 64 bits; false otherwise (denormals among them), `rounded` then untouched.
// The decimal digits of a double at a fixed position, the work of printf's
// %.*f, in a few integer operations.
bool round_scaled(double magnitude, int power, std::uint64_t& rounded);

// `value` in fixed notation with `decimals` digits after the point, correctly
// rounded with ties to even: exactly the text of std::to_chars(first, last,
// value, std::chars_format::fixed, decimals), which it takes when
// round_scaled cannot. Returns the end of the text; `last - first` must be
// enough for it (400 characters are for any double with up to 60 decimals).
char* fixed_chars(char* first, char* last, double value, int decimals);

}  // namespace vlefit
