// Where the points of a fit's data came from: the file and line of each, per
// set, for messages that name a value's place (a fit file's data files; a
// deck names its lines with DeckLines).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fit/data_sets.hpp"

namespace vlefit {

struct DataSource {
    std::string file;  // its path (the fit file's folder before the name it gives), for messages
    int line = 0;      // 1-based; 0: not from a file's line (a target of the fit file)
    std::string doi;   // the DOI of the measurements' publication (a ThermoML file's), may be empty
    std::string name;  // the file as the fit file writes it (the documents' name of it); empty: `file`
};

// One entry per point of each set, in the order of RunInputs::sets; a set
// may be left empty when its places are not known.
using DataSources = std::array<std::vector<DataSource>, data_kind_count>;

}  // namespace vlefit
