// What the documents report of a model beside its fitted parameters: the
// parameters its family derives from them (the PC segment diameter sigma,
// which the other programs of the field take where this one fits v00), and
// its description in the results document.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fit/run_inputs.hpp"
#include "fit/uncertainty.hpp"

namespace vlefit {

// A derived parameter with its estimate: the value map(x), its standard
// error by linear propagation, se = value se(x) / (inverse_elasticity x),
// and its interval the image of x's (the map is increasing; an interval of x
// reaching below zero has no image and is left out).
struct DerivedEstimate {
    ParameterEstimate estimate;  // its name is the documents' (e.g. "sigma_A")
    std::string short_name;      // the console's (e.g. "sigma")
    std::string unit;
    std::string from;            // the parameter's name it is derived from
    int from_index = 0;          // and its position
    const char* display_unit = "";  // as pages show it
    const char* from_name = "";  // = from, with the lifetime of the family's description
};

std::vector<DerivedEstimate> derived_estimates(const ModelChoice& model, const ParameterVector& X,
                                               const std::vector<ParameterEstimate>& estimates);

// The results document's "model" object at the fitted values X (without the
// molar mass): the family's own entries, or its name, options and held
// values. The default family's document has no "family" key, as always.
nlohmann::json model_json(const ModelChoice& model, const ParameterVector& X);

// The entries of that description: the family's own (results_model), or
// "family", its options (both in a batch's summary) and its held values.
std::vector<DocumentEntry> model_entries(const ModelChoice& model, const ParameterVector& X);
// The same object of `entries` (the summary's: those in_summary).
nlohmann::json entries_json(const std::vector<DocumentEntry>& entries, bool summary_only = false);

// A column name's unit suffix: "" for a pure number, "_K", "_cm3_per_mol",
// "_A3".
std::string unit_suffix(const std::string& unit);

}  // namespace vlefit
