// `vlefit properties FILE --T ... [--p ...]`: the model's properties at the
// states a user gives, from a fit file's model and parameters or a parameter
// record, as a table and a JSON document.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vlefit {

struct PropertiesOptions {
    std::string file;             // a fit file (.toml) or a parameter record (.json)
    std::string database;         // else the parameter database's set of this fluid
    std::string family;           // with database: of this family (empty: any)
    std::vector<std::string> options;  // with database: "option=choice"
    std::vector<double> T_K;      // temperatures
    std::vector<double> p_kPa;    // empty: saturation at each T; one: that pressure at every T; else one per T
    std::string states_file;      // a CSV of states (T_<unit>[, p_<unit>]), read after the lists
    std::string json_file;        // the document; empty: none
};

// Writes the table to `console` and, when asked, the JSON document; returns
// the exit status: 0, 1 (the file or the states cannot be used), 2 (the
// document cannot be written), 5 (a state has no solution: the model has no
// equilibrium at that T, or no density at that T and p; its row says so).
int run_properties(const PropertiesOptions& options, const std::string& directory, std::ostream& console,
                   std::ostream& errors);

}  // namespace vlefit
