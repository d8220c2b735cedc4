// Tables of binary vapour-liquid equilibrium data: isothermal (or isobaric)
// bubble points with the liquid composition, the pressure and, where
// measured, the vapour composition.
//
// CSV form (comma, semicolon or tab; lines starting with '#' are comments;
// fields may be quoted as in RFC 4180 within one line):
//
//     T_K,x1,y1,p_kPa
//
// Columns: T_<unit> (K, C, F, R), x1 and y1 (mole fractions of component 1 in
// the liquid and the vapour), p_<unit> (kPa, MPa, bar, Pa, atm, psia, mmHg,
// torr; the units of data_table's psat), and optionally the standard
// uncertainties u_p_<unit> (in that pressure column's unit) and u_y1. The
// phase densities rhoL_<unit> and rhoV_<unit> that reference tables carry
// are listed in `ignored_columns` and not read. T, x1 and p are required
// and their cells may not be empty; an empty y1 (or uncertainty) cell is a
// point without it. Any other column is an error naming it. Values are
// finite numbers with a decimal point; after conversion T > 0, p > 0 and
// 0 <= x1, y1 <= 1.
//
// Every error names the file, the line and the column (data::DataError).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_table.hpp"

namespace vlefit::data {

struct BinaryVlePoint {
    double T_K = 0.0;
    double x1 = 0.0;
    std::optional<double> y1;
    double p_kPa = 0.0;
    std::optional<double> u_p_kPa;  // standard uncertainty of p
    std::optional<double> u_y1;     // standard uncertainty of y1
    int line = 0;                   // source line
};

struct BinaryVleTable {
    std::string file;  // as given to the reader, used in messages
    char delimiter = ',';
    std::string temperature_header;  // "T_K", ...
    std::string pressure_header;     // "p_kPa", "p_MPa", ...
    std::vector<BinaryVlePoint> points;  // in file order
    std::vector<std::string> ignored_columns;

    bool has_vapour_composition() const {
        for (const BinaryVlePoint& p : points)
            if (p.y1) return true;
        return false;
    }
};

// Reads the table in `path`. Throws DataError.
BinaryVleTable read_binary_table(const std::string& path);

// The same from text already read; `file` names it in messages.
BinaryVleTable parse_binary_table(std::string_view text, const std::string& file);

// Tables of mixture data of N components, whose composition columns name
// their component: `x_methane` or `x_1` (the first component; `x1`, `y2`
// too), in the order of the mixture's components. Columns:
//   T_<unit>, p_<unit>       temperature and pressure (units as above);
//   x_<c>, y_<c>             liquid and vapour mole fractions;
//   xL1_<c>, xL2_<c>         the two liquids of a liquid-liquid tie line;
//   u_p_<unit>, u_T_<unit>, u_<...>, rhoL_<unit>, rhoV_<unit>: not read
//   (listed in ignored_columns).
// A phase's columns give every component or all but one, whose mole
// fraction is then 1 less the others (a given set summing to 1 within 1e-3
// is scaled to 1). What a file must give depends on its kind:
//   bubble_pressure     T, x -> p (measured), y where given;
//   bubble_temperature  p, x -> T, y where given;
//   dew_pressure        T, y -> p, x where given;
//   dew_temperature     p, y -> T, x where given;
//   liquid_liquid       T, xL1, xL2 (p where given).
// An empty cell of a column that is not required is a point without that
// value (the whole phase: all of its cells empty, or none).
enum class MixtureDataKind { bubble_pressure, bubble_temperature, dew_pressure, dew_temperature, liquid_liquid };

// "bubble_pressure", ... as above; and the kind of a name (nullopt: none).
const char* mixture_data_kind_name(MixtureDataKind kind);
std::optional<MixtureDataKind> mixture_data_kind_of(std::string_view name);

struct MixtureDataPoint {
    std::optional<double> T_K, p_kPa;
    // Mole fractions of every component (empty: not given at this point).
    std::vector<double> x, y, x_liquid1, x_liquid2;
    int line = 0;
};

struct MixtureDataTable {
    std::string file;
    MixtureDataKind kind = MixtureDataKind::bubble_pressure;
    std::vector<MixtureDataPoint> points;  // in file order
    std::vector<std::string> ignored_columns;
};

// The table of the mixture of `components` (their names) in `text`. Without
// a kind: liquid_liquid for a file with xL1 columns, dew_pressure for one
// with y and no x, bubble_pressure otherwise. Throws DataError naming the
// file, line and column (a column that names no component, a phase with two
// or more components missing, a column the kind needs and the file lacks,
// a mole fraction outside 0 to 1, ...).
MixtureDataTable parse_mixture_table(std::string_view text, const std::string& file,
                                     const std::vector<std::string>& components,
                                     std::optional<MixtureDataKind> kind = std::nullopt);
MixtureDataTable read_mixture_table(const std::string& path, const std::vector<std::string>& components,
                                    std::optional<MixtureDataKind> kind = std::nullopt);

// Whether the first header line of `text` names a composition column in the
// form of mixture tables (x_<c>, y_<c>, xL1_<c>, xL2_<c>).
bool names_components(std::string_view text);

}  // namespace vlefit::data
