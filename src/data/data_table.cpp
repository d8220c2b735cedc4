// Reader of delimited data tables with units (see data_table.hpp).
#include "data/data_table.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "input/input_file.hpp"
#include "input/text_excerpt.hpp"

namespace vlefit::data {

namespace {

// Exact factors of the units (NIST SP 811, appendix B): 1 psi = 6894.757293168361 Pa
// (0.45359237 kg * 9.80665 m/s^2 / (0.0254 m)^2), 1 mmHg (conventional) = 133.322387415 Pa,
// 1 torr = 101325/760 Pa, 1 lb/ft^3 = 0.45359237 kg / 0.028316846592 m^3.
constexpr double kpa_per_psi = 6.894757293168361;
constexpr double kpa_per_mmhg = 0.133322387415;
constexpr double kpa_per_torr = 101.325 / 760.0;
constexpr double per_cc_per_per_ft3 = 453.59237 / 28316.846592;  // (g or mol)/cm^3 per (lb or lb-mol)/ft^3

struct UnitEntry {
    const char* name;
    UnitConversion conversion;
};

constexpr UnitConversion factor(double scale) { return {scale, 0.0, false, false}; }
constexpr UnitConversion mass(double scale) { return {scale, 0.0, true, false}; }
constexpr UnitConversion specific(double scale) { return {scale, 0.0, false, true}; }

// T in K: (value + offset) * scale.
const UnitEntry temperature_units[] = {
    {"K", {1.0, 0.0, false, false}},
    {"C", {1.0, 273.15, false, false}},
    {"F", {5.0 / 9.0, 459.67, false, false}},
    {"R", {5.0 / 9.0, 0.0, false, false}},
};

// Pressures in kPa; spelt alike in CSV headers and on the WebBook page
// ("atm." is how the page writes the atmosphere).
const UnitEntry pressure_units[] = {
    {"kPa", factor(1.0)},         {"MPa", factor(1000.0)},        {"bar", factor(100.0)},
    {"Pa", factor(1.0e-3)},       {"atm", factor(101.325)},       {"atm.", factor(101.325)},
    {"psia", factor(kpa_per_psi)}, {"mmHg", factor(kpa_per_mmhg)}, {"torr", factor(kpa_per_torr)},
};

// Densities in mol/cm^3 (mass densities in g/cm^3, then divided by M).
const UnitEntry csv_density_units[] = {
    {"mol_per_cc", factor(1.0)},     {"mol_per_cm3", factor(1.0)},   {"mol_per_L", factor(1.0e-3)},
    {"mol_per_l", factor(1.0e-3)},   {"mol_per_dm3", factor(1.0e-3)}, {"mol_per_m3", factor(1.0e-6)},
    {"kg_per_m3", mass(1.0e-3)},     {"g_per_cm3", mass(1.0)},       {"g_per_cc", mass(1.0)},
    {"g_per_mL", mass(1.0)},         {"g_per_ml", mass(1.0)},
};

const UnitEntry webbook_density_units[] = {
    {"mol/l", factor(1.0e-3)},   {"mol/L", factor(1.0e-3)},   {"mol/m3", factor(1.0e-6)},
    {"mol/cm3", factor(1.0)},    {"g/ml", mass(1.0)},         {"g/mL", mass(1.0)},
    {"g/cm3", mass(1.0)},        {"kg/m3", mass(1.0e-3)},     {"lb-mole/ft3", factor(per_cc_per_per_ft3)},
    {"lbm/ft3", mass(per_cc_per_per_ft3)},
};

// Enthalpies of vaporisation in kJ/mol (specific ones times M in g/mol:
// kJ/kg x g/mol = 1e-3 kJ/mol).
const UnitEntry csv_enthalpy_units[] = {
    {"kJ_per_mol", factor(1.0)}, {"J_per_mol", factor(1.0e-3)}, {"kJ_per_kg", specific(1.0e-3)},
    {"J_per_g", specific(1.0e-3)},
};
const UnitEntry webbook_enthalpy_units[] = {
    {"kJ/mol", factor(1.0)}, {"J/mol", factor(1.0e-3)}, {"kJ/kg", specific(1.0e-3)}, {"J/g", specific(1.0e-3)},
};
// Speeds of sound in m/s.
const UnitEntry csv_speed_units[] = {{"m_per_s", factor(1.0)}};
const UnitEntry webbook_speed_units[] = {{"m/s", factor(1.0)}};
// Heat capacities in J/(mol K) (J/(g K) x g/mol = J/(mol K)).
const UnitEntry csv_heat_capacity_units[] = {
    {"J_per_mol_K", factor(1.0)}, {"kJ_per_mol_K", factor(1.0e3)}, {"J_per_g_K", specific(1.0)},
    {"kJ_per_kg_K", specific(1.0)},
};
const UnitEntry webbook_heat_capacity_units[] = {
    {"J/mol*K", factor(1.0)}, {"J/g*K", specific(1.0)}, {"kJ/kg*K", specific(1.0)},
};
// Second virial coefficients in cm^3/mol.
const UnitEntry csv_virial_units[] = {
    {"cc_per_mol", factor(1.0)}, {"cm3_per_mol", factor(1.0)}, {"L_per_mol", factor(1.0e3)},
    {"m3_per_mol", factor(1.0e6)},
};

template <size_t N>
std::optional<UnitConversion> lookup(const UnitEntry (&table)[N], std::string_view unit) {
    for (const UnitEntry& e : table)
        if (unit == e.name) return e.conversion;
    return std::nullopt;
}

template <size_t N>
std::string unit_list(const UnitEntry (&table)[N]) {
    std::string list;
    for (const UnitEntry& e : table) {
        if (!list.empty()) list += ", ";
        list += e.name;
    }
    return list;
}

std::string units_of(Quantity q, TableFormat format) {
    const bool csv = format == TableFormat::csv;
    switch (q) {
        case Quantity::temperature: return unit_list(temperature_units);
        case Quantity::vapour_pressure:
        case Quantity::pressure: return unit_list(pressure_units);
        case Quantity::enthalpy_of_vaporization: return csv ? unit_list(csv_enthalpy_units) : unit_list(webbook_enthalpy_units);
        case Quantity::liquid_speed_of_sound:
        case Quantity::speed_of_sound: return csv ? unit_list(csv_speed_units) : unit_list(webbook_speed_units);
        case Quantity::liquid_heat_capacity:
        case Quantity::ideal_gas_heat_capacity:
            return csv ? unit_list(csv_heat_capacity_units) : unit_list(webbook_heat_capacity_units);
        case Quantity::second_virial: return unit_list(csv_virial_units);
        default: return csv ? unit_list(csv_density_units) : unit_list(webbook_density_units);
    }
}

std::string quantity_words(Quantity q) {
    switch (q) {
        case Quantity::temperature: return "temperature";
        case Quantity::vapour_pressure: return "vapour-pressure";
        case Quantity::liquid_density: return "liquid-density";
        case Quantity::vapour_density: return "vapour-density";
        case Quantity::enthalpy_of_vaporization: return "enthalpy-of-vaporization";
        case Quantity::liquid_speed_of_sound: return "liquid speed-of-sound";
        case Quantity::liquid_heat_capacity: return "liquid heat-capacity";
        case Quantity::ideal_gas_heat_capacity: return "ideal-gas heat-capacity";
        case Quantity::density: return "density";
        case Quantity::speed_of_sound: return "speed-of-sound";
        case Quantity::second_virial: return "second-virial";
        case Quantity::pressure: return "pressure";
    }
    return "";
}

// Text of the file in a message: short and escaped.
std::string quoted(std::string_view s) { return quoted_excerpt(s); }

// One record of the file: its first line and its fields.
struct Record {
    int line = 0;
    std::vector<std::string> fields;
};

// Splits the text into records. Blank lines and lines whose first character
// is '#' are skipped; fields may be quoted (RFC 4180: "" is a quote, and a
// quoted field may hold the delimiter and line breaks). Unquoted fields are
// trimmed of spaces and tabs that are not the delimiter.
class RecordReader {
public:
    RecordReader(std::string_view text, const std::string& file) : text_(text), file_(file) {}

