#include "fitfile/toml_check.hpp"

#include "input/text_excerpt.hpp"

#include <cstdio>
#include <vector>

namespace vlefit {

namespace {

// The non-ASCII code points toml++ takes for horizontal whitespace (where its
// table is defined).
bool toml_non_ascii_whitespace(unsigned cp) {
    return cp == 0xA0 || cp == 0x1680 || cp == 0x180E || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x202F ||
           (cp >= 0x205F && cp <= 0x2060) || cp == 0x3000 || cp == 0xFEFF;
}

std::string code_point_name(unsigned cp) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", cp);
    return name;
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) { out_.reserve(text.size()); }

    TomlCheck run() {
        // A byte-order mark at the start is the reader's to skip.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") copy(3);
        while (pos_ < text_.size() && result_.ok()) {
            const char c = text_[pos_];
            if (c == '#') {
                comment();
                continue;
            }
            if (c == '"' || c == '\'') {
                // A quote opens a string where a key or a value begins; one
                // right after a value's first characters (0"...") is part of
                // that value, which toml++ scans to its end.
                if (!value_context() || value_start_) {
                    value_start_ = false;
                    line_start_ = false;
                    string(c);
                    continue;
                }
            }
            unsigned cp = 0;
            if (!code_point(cp)) break;
            if (cp >= 0x80) {
                fault("the character " + code_point_name(cp) +
                      " outside a quoted string: TOML allows only ASCII there (keys, values, spaces); put it in "
                      "quotes");
                break;
            }
            if (value_start_ && value_context() && ((c >= '0' && c <= '9') || c == '+' || c == '-') &&
                date_and_one_digit()) {
                fault("a date, a space and one digit: not a date-time (YYYY-MM-DD HH:MM:SS)");
                break;
            }
            structure(c);
            copy(1);
        }
        return result_;
    }

private:
    // Where toml++ stands, as far as it matters here: keys or values, arrays
    // and inline tables, a table header's name.
    struct Level {
        bool array = false;  // else an inline table
        bool value = false;  // an inline table: between '=' and ','
    };
    bool value_context() const {
        if (header_) return false;
        if (levels_.empty()) return top_value_;
        return levels_.back().array || levels_.back().value;
    }

    void string(char quote) {
        if (quote == '"') {
            if (text_.substr(pos_, 3) == "\"\"\"")
                multi_line_basic();
            else
                single_line('"');
        } else {
            if (text_.substr(pos_, 3) == "'''")
                multi_line_literal();
            else
                single_line('\'');
        }
    }

    // What an ASCII character outside strings changes of where toml++ is.
    void structure(char c) {
        if (c == ' ' || c == '\t' || c == '\r') return;
        if (c == '\n') {
            if (levels_.empty()) {
                top_value_ = false;
                header_ = false;
                value_start_ = false;
            }
            line_start_ = true;
            return;
        }
        const bool was_value_start = value_start_;
        const bool was_line_start = line_start_;
        value_start_ = false;
        line_start_ = false;
        switch (c) {
            case '=':
                if (!value_context()) {
                    if (levels_.empty())
                        top_value_ = true;
                    else
                        levels_.back().value = true;
                    value_start_ = true;
                }
                break;
            case '[':
                if (value_context() && was_value_start) {
                    levels_.push_back({true, false});
                    value_start_ = true;
                } else if (levels_.empty() && !top_value_ && was_line_start) {
                    header_ = true;
                    if (text_.substr(pos_, 2) == "[[") copy(1);
                }
                break;
            case '{':
                if (value_context() && was_value_start) levels_.push_back({false, false});
                break;
            case ']':
                if (!levels_.empty() && levels_.back().array)
                    levels_.pop_back();
                else if (header_)
                    header_ = false;
                break;
            case '}':
                if (!levels_.empty() && !levels_.back().array) levels_.pop_back();
                break;
            case ',':
                if (!levels_.empty()) {
                    if (levels_.back().array)
                        value_start_ = true;
                    else
                        levels_.back().value = false;
                }
                break;
            default: break;
        }
    }

    // toml++ reads a value of ten characters with '-' as the fifth and the
    // eighth (a date), a space and a digit as a date-time, and then scans on
    // past the character after the digit even when it ends the value (a '#',
    // a line break): the characters that follow reach the whitespace table.
    // Such a value is never valid TOML.
    bool date_and_one_digit() const {
        const auto terminator = [](char t) {
            return t == ' ' || t == '\t' || t == '\n' || t == '\r' || t == ']' || t == '}' || t == ',' || t == '#';
        };
        std::size_t p = pos_;
        std::size_t count = 0;  // underscores aside, as toml++ counts
        std::string chars;
        while (p < text_.size() && !terminator(text_[p]) && count <= 10) {
            if (text_[p] != '_') {
                chars += text_[p];
                ++count;
            }
            ++p;
        }
        if (count != 10 || chars[4] != '-' || chars[7] != '-') return false;
        if (p + 1 >= text_.size() || text_[p] != ' ' || !(text_[p + 1] >= '0' && text_[p + 1] <= '9')) return false;
        return p + 2 >= text_.size() || terminator(text_[p + 2]);
    }

