// Tables of measured (or reference) saturation data with units: a delimited
// text file whose header names the quantity and the unit of every column, or
// a saturation table of the NIST Chemistry WebBook as saved from its page.
// Values are converted to the program's units on reading: T in K, pressures
// in kPa, molar densities in mol/cm^3, enthalpies in kJ/mol, heat capacities
// in J/(mol K), speeds of sound in m/s, B in cm^3/mol.
//
// CSV form (comma, semicolon or tab; lines starting with '#' are comments;
// fields may be quoted as in RFC 4180):
//
//     T_K,psat_kPa,rhoL_mol_per_cc,u_psat_kPa
//
// Column names are QUANTITY_UNIT: T (K, C, F, R), psat (kPa, MPa, bar, Pa,
// atm, psia, mmHg, torr), rhoL and rhoV (mol_per_cc, mol_per_cm3, mol_per_L,
// mol_per_m3, kg_per_m3, g_per_cm3, g_per_mL; a mass density needs the molar
// mass), hvap (kJ_per_mol, J_per_mol, kJ_per_kg, J_per_g), wL (m_per_s),
// cpL and cp0 (J_per_mol_K, kJ_per_mol_K, J_per_g_K, kJ_per_kg_K; per mass
// needs the molar mass), B (cc_per_mol, cm3_per_mol, L_per_mol, m3_per_mol;
// may be negative), and for single-phase states rho (as rhoL) and w (m_per_s)
// at the row's pressure p (as psat). `u_<column>` is the standard uncertainty
// of that column's values, in its unit. Every property column is a data set
// of that kind (cp0 is read but never fitted). A column the
// reader does not know is an error naming it (a misspelt header must not
// drop a data set silently). An empty property cell is a point missing from
// that set only; an empty temperature cell is an error. Numbers are written
// with a decimal point ("1.5", "2e-3"; not "1,5"), finite and, after
// conversion, positive (T above absolute zero; B may be negative).
//
// WebBook form (tab-separated, headers such as "Temperature (K)", "Pressure
// (MPa)", "Density (l, mol/l)", "Density (v, kg/m3)"): temperature, pressure
// and the two densities are read in whichever units the page gave; the
// liquid's Cp and speed of sound and the enthalpy of vaporisation (vapour
// minus liquid enthalpy) are read in SI units but fitted only when asked for
// (DataSet::by_default); the other properties (volume, energies, ...) are
// listed in `ignored_columns`. A WebBook table has no gaps: an empty or
// non-numeric cell in a column that is read is an error, but for the page's
// "undefined" (its caloric values near the critical point), which leaves the
// row out of that column's set (DataSet::undefined_rows counts them).
//
// A file whose first line has no column this reader knows is "not a data
// table", and its text is not quoted; other messages quote at most a short,
// escaped excerpt of a cell or a header.
//
// Every error names the file, the line and the column.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vlefit::data {

// What a column holds, in the program's unit.
enum class Quantity {
    temperature,               // K
    vapour_pressure,           // kPa
    liquid_density,            // saturated liquid, mol/cm^3
    vapour_density,            // saturated vapour, mol/cm^3
    enthalpy_of_vaporization,  // h_V - h_L at saturation, kJ/mol
    liquid_speed_of_sound,     // saturated liquid, m/s
    liquid_heat_capacity,      // cp of the saturated liquid, J/(mol K)
    density,                   // single phase at the row's T and p, mol/cm^3
    speed_of_sound,            // single phase at the row's T and p, m/s
    second_virial,             // B(T), cm^3/mol (may be negative)
    ideal_gas_heat_capacity,   // cp0 at the row's T, J/(mol K): a property of the ideal gas, read but never fitted
    pressure,                  // the state's pressure of a single-phase row, kPa (a state, not a data set)
};

// "T", "psat", "rhoL", "rhoV", "hvap", "wL", "cpL", "rho", "w", "B", "cp0", "p":
// the CSV prefix of a quantity.
std::string_view quantity_name(Quantity q);

enum class TableFormat { csv, webbook };