    void set_delimiter(char d) { delimiter_ = d; }

    // The next record; false at the end.
    bool next(Record& record) {
        for (;;) {
            if (pos_ >= text_.size()) return false;
            // Skip a blank or comment line.
            const size_t end = line_end(pos_);
            const std::string_view line = text_.substr(pos_, end - pos_);
            const size_t first = line.find_first_not_of(" \t");
            if (first == std::string_view::npos || line[first] == '#') {
                advance_line(end);
                continue;
            }
            break;
        }
        record.line = line_;
        record.fields.clear();
        std::string field;
        for (;;) {
            field.clear();
            skip_blanks();
            if (pos_ < text_.size() && text_[pos_] == '"') {
                const int opened = line_;
                ++pos_;
                for (;;) {
                    if (pos_ >= text_.size())
                        throw DataError(file_, opened, static_cast<int>(record.fields.size()) + 1,
                                        "a quoted field is not closed before the end of the file");
                    const char c = text_[pos_];
                    if (c == '"') {
                        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                            field += '"';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    if (c == '\n') ++line_;
                    field += c;
                    ++pos_;
                }
                skip_blanks();
                if (pos_ < text_.size() && text_[pos_] != delimiter_ && text_[pos_] != '\n')
                    throw DataError(file_, line_, static_cast<int>(record.fields.size()) + 1,
                                    "text after the closing quote of a quoted field");
            } else {
                while (pos_ < text_.size() && text_[pos_] != delimiter_ && text_[pos_] != '\n') {
                    field += text_[pos_];
                    ++pos_;
                }
                const size_t last = field.find_last_not_of(delimiter_ == '\t' ? " " : " \t");
                field.erase(last == std::string::npos ? 0 : last + 1);
            }
            record.fields.push_back(field);
            if (pos_ < text_.size() && text_[pos_] == delimiter_) {
                ++pos_;
                continue;
            }
            // End of the line or of the text.
            if (pos_ < text_.size()) {
                ++pos_;
                ++line_;
            }
            return true;
        }
    }

    // The first record line's text without reading it, for the delimiter.
    std::string_view peek_line() {
        size_t p = pos_;
        while (p < text_.size()) {
            const size_t end = line_end(p);
            const std::string_view line = text_.substr(p, end - p);
            const size_t first = line.find_first_not_of(" \t");
            if (first != std::string_view::npos && line[first] != '#') return line;
            p = end + 1;
        }
        return {};
    }

private:
    size_t line_end(size_t from) const {
        const size_t end = text_.find('\n', from);
        return end == std::string_view::npos ? text_.size() : end;
    }
    void advance_line(size_t end) {
        pos_ = end < text_.size() ? end + 1 : text_.size();
        ++line_;
    }
    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || (text_[pos_] == '\t' && delimiter_ != '\t')))
            ++pos_;
    }

    std::string_view text_;
    const std::string& file_;
    size_t pos_ = 0;
    int line_ = 1;
    char delimiter_ = ',';
};

// A finite number of the whole field ("1.5", "-3e-4", "+2"); nullopt otherwise.
enum class NumberKind { ok, empty, undefined, not_a_number, not_finite };

