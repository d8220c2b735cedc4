#include "deck/input_deck.hpp"


#include <array>
#include <cerrno>
#include <cstring>
#include <istream>
#include <streambuf>
#include <ostream>
#include <string_view>

#include "format/number_text.hpp"
#include "input/input_file.hpp"
#include "format/free_format.hpp"

namespace vlefit {

namespace {

// The prompts, as the program writes them. Steps 15 and 16 write two text
// items on one line.
constexpr const char* prompt_dispersion = "Enter 1 for PC dispersion and 0 for HR dispersion term";
constexpr const char* prompt_polar = "Enter 1 for dipolar molecule and 2 for Quadrupolar";
constexpr const char* prompt_association = "Enter 1 for associatiing fluids, 0 otherwise";
constexpr const char* prompt_sites = "Enter the number of association sites (1 to 4)";
constexpr const char* prompt_v00_u0 = "Enter v00, u0";
constexpr const char* prompt_m = "enter the chain length m";
constexpr const char* prompt_polar_inputs =
    " Dipole/Quadrupole moment in debye/debye.A, mol fr.   of polar spheres";
constexpr const char* prompt_association_inputs = "Kappa_AB,epsilon_AB and lambda for associating fluids";
constexpr const char* prompt_e_ii = "Enter e_ii";
constexpr const char* prompt_molecular_weight = " Enter the molecular weight";
constexpr const char* prompt_tolerance = "Tolerance for convergence of the nonlinear equations:";
constexpr const char* prompt_max_iterations =
    "Enter the maximum number of iterations    for solving nonlinear equations";
constexpr const char* prompt_vapour_count = "Enter number of data points for vapor pressure";
constexpr const char* prompt_density_count = "Enter number of data points for density";
constexpr const char* prompt_vapour_data = "Enter the vapor pressure data as T(K)";
constexpr const char* prompt_vapour_data_units = " P(KPa)";
constexpr const char* prompt_density_data = "Enter the saturated liquid density data as T(K)";
constexpr const char* prompt_density_data_units = " rho_l(mole/cc)";

// A step of the deck, as named in error messages.
struct Step {
    int number;
    std::string_view prompt;
    std::string_view prompt_continued = {};
};

// A named value of one read and where its deck line is recorded.
struct Field {
    FreeTarget target;
    std::string_view name;
    int32_t& line;
};

constexpr std::size_t max_fields_per_read = 2;

class DeckSession {
public:
    DeckSession(std::istream& deck, const std::string& deck_name, std::ostream& console, int32_t capacity)
        : reader_(deck), deck_name_(deck_name), console_(console), capacity_(capacity) {}

    void prompt(const Step& step) {
        if (step.prompt_continued.empty())
            free_format_write(console_, {step.prompt});
        else
            free_format_write(console_, {step.prompt, step.prompt_continued});
    }

