// Free-format ("list-directed") console output and deck input.
//
// Output: every write starts a new line with a blank; integers take 12
// characters, reals 24 with 15 significant digits; a line holds at most 79
// characters.
//
// Input: every read starts on a fresh line; values are separated by blanks,
// tabs, one comma or line ends; a read may span lines and the rest of its last
// line is discarded, so text after the values (an annotation) is ignored.
// A UTF-8 byte-order mark at the start of the input is skipped; a line longer
// than max_input_line_length characters is refused, so no read is unbounded.
// A line holding a NUL byte (UTF-16 or UTF-32 text) is a bad value that says
// so, and so is a value with a semicolon in it.
#pragma once

#include <cstddef>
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
    FreeItem(const std::string& text) : kind_(Kind::text), text_(text) {}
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

// Longest free-format console line, leading blank included.
inline constexpr std::size_t free_format_line_width = 79;

// An integer right-aligned in 12 characters.
std::string free_format_integer(int32_t value);

// A real right-aligned in 24 characters: fixed notation with 15 significant
// digits followed by 5 blanks when 0.1 <= |x| < 1e15, otherwise exponent
// notation with a three-digit exponent (e.g. "0.100000000000000E-003").
// The choice is made on the value rounded to 15 digits. Non-finite values are
// written as "NaN", "Infinity" or "-Infinity", right-aligned in 24.
std::string free_format_real(double value);

// One free-format write of the given items, ending with a newline.
void free_format_write(std::ostream& out, std::initializer_list<FreeItem> items);
void free_format_write(std::ostream& out, const FreeItem* items, std::size_t count);

// Longest input line accepted, in characters (1 MiB), end of line excluded.
inline constexpr std::size_t max_input_line_length = 1048576;

// The variable one value of a free-format read goes to and, when `line` is
// given, where the input line (from 1) the value came from is stored.
class FreeTarget {
public:
    enum class Kind { integer, real };
    FreeTarget(int32_t& value, int32_t* line = nullptr) : kind_(Kind::integer), integer_(&value), line_(line) {}
    FreeTarget(double& value, int32_t* line = nullptr) : kind_(Kind::real), real_(&value), line_(line) {}

    Kind kind() const { return kind_; }
    int32_t& integer() const { return *integer_; }
    double& real() const { return *real_; }
    void set_line(int32_t line) const {
        if (line_ != nullptr) *line_ = line;
    }

private:
    Kind kind_;
    int32_t* integer_ = nullptr;
    double* real_ = nullptr;
    int32_t* line_ = nullptr;
};

enum class FreeReadStatus {
    ok,
    end_of_file,    // the input ended before every target had a value
    bad_value,      // a value could not be read as the kind its target needs
    line_too_long,  // a line exceeds max_input_line_length
};

struct FreeReadResult {
    FreeReadStatus status = FreeReadStatus::ok;
    int32_t line = 0;         // line (from 1) of the bad value or over-long line, or the line the end
                              // of input was met on
    std::size_t target = 0;   // index of the target concerned when status != ok
    std::string problem;      // when bad_value or line_too_long: what is wrong
    // When ok: what follows the last value on the read's last line (the
    // remark, with the separator that ended the value), and whether a value
    // ended at a comma with digits on both sides ("21,6392": a decimal comma,
    // or two values written without a blank).
    std::string rest;
    bool comma_between_digits = false;
};

// What follows the last read.
struct FreeRestOfInput {
    FreeReadStatus status = FreeReadStatus::ok;  // ok, or line_too_long (then `problem` says so)
    int32_t lines = 0;       // lines holding anything but blanks, tabs or carriage returns
    int32_t first_line = 0;  // the first of them (from 1); 0 when there is none
    std::string problem;
};

// Reads successive free-format reads from a text stream.
//
// Besides plain values it accepts the less common list-directed forms:
//   r*v   the value v, r times (r a positive integer);
//   r*    r null values;
//   an empty value between two commas (or a comma opening a read): a null;
//   /     ends the read.
// A null value, and every target left over by a slash, keeps its previous
// contents (its line is still recorded). A repeat count larger than the
// targets still to fill is cut short with the rest of the line.
class FreeFormatReader {
public:
    explicit FreeFormatReader(std::istream& in) : in_(in) {}

    // One read filling the targets in order.
    FreeReadResult read(std::initializer_list<FreeTarget> targets);
    FreeReadResult read(const FreeTarget* targets, std::size_t count);

    // Lines consumed so far.
    int32_t lines_read() const { return line_number_; }

    // Reads the rest of the input and counts its lines that hold anything.
    FreeRestOfInput read_rest();

private:
    enum class LineStatus { ok, end, too_long };
    LineStatus next_line();
    std::string too_long_problem() const;

    std::istream& in_;
    std::string line_;
    std::size_t pos_ = 0;
    int32_t line_number_ = 0;
};

}  // namespace vlefit
