// What every model family declares of itself, as plain data and pure
// functions: its parameters (names, units, meaning, the default box of a
// fit, the range the model accepts, where a released bound goes, whether a
// fit adjusts it unless told), its options (the terms a user chooses, such
// as an association scheme), how starting sets are guessed from the data's
// critical point, and how a parameter set is written for other programs.
//
// Everything above the model boundary (saturation, properties, the fit, its
// documents, Python) reads a family through this description and loops over
// its parameters by index; the index of a parameter is its position in the
// family's schema, and a parameter set is a ParameterValues array read with
// that schema.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlefit {

// The most parameters any family has; a parameter set is a fixed array of
// this size whose first `parameter_count` entries are the family's.
inline constexpr int max_parameters = 8;
using ParameterValues = std::array<double, max_parameters>;
using ParameterMask = std::array<bool, max_parameters>;

// The derivatives of a_res and z_res with respect to a model's parameters
// (schema order) at fixed temperature and molar density, for those a mask
// asks for (zero elsewhere); at most max_parameter_densities densities of
// one temperature at once (a coexisting pair). `exact` is false when the family does not give
// them: the caller then differences the model in its parameters.
inline constexpr int max_parameter_densities = 2;
struct ParameterDerivatives {
    bool exact = false;
    double a_res = 0.0, z_res = 0.0;  // the values at the state
    ParameterValues a_res_d{}, z_res_d{};
};

// The most options any family has; OptionChoices[i] is the index of the
// chosen choice of option i.
inline constexpr int max_options = 4;
using OptionChoices = std::array<int, max_options>;

// One parameter of a family.
struct ParameterInfo {
    const char* name;         // as documents, fit files and Python spell it
    const char* unit;         // "" for a pure number
    const char* description;
    double lower;             // default box of a fit
    double upper;
    double accepted_min;      // the range a start, a bound or a held value must lie in
    double accepted_max;
    // Where a default bound is released to, to see what the data alone give
    // (the "not determined" refit); has_released_* false where the default
    // bound is a limit of physics or of the model.
    bool has_released_lower;
    double released_lower;
    bool has_released_upper;
    double released_upper;
    bool fitted_by_default;   // false: held at its value unless a fit file asks to fit it
    // Its key in fit files ([model] when held, [parameters] when fitted), when
    // that is not its name (e.g. "u0_K" for "u0"); null: the name.
    const char* file_key = nullptr;
    // Whether accepted_min itself lies outside the range (a start must
    // exceed it).
    bool accepted_min_open = false;
    // Whether a change of it moves the densities of a solved state in the
    // reduced density (the segment size, number or temperature dependence):
    // a warm start from an answer at other values is then rescaled.
    bool moves_densities = false;
    // Its key in this program's parameter records; null: the file key.
    const char* record_key = nullptr;
    // The value of a held parameter a fit file does not give.
    double held_default = 0.0;
    // As pages and figures show it (e.g. "u0/k", "cm\u00B3/mol"); null: the
    // name and unit.
    const char* label = nullptr;
    const char* display_unit = nullptr;
};

// The key of parameter p in fit files and in records.
inline const char* file_key(const ParameterInfo& p) { return p.file_key != nullptr ? p.file_key : p.name; }
inline const char* record_key(const ParameterInfo& p) { return p.record_key != nullptr ? p.record_key : file_key(p); }

// A fit-file key that gives a parameter in another form (a segment
// diameter for a segment volume): converted to the parameter by
// `to_parameter`; `note` follows a converted value in messages.
struct AlternativeKey {
    const char* key;
    int parameter;
    const char* note;                       // e.g. " (as v00, cm3/mol)"
    double (*to_parameter)(double value);
    const char* not_positive;               // the message for a value that is not positive
    // Why the options do not take the key; empty: they do.
    std::string (*refusal)(const OptionChoices& options);
};

// The first inconsistency of a fit file's model with its options: a held
// value missing, out of its range or without a term to act in. `parameter`
// names the key whose line is cited (-1: the table's); `in_where` puts the
// key into the message's place ("[model] moment: ...").
struct InputProblem {
    int parameter = -1;
    bool in_where = false;
    std::string message;  // empty: no problem
};

// One option of a family: a term of the model the user chooses by name.
struct ModelOption {
    const char* name;                  // key of the fit file's [model] table
    const char* description;
    const char* const* choices;        // the names of the choices, as the fit file spells them
    int choice_count;
    int default_choice;
    bool required = false;  // a fit file must give it (else the default choice)
};



// What the data say of the fluid, for the families' starting sets: the
// critical point of the data's own curves (0 where the data do not give
// it) and one liquid density near 0.6 Tc.
struct StartHints {
    double Tc_K = 0.0;
    double pc_kPa = 0.0;
    double rhoc_mol_per_cc = 0.0;
    double acentric_factor = 0.0;
    bool from_data = false;            // false: Tc only a guess from the temperatures
    double T_liquid_K = 0.0;           // 0: no liquid density
    double rho_liquid_mol_per_cc = 0.0;
};

// A starting set and how it was made (e.g. "m 2, u0 x0.85").
struct StartingSet {
    ParameterValues X{};
    std::string origin;
};

// A parameter set written for another program: the files, or why that
// program has no counterpart of the model.
struct ExportText {
    std::string refusal;  // empty when `files` holds the export
    std::vector<std::pair<std::string, std::string>> files;  // path, text
};

// A parameter a family derives from one of its set for the documents (a
// segment diameter from a segment volume): value = map(x), increasing in x,
// with the standard error value se(x) / (inverse_elasticity x) by linear
// propagation (inverse_elasticity = 1 / (d ln value / d ln x)).
struct DerivedRule {
    const char* name;        // as documents name it, e.g. "sigma_A"
    const char* short_name;  // in the console's table, e.g. "sigma"
    const char* unit;
    int from;                // the parameter it is derived from
    double (*map)(double x);
    double inverse_elasticity;
    bool (*applies)(const OptionChoices& options);  // null: always
    const char* display_unit;  // as pages show it
};