    // One read of the fields and the echo of the values read. `point` (from 1)
    // qualifies the field names of a data point; 0 for the other steps.
    bool read(const Step& step, std::initializer_list<Field> fields, std::string_view point_set = {},
              int32_t point = 0) {
        FreeTarget targets[max_fields_per_read] = {FreeTarget(scratch_), FreeTarget(scratch_)};
        std::size_t count = 0;
        for (const Field& field : fields) {
            targets[count++] = field.target.kind() == FreeTarget::Kind::integer
                                   ? FreeTarget(field.target.integer(), &field.line)
                                   : FreeTarget(field.target.real(), &field.line);
        }

        const FreeReadResult result = reader_.read(targets, count);
        if (result.status != FreeReadStatus::ok) {
            std::string field_name(fields.begin()[result.target].name);
            if (point > 0) field_name += " of " + std::string(point_set) + " point " + std::to_string(point);
            if (result.status == FreeReadStatus::line_too_long) {
                error_ = location(result.line) + result.problem + " (while reading " + field_name + ", " +
                         describe(step) + ")";
            } else if (result.status == FreeReadStatus::end_of_file) {
                error_ = location(result.line) + "end of file while reading " + field_name + " (" +
                         describe(step) + ")";
                if (reader_.lines_read() == 0) error_ += "; the deck is empty";
            } else {
                error_ = location(result.line) + result.problem + " (" + field_name + ", " + describe(step) + ")";
            }
            return false;
        }

        const int32_t first_line = fields.begin()[0].line, last_line = fields.begin()[count - 1].line;
        if (first_line != last_line) {
            // Step 5 says more (read_steps); a spanning data line once.
            if (step.number != 5 && (point == 0 || !span_warned_)) {
                add_warning("deck-read-spans-lines", first_line,
                            std::string(fields.begin()[0].name) + " is alone on this line and " +
                                std::string(fields.begin()[count - 1].name) + " is read from line " +
                                std::to_string(last_line) + "; do they belong on one line?");
                span_warned_ = span_warned_ || point > 0;
            }
        } else {
            note_rest(result, fields, targets, count, point);
        }

        FreeItem echo[max_fields_per_read] = {FreeItem(0), FreeItem(0)};
        for (std::size_t i = 0; i < count; ++i) {
            if (targets[i].kind() == FreeTarget::Kind::integer)
                echo[i] = FreeItem(targets[i].integer());
            else
                echo[i] = FreeItem(targets[i].real());
        }
        free_format_write(console_, echo, count);
        return true;
    }

    // Numeric remarks on data lines, reported once all are read.
    void report_data_remarks() {
        if (data_remarks_ == 0) return;
        std::string message = first_data_remark_;
        if (data_remarks_ > 1)
            message += " (so do " + std::to_string(data_remarks_ - 1) + " more data lines)";
        add_warning("deck-numeric-remark", first_data_remark_line_, message);
    }

    // Stores a point count: 0 means no points; a negative count, or more
    // than a set holds, is refused.
    bool store_count(const Step& step, int32_t read, int32_t line, int32_t& count, std::string_view set) {
        if (read < 0) {
            error_ = location(line) + "number of " + std::string(set) + " points = " + std::to_string(read) +
                     " is negative; the accepted range is 0 to " + std::to_string(capacity_) +
                     ", 0 meaning no points (" + describe(step) + ")";
            return false;
        }
        if (read > capacity_) {
            error_ = location(line) + "a count of " + std::to_string(read) +
                     " exceeds the capacity of " + std::to_string(capacity_) + " " + std::string(set) +
                     " points (" + describe(step) + ")";
            return false;
        }
        count = read;
        return true;
    }

    // Counts the non-blank lines after the last read: a warning, or an error
    // for an over-long line.
    bool read_rest(DeckLines& lines) {
        const FreeRestOfInput rest = reader_.read_rest();
        if (rest.status != FreeReadStatus::ok) {
            error_ = location(rest.first_line) + rest.problem + " (after the last data point)";
            return false;
        }
        lines.trailing_lines = rest.lines;
        lines.first_trailing_line = rest.first_line;
        if (rest.lines > 0) {
            const std::string message = std::to_string(rest.lines) +
                                        (rest.lines == 1 ? " non-blank line" : " non-blank lines") +
                                        " after the last data point, from this line on, " +
                                        (rest.lines == 1 ? "is" : "are") + " not read; do the point counts of lines " +
                                        std::to_string(lines.vapour_count) + " and " +
                                        std::to_string(lines.density_count) + " match the data?";
            warnings_.push_back(make_warning("deck-trailing-lines", place(rest.first_line) + message,
                                             location(rest.first_line) + "warning: " + message));
        }
        return true;
    }

    const std::string& error() const { return error_; }
    Warnings& warnings() { return warnings_; }