NumberKind parse_number(const std::string& field, double& value) {
    if (field.empty()) return NumberKind::empty;
    // How a WebBook page writes a value its equation cannot give (caloric
    // properties near the critical point).
    if (field == "undefined") return NumberKind::undefined;
    const char* begin = field.data();
    const char* end = begin + field.size();
    if (*begin == '+') ++begin;
    const std::from_chars_result r = std::from_chars(begin, end, value);
    if (r.ec == std::errc::result_out_of_range) return NumberKind::not_finite;
    if (r.ec != std::errc() || r.ptr != end) return NumberKind::not_a_number;
    if (!std::isfinite(value)) return NumberKind::not_finite;
    return NumberKind::ok;
}

// What one header column is.
struct ColumnRole {
    // enthalpy: a WebBook phase enthalpy, of which two give the enthalpy of
    // vaporisation.
    enum Kind { ignored, value, uncertainty, enthalpy } kind = ignored;
    char phase = 0;         // enthalpy: 'l' or 'v'
    bool by_default = true;  // value: fitted unless the fit names its columns
    Quantity quantity = Quantity::temperature;
    std::string unit;
    UnitConversion conversion;
    int of_column = 0;  // uncertainty: the 0-based column it belongs to
};

struct Prefix {
    const char* name;
    Quantity quantity;
};
const Prefix csv_prefixes[] = {
    {"T", Quantity::temperature},
    {"psat", Quantity::vapour_pressure},
    {"rhoL", Quantity::liquid_density},
    {"rhoV", Quantity::vapour_density},
    {"hvap", Quantity::enthalpy_of_vaporization},
    {"wL", Quantity::liquid_speed_of_sound},
    {"cpL", Quantity::liquid_heat_capacity},
    {"rho", Quantity::density},
    {"w", Quantity::speed_of_sound},
    {"B", Quantity::second_virial},
    {"cp0", Quantity::ideal_gas_heat_capacity},
    {"p", Quantity::pressure},
};
// Properties a later version reads; named here so that the message says so.
const char* const later_prefixes[] = {"cp", "cv", "cvL"};

bool is_single_phase(Quantity q) { return q == Quantity::density || q == Quantity::speed_of_sound; }

class TableParser {
public:
    TableParser(std::string_view text, const std::string& file, const ReadOptions& options)
        : text_(strip_bom(text)), file_(file), options_(options), reader_(text_, file) {}

    DataTable parse() {
        if (options_.molar_mass_g_per_mol && !(*options_.molar_mass_g_per_mol > 0.0 &&
                                               std::isfinite(*options_.molar_mass_g_per_mol)))
            throw DataError(file_, 0, 0, "the molar mass must be a positive number of g/mol");
        table_.file = file_;
        const std::string_view first = reader_.peek_line();
        if (first.empty()) throw DataError(file_, 0, 0, "no header line (the file is empty or all comments)");
        table_.delimiter = first.find('\t') != std::string_view::npos ? '\t'
                           : first.find(';') != std::string_view::npos ? ';'
                                                                       : ',';
        reader_.set_delimiter(table_.delimiter);
        Record header;
        reader_.next(header);
        header_line_ = header.line;
        table_.header_line = header.line;
        headers_ = header.fields;
        // A WebBook table: tab-separated, its columns named "Property (unit)".
        bool webbook = false;
        for (const std::string& h : headers_)
            for (const char* name : {"Temperature (", "Pressure (", "Density ("})
                if (table_.delimiter == '\t' && h.rfind(name, 0) == 0) webbook = true;
        table_.format = webbook ? TableFormat::webbook : TableFormat::csv;
        if (webbook) drop_trailing_empty(headers_);
        // A file whose first line names no column of a table is not one: it
        // is not quoted (it may be any file at all).
        if (!webbook && !recognised_header())
            throw DataError(file_, header_line_, 0,
                            "not a data table: no column of its first line is a table's column (T_K, psat_kPa, "
                            "rhoL_mol_per_cc, ...) and it is not a WebBook saturation table (tab-separated, "
                            "\"Temperature (K)\", ...)");
        classify();
        read_rows();
        return std::move(table_);
    }

private:
    static std::string_view strip_bom(std::string_view t) {
        if (t.size() >= 3 && std::memcmp(t.data(), "\xEF\xBB\xBF", 3) == 0) t.remove_prefix(3);
        return t;
    }
    static void drop_trailing_empty(std::vector<std::string>& fields) {
        while (!fields.empty() && fields.back().empty()) fields.pop_back();
    }

    [[noreturn]] void fail(int line, int column, const std::string& message) const {
        std::string where;
        if (column > 0 && column <= static_cast<int>(headers_.size()) && line != 0)
            where = " (" + quoted(headers_[static_cast<size_t>(column - 1)]) + ")";
        throw DataError(file_, line, column, message.empty() ? message : message + where);
    }
    [[noreturn]] void fail_header(int column, const std::string& message) const {
        throw DataError(file_, header_line_, column, message);
    }

    // Whether a column of the header is one this reader knows, with its unit.
    bool recognised_header() const {
        for (const std::string& h : headers_) {
            const size_t underscore = h.find('_');
            if (underscore == std::string::npos) continue;
            const std::string prefix = h.substr(0, underscore);
            for (const Prefix& p : csv_prefixes)
                if (prefix == p.name && csv_unit(p.quantity, h.substr(underscore + 1))) return true;
        }
        return false;
    }

