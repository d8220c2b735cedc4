// Published parameter sets shipped with the program (data/parameters/, each
// file one paper's table with its reference), looked up by a fluid's name,
// one of its aliases or its CAS number, case-insensitively, and optionally
// by family and options.
//
// A database file ("format": "vlefit parameter database", version 1) gives
// the family, the model every entry starts from (options and held values
// under their record keys) and a list of entries: name, aliases, CAS,
// molar mass, the entry's own options and held values ("model") and its
// parameters ("parameters", under their record keys or a family's
// alternative key such as sigma_A, converted as a fit file converts it). An
// entry is read as a parameter record of that model, with the record's
// checks (export.hpp).
//
// The folder is found where the running code lies: the installed
// share/vlefit/parameters relative to the program; for the Python module
// vlefit_parameters/ beside it (a pip install) or share/vlefit/parameters
// relative to its install; else the source tree's data/parameters (a build
// tree). No environment variable or working directory takes part.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/export.hpp"

namespace vlefit {

struct DatabaseEntry {
    ParameterRecord record;            // name, molar mass, model and values
    std::vector<std::string> aliases;  // other names it is found by
    std::string cas;                   // empty: none listed
    std::string source;                // the file's stem, e.g. "gross2001"
    std::string reference;             // the paper
    std::string doi;
};

struct ParameterDatabase {
    // The default family's first, then by family; within one, in file-name
    // order, each file's order kept.
    std::vector<DatabaseEntry> entries;
};

// A database file or folder that cannot be read: what() names the file and
// the entry.
class ParameterDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The entries of one database file's text (`file` names it in messages).
std::vector<DatabaseEntry> parse_parameter_database(std::string_view text, const std::string& file);
// Every *.json file of `folder` (see ParameterDatabase for the order).
ParameterDatabase read_parameter_database(const std::string& folder);

// The folders looked in for the shipped database, in order.
std::vector<std::string> parameter_database_folders();
// The shipped database, read once per process (thread-safe; it never
// changes while the program runs). Throws ParameterDatabaseError when no
// folder holds it or a file cannot be read.
const ParameterDatabase& shipped_parameter_database();

// What a lookup asks for: the fluid and, optionally, the family (by name) and
// choices of options (option name, choice name).
struct DatabaseQuery {
    std::string fluid;
    std::string family;  // empty: any
    std::vector<std::pair<std::string, std::string>> options;
};

// "methane", "methane?family=SAFT-VR Mie", "methane?dispersion=HR&association=none":
// the text after "database:" in a fit file's start_from. Throws
// ParameterDatabaseError for an empty fluid or a malformed selector.
DatabaseQuery parse_database_query(std::string_view text);

// Whether `entry` is found by the name, alias or CAS number `fluid`
// (ASCII case-insensitive, surrounding spaces ignored).
bool names_fluid(const DatabaseEntry& entry, std::string_view fluid);

// The first entry (in database order) the query selects. Throws
// ParameterDatabaseError: an unknown fluid (with the close names), an
// unknown family or option, or a fluid without an entry of the family or
// options asked (with the models it has).
const DatabaseEntry& find_database_entry(const ParameterDatabase& db, const DatabaseQuery& query);

// The first entry of `fluid` with exactly the model `model` (family and
// options); null when there is none.
const DatabaseEntry* database_entry_of_model(const ParameterDatabase& db, std::string_view fluid,
                                             const ModelChoice& model);

// "SAFT, dispersion HR, association 2B, polar none": a model as messages name it.
std::string model_text(const ModelChoice& model);
// "Huang and Radosz (1990), doi:10.1021/ie00107a014"-like line of an entry:
// its source, reference and DOI.
std::string entry_citation(const DatabaseEntry& entry);

}  // namespace vlefit