    // The code point at pos_ (checked to be UTF-8), without moving.
    bool code_point(unsigned& cp) {
        const std::size_t n = utf8_sequence(text_, pos_, cp);
        if (n == 0) {
            fault("the file is not UTF-8 text (byte 0x" + hex(static_cast<unsigned char>(text_[pos_])) + ")");
            return false;
        }
        return true;
    }
    static std::string hex(unsigned char b) {
        char s[4];
        std::snprintf(s, sizeof s, "%02X", b);
        return s;
    }

    // Copies the next n bytes (one character, or an ASCII sequence) to the output.
    void copy(std::size_t n) {
        for (std::size_t k = 0; k < n && pos_ < text_.size(); ++k) {
            const unsigned char b = static_cast<unsigned char>(text_[pos_]);
            if (b == '\n') {
                ++line_;
                column_ = 1;
            } else if ((b & 0xC0) != 0x80) {
                ++column_;
            }
            out_ += text_[pos_];
            ++pos_;
        }
    }
    // Copies one UTF-8 character; false (with the fault) if it is not one.
    bool copy_character() {
        unsigned cp = 0;
        if (!code_point(cp)) return false;
        copy(utf8_sequence(text_, pos_, cp));
        return true;
    }

    void fault(const std::string& what) {
        result_.line = line_;
        result_.column = column_;
        result_.error = what;
    }

    void comment() {
        while (pos_ < text_.size() && text_[pos_] != '\n')
            if (!copy_character()) return;
    }

    // "..." or '...': to the closing quote or the end of the line (where
    // toml++ reports an unclosed string).
    void single_line(char quote) {
        copy(1);
        while (pos_ < text_.size() && text_[pos_] != '\n') {
            const char c = text_[pos_];
            if (c == quote) {
                copy(1);
                return;
            }
            if (c == '\\' && quote == '"') {
                copy(1);
                if (pos_ < text_.size() && text_[pos_] != '\n' && !copy_character()) return;
                continue;
            }
            if (!copy_character()) return;
        }
    }

    // The closing delimiter of a multi-line string, with the one or two
    // quotes before it that belong to the string.
    void close_multi_line(char quote) {
        std::size_t n = 0;
        while (pos_ + n < text_.size() && text_[pos_ + n] == quote && n < 5) ++n;
        copy(n);
    }

    void multi_line_literal() {
        copy(3);
        while (pos_ < text_.size()) {
            if (text_.substr(pos_, 3) == "'''") {
                close_multi_line('\'');
                return;
            }
            if (!copy_character()) return;
        }
    }

    void multi_line_basic() {
        copy(3);
        while (pos_ < text_.size() && result_.ok()) {
            if (text_.substr(pos_, 3) == "\"\"\"") {
                close_multi_line('"');
                return;
            }
            if (text_[pos_] != '\\') {
                if (!copy_character()) return;
                continue;
            }
            copy(1);  // the backslash
            // toml++ asks whether the next character other than a space or
            // tab is whitespace.
            std::size_t p = pos_;
            while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t')) ++p;
            if (p < text_.size() && text_[p] != '\n' && text_[p] != '\r') {
                unsigned cp = 0;
                copy(p - pos_);
                if (!code_point(cp)) return;
                if (cp >= 0x80) {
                    fault("the character " + code_point_name(cp) +
                          " after a backslash in a multi-line string: no escape is one (write \\\\ for a backslash)");
                    return;
                }
                copy(1);  // an escaped ASCII character ('\\', '"', 'n', ...)
                continue;
            }
            if (p >= text_.size()) return;
            // A line-ending backslash: the whitespace after it is trimmed, and
            // toml++ asks of every character up to the first that is not.
            copy(p - pos_);
            for (;;) {
                while (pos_ < text_.size() &&
                       (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
                    copy(1);
                if (pos_ >= text_.size()) return;
                unsigned cp = 0;
                if (!code_point(cp)) return;
                const std::size_t n = utf8_sequence(text_, pos_, cp);
                if (toml_non_ascii_whitespace(cp)) {
                    copy(n);
                    continue;
                }
                if (toml_whitespace_table_undefined(cp)) {
                    // The same character as its escape, which toml++ takes
                    // without asking.
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", cp);
                    out_ += escape;
                    pos_ += n;
                    ++column_;
                }
                break;
            }
        }
    }

    std::string_view text_;
    TomlCheck result_;
    std::string& out_ = result_.text;
    std::size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
    std::vector<Level> levels_;
    bool top_value_ = false;     // between a top-level key's '=' and the end of its line
    bool value_start_ = false;   // where a value begins (after '=', '[' or an array's ',')
    bool line_start_ = true;     // nothing but blanks since the line began
    bool header_ = false;        // inside a table header's brackets
};

}  // namespace

bool toml_whitespace_table_undefined(unsigned cp) {
    return (cp >= 0xA1 && cp <= 0x499) || (cp >= 0x2C5E && cp <= 0x2FFF) || (cp >= 0x3001 && cp <= 0x3057) ||
           (cp >= 0xFB26 && cp <= 0xFEFE);
}

TomlCheck check_toml_text(std::string_view text) {
    TomlCheck result = Scanner(text).run();
    if (!result.ok()) result.text.clear();
    return result;
}

}  // namespace vlefit