    void classify() {
        roles_.assign(headers_.size(), ColumnRole{});
        for (size_t c = 0; c < headers_.size(); ++c) {
            const std::string& h = headers_[c];
            const int col = static_cast<int>(c) + 1;
            if (h.empty()) fail_header(col, "column " + std::to_string(col) + " has no header");
            for (size_t d = 0; d < c; ++d)
                if (headers_[d] == h)
                    fail_header(col, "duplicated column " + quoted(h) + " (also column " +
                                         std::to_string(d + 1) + ")");
            if (table_.format == TableFormat::csv)
                classify_csv(c);
            else
                classify_webbook(c);
        }
        // One column per quantity, and a temperature.
        for (size_t c = 0; c < roles_.size(); ++c) {
            if (roles_[c].kind != ColumnRole::value) continue;
            for (size_t d = 0; d < c; ++d)
                if (roles_[d].kind == ColumnRole::value && roles_[d].quantity == roles_[c].quantity)
                    fail_header(static_cast<int>(c) + 1,
                                "a second " + quantity_words(roles_[c].quantity) + " column " +
                                    quoted(headers_[c]) + " (the first is column " + std::to_string(d + 1) +
                                    ", " + quoted(headers_[d]) + ")");
        }
        for (size_t c = 0; c < roles_.size(); ++c) {
            if (roles_[c].kind != ColumnRole::uncertainty) continue;
            for (size_t d = 0; d < c; ++d)
                if (roles_[d].kind == ColumnRole::uncertainty && roles_[d].of_column == roles_[c].of_column)
                    fail_header(static_cast<int>(c) + 1, "a second uncertainty column of " +
                                                             quoted(headers_[static_cast<size_t>(roles_[c].of_column)]));
        }
        int temperature = -1;
        int pressure = -1;
        int properties = 0;
        int single_phase = -1;
        for (size_t c = 0; c < roles_.size(); ++c) {
            if (roles_[c].kind != ColumnRole::value) continue;
            if (roles_[c].quantity == Quantity::temperature)
                temperature = static_cast<int>(c);
            else if (roles_[c].quantity == Quantity::pressure)
                pressure = static_cast<int>(c);
            else
                ++properties;
            if (is_single_phase(roles_[c].quantity)) single_phase = static_cast<int>(c);
        }
        if (single_phase >= 0 && pressure < 0)
            fail_header(single_phase + 1, "column " + quoted(headers_[static_cast<size_t>(single_phase)]) +
                                              " is a single-phase property at the row's T and p: the file needs a "
                                              "pressure column p_<unit>");
        if (pressure >= 0 && single_phase < 0)
            fail_header(pressure + 1, "column " + quoted(headers_[static_cast<size_t>(pressure)]) +
                                          " is the pressure of single-phase states, and the file has no "
                                          "single-phase property (rho_<unit>, w_<unit>)");
        if (temperature < 0)
            fail_header(0, table_.format == TableFormat::csv
                               ? "no temperature column (T_K, T_C, T_F or T_R)"
                               : "no temperature column (\"Temperature (K)\" or another unit)");
        if (properties == 0)
            fail_header(0, table_.format == TableFormat::csv
                               ? "no property column (psat_<unit>, rhoL_<unit>, rhoV_<unit>, hvap_<unit>, "
                                 "wL_<unit>, cpL_<unit>, rho_<unit>, w_<unit> or B_<unit>)"
                               : "no pressure or saturated-density column");
        // Mass densities need the molar mass.
        for (size_t c = 0; c < roles_.size(); ++c)
            if ((roles_[c].kind == ColumnRole::value || roles_[c].kind == ColumnRole::enthalpy) &&
                parsed(roles_[c].quantity, roles_[c].by_default) &&
                (roles_[c].conversion.needs_molar_mass || roles_[c].conversion.times_molar_mass) &&
                !options_.molar_mass_g_per_mol)
                fail_header(static_cast<int>(c) + 1,
                            "column " + quoted(headers_[c]) +
                                (roles_[c].conversion.needs_molar_mass
                                     ? " is a mass density: converting it to mol/cm3"
                                     : " is per unit mass: converting it to molar units") +
                                " needs the fluid's molar mass, and none was given");
    }

    void classify_csv(size_t c) {
        const std::string& h = headers_[c];
        const int col = static_cast<int>(c) + 1;
        ColumnRole& role = roles_[c];
        if (h.rfind("u_", 0) == 0) {
            const std::string of = h.substr(2);
            size_t d = 0;
            while (d < headers_.size() && headers_[d] != of) ++d;
            if (d == headers_.size())
                fail_header(col, "uncertainty column " + quoted(h) + " names no column of the file (" +
                                     quoted(of) + ")");
            role.kind = ColumnRole::uncertainty;
            role.of_column = static_cast<int>(d);
            // Its conversion is known once its column is classified.
            return;
        }
        const size_t underscore = h.find('_');
        const std::string prefix = h.substr(0, underscore);
        for (const char* later : later_prefixes)
            if (prefix == later)
                fail_header(col, "column " + quoted(h) + ": this property is not read yet (T, psat, rhoL, rhoV, "
                                                         "hvap, wL, cpL, rho, w, B, cp0 and p are)");
        for (const Prefix& p : csv_prefixes) {
            if (prefix != p.name) continue;
            const std::string unit = underscore == std::string::npos ? "" : h.substr(underscore + 1);
            const std::optional<UnitConversion> conversion = csv_unit(p.quantity, unit);
            if (!conversion)
                fail_header(col, "column " + quoted(h) + ": unknown unit " + quoted(unit) + " of " + p.name +
                                     " (known: " + units_of(p.quantity, TableFormat::csv) + ")");
            role.kind = ColumnRole::value;
            role.quantity = p.quantity;
            role.unit = unit;
            role.conversion = *conversion;
            role.by_default = p.quantity != Quantity::ideal_gas_heat_capacity;
            return;
        }
        fail_header(col, "unknown column " + quoted(h) +
                             " (known: T_<unit>, psat_<unit>, rhoL_<unit>, rhoV_<unit>, hvap_<unit>, wL_<unit>, "
                             "cpL_<unit>, rho_<unit>, w_<unit>, B_<unit>, cp0_<unit>, p_<unit> and u_<column>)");
    }