    void add_warning(const char* code, int32_t line, const std::string& message) {
        warnings_.push_back(make_warning(code, place(line) + message, location(line) + "warning: " + message));
    }

private:
    // What the rest of a read's last line says about the deck: numbers with
    // decimal commas (read as two values each), or a number taken as a
    // remark (a value on the wrong line, which shifts what follows).
    void note_rest(const FreeReadResult& result, std::initializer_list<Field> fields, const FreeTarget* targets,
                   std::size_t count, int32_t point) {
        const int32_t line = fields.begin()[count - 1].line;
        const std::string_view rest = result.rest;
        std::size_t i = 0;
        if (i < rest.size() && rest[i] == ',') ++i;
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '\r')) ++i;
        std::size_t end = i;
        while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t' && rest[end] != '\r' && rest[end] != '/')
            ++end;
        const std::string_view token = rest.substr(i, end - i);

        // The values read, as a message quotes them (built only for a message:
        // nearly every line has none).
        const auto values = [&] {
            std::string text;
            for (std::size_t k = 0; k < count; ++k) {
                text += (k == 0 ? "" : k + 1 == count ? " and " : ", ") + std::string(fields.begin()[k].name) + " = ";
                text += targets[k].kind() == FreeTarget::Kind::integer ? std::to_string(targets[k].integer())
                                                                         : shortest(targets[k].real());
            }
            return text;
        };
        const bool comma_digit = rest.size() >= 2 && rest[0] == ',' && is_digit(rest[1]);
        if (result.comma_between_digits && (comma_digit || decimal_comma_number(token))) {
            if (!decimal_comma_warned_)
                add_warning("deck-decimal-comma", line,
                            "decimal commas? A comma between digits separates two values: this line gives " + values() +
                                " and leaves \"" + shown_text(rest.substr(std::min(rest.find_first_not_of(" \t"), rest.size()))) +
                                "\" as a remark; write numbers with decimal points");
            decimal_comma_warned_ = true;
            return;
        }
        if (!number_like(token)) return;
        // A data line's remark is counted; the first one's message is kept.
        if (point > 0 && data_remarks_++ > 0) return;
        const std::string message = "\"" + shown_text(token) + "\" after " + values() +
                                    " is not read: only the first value" + (count == 1 ? "" : "s") +
                                    " of a line are, the rest is a remark; is a value on the wrong line?";
        if (point == 0) {
            add_warning("deck-numeric-remark", line, message);
        } else {
            first_data_remark_ = message;
            first_data_remark_line_ = line;
        }
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // "150,03": digits, one comma, digits.
    static bool decimal_comma_number(std::string_view t) {
        const std::size_t comma = t.find(',');
        if (comma == std::string_view::npos || comma == 0 || comma + 1 == t.size()) return false;
        for (std::size_t k = 0; k < t.size(); ++k)
            if (k != comma && !is_digit(t[k])) return false;
        return true;
    }

    // A number as a deck writes one: sign, digits with a point, an exponent.
    static bool number_like(std::string_view t) {
        std::size_t k = 0;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
        bool digits = false;
        for (; k < t.size() && (is_digit(t[k]) || t[k] == '.'); ++k)
            if (is_digit(t[k])) digits = true;
        if (!digits) return false;
        if (k < t.size() && (t[k] == 'e' || t[k] == 'E' || t[k] == 'd' || t[k] == 'D')) {
            ++k;
            if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
            if (k == t.size()) return false;
            while (k < t.size() && is_digit(t[k])) ++k;
        }
        return k == t.size() || t[k] == ',';
    }

    static std::string shown_text(std::string_view t) {
        constexpr std::size_t longest = 30;
        std::string shown;
        for (std::size_t k = 0; k < t.size() && k < longest; ++k) {
            const unsigned char c = static_cast<unsigned char>(t[k]);
            shown.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
        }
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        if (t.size() > longest) shown += "...";
        return shown;
    }

    bool decimal_comma_warned_ = false;
    bool span_warned_ = false;
    int data_remarks_ = 0;
    std::string first_data_remark_;
    int32_t first_data_remark_line_ = 0;

