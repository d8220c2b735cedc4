// Reader of binary vapour-liquid equilibrium tables.
#include "data/binary_table.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "input/input_file.hpp"
#include "input/text_excerpt.hpp"

namespace vlefit::data {

namespace {

struct Line {
    int number = 0;
    std::vector<std::string> fields;
};

std::string trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

// The fields of one line; a quoted field may hold the delimiter and "" for a
// quote. Throws on an unclosed quote.
std::vector<std::string> split(std::string_view line, char delimiter, const std::string& file, int number) {
    std::vector<std::string> fields;
    size_t pos = 0;
    for (;;) {
        while (pos < line.size() && (line[pos] == ' ' || (line[pos] == '\t' && delimiter != '\t'))) ++pos;
        std::string field;
        if (pos < line.size() && line[pos] == '"') {
            ++pos;
            for (;;) {
                if (pos >= line.size())
                    throw DataError(file, number, static_cast<int>(fields.size()) + 1,
                                    "a quoted field is not closed on its line");
                if (line[pos] == '"') {
                    if (pos + 1 < line.size() && line[pos + 1] == '"') {
                        field += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field += line[pos++];
            }
            const size_t next = line.find(delimiter, pos);
            if (!trimmed(line.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos)).empty())
                throw DataError(file, number, static_cast<int>(fields.size()) + 1,
                                "text after the closing quote of a quoted field");
            pos = next;
        } else {
            const size_t next = line.find(delimiter, pos);
            field = trimmed(line.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
            pos = next;
        }
        fields.push_back(field);
        if (pos == std::string_view::npos) return fields;
        ++pos;  // past the delimiter
    }
}

enum class Role { temperature, x1, y1, pressure, u_pressure, u_y1, ignored };

struct Column {
    Role role = Role::ignored;
    std::string header;
    UnitConversion conversion;
};

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

Column column_of(const std::string& header, const std::string& file, int line, int index) {
    Column c;
    c.header = header;
    auto unit_of = [&](Quantity q, std::string_view unit, const char* what) {
        const std::optional<UnitConversion> u = csv_unit(q, unit);
        if (!u)
            throw DataError(file, line, index,
                            "unknown " + std::string(what) + " unit " + quoted_excerpt(unit) + " in the header " +
                                quoted_excerpt(header));
        return *u;
    };
    if (header == "x1") {
        c.role = Role::x1;
    } else if (header == "y1") {
        c.role = Role::y1;
    } else if (header == "u_y1") {
        c.role = Role::u_y1;
    } else if (starts_with(header, "T_")) {
        c.role = Role::temperature;
        c.conversion = unit_of(Quantity::temperature, std::string_view(header).substr(2), "temperature");
    } else if (starts_with(header, "p_")) {
        c.role = Role::pressure;
        c.conversion = unit_of(Quantity::vapour_pressure, std::string_view(header).substr(2), "pressure");
    } else if (starts_with(header, "u_p_")) {
        c.role = Role::u_pressure;
        c.conversion = unit_of(Quantity::vapour_pressure, std::string_view(header).substr(4), "pressure");
    } else if (starts_with(header, "rhoL_") || starts_with(header, "rhoV_")) {
        c.role = Role::ignored;
    } else {
        throw DataError(file, line, index,
                        "unknown column " + quoted_excerpt(header) +
                            " (a binary table has T_<unit>, x1, p_<unit>, and optionally y1, u_p_<unit>, u_y1, "
                            "rhoL_<unit>, rhoV_<unit>)");
    }
    return c;
}

// A finite number of the whole field; throws naming the place otherwise.
std::optional<double> number_in(const std::string& field, const std::string& file, int line, int index,
                                const std::string& header) {
    if (field.empty()) return std::nullopt;
    const char* begin = field.data();
    const char* end = begin + field.size();
    if (*begin == '+') ++begin;
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(begin, end, value);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(value))
        throw DataError(file, line, index,
                        "(" + quoted_excerpt(header) + ") " + quoted_excerpt(field) +
                            " is not a finite number with a decimal point");
    return value;
}

}  // namespace

BinaryVleTable parse_binary_table(std::string_view text_in, const std::string& file) {
    // Line ends: CRLF and a lone CR count as one line break.
    std::string text;
    text.reserve(text_in.size());
    for (size_t i = 0; i < text_in.size(); ++i) {
        if (text_in[i] == '\r') {
            text += '\n';
            if (i + 1 < text_in.size() && text_in[i + 1] == '\n') ++i;
        } else {
            text += text_in[i];
        }
    }
    BinaryVleTable table;
    table.file = file;
    std::vector<Column> columns;
    int index_of[7] = {0, 0, 0, 0, 0, 0, 0};  // 1-based column of each role, 0: none
    size_t pos = 0;
    int number = 0;
    bool header_read = false;
    while (pos < text.size()) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        ++number;
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        if (!header_read) {
            // The delimiter: the first of tab, semicolon and comma in the header.
            for (char d : {'\t', ';', ','}) {
                if (line.find(d) != std::string_view::npos) {
                    table.delimiter = d;
                    break;
                }
            }
            const std::vector<std::string> headers = split(line, table.delimiter, file, number);
            // A first line that names none of a binary table's columns is not
            // one: it is not quoted (it may be any file at all).
            bool recognised = false;
            for (const std::string& h : headers)
                recognised = recognised || h == "x1" || h == "y1" ||
                             (starts_with(h, "T_") && csv_unit(Quantity::temperature, std::string_view(h).substr(2))) ||
                             (starts_with(h, "p_") && csv_unit(Quantity::vapour_pressure, std::string_view(h).substr(2)));
            if (!recognised)
                throw DataError(file, number, 0,
                                "not a binary table: its first line names none of the columns T_<unit>, x1, y1, p_<unit>");
            for (size_t k = 0; k < headers.size(); ++k) {
                const int index = static_cast<int>(k) + 1;
                Column c = column_of(headers[k], file, number, index);
                if (c.role == Role::ignored) {
                    table.ignored_columns.push_back(headers[k]);
                } else {
                    int& slot = index_of[static_cast<int>(c.role)];
                    if (slot != 0)
                        throw DataError(file, number, index,
                                        "the column " + quoted_excerpt(headers[k]) + " repeats column " +
                                            std::to_string(slot) + " (" + quoted_excerpt(columns[slot - 1].header) + ")");
                    slot = index;
                }
                if (c.role == Role::temperature) table.temperature_header = headers[k];
                if (c.role == Role::pressure) table.pressure_header = headers[k];
                columns.push_back(c);
            }
            const char* required[] = {"a temperature column T_<unit>", "the liquid composition x1", nullptr,
                                      "a pressure column p_<unit>"};
            for (int r = 0; r < 4; ++r) {
                if (required[r] && index_of[r] == 0)
                    throw DataError(file, number, 0, std::string("the header has no ") + required[r]);
            }
            if (index_of[static_cast<int>(Role::u_y1)] != 0 && index_of[static_cast<int>(Role::y1)] == 0)
                throw DataError(file, number, index_of[static_cast<int>(Role::u_y1)],
                                "u_y1 without a y1 column");
            header_read = true;
            continue;
        }
        const std::vector<std::string> fields = split(line, table.delimiter, file, number);
        if (fields.size() != columns.size())
            throw DataError(file, number, 0,
                            "the line has " + std::to_string(fields.size()) + " fields, the header " +
                                std::to_string(columns.size()));
        BinaryVlePoint point;
        point.line = number;
        for (size_t k = 0; k < columns.size(); ++k) {
            const Column& c = columns[k];
            if (c.role == Role::ignored) continue;
            const int index = static_cast<int>(k) + 1;
            const std::optional<double> raw = number_in(fields[k], file, number, index, c.header);
            const bool required = c.role == Role::temperature || c.role == Role::x1 || c.role == Role::pressure;
            if (!raw) {
                if (required) throw DataError(file, number, index, "(" + quoted_excerpt(c.header) + ") the cell is empty");
                continue;
            }
            const double v = *raw;
            auto refuse = [&](const std::string& why) {
                throw DataError(file, number, index, "(" + quoted_excerpt(c.header) + ") " + quoted_excerpt(fields[k]) + ": " + why);
            };
            switch (c.role) {
                case Role::temperature:
                    point.T_K = (v + c.conversion.offset) * c.conversion.scale;
                    if (!(point.T_K > 0.0)) refuse("the temperature must be above absolute zero");
                    break;
                case Role::x1:
                case Role::y1:
                    if (!(v >= 0.0 && v <= 1.0)) refuse("a mole fraction must lie within 0 to 1");
                    (c.role == Role::x1 ? point.x1 : point.y1.emplace()) = v;
                    break;
                case Role::pressure:
                    point.p_kPa = v * c.conversion.scale;
                    if (!(point.p_kPa > 0.0)) refuse("the pressure must be positive");
                    break;
                case Role::u_pressure:
                    if (!(v > 0.0)) refuse("an uncertainty must be positive");
                    point.u_p_kPa = v * c.conversion.scale;
                    break;
                case Role::u_y1:
                    if (!(v > 0.0)) refuse("an uncertainty must be positive");
                    point.u_y1 = v;
                    break;
                default: break;
            }
        }
        table.points.push_back(point);
    }
    if (!header_read) throw DataError(file, 0, 0, "the file has no header line");
    if (table.points.empty()) throw DataError(file, 0, 0, "the file has no data lines");
    return table;
}

namespace {

std::string unified_line_ends(std::string_view text_in) {
    std::string text;
    text.reserve(text_in.size());
    for (size_t i = 0; i < text_in.size(); ++i) {
        if (text_in[i] == '\r') {
            text += '\n';
            if (i + 1 < text_in.size() && text_in[i + 1] == '\n') ++i;
        } else {
            text += text_in[i];
        }
    }
    return text;
}

// The phases of a mixture table's composition columns.
enum class Phase { liquid, vapour, liquid1, liquid2 };
constexpr const char* phase_prefixes[] = {"x", "y", "xL1", "xL2"};

// The phase and the rest of a composition header: "x_methane" -> (liquid,
// "methane"), "y2" -> (vapour, "2"); nullopt when it is none.
std::optional<std::pair<Phase, std::string>> composition_header(const std::string& h) {
    for (int k = 3; k >= 0; --k) {
        const std::string prefix = phase_prefixes[k];
        if (h.size() > prefix.size() + 1 && starts_with(h, prefix + "_"))
            return std::make_pair(static_cast<Phase>(k), h.substr(prefix.size() + 1));
    }
    // x1, y2: the short form of an index.
    if (h.size() > 1 && (h[0] == 'x' || h[0] == 'y') &&
        h.find_first_not_of("0123456789", 1) == std::string::npos)
        return std::make_pair(h[0] == 'x' ? Phase::liquid : Phase::vapour, h.substr(1));
    return std::nullopt;
}

struct MixtureColumn {
    enum Role { temperature, pressure, composition, ignored } role = ignored;
    std::string header;
    UnitConversion conversion;
    Phase phase = Phase::liquid;
    int component = 0;
};

}  // namespace

const char* mixture_data_kind_name(MixtureDataKind kind) {
    switch (kind) {
        case MixtureDataKind::bubble_pressure: return "bubble_pressure";
        case MixtureDataKind::bubble_temperature: return "bubble_temperature";
        case MixtureDataKind::dew_pressure: return "dew_pressure";
        case MixtureDataKind::dew_temperature: return "dew_temperature";
        default: return "liquid_liquid";
    }
}

std::optional<MixtureDataKind> mixture_data_kind_of(std::string_view name) {
    for (MixtureDataKind k : {MixtureDataKind::bubble_pressure, MixtureDataKind::bubble_temperature,
                              MixtureDataKind::dew_pressure, MixtureDataKind::dew_temperature,
                              MixtureDataKind::liquid_liquid})
        if (name == mixture_data_kind_name(k)) return k;
    return std::nullopt;
}

bool names_components(std::string_view text_in) {
    const std::string text = unified_line_ends(text_in.substr(0, std::min<size_t>(text_in.size(), 1 << 16)));
    size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        ++number;
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        char delimiter = ',';
        for (char d : {'\t', ';', ','})
            if (line.find(d) != std::string_view::npos) {
                delimiter = d;
                break;
            }
        try {
            for (const std::string& h : split(line, delimiter, std::string(), number)) {
                const auto c = composition_header(h);
                if (c && !(c->second.find_first_not_of("0123456789") == std::string::npos &&
                           (h == "x" + c->second || h == "y" + c->second)))
                    return true;
            }
        } catch (const DataError&) {
        }
        return false;
    }
    return false;
}

