// Free-format ("list-directed") console output: every write starts a new line
// with a blank; integers take 12 characters, reals 24 with 15 significant
// digits; a line holds at most 79 characters.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vlefit {

// One item of a free-format write.
class FreeItem {
public:
    enum class Kind { text, integer, real };
    FreeItem(const char* text) : kind_(Kind::text), text_(text) {}
    FreeItem(std::string_view text) : kind_(Kind::text), text_(text) {}
    FreeItem(int32_t value) : kind_(Kind::integer), integer_(value) {}
    FreeItem(double value) : kind_(Kind::real), real_(value) {}

    Kind kind() const { return kind_; }
    std::string_view text() const { return text_; }
    int32_t integer() const { return integer_; }
    double real() const { return real_; }

private:
    Kind kind_;
    std::string_view text_{};
    int32_t integer_ = 0;
    double real_ = 0.0;
};

// An integer right-aligned in 12 characters.
std::string free_format_integer(int32_t value);

// A real right-aligned in 24 characters: fixed notation with 15 significant
// digits followed by 5 blanks when 0.1 <= |x| < 1e15, otherwise exponent
// notation with a three-digit exponent (e.g. "0.100000000000000E-003").
std::string free_format_real(double value);

// One free-format write of the given items, ending with a newline.
void free_format_write(std::ostream& out, std::initializer_list<FreeItem> items);

}  // namespace vlefit
