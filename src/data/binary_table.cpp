// Reader of binary vapour-liquid equilibrium tables.
#include "data/binary_table.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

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

BinaryVleTable read_binary_table(const std::string& path) {
    const InputText text = read_input_file(path, InputKind::data_table, NamedBy::file);
    if (!text.ok()) throw DataError(path, 0, 0, text.reason);
    return parse_binary_table(text.text, path);
}

}  // namespace vlefit::data