MixtureDataTable parse_mixture_table(std::string_view text_in, const std::string& file,
                                     const std::vector<std::string>& components,
                                     std::optional<MixtureDataKind> kind) {
    const std::string text = unified_line_ends(text_in);
    const int n = static_cast<int>(components.size());
    MixtureDataTable table;
    table.file = file;
    std::vector<MixtureColumn> columns;
    // The column of each phase and component (1-based, 0: none), of T and p.
    std::vector<std::vector<int>> column_of_phase(4, std::vector<int>(n, 0));
    int t_column = 0, p_column = 0;
    char delimiter = ',';
    int header_line = 0;
    size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        ++number;
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        if (header_line == 0) {
            for (char d : {'\t', ';', ','})
                if (line.find(d) != std::string_view::npos) {
                    delimiter = d;
                    break;
                }
            const std::vector<std::string> headers = split(line, delimiter, file, number);
            bool recognised = false;
            for (const std::string& h : headers)
                recognised = recognised || composition_header(h) ||
                             (starts_with(h, "T_") && csv_unit(Quantity::temperature, std::string_view(h).substr(2))) ||
                             (starts_with(h, "p_") && csv_unit(Quantity::vapour_pressure, std::string_view(h).substr(2)));
            if (!recognised)
                throw DataError(file, number, 0,
                                "not a mixture table: its first line names none of the columns T_<unit>, p_<unit>, "
                                "x_<component>, y_<component>, xL1_<component>, xL2_<component>");
            std::string names;
            for (int i = 0; i < n; ++i) names += (i ? ", " : "") + components[i];
            for (size_t k = 0; k < headers.size(); ++k) {
                const int index = static_cast<int>(k) + 1;
                const std::string& h = headers[k];
                MixtureColumn c;
                c.header = h;
                const auto unit_of = [&](Quantity q, std::string_view unit, const char* what) {
                    const std::optional<UnitConversion> u = csv_unit(q, unit);
                    if (!u)
                        throw DataError(file, number, index,
                                        "unknown " + std::string(what) + " unit " + quoted_excerpt(unit) +
                                            " in the header " + quoted_excerpt(h));
                    return *u;
                };
                int* slot = nullptr;
                if (starts_with(h, "T_")) {
                    c.role = MixtureColumn::temperature;
                    c.conversion = unit_of(Quantity::temperature, std::string_view(h).substr(2), "temperature");
                    slot = &t_column;
                } else if (starts_with(h, "p_")) {
                    c.role = MixtureColumn::pressure;
                    c.conversion = unit_of(Quantity::vapour_pressure, std::string_view(h).substr(2), "pressure");
                    slot = &p_column;
                } else if (const auto comp = composition_header(h)) {
                    c.role = MixtureColumn::composition;
                    c.phase = comp->first;
                    const std::string& who = comp->second;
                    int found = -1;
                    for (int i = 0; i < n; ++i)
                        if (components[i] == who) found = i;
                    if (found < 0 && who.find_first_not_of("0123456789") == std::string::npos && who.size() < 4) {
                        const int i = std::stoi(who);
                        if (i >= 1 && i <= n) found = i - 1;
                    }
                    if (found < 0)
                        throw DataError(file, number, index,
                                        "the column " + quoted_excerpt(h) + " names no component of the mixture (" +
                                            names + ", or their numbers 1 to " + std::to_string(n) + ")");
                    c.component = found;
                    slot = &column_of_phase[static_cast<int>(c.phase)][found];
                } else if (starts_with(h, "u_") || starts_with(h, "rhoL_") || starts_with(h, "rhoV_")) {
                    table.ignored_columns.push_back(h);
                } else {
                    throw DataError(file, number, index,
                                    "unknown column " + quoted_excerpt(h) +
                                        " (a mixture table has T_<unit>, p_<unit>, x_<component>, y_<component>, "
                                        "xL1_<component>, xL2_<component>, and u_..., rhoL_<unit>, rhoV_<unit> that "
                                        "are not read)");
                }
                if (slot != nullptr) {
                    if (*slot != 0)
                        throw DataError(file, number, index,
                                        "the column " + quoted_excerpt(h) + " repeats column " + std::to_string(*slot) +
                                            " (" + quoted_excerpt(columns[*slot - 1].header) + ")");
                    *slot = index;
                }
                columns.push_back(c);
            }
            header_line = number;
            // The kind and what it needs.
            const auto has = [&](Phase ph) {
                for (int c : column_of_phase[static_cast<int>(ph)])
                    if (c != 0) return true;
                return false;
            };
            if (!kind) {
                kind = has(Phase::liquid1) || has(Phase::liquid2) ? MixtureDataKind::liquid_liquid
                       : has(Phase::vapour) && !has(Phase::liquid) ? MixtureDataKind::dew_pressure
                                                                   : MixtureDataKind::bubble_pressure;
            }
            table.kind = *kind;
            const bool lle = *kind == MixtureDataKind::liquid_liquid;
            const auto need = [&](bool ok, const std::string& what) {
                if (!ok)
                    throw DataError(file, number, 0,
                                    std::string("the header has no ") + what + " (a table of " +
                                        mixture_data_kind_name(*kind) + ")");
            };
            need(t_column != 0, "temperature column T_<unit>");
            if (*kind != MixtureDataKind::liquid_liquid) need(p_column != 0, "pressure column p_<unit>");
            const bool bubble = *kind == MixtureDataKind::bubble_pressure || *kind == MixtureDataKind::bubble_temperature;
            if (lle) {
                need(has(Phase::liquid1) && has(Phase::liquid2), "columns xL1_<component> and xL2_<component> of both liquids");
                need(!has(Phase::liquid) && !has(Phase::vapour), "x_ or y_ columns beside a tie line's xL1_ and xL2_: "
                                                                 "give them in a table of their own");
            } else {
                need(bubble ? has(Phase::liquid) : has(Phase::vapour),
                     bubble ? "liquid composition x_<component>" : "vapour composition y_<component>");
                need(!has(Phase::liquid1) && !has(Phase::liquid2), "xL1_ or xL2_ columns: they are a liquid_liquid table's");
            }
            for (int ph = 0; ph < 4; ++ph) {
                int missing = 0;
                for (int c : column_of_phase[ph]) missing += c == 0 ? 1 : 0;
                if (missing > 1 && missing < n)
                    throw DataError(file, number, 0,
                                    std::string("the ") + phase_prefixes[ph] + "_ columns give " +
                                        std::to_string(n - missing) + " of the " + std::to_string(n) +
                                        " components: give every one or all but one");
            }
            if (n < 2) throw DataError(file, number, 0, "a mixture table needs a mixture of two or more components");
            continue;
        }
        const std::vector<std::string> fields = split(line, delimiter, file, number);
        if (fields.size() != columns.size())
            throw DataError(file, number, 0,
                            "the line has " + std::to_string(fields.size()) + " fields, the header " +
                                std::to_string(columns.size()));
        MixtureDataPoint point;
        point.line = number;
        std::vector<std::vector<std::optional<double>>> phase(4, std::vector<std::optional<double>>(n));
        for (size_t k = 0; k < columns.size(); ++k) {
            const MixtureColumn& c = columns[k];
            if (c.role == MixtureColumn::ignored) continue;
            const int index = static_cast<int>(k) + 1;
            const std::optional<double> raw = number_in(fields[k], file, number, index, c.header);
            if (!raw) continue;
            const double v = *raw;
            const auto refuse = [&](const std::string& why) {
                throw DataError(file, number, index,
                                "(" + quoted_excerpt(c.header) + ") " + quoted_excerpt(fields[k]) + ": " + why);
            };
            if (c.role == MixtureColumn::temperature) {
                point.T_K = (v + c.conversion.offset) * c.conversion.scale;
                if (!(*point.T_K > 0.0)) refuse("the temperature must be above absolute zero");
            } else if (c.role == MixtureColumn::pressure) {
                point.p_kPa = v * c.conversion.scale;
                if (!(*point.p_kPa > 0.0)) refuse("the pressure must be positive");
            } else {
                if (!(v >= 0.0 && v <= 1.0)) refuse("a mole fraction must lie within 0 to 1");
                phase[static_cast<int>(c.phase)][c.component] = v;
            }
        }
        const MixtureDataKind k = *kind;
        const bool bubble = k == MixtureDataKind::bubble_pressure || k == MixtureDataKind::bubble_temperature;
        const auto cell_required = [&](bool ok, int column, const char* what) {
            if (!ok)
                throw DataError(file, number, column,
                                (column > 0 ? "(" + quoted_excerpt(columns[column - 1].header) + ") " : std::string()) +
                                    "the cell is empty: a point of " + mixture_data_kind_name(k) + " needs " + what);
        };
        cell_required(point.T_K.has_value(), t_column, "its temperature");
        if (k != MixtureDataKind::liquid_liquid) cell_required(point.p_kPa.has_value(), p_column, "its pressure");
        for (int ph = 0; ph < 4; ++ph) {
            int given = 0, first_empty = 0;
            double sum = 0.0;
            for (int i = 0; i < n; ++i) {
                const int column = column_of_phase[ph][i];
                if (column == 0) continue;
                if (phase[ph][i]) {
                    ++given;
                    sum += *phase[ph][i];
                } else if (first_empty == 0) {
                    first_empty = column;
                }
            }
            int columns_of_phase = 0;
            for (int c : column_of_phase[ph]) columns_of_phase += c != 0 ? 1 : 0;
            const bool required = k == MixtureDataKind::liquid_liquid ? ph >= 2
                                  : bubble                           ? ph == 0
                                                                     : ph == 1;
            if (columns_of_phase == 0) continue;
            if (given == 0) {
                cell_required(!required, first_empty, "its given phase's composition");
                continue;
            }
            if (given < columns_of_phase)
                throw DataError(file, number, first_empty,
                                "(" + quoted_excerpt(columns[first_empty - 1].header) + ") the cell is empty where " +
                                    "the other " + phase_prefixes[ph] + "_ cells of the line are not");
            std::vector<double> w(n, 0.0);
            for (int i = 0; i < n; ++i)
                if (phase[ph][i]) w[i] = *phase[ph][i];
            if (columns_of_phase == n) {
                if (!(std::fabs(sum - 1.0) <= 1e-3))
                    throw DataError(file, number, column_of_phase[ph][0],
                                    std::string("the ") + phase_prefixes[ph] + "_ mole fractions sum to " +
                                        std::to_string(sum) + ", not 1");
                // Scaled only where the sum is off by more than rounding, so
                // that given values are taken as they are written.
                if (std::fabs(sum - 1.0) > 1e-14)
                    for (double& v : w) v /= sum;
            } else {
                if (!(sum <= 1.0 + 1e-9))
                    throw DataError(file, number, 0,
                                    std::string("the ") + phase_prefixes[ph] + "_ mole fractions sum to " +
                                        std::to_string(sum) + ", above 1");
                for (int i = 0; i < n; ++i)
                    if (column_of_phase[ph][i] == 0) w[i] = std::max(0.0, 1.0 - sum);
            }
            (ph == 0 ? point.x : ph == 1 ? point.y : ph == 2 ? point.x_liquid1 : point.x_liquid2) = w;
        }
        table.points.push_back(point);
    }
    if (header_line == 0) throw DataError(file, 0, 0, "the file has no header line");
    if (table.points.empty()) throw DataError(file, 0, 0, "the file has no data lines");
    return table;
}

MixtureDataTable read_mixture_table(const std::string& path, const std::vector<std::string>& components,
                                    std::optional<MixtureDataKind> kind) {
    const InputText text = read_input_file(path, InputKind::data_table, NamedBy::file);
    if (!text.ok()) throw DataError(path, 0, 0, text.reason);
    return parse_mixture_table(text.text, path, components, kind);
}

BinaryVleTable read_binary_table(const std::string& path) {
    const InputText text = read_input_file(path, InputKind::data_table, NamedBy::file);
    if (!text.ok()) throw DataError(path, 0, 0, text.reason);
    return parse_binary_table(text.text, path);
}

}  // namespace vlefit::data