    std::string place(int32_t line) const { return deck_name_ + ", line " + std::to_string(line) + ": "; }
    std::string location(int32_t line) const { return "vlefit: " + place(line); }

    static std::string describe(const Step& step) {
        return "step " + std::to_string(step.number) + " \"" + std::string(step.prompt) +
               std::string(step.prompt_continued) + "\"";
    }

    FreeFormatReader reader_;
    const std::string& deck_name_;
    std::ostream& console_;
    int32_t capacity_;  // points per set
    std::string error_;
    Warnings warnings_;
    int32_t scratch_ = 0;  // fills unused target slots; never read into
};

bool read_steps(DeckSession& session, DeckContents& contents) {
    RunConfig& config = contents.config;
    FitParameters& start = contents.start;
    DeckLines& at = contents.lines;

    const auto step = [&session](const Step& s, std::initializer_list<Field> fields) {
        session.prompt(s);
        return session.read(s, fields);
    };

    if (!step({1, prompt_dispersion}, {{config.dispersion_kind, "dispersion_kind", at.dispersion_kind}}))
        return false;
    if (!step({2, prompt_polar}, {{config.polar_kind, "polar_kind", at.polar_kind}})) return false;
    if (!step({3, prompt_association}, {{config.association, "association", at.association}})) return false;
    if (config.association == 1 &&
        !step({4, prompt_sites}, {{config.site_count, "site_count", at.site_count}}))
        return false;
    if (!step({5, prompt_v00_u0}, {{start.v00, "v00", at.v00}, {start.u0, "u0", at.u0}})) return false;
    // A read may span lines, but a deck writes v00 and u0 on one: v00 alone
    // on its line is most often a site count written though association is
    // off, which shifts v00 and u0.
    if (at.v00 != at.u0)
        session.add_warning(
            "deck-read-spans-lines", at.v00,
            "v00 = " + shortest(start.v00) + " is alone on this line and u0 is read from line " +
                std::to_string(at.u0) +
                (config.association == 1 ? "; do v00 and u0 belong on one line?"
                                         : ": with association off (line " + std::to_string(at.association) +
                                               ") the deck has no site-count line; is this line a site count?"));
    if (!step({6, prompt_m}, {{start.m, "m", at.m}})) return false;
    if (!step({7, prompt_polar_inputs}, {{config.moment, "moment", at.moment}, {config.xp, "xp", at.xp}}))
        return false;
    if (!step({8, prompt_association_inputs},
              {{start.kappa, "kappa", at.kappa}, {start.epsilon, "epsilon", at.epsilon}}))
        return false;
    if (!step({9, prompt_e_ii}, {{config.e_ii, "e_ii", at.e_ii}})) return false;
    if (!step({10, prompt_molecular_weight},
              {{config.molecular_weight, "molecular_weight", at.molecular_weight}}))
        return false;
    if (!step({11, prompt_tolerance}, {{config.tolerance, "tolerance", at.tolerance}})) return false;
    if (!step({12, prompt_max_iterations}, {{config.max_iterations, "max_iterations", at.max_iterations}}))
        return false;

    const Step vapour_count{13, prompt_vapour_count};
    int32_t count_read = 0;
    if (!step(vapour_count, {{count_read, "number of vapour-pressure points", at.vapour_count}})) return false;
    if (!session.store_count(vapour_count, count_read, at.vapour_count, contents.vapour.count, "vapour-pressure")) return false;

    const Step density_count{14, prompt_density_count};
    count_read = 0;
    if (!step(density_count, {{count_read, "number of density points", at.density_count}})) return false;
    if (!session.store_count(density_count, count_read, at.density_count, contents.density.count, "density")) return false;

    // The points grow as they are read: a count far beyond the lines the deck
    // holds costs nothing before its end is met.
    const auto reserve = [](auto& points, auto& lines, int32_t count) {
        const auto n = static_cast<std::size_t>(std::min(count, max_points_per_set));
        points.reserve(n);
        lines.reserve(n);
    };
    reserve(contents.vapour.points, at.vapour, contents.vapour.count);
    reserve(contents.density.points, at.density, contents.density.count);

    const Step vapour_data{15, prompt_vapour_data, prompt_vapour_data_units};
    session.prompt(vapour_data);
    for (int32_t i = 0; i < contents.vapour.count; ++i) {
        VaporPressurePoint& p = contents.vapour.points.emplace_back();
        PointLines& l = at.vapour.emplace_back();
        if (!session.read(vapour_data, {{p.T, "T", l.T}, {p.P_exp, "P_exp", l.value}}, "vapour-pressure", i + 1))
            return false;
    }

    const Step density_data{16, prompt_density_data, prompt_density_data_units};
    session.prompt(density_data);
    for (int32_t i = 0; i < contents.density.count; ++i) {
        LiquidDensityPoint& p = contents.density.points.emplace_back();
        PointLines& l = at.density.emplace_back();
        if (!session.read(density_data, {{p.T, "T", l.T}, {p.rho_l_exp, "rho_l_exp", l.value}}, "density", i + 1))
            return false;
    }
    session.report_data_remarks();
    return session.read_rest(at);
}

}  // namespace

