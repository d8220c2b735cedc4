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

}  // namespace vlefit::data