    // "Density (l, mol/l)" -> name "Density", arguments {"l", "mol/l"}.
    static bool split_webbook(const std::string& h, std::string& name, std::vector<std::string>& args) {
        const size_t open = h.find(" (");
        if (open == std::string::npos || h.back() != ')') return false;
        name = h.substr(0, open);
        const std::string inside = h.substr(open + 2, h.size() - open - 3);
        args.clear();
        size_t start = 0;
        for (;;) {
            const size_t comma = inside.find(',', start);
            std::string a = inside.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const size_t f = a.find_first_not_of(' ');
            const size_t l = a.find_last_not_of(' ');
            args.push_back(f == std::string::npos ? "" : a.substr(f, l - f + 1));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return true;
    }

    void classify_webbook(size_t c) {
        const std::string& h = headers_[c];
        const int col = static_cast<int>(c) + 1;
        ColumnRole& role = roles_[c];
        std::string name;
        std::vector<std::string> args;
        if (!split_webbook(h, name, args)) {
            table_.ignored_columns.push_back(h);
            return;
        }
        Quantity q;
        std::string unit;
        if (name == "Temperature" && args.size() == 1) {
            q = Quantity::temperature;
            unit = args[0];
        } else if (name == "Pressure" && args.size() == 1) {
            q = Quantity::vapour_pressure;
            unit = args[0];
        } else if (name == "Density") {
            if (args.size() != 2 || (args[0] != "l" && args[0] != "v"))
                fail_header(col, "column " + quoted(h) +
                                     " is a density without the phase marker (l or v): not a saturation table");
            q = args[0] == "l" ? Quantity::liquid_density : Quantity::vapour_density;
            unit = args[1];
        } else if ((name == "Enthalpy" || name == "Cp" || name == "Sound Spd.") && args.size() == 2 &&
                   (args[0] == "l" || args[0] == "v")) {
            // The page's caloric columns: read when their unit is known, and
            // fitted only when asked for (the page always has them).
            const bool enthalpy = name == "Enthalpy";
            const Quantity kind = enthalpy          ? Quantity::enthalpy_of_vaporization
                                  : name == "Cp"    ? Quantity::liquid_heat_capacity
                                                    : Quantity::liquid_speed_of_sound;
            const std::optional<UnitConversion> conversion = webbook_unit(kind, args[1]);
            if (!conversion || (!enthalpy && args[0] != "l")) {
                table_.ignored_columns.push_back(h);
                return;
            }
            role.kind = enthalpy ? ColumnRole::enthalpy : ColumnRole::value;
            role.phase = args[0][0];
            role.quantity = kind;
            role.unit = args[1];
            role.conversion = *conversion;
            role.by_default = false;
            return;
        } else {
            table_.ignored_columns.push_back(h);
            return;
        }
        const std::optional<UnitConversion> conversion = webbook_unit(q, unit);
        if (!conversion)
            fail_header(col, "column " + quoted(h) + ": unknown unit " + quoted(unit) + " (known: " +
                                 units_of(q, TableFormat::webbook) + ")");
        role.kind = ColumnRole::value;
        role.quantity = q;
        role.unit = unit;
        role.conversion = *conversion;
    }

    // Whether the cells of a property column are read: a column the fit does
    // not use is not parsed (a WebBook page's caloric columns may hold
    // anything then).
    bool parsed(Quantity q, bool by_default) const {
        if (q == Quantity::temperature) return true;
        switch (options_.columns) {
            case ReadOptions::Columns::all: return true;
            case ReadOptions::Columns::by_default: return by_default;
            case ReadOptions::Columns::named:
                for (Quantity named : options_.quantities)
                    if (named == q) return true;
                return false;
        }
        return true;
    }

    double convert(const ColumnRole& role, double v, bool uncertainty) const {
        const UnitConversion& u = role.conversion;
        double x = uncertainty ? v * u.scale : (v + u.offset) * u.scale;
        if (u.needs_molar_mass) x /= *options_.molar_mass_g_per_mol;
        if (u.times_molar_mass) x *= *options_.molar_mass_g_per_mol;
        return x;
    }

    // The cell's number; an error naming the cell otherwise. With
    // `undefined`, a WebBook page's "undefined" sets it and counts as empty.
    double number(const Record& r, size_t c, bool allow_empty, bool& empty, bool* undefined = nullptr) const {
        double v = 0.0;
        empty = false;
        if (undefined != nullptr) *undefined = false;
        const int col = static_cast<int>(c) + 1;
        switch (parse_number(r.fields[c], v)) {
            case NumberKind::ok: return v;
            case NumberKind::empty:
                if (allow_empty) {
                    empty = true;
                    return 0.0;
                }
                fail(r.line, col, "empty cell in column " + std::to_string(col));
            case NumberKind::undefined:
                if (undefined != nullptr && table_.format == TableFormat::webbook) {
                    *undefined = true;
                    empty = true;
                    return 0.0;
                }
                [[fallthrough]];
            case NumberKind::not_a_number:
                fail(r.line, col, quoted(r.fields[c]) + " in column " + std::to_string(col) + " is not a number");
            case NumberKind::not_finite:
                fail(r.line, col, quoted(r.fields[c]) + " in column " + std::to_string(col) +
                                      " is not a finite number");
        }
        return v;
    }

    void read_rows() {
        // The sets in column order, and where each column's set is.
        std::vector<int> set_of(roles_.size(), -1);
        for (size_t c = 0; c < roles_.size(); ++c) {
            const ColumnRole& role = roles_[c];
            if (role.kind != ColumnRole::value) continue;
            if (role.quantity == Quantity::temperature) {
                table_.temperature_column = static_cast<int>(c) + 1;
                table_.temperature_header = headers_[c];
                table_.temperature_unit = role.unit;
                continue;
            }
            if (role.quantity == Quantity::pressure) {
                pressure_column_ = static_cast<int>(c);
                continue;
            }
            DataSet set;
            set.quantity = role.quantity;
            set.header = headers_[c];
            set.unit = role.unit;
            set.column = static_cast<int>(c) + 1;
            set.by_default = role.by_default;
            set.parsed = parsed(role.quantity, role.by_default);
            set_of[c] = static_cast<int>(table_.sets.size());
            table_.sets.push_back(set);
        }
        // A WebBook page's two phase enthalpies: the enthalpy of vaporisation.
        for (size_t c = 0; c < roles_.size(); ++c)
            if (roles_[c].kind == ColumnRole::enthalpy) (roles_[c].phase == 'l' ? enthalpy_l_ : enthalpy_v_) = static_cast<int>(c);
        if (enthalpy_l_ >= 0 && enthalpy_v_ >= 0) {
            DataSet set;
            set.quantity = Quantity::enthalpy_of_vaporization;
            set.header = headers_[static_cast<size_t>(enthalpy_v_)] + " - " + headers_[static_cast<size_t>(enthalpy_l_)];
            set.unit = roles_[static_cast<size_t>(enthalpy_v_)].unit;
            set.column = enthalpy_v_ + 1;
            set.by_default = false;
            set.parsed = parsed(Quantity::enthalpy_of_vaporization, false);
            hvap_set_ = static_cast<int>(table_.sets.size());
            table_.sets.push_back(set);
        }
        const size_t t_col = static_cast<size_t>(table_.temperature_column - 1);
        int t_uncertainty = -1;
        for (size_t c = 0; c < roles_.size(); ++c) {
            if (roles_[c].kind != ColumnRole::uncertainty) continue;
            const size_t of = static_cast<size_t>(roles_[c].of_column);
            if (roles_[of].kind != ColumnRole::value)
                fail_header(static_cast<int>(c) + 1, "uncertainty column " + quoted(headers_[c]) +
                                                         " belongs to no value column");
            roles_[c].conversion = roles_[of].conversion;
            if (static_cast<int>(of) == pressure_column_)
                fail_header(static_cast<int>(c) + 1, "uncertainty column " + quoted(headers_[c]) +
                                                         ": the uncertainty of the state's pressure is not used; "
                                                         "leave the column out");
            if (of == t_col)
                t_uncertainty = static_cast<int>(c);
            else
                table_.sets[static_cast<size_t>(set_of[of])].uncertainty_column = static_cast<int>(c) + 1;
        }
        // The state's pressure is read for the single-phase sets read.
        bool pressure_used = false;
        for (const DataSet& set : table_.sets) pressure_used = pressure_used || (set.parsed && is_single_phase(set.quantity));
        const bool csv = table_.format == TableFormat::csv;
        Record r;
        while (reader_.next(r)) {
            if (table_.T_K.size() == max_data_rows)
                fail(r.line, 0, "more than " + std::to_string(max_data_rows) + " data rows: a table holds at most " +
                                    std::to_string(max_data_rows));
            if (!csv) drop_trailing_empty(r.fields);
            if (r.fields.size() != headers_.size()) {
                const size_t n = std::min(r.fields.size(), headers_.size());
                throw DataError(file_, r.line, static_cast<int>(n) + 1,
                                std::to_string(r.fields.size()) + " fields where the header has " +
                                    std::to_string(headers_.size()));
            }
            bool empty = false;
            const double T_value = number(r, t_col, false, empty);
            const double T = convert(roles_[t_col], T_value, false);
            if (!(T > 0.0))
                fail(r.line, static_cast<int>(t_col) + 1,
                     "temperature " + quoted(r.fields[t_col]) + " " + roles_[t_col].unit + " is not above absolute zero");
            table_.T_K.push_back(T);
            table_.lines.push_back(r.line);
            if (t_uncertainty >= 0) {
                const double u = number(r, static_cast<size_t>(t_uncertainty), false, empty);
                check_uncertainty(r, static_cast<size_t>(t_uncertainty), u);
                table_.T_uncertainty_K.push_back(convert(roles_[t_col], u, true));
            }
            // The state's pressure, for the single-phase values of the row.
            bool p_empty = true;
            double p_kPa = 0.0;
            if (pressure_column_ >= 0 && pressure_used) {
                const size_t pc = static_cast<size_t>(pressure_column_);
                const double p = number(r, pc, true, p_empty);
                if (!p_empty) {
                    p_kPa = convert(roles_[pc], p, false);
                    if (!(p_kPa > 0.0))
                        fail(r.line, pressure_column_ + 1, quoted(r.fields[pc]) + " in column " +
                                                               std::to_string(pressure_column_ + 1) + " is not positive");
                }
            }
            for (size_t k = 0; k < table_.sets.size(); ++k) {
                DataSet& set = table_.sets[k];
                if (!set.parsed) continue;
                if (static_cast<int>(k) == hvap_set_) {
                    bool undefined_l = false, undefined_v = false;
                    const double hl_value = number(r, static_cast<size_t>(enthalpy_l_), false, empty, &undefined_l);
                    const double hv_value = number(r, static_cast<size_t>(enthalpy_v_), false, empty, &undefined_v);
                    if (undefined_l || undefined_v) {
                        ++set.undefined_rows;
                        continue;
                    }
                    const double hl = convert(roles_[static_cast<size_t>(enthalpy_l_)], hl_value, false);
                    const double hv = convert(roles_[static_cast<size_t>(enthalpy_v_)], hv_value, false);
                    if (!(hv - hl > 0.0))
                        fail(r.line, set.column, "the vapour's enthalpy is not above the liquid's");
                    set.T_K.push_back(T);
                    set.values.push_back(hv - hl);
                    set.lines.push_back(r.line);
                    continue;
                }
                const size_t c = static_cast<size_t>(set.column - 1);
                bool value_empty = false;
                bool undefined = false;
                const double v = number(r, c, csv, value_empty, &undefined);
                if (undefined) {
                    ++set.undefined_rows;
                    continue;
                }
                bool u_empty = true;
                double u = 0.0;
                const size_t uc = static_cast<size_t>(set.uncertainty_column - 1);
                if (set.uncertainty_column > 0) u = number(r, uc, true, u_empty);
                if (value_empty) {
                    if (!u_empty)
                        fail(r.line, set.uncertainty_column, "an uncertainty without its value in column " +
                                                                 std::to_string(set.column));
                    continue;
                }
                if (set.uncertainty_column > 0 && u_empty)
                    fail(r.line, set.uncertainty_column, "empty cell in column " + std::to_string(set.uncertainty_column) +
                                                             ": the value in column " + std::to_string(set.column) +
                                                             " has no uncertainty");
                const double x = convert(roles_[c], v, false);
                // A second virial coefficient is negative below the Boyle temperature.
                if (set.quantity != Quantity::second_virial && !(x > 0.0))
                    fail(r.line, set.column, quoted(r.fields[c]) + " in column " + std::to_string(set.column) +
                                                 " is not positive");
                if (is_single_phase(set.quantity)) {
                    if (p_empty)
                        fail(r.line, pressure_column_ + 1, "empty cell in column " + std::to_string(pressure_column_ + 1) +
                                                               ": the single-phase value in column " +
                                                               std::to_string(set.column) + " needs its pressure");
                    set.p_kPa.push_back(p_kPa);
                }
                set.T_K.push_back(T);
                set.values.push_back(x);
                set.lines.push_back(r.line);
                if (set.uncertainty_column > 0) {
                    check_uncertainty(r, uc, u);
                    set.uncertainties.push_back(convert(roles_[c], u, true));
                }
            }
        }
        if (table_.T_K.empty()) throw DataError(file_, header_line_, 0, "no data rows after the header");
    }

    void check_uncertainty(const Record& r, size_t c, double u) const {
        if (!(u >= 0.0))
            fail(r.line, static_cast<int>(c) + 1,
                 "uncertainty " + quoted(r.fields[c]) + " in column " + std::to_string(c + 1) + " is negative");
    }

    std::string_view text_;
    const std::string& file_;
    const ReadOptions& options_;
    RecordReader reader_;
    DataTable table_;
    int header_line_ = 0;
    std::vector<std::string> headers_;
    std::vector<ColumnRole> roles_;
    int pressure_column_ = -1;  // 0-based; -1: none
    int enthalpy_l_ = -1;       // WebBook phase enthalpies, 0-based
    int enthalpy_v_ = -1;
    int hvap_set_ = -1;         // the set made of them
};

// Line ends: CRLF and a lone CR count as one line break.
std::string normalised_line_ends(std::string_view text) {
    std::string normalised;
    normalised.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            normalised += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            normalised += text[i];
        }
    }
    return normalised;
}

