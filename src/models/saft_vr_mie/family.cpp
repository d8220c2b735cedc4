// The SAFT-VR Mie family's description (family.hpp).
#include "models/saft_vr_mie/family.hpp"

#include "models/saft_vr_mie/fluid.hpp"
#include "models/saft_vr_mie/schema.hpp"

namespace vlefit::saft_vr_mie {

namespace {

ParameterInfo info(const saft_vr_mie::ParameterSchema& s) {
    return {s.name, s.unit, s.description, s.lower, s.upper, s.accepted_min, s.accepted_max,
            false, 0.0, false, 0.0, s.fitted_by_default};
}

const ParameterInfo schema[parameter_count] = {
    info(parameter_schema[0]), info(parameter_schema[1]), info(parameter_schema[2]), info(parameter_schema[3]),
    info(parameter_schema[4]), info(parameter_schema[5]), info(parameter_schema[6])};

constexpr const char* association_choices[] = {"none", "2B", "3B", "4C"};
constexpr ModelOption options[] = {
    {"association", "the association scheme: sites per molecule", association_choices, 4, 0}};

OptionChoices default_options() { return {0, 0, 0, 0}; }
const char* unit(const OptionChoices&, int j) { return schema[j].unit; }
void default_bounds(const OptionChoices&, ParameterValues& lower, ParameterValues& upper) {
    lower = {};
    upper = {};
    for (int j = 0; j < static_cast<int>(parameter_count); ++j) {
        lower[j] = schema[j].lower;
        upper[j] = schema[j].upper;
    }
}
ParameterMask inert(const OptionChoices& o) {
    ParameterMask mask{};
    if (o[0] == 0) mask[5] = mask[6] = true;
    return mask;
}
std::string cannot_evaluate(const OptionChoices& o, const ParameterValues& X) {
    return can_evaluate(parameters_of(o, X)) ? "" : "the SAFT-VR Mie parameters are outside the model's range";
}
std::vector<StartingSet> start_candidates(const OptionChoices&, const StartHints&, const ParameterValues& start,
                                             const ParameterMask&) {
    StartingSet c;
    c.X = start;
    c.origin = "the given start";
    return {c};
}
std::string terms_text(const OptionChoices& o) {
    return o[0] == 0 ? "Mie segments" : std::string("Mie segments, ") + association_choices[o[0]] + " association";
}
ExportText export_text(ExportTarget, const OptionChoices&, const ParameterValues&, const std::string&, double,
                       const std::string&) {
    return {"no export of SAFT-VR Mie yet", {}};
}

const FamilyDescription description = {
    "SAFT-VR Mie", "Mie segments (Lafitte et al. 2013) with association (Dufal et al. 2015)",
    schema, static_cast<int>(parameter_count), options, 1, default_options, unit, default_bounds, inert,
    cannot_evaluate, start_candidates, terms_text, export_text};

}  // namespace

const FamilyDescription& family_description() { return description; }

}  // namespace vlefit::saft_vr_mie