DeckReadResult read_input_deck(std::istream& deck, const std::string& deck_name, std::ostream& console,
                               DeckContents& contents, int32_t capacity) {
    contents = DeckContents{};
    DeckSession session(deck, deck_name, console, capacity);
    DeckReadResult result;
    result.ok = read_steps(session, contents);
    if (!result.ok) result.error = session.error();
    result.warnings = std::move(session.warnings());
    console.flush();
    return result;
}

namespace {

// The deck file read through the input files' reader (input_file.hpp), so
// that a failed read keeps the system's reason (a file stream would throw or
// stop without one). With a stop flag, a file that can keep the reader
// waiting (a FIFO with no writer yet, a terminal) is polled, and a stop asked
// for while it has nothing to read ends the read.
class DeckFileBuffer : public std::streambuf {
public:
    DeckFileBuffer(InputSource& source, const std::atomic<int>* stop) : source_(source), stop_(stop) {}
    DeckFileBuffer(const DeckFileBuffer&) = delete;
    DeckFileBuffer& operator=(const DeckFileBuffer&) = delete;

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const std::size_t n = source_.read(buffer_.data(), buffer_.size(), stop_);
        if (n == 0) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    InputSource& source_;
    const std::atomic<int>* stop_;
    std::array<char, 8192> buffer_{};
};

}  // namespace

DeckReadResult read_input_deck_file(const std::string& path, std::ostream& console, DeckContents& contents,
                                    const std::atomic<int>* stop, int32_t capacity) {
    const auto failed = [&path](const std::string& what, const std::string& reason) {
        DeckReadResult result;
        result.error = "vlefit: " + what + " the input deck \"" + path + "\"";
        if (!reason.empty()) result.error += ": " + reason;
        return result;
    };
    InputSource source(path, InputKind::deck, NamedBy::command_line);
    if (source.failed()) {
        const int error = source.error_number();
        return failed("cannot open", source.status() == InputText::Status::too_large || error == 0
                                         ? source.reason()
                                         : std::strerror(error));
    }
    DeckFileBuffer buffer(source, stop);
    std::istream deck(&buffer);
    DeckReadResult result = read_input_deck(deck, path, console, contents, capacity);
    switch (source.status()) {
        case InputText::Status::ok: break;
        case InputText::Status::stopped:
            result = failed("stopped before reading all of", "");
            result.stopped = true;
            break;
        case InputText::Status::too_large: result = failed("cannot read", source.reason()); break;
        default: result = failed("cannot read", std::strerror(source.error_number())); break;
    }
    return result;
}

}  // namespace vlefit