// The file as a message names it: a name from another file (a fit file's
// [[data]]) may hold a line break or other control characters, escaped here.
std::string location(const std::string& file, int line, int column) {
    std::string s = escaped_text(file);
    if (line > 0) s += ", line " + std::to_string(line);
    if (column > 0) s += ", column " + std::to_string(column);
    return s;
}

}  // namespace

std::string_view quantity_name(Quantity q) {
    for (const Prefix& p : csv_prefixes)
        if (p.quantity == q) return p.name;
    return "";
}

const DataSet* DataTable::find(Quantity q) const {
    for (const DataSet& s : sets)
        if (s.quantity == q) return &s;
    return nullptr;
}

DataError::DataError(std::string file, int line, int column, const std::string& message)
    : std::runtime_error(location(file, line, column) + ": " + message),
      file_(std::move(file)),
      line_(line),
      column_(column) {}

std::optional<UnitConversion> csv_unit(Quantity q, std::string_view unit) {
    switch (q) {
        case Quantity::temperature: return lookup(temperature_units, unit);
        case Quantity::vapour_pressure:
        case Quantity::pressure: return unit == "atm." ? std::nullopt : lookup(pressure_units, unit);
        case Quantity::enthalpy_of_vaporization: return lookup(csv_enthalpy_units, unit);
        case Quantity::liquid_speed_of_sound:
        case Quantity::speed_of_sound: return lookup(csv_speed_units, unit);
        case Quantity::liquid_heat_capacity:
        case Quantity::ideal_gas_heat_capacity: return lookup(csv_heat_capacity_units, unit);
        case Quantity::second_virial: return lookup(csv_virial_units, unit);
        default: return lookup(csv_density_units, unit);
    }
}

