/*
 * Decides whether a text is one of this program's own documents. written_by_this_program() reads a
 * regular file and hands its text to is_own_document(), which parses text that starts with a brace
 * or bracket as JSON and judges any other text by its first lines. Exports to other programs are
 * compared with the shapes and table headers that export_shapes() forms, on first use, from the
 * families' own exports, so the comparison follows the exporters without a separate list here.
 */
#include "report/report_origin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/fluid_model.hpp"

namespace vlefit {

namespace {

using json = nlohmann::json;

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string_view first_line(std::string_view text) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool is_string(const json& j, const char* key, std::string_view value) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() && it->get_ref<const std::string&>() == value;
}

// The shape of a JSON document: its keys and structure, with the values of
// the keys that mark a format ("kind", "BibTeXKey") and "#" for every other
// value.
std::string shape_of(const json& j, const std::string& key = "") {
    // The default json type keeps its keys sorted, so their order in a file makes no difference,
    // while the number of array elements does. {"m": 1.5, "kind": "a"} becomes {kind:"a",m:#,}.
    // Array elements are passed without a key, so a string directly in an array becomes "#".
    if (j.is_object()) {
        std::string out = "{";
        for (auto it = j.begin(); it != j.end(); ++it) out += it.key() + ":" + shape_of(*it, it.key()) + ",";
        return out + "}";
    }
    if (j.is_array()) {
        std::string out = "[";
        for (const json& e : j) out += shape_of(e) + ",";
        return out + "]";
    }
    if (j.is_string() && (key == "kind" || key == "BibTeXKey")) return "\"" + j.get<std::string>() + "\"";
    return "#";
}

// What this program's exports look like: the shapes of the JSON ones, and
// the title and header lines of the Clapeyron tables, of every family under
// every choice of its options (formed once from the families' own exports of
// a set inside their default boxes; constant after that).
struct ExportShapes {
    std::set<std::string> json_shapes;
    std::set<std::pair<std::string, std::string>> table_heads;  // title line, header line
};

const ExportShapes& export_shapes() {
    // A local static is initialised by the first call; C++ makes other threads wait until that is
    // done, and later calls only read it.
    static const ExportShapes shapes = [] {
        ExportShapes out;
        for (int f = 0; f < family_count; ++f) {
            const FamilyDescription& family = family_at(f);
            ParameterValues lower{}, upper{}, values{};
            family.default_bounds(family.default_options(), lower, upper);
            // A parameter fitted by default takes the middle of its box. A held one takes the
            // larger of its held default and that middle, with 0 in place of the middle when its
            // upper bound is not positive.
            for (int j = 0; j < family.parameter_count; ++j)
                values[j] = family.parameters[j].fitted_by_default ? 0.5 * (lower[j] + upper[j])
                                                                   : std::max(family.parameters[j].held_default, upper[j] > 0.0 ? 0.5 * (lower[j] + upper[j]) : 0.0);
            // Every combination of the options' choices.
            int combinations = 1;
            for (int i = 0; i < family.option_count; ++i) combinations *= family.options[i].choice_count;
            for (int c = 0; c < combinations; ++c) {
                OptionChoices options = family.default_options();
                // Reads c as a number with one digit per option, the first option's digit lowest.
                // With 2 and 3 choices there are 6 combinations, and c = 5 gives choice 1 (5 % 2,
                // rest 2) and then choice 2 (2 % 3).
                for (int i = 0, rest = c; i < family.option_count; ++i) {
                    options[i] = rest % family.options[i].choice_count;
                    rest /= family.options[i].choice_count;
                }
                for (ExportTarget target : {ExportTarget::feos, ExportTarget::clapeyron, ExportTarget::teqp}) {
                    const ExportText text = family.export_text(target, options, values, "x", 1.0, "x.csv");
                    for (const auto& [path, content] : text.files) {
                        if (target == ExportTarget::clapeyron) {
                            std::string_view rest = content;
                            std::string lines[3];
                            for (std::string& line : lines) {
                                const size_t end = rest.find('\n');
                                line = std::string(first_line(rest));
                                rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
                            }
                            out.table_heads.insert({lines[1], lines[2]});
                        } else {
                            // With false as the last argument a parse error gives a discarded
                            // value instead of an exception.
                            const json doc = json::parse(content, nullptr, false);
                            if (!doc.is_discarded()) out.json_shapes.insert(shape_of(doc));
                        }
                    }
                }
            }
        }
        return out;
    }();
    return shapes;
}

bool own_json(const json& doc) {
    if (doc.is_object()) {
        // The results document of a fit, the properties document.
        if (const auto program = doc.find("program"); program != doc.end() && program->is_object() &&
                                                      is_string(*program, "name", "vlefit"))
            return true;
        if (is_string(doc, "format", "vlefit parameters")) return true;
        // A mixture fit's results.
        if (doc.contains("components") && doc.contains("kij") && doc.contains("statistics")) return true;
    }
    // An export to another program: the shape of one of the families' own.
    return export_shapes().json_shapes.count(shape_of(doc)) > 0;
}

bool own_clapeyron(std::string_view text) {
    std::vector<std::string_view> lines;
    // Up to five lines are read although exactly four are required, so that a table with a further
    // row is refused. A line break after the fourth line leaves nothing to read and adds no fifth.
    while (!text.empty() && lines.size() < 5) {
        const size_t end = text.find('\n');
        lines.push_back(first_line(text));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    if (lines.size() != 4 || !starts_with(lines[0], "Clapeyron Database File")) return false;
    const bool head = export_shapes().table_heads.count({std::string(lines[1]), std::string(lines[2])}) > 0;
    const std::string_view row = lines[3];
    // The row must end in ",vlefit fit", which is 11 characters, with something before it.
    return head && row.size() > 11 && row.substr(row.size() - 11) == ",vlefit fit";
}

}  // namespace

bool is_own_document(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    // White space at the start is skipped only to detect JSON. The formats below are compared from
    // the first byte of the text, so a blank line before their header means no match.
    if (text[start] == '{' || text[start] == '[') {
        const json doc = json::parse(text.begin(), text.end(), nullptr, false);
        return !doc.is_discarded() && own_json(doc);
    }
    const std::string_view line = first_line(text);
    // The per-point CSV: its columns of experimental values depend on the kinds fitted.
    constexpr std::string_view points_start = "set,T_K,rho_l_mol_per_cc,rho_v_mol_per_cc,p_kPa,";
    constexpr std::string_view points_end = ",deviation_percent,status";
    // The length test keeps the two parts from overlapping and the unsigned subtraction after it
    // from wrapping on a short line.
    if (starts_with(line, points_start) && line.size() >= points_start.size() + points_end.size() &&
        line.substr(line.size() - points_end.size()) == points_end)
        return true;
    if (line == "T_K,p_kPa,rho_l_mol_per_cc,rho_v_mol_per_cc") return true;
    if (line == "T_K,x1,p_kPa,p_model_kPa,p_deviation_percent,y1,y1_model,y1_deviation,status") return true;
    // A fit of named pairs: its composition columns depend on the components.
    constexpr std::string_view pairs_start = "kind,file,line,T_K,p_kPa,T_model_K,p_model_kPa,deviation_percent,x_";
    if (starts_with(line, pairs_start) && line.size() > pairs_start.size() + 7 &&
        line.substr(line.size() - 7) == ",status")
        return true;
    if (own_clapeyron(text)) return true;
    if (starts_with(text, "<?xml")) {
        const size_t end = text.find('\n');
        return end != std::string_view::npos && starts_with(text.substr(end + 1), figure_marker);
    }
    if (starts_with(text, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"))
        return text.substr(0, 1024).find("\n<title>vlefit: ") != std::string_view::npos;
    return false;
}

bool written_by_this_program(const std::string& path) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging. Type and size are then
    // taken from the descriptor, so they belong to the very file that is read, even if the path is
    // replaced meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > recognised_bytes_max) {
        ::close(fd);
        return false;
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, &text[got], text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 is the end of the file, which comes early when the file shrank after
        // fstat(); the text is then cut to the bytes received.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    return is_own_document(text);
}

}  // namespace vlefit