// One entry of a document's description of the model: a name and a text,
// a number or a whole number.
struct DocumentEntry {
    enum class Type { text, number, integer };
    std::string key;
    Type type = Type::text;
    std::string text;
    double number = 0.0;
    bool in_summary = false;  // also in a batch's summary of its runs
};

// The program an export is for.
enum class ExportTarget { feos, clapeyron, teqp };

// A parameter set read back from another program's file (the inverse of
// the family's export): not of this family (another family may read it),
// a file of this family that cannot be read (`message` says why), or the
// set with its options.
struct ImportedSet {
    enum class Status { not_this_family, error, ok };
    Status status = Status::not_this_family;
    std::string message;
    OptionChoices options{};
    ParameterValues values{};
    std::string fluid;                  // the file's name of the fluid; empty: none
    double molar_mass_g_per_mol = 0.0;  // 0: none given
};

// The family's own description: its schema and the functions of its
// options. The functions are pure.
struct FamilyDescription {
    const char* name;          // "SAFT", "SAFT-VR Mie": the fit file's [model] family
    const char* description;
    const ParameterInfo* parameters;
    int parameter_count;
    const ModelOption* options;
    int option_count;

    // The option choices a model starts from.
    OptionChoices (*default_options)();
    // The unit of parameter j under the options (a moment whose unit
    // depends on the polar term); the schema's unit otherwise.
    const char* (*unit)(const OptionChoices& options, int j);
    // The default box under the options.
    void (*default_bounds)(const OptionChoices& options, ParameterValues& lower, ParameterValues& upper);
    // Parameters without influence on any result under the options (e.g.
    // association parameters without sites).
    ParameterMask (*inert)(const OptionChoices& options);
    // Why the model cannot be evaluated at these values (empty: it can).
    std::string (*cannot_evaluate)(const OptionChoices& options, const ParameterValues& values);
    // Starting sets for a fit of the parameters not held (every one of
    // `held` keeps its value of `start`), in the order to screen them.
    std::vector<StartingSet> (*start_candidates)(const OptionChoices& options, const StartHints& hints,
                                                    const ParameterValues& start, const ParameterMask& held);
    // A short line of the model's terms under the options, e.g.
    // "PC dispersion, 2B association".
    std::string (*terms_text)(const OptionChoices& options);
    // The export of a fitted set named `fluid` (molar mass 0: unknown) to
    // `path` (Clapeyron's association file goes beside it).
    ExportText (*export_text)(ExportTarget target, const OptionChoices& options, const ParameterValues& values,
                              const std::string& fluid, double molar_mass_g_per_mol, const std::string& path);
    // Parameters derived from the set that documents report beside it.
    const DerivedRule* derived = nullptr;
    int derived_count = 0;
    // The results document's description of the model at the fitted values
    // (its "model" object, before the molar mass); null: the family's name,
    // its options and held values by name.
    std::vector<DocumentEntry> (*results_model)(const OptionChoices& options, const ParameterValues& values) = nullptr;
    // Fit files: the keys that give a parameter in another form; the check of
    // the held values given (`given`, `values`) and of those fitted
    // (`fitted`) against the options; why a parameter not fitted by default
    // cannot be fitted under the options (empty: it can). Null: none.
    const AlternativeKey* alternatives = nullptr;
    int alternative_count = 0;
    InputProblem (*check_held)(const OptionChoices& options, const ParameterMask& given, const ParameterValues& values,
                               const ParameterMask& fitted) = nullptr;
    std::string (*check_fitted)(const OptionChoices& options, int j) = nullptr;
    // The [parameters] keys as a message lists them; null: the file keys in
    // schema order.
    const char* file_keys_text = nullptr;
    // The console's lines of the fitted parameters (after the fit, and in the
    // final report): the parameters in this order, after these captions;
    // null: every parameter in schema order after its names.
    const int* console_order = nullptr;
    int console_count = 0;
    const char* fitted_caption = nullptr;
    const char* final_caption = nullptr;
    // The order of the held parameters in a record's "model" object (the
    // first family's records have always listed e_ii_K before moment and
    // xp); null: schema order.
    const int* record_order = nullptr;
    int record_count = 0;
    // The console's line of the model's terms for a fit file's run, e.g. "PC
    // dispersion, association none, polar term none"; null: the options by
    // name.
    std::string (*console_terms)(const OptionChoices& options) = nullptr;
    // Reads a parameter set that another program's file holds, as the
    // family's export_text writes it: the file's text and, for Clapeyron,
    // the text of its association file beside it (empty: none). Null: the
    // family reads none.
    ImportedSet (*import_text)(ExportTarget target, const std::string& text, const std::string& assoc_text) = nullptr;
};

// The index of the parameter called `name` in the family's schema; -1 when
// it has none.
inline int parameter_index(const FamilyDescription& family, std::string_view name) {
    for (int j = 0; j < family.parameter_count; ++j)
        if (name == family.parameters[j].name) return j;
    return -1;
}

// The index of option `name`, and of its choice `choice`; -1 when there is none.
inline int option_index(const FamilyDescription& family, std::string_view name) {
    for (int i = 0; i < family.option_count; ++i)
        if (name == family.options[i].name) return i;
    return -1;
}
inline int choice_index(const ModelOption& option, std::string_view choice) {
    for (int c = 0; c < option.choice_count; ++c)
        if (choice == option.choices[c]) return c;
    return -1;
}

}  // namespace vlefit