std::optional<UnitConversion> webbook_unit(Quantity q, std::string_view unit) {
    switch (q) {
        case Quantity::temperature: return lookup(temperature_units, unit);
        case Quantity::vapour_pressure:
        case Quantity::pressure: return lookup(pressure_units, unit);
        case Quantity::enthalpy_of_vaporization: return lookup(webbook_enthalpy_units, unit);
        case Quantity::liquid_speed_of_sound:
        case Quantity::speed_of_sound: return lookup(webbook_speed_units, unit);
        case Quantity::liquid_heat_capacity:
        case Quantity::ideal_gas_heat_capacity: return lookup(webbook_heat_capacity_units, unit);
        case Quantity::second_virial: return std::nullopt;
        default: return lookup(webbook_density_units, unit);
    }
}

DataTable parse_data_table(std::string_view text, const std::string& file, const ReadOptions& options) {
    return TableParser(normalised_line_ends(text), file, options).parse();
}

std::vector<StateRow> parse_state_table(std::string_view text_in, const std::string& file) {
    const std::string text = normalised_line_ends(text_in);
    std::string_view t = text;
    if (t.size() >= 3 && std::memcmp(t.data(), "\xEF\xBB\xBF", 3) == 0) t.remove_prefix(3);
    RecordReader reader(t, file);
    const std::string_view first = reader.peek_line();
    if (first.empty()) throw DataError(file, 0, 0, "no header line (the file is empty or all comments)");
    reader.set_delimiter(first.find('\t') != std::string_view::npos  ? '\t'
                         : first.find(';') != std::string_view::npos ? ';'
                                                                      : ',');
    Record header;
    reader.next(header);
    int t_col = -1, p_col = -1;
    UnitConversion t_unit, p_unit;
    bool recognised = false;
    for (const std::string& h : header.fields)
        recognised = recognised || (h.rfind("T_", 0) == 0 && csv_unit(Quantity::temperature, h.substr(2))) ||
                     (h.rfind("p_", 0) == 0 && csv_unit(Quantity::pressure, h.substr(2)));
    if (!recognised)
        throw DataError(file, header.line, 0, "not a states file: its first line has no column T_<unit> or p_<unit>");
    for (size_t c = 0; c < header.fields.size(); ++c) {
        const std::string& h = header.fields[c];
        const int col = static_cast<int>(c) + 1;
        const bool is_T = h.rfind("T_", 0) == 0 && csv_unit(Quantity::temperature, h.substr(2));
        const bool is_p = h.rfind("p_", 0) == 0 && csv_unit(Quantity::pressure, h.substr(2));
        if (!is_T && !is_p)
            throw DataError(file, header.line, col,
                            "unknown column " + quoted(h) + " (T_<unit> and p_<unit>, e.g. T_K, p_MPa)");
        int& slot = is_T ? t_col : p_col;
        if (slot >= 0)
            throw DataError(file, header.line, col,
                            std::string("a second ") + (is_T ? "temperature" : "pressure") + " column " + quoted(h) +
                                " (the first is column " + std::to_string(slot + 1) + ", " +
                                quoted(header.fields[static_cast<size_t>(slot)]) + ")");
        slot = static_cast<int>(c);
        (is_T ? t_unit : p_unit) = *csv_unit(is_T ? Quantity::temperature : Quantity::pressure, h.substr(2));
    }
    if (t_col < 0) throw DataError(file, header.line, 0, "no temperature column (T_K, T_C, T_F or T_R)");
    std::vector<StateRow> rows;
    Record r;
    while (reader.next(r)) {
        if (r.fields.size() != header.fields.size()) {
            const size_t n = std::min(r.fields.size(), header.fields.size());
            throw DataError(file, r.line, static_cast<int>(n) + 1,
                            std::to_string(r.fields.size()) + " fields where the header has " +
                                std::to_string(header.fields.size()));
        }
        if (rows.size() == max_data_rows)
            throw DataError(file, r.line, 0, "more than " + std::to_string(max_data_rows) + " states");
        const auto value = [&](int c, const UnitConversion& u) {
            const std::string& field = r.fields[static_cast<size_t>(c)];
            const std::string at = " (" + quoted(header.fields[static_cast<size_t>(c)]) + ")";
            double v = 0.0;
            switch (parse_number(field, v)) {
                case NumberKind::ok: return (v + u.offset) * u.scale;
                case NumberKind::empty:
                    throw DataError(file, r.line, c + 1,
                                    "empty cell in column " + std::to_string(c + 1) + at +
                                        (c == p_col ? ": a row of a file with a pressure column needs its pressure "
                                                      "(saturation states: a file without p_<unit>, or --T)"
                                                    : ""));
                case NumberKind::not_finite:
                    throw DataError(file, r.line, c + 1, quoted(field) + " in column " + std::to_string(c + 1) + at +
                                                             " is not a finite number");
                default:
                    throw DataError(file, r.line, c + 1, quoted(field) + " in column " + std::to_string(c + 1) + at +
                                                             " is not a number");
            }
        };
        StateRow row;
        row.line = r.line;
        row.T_K = value(t_col, t_unit);
        row.p_kPa = p_col < 0 ? std::nan("") : value(p_col, p_unit);
        rows.push_back(row);
    }
    return rows;
}

std::vector<StateRow> read_state_table(const std::string& path) {
    const InputText text = read_input_file(path, InputKind::states_file, NamedBy::command_line);
    if (!text.ok()) throw DataError(path, 0, 0, text.reason);
    return parse_state_table(text.text, path);
}

DataTable read_data_table(const std::string& path, const ReadOptions& options) {
    const InputText text = read_input_file(path, InputKind::data_table, NamedBy::file);
    if (!text.ok()) throw DataError(path, 0, 0, text.reason);
    return parse_data_table(text.text, path, options);
}

}  // namespace vlefit::data