// One property column: a data set of one kind.
struct DataSet {
    Quantity quantity = Quantity::vapour_pressure;
    std::string header;   // the column's header as written
    std::string unit;     // the unit as written ("kPa", "mol/l", "kg_per_m3")
    int column = 0;       // 1-based column of the values
    int uncertainty_column = 0;  // 1-based column of the uncertainties, 0: none
    // One entry per point of the set (rows with an empty cell in a CSV
    // property column are not points of it).
    std::vector<double> T_K;            // temperature of the point, K
    std::vector<double> values;         // in the program's unit (kPa or mol/cm^3)
    std::vector<double> uncertainties;  // same unit; empty when the file has none
    std::vector<int> lines;             // source line of each point
    // Single-phase sets (density, speed_of_sound): the state's pressure of
    // each point, kPa; empty for the others.
    std::vector<double> p_kPa;
    // Whether the set is fitted unless the fit names the columns it wants:
    // every CSV column is but cp0; the caloric columns of a WebBook page
    // (which always has them) are read but not fitted unless asked for.
    bool by_default = true;
    // Whether its cells were read (ReadOptions::columns): a set that was not
    // has no points, whatever its cells hold.
    bool parsed = true;
    // Rows left out of the set because a WebBook page wrote "undefined" in
    // its cell (or in one of the two enthalpies of hvap).
    int undefined_rows = 0;
};

struct DataTable {
    std::string file;  // as given to the reader, used in messages
    TableFormat format = TableFormat::csv;
    char delimiter = ',';
    int header_line = 0;             // 1-based line of the header
    std::string temperature_header;  // "T_K", "Temperature (C)", ...
    std::string temperature_unit;    // "K", "C", ...
    int temperature_column = 0;      // 1-based
    std::vector<double> T_K;         // every data row's temperature, K
    std::vector<double> T_uncertainty_K;  // empty unless the file has u_T_...
    std::vector<int> lines;          // source line of every data row
    std::vector<DataSet> sets;       // in column order
    std::vector<std::string> ignored_columns;  // WebBook columns not read

    // The set of a quantity, or nullptr.
    const DataSet* find(Quantity q) const;
};

struct ReadOptions {
    // Molar mass in g/mol, needed for mass-density columns only.
    std::optional<double> molar_mass_g_per_mol;
    // The property columns whose cells are read: every one, those fitted
    // by default (DataSet::by_default), or those of `quantities`. Every
    // header is checked whichever are read; a column that is not read may
    // hold anything, and its set has parsed = false and no points.
    enum class Columns { all, by_default, named };
    Columns columns = Columns::all;
    std::vector<Quantity> quantities;
};

// The data rows a table (or a states file) may have; a larger one is refused
// with its line. A fit of 10000 rows of three kinds takes about a second; one
// of 100000 rows took 77 s.
inline constexpr std::size_t max_data_rows = 10000;

// What went wrong and where. what() is the whole message, "FILE, line L,
// column C ("HEADER"): ..." (line and column are omitted when they do not
// apply, e.g. an unreadable file).
class DataError : public std::runtime_error {
public:
    DataError(std::string file, int line, int column, const std::string& message);
    const std::string& file() const { return file_; }
    int line() const { return line_; }      // 1-based, 0: none
    int column() const { return column_; }  // 1-based, 0: none

private:
    std::string file_;
    int line_;
    int column_;
};

// Reads the table in `path`. Throws DataError.
DataTable read_data_table(const std::string& path, const ReadOptions& options = {});

// The same from text already read; `file` names it in messages.
DataTable parse_data_table(std::string_view text, const std::string& file,
                           const ReadOptions& options = {});

// A state at which the properties are wanted: T, and p for a single-phase
// state (NaN: the saturation point at T).
struct StateRow {
    double T_K = 0.0;
    double p_kPa = 0.0;  // NaN: saturation
    int line = 0;        // source line
};

// A states file: the CSV form above (comma, semicolon or tab, '#' comments,
// RFC 4180 quoting, a byte-order mark, CRLF or CR line ends) with a column
// T_<unit> and optionally one p_<unit>; every row gives its values (an empty
// pressure cell is an error). A second column of a quantity, another column
// or a cell that is not a decimal number (hex is not) is an error naming the
// line and the column. Throws DataError.
std::vector<StateRow> parse_state_table(std::string_view text, const std::string& file);

// The same from a file the user named (any file that can be read, up to the
// limit of a states file).
std::vector<StateRow> read_state_table(const std::string& path);

// Unit conversions to the program's units, exact by definition of the units
// (NIST SP 811): value_in_program_unit = (value + offset) * scale. An
// uncertainty converts with the scale alone.
struct UnitConversion {
    double scale = 1.0;
    double offset = 0.0;
    bool needs_molar_mass = false;  // a mass density: divide by M (g/mol) as well
    bool times_molar_mass = false;  // a specific (per mass) energy or heat capacity: multiply by M (g/mol)
};

// The conversion of a unit of a quantity, as spelt in a CSV header
// ("MPa", "mol_per_L") or in a WebBook header ("MPa", "mol/l"); nullopt when
// unknown.
std::optional<UnitConversion> csv_unit(Quantity q, std::string_view unit);
std::optional<UnitConversion> webbook_unit(Quantity q, std::string_view unit);

}  // namespace vlefit::data
