#include "driver/properties_command.hpp"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "data/data_table.hpp"
#include "driver/fit_file_options.hpp"
#include "driver/run_fit.hpp"
#include "fit/fit.hpp"
#include "fitfile/fit_file.hpp"
#include "format/number_text.hpp"
#include "properties/pressure_state.hpp"
#include "properties/properties.hpp"
#include "report/export.hpp"
#include "report/parameter_database.hpp"
#include "input/text_excerpt.hpp"
#include "report/file_target.hpp"
#include "format/text_encoding.hpp"
#include "report/report_file.hpp"
#include "format/text_encoding.hpp"

namespace vlefit {

namespace {

using nlohmann::ordered_json;

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The model of the file: a parameter record, another program's file, a fit
// file whose parameters all have their values (its starts, or its
// start_from), or a database entry.
struct PropertiesModel {
    std::string name;
    ModelChoice model;
    ParameterValues values{};
    FluidConstants fluid;
    std::string citation;  // a database entry's source; empty: none
    ordered_json database;  // the entry's source, reference and DOI; null: none
};

PropertiesModel read_model(const std::string& directory, const std::string& name) {
    PropertiesModel m;
    const ModelFileName file = model_file_name(name);
    const std::string path = path_in(directory, file.path);
    if (file.format || ends_with(path, ".json")) {
        const ParameterRecord r =
            file.format ? read_model_file(std::string(export_format_name(*file.format)) + ":" + path, NamedBy::command_line)
                        : read_parameter_record(path, NamedBy::command_line);
        m.name = r.name;
        m.model = r.model;
        m.values = r.values;
        if (r.molar_mass_g_per_mol > 0.0) m.fluid.molar_mass_g_per_mol = r.molar_mass_g_per_mol;
        return m;
    }
    FitFile f = read_fit_file(path);
    start_from_record(f);
    const FamilyDescription& family = f.model.description();
    for (int j = 0; j < family.parameter_count; ++j) {
        const ParameterSetting& p = f.parameters[static_cast<size_t>(j)];
        if (family.parameters[j].fitted_by_default) {
            if (!p.start)
                throw FitFileError(path + ": [parameters]: the properties need every parameter's value; " +
                                   family.parameters[j].name + " has none (give it, or start_from a fitted record)");
            m.values[j] = *p.start;
        } else {
            // A parameter the file gives to fit takes its start value here.
            m.values[j] = p.line != 0 ? *p.start : f.held[j];
        }
    }
    m.name = f.name;
    m.model = f.model;
    m.fluid.cp0 = f.cp0;
    if (f.molar_mass_g_per_mol > 0.0) m.fluid.molar_mass_g_per_mol = f.molar_mass_g_per_mol;
    return m;
}

struct State {
    double T_K;
    double p_kPa;  // NaN: saturation
};

// A CSV of states (the data tables' reader): T_<unit> and optionally p_<unit>.
std::vector<State> read_states(const std::string& path) {
    std::vector<State> states;
    try {
        for (const data::StateRow& row : data::read_state_table(path)) states.push_back({row.T_K, row.p_kPa});
    } catch (const data::DataError& e) {
        throw std::runtime_error(e.what());
    }
    return states;
}

std::string cell(double v, const char* format = "%.8g") {
    if (!std::isfinite(v)) return "n/a";
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

ordered_json number(double v) { return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr); }

ordered_json phase_json(const StateProperties& s) {
    return {{"rho_mol_per_L", number(s.rho_mol_per_cc * 1000.0)},
            {"Z", number(s.Z)},
            {"a_res", number(s.a_res)},
            {"s_res_J_per_mol_K", number(s.s_res_J_per_mol_K)},
            {"u_res_kJ_per_mol", number(s.u_res_kJ_per_mol)},
            {"h_res_kJ_per_mol", number(s.h_res_kJ_per_mol)},
            {"g_res_kJ_per_mol", number(s.g_res_kJ_per_mol)},
            {"cv_res_J_per_mol_K", number(s.cv_res_J_per_mol_K)},
            {"cp_res_J_per_mol_K", number(s.cp_res_J_per_mol_K)},
            {"cp0_J_per_mol_K", number(s.cp0_J_per_mol_K)},
            {"cv_J_per_mol_K", number(s.cv_J_per_mol_K)},
            {"cp_J_per_mol_K", number(s.cp_J_per_mol_K)},
            {"speed_of_sound_m_per_s", number(s.speed_of_sound_m_per_s)},
            {"joule_thomson_K_per_MPa", number(s.joule_thomson_K_per_kPa * 1000.0)},
            {"isothermal_compressibility_per_MPa", number(s.isothermal_compressibility_per_kPa * 1000.0)}};
}

}  // namespace

int run_properties(const PropertiesOptions& options, const std::string& directory, std::ostream& console,
                   std::ostream& errors) {
    PropertiesModel m;
    std::vector<State> states;
    try {
        if (!options.database.empty()) {
            DatabaseQuery query;
            query.fluid = options.database;
            query.family = options.family;
            for (const std::string& o : options.options) {
                const size_t eq = o.find('=');
                if (eq == std::string::npos || eq == 0 || eq + 1 == o.size())
                    throw std::runtime_error("--option " + quoted_excerpt(o) + ": not NAME=CHOICE (e.g. dispersion=HR)");
                query.options.emplace_back(o.substr(0, eq), o.substr(eq + 1));
            }
            const DatabaseEntry& e = find_database_entry(shipped_parameter_database(), query);
            m.name = e.record.name;
            m.model = e.record.model;
            m.values = e.record.values;
            if (e.record.molar_mass_g_per_mol > 0.0) m.fluid.molar_mass_g_per_mol = e.record.molar_mass_g_per_mol;
            m.citation = e.source + ": " + entry_citation(e);
            m.database = {{"source", e.source}, {"reference", e.reference}, {"doi", e.doi}};
        } else {
            m = read_model(directory, options.file);
        }
        if (options.p_kPa.size() > 1 && options.p_kPa.size() != options.T_K.size())
            throw std::runtime_error("--p: " + std::to_string(options.p_kPa.size()) + " pressures for " +
                                     std::to_string(options.T_K.size()) + " temperatures (give one, or one per T)");
        for (size_t i = 0; i < options.T_K.size(); ++i)
            states.push_back({options.T_K[i], options.p_kPa.empty()       ? NAN
                                              : options.p_kPa.size() == 1 ? options.p_kPa[0]
                                                                          : options.p_kPa[i]});
        if (!options.states_file.empty())
            for (const State& s : read_states(path_in(directory, options.states_file))) states.push_back(s);
        if (states.empty()) throw std::runtime_error("no states: give --T (and --p) or --states FILE");
        for (const State& s : states)
            if (!(s.T_K > 0.0 && s.T_K <= 10000.0) || (!std::isnan(s.p_kPa) && !(s.p_kPa > 0.0)))
                throw std::runtime_error("the state T = " + shortest(s.T_K) + " K" +
                                         (std::isnan(s.p_kPa) ? "" : ", p = " + shortest(s.p_kPa) + " kPa") +
                                         " is outside 0 < T <= 10000 K, p > 0");
        const std::string refused = m.model.description().cannot_evaluate(m.model.options, m.values);
        if (!refused.empty()) throw std::runtime_error("the parameters cannot be evaluated: " + refused);
    } catch (const std::exception& e) {
        errors << "vlefit: " << e.what() << "\n";
        return exit_deck_error;
    }
    const FluidModel model = make_fluid_model(m.model, m.values);
    const FamilyDescription& family = m.model.description();
    // The model as the fit file names it: the family (not for the default
    // one), its options, its usual parameters under their record keys.
    ordered_json terms = ordered_json::object();
    if (m.model.family != 0) terms["family"] = family.name;
    for (int i = 0; i < family.option_count; ++i)
        terms[family.options[i].name] = family.options[i].choices[m.model.options[i]];
    ordered_json parameters = ordered_json::object();
    for (int j = 0; j < family.parameter_count; ++j)
        (family.parameters[j].fitted_by_default ? parameters : terms)[record_key(family.parameters[j])] = m.values[j];
    ordered_json doc = {{"program", {{"name", "vlefit"}, {"version", version_number()}}},
                        {"fluid", valid_utf8(m.name)},  // a file's stem need not be UTF-8
                        {"model", terms},
                        {"parameters", parameters},
                        {"ideal_gas_heat_capacity", m.fluid.cp0.given()},
                        {"states", ordered_json::array()}};
    if (!m.database.is_null()) doc["database"] = m.database;
    bool unsolved = false;
    std::string line = family.name;
    if (family.console_terms != nullptr) {
        line = family.console_terms(m.model.options);
    } else {
        for (int i = 0; i < family.option_count; ++i)
            line += std::string(", ") + family.options[i].name + " " + family.options[i].choices[m.model.options[i]];
    }
    console << "Properties of " << m.name << " (" << line << ")"
            << (m.fluid.cp0.given() ? "" : "; no ideal-gas heat capacity: cp, cv, w and the Joule-Thomson coefficient are n/a")
            << "\n";
    if (!m.citation.empty()) console << "  parameters of " << m.citation << "\n";
    bool saturation_header = false, state_header = false;
    for (const State& s : states) {
        const double B = second_virial_cc_per_mol(model, s.T_K);
        if (std::isnan(s.p_kPa)) {
            const SaturationProperties sat = saturation_properties(model, s.T_K, m.fluid);
            const bool ok = is_physical(sat.status);
            unsolved = unsolved || !ok;
            if (!saturation_header) {
                console << "  saturation: T_K psat_kPa rhoL_mol_per_L rhoV_mol_per_L hvap_kJ_per_mol cpL_J_per_mol_K "
                           "wL_m_per_s B_cm3_per_mol\n";
                saturation_header = true;
            }
            console << "  " << cell(s.T_K, "%.2f") << " ";
            if (ok) {
                console << cell(sat.p_kPa) << " " << cell(sat.liquid.rho_mol_per_cc * 1000.0) << " "
                        << cell(sat.vapour.rho_mol_per_cc * 1000.0) << " " << cell(sat.hvap_kJ_per_mol) << " "
                        << cell(sat.liquid.cp_J_per_mol_K) << " " << cell(sat.liquid.speed_of_sound_m_per_s) << " "
                        << cell(B) << "\n";
            } else {
                console << "no equilibrium at this temperature (above the model's critical point?) B " << cell(B) << "\n";
            }
            ordered_json j = {{"kind", "saturation"}, {"T_K", s.T_K}, {"solved", ok},
                              {"second_virial_cm3_per_mol", number(B)}};
            if (ok) {
                j["p_kPa"] = sat.p_kPa;
                j["hvap_kJ_per_mol"] = number(sat.hvap_kJ_per_mol);
                j["svap_J_per_mol_K"] = number(sat.svap_J_per_mol_K);
                j["liquid"] = phase_json(sat.liquid);
                j["vapour"] = phase_json(sat.vapour);
            }
            doc["states"].push_back(j);
        } else {
            const PressureState root = density_at_pressure(model, s.T_K, s.p_kPa);
            unsolved = unsolved || !root.found;
            if (!state_header) {
                console << "  at (T, p): T_K p_kPa rho_mol_per_L Z h_res_kJ_per_mol s_res_J_per_mol_K cv_J_per_mol_K "
                           "cp_J_per_mol_K w_m_per_s JT_K_per_MPa B_cm3_per_mol\n";
                state_header = true;
            }
            console << "  " << cell(s.T_K, "%.2f") << " " << cell(s.p_kPa) << " ";
            ordered_json j = {{"kind", "state"}, {"T_K", s.T_K}, {"p_kPa", s.p_kPa}, {"solved", root.found},
                              {"second_virial_cm3_per_mol", number(B)}};
            if (root.found) {
                const StateProperties at = state_properties(model, s.T_K, root.rho_mol_per_cc, m.fluid);
                console << cell(at.rho_mol_per_cc * 1000.0) << " " << cell(at.Z) << " " << cell(at.h_res_kJ_per_mol)
                        << " " << cell(at.s_res_J_per_mol_K) << " " << cell(at.cv_J_per_mol_K) << " "
                        << cell(at.cp_J_per_mol_K) << " " << cell(at.speed_of_sound_m_per_s) << " "
                        << cell(at.joule_thomson_K_per_kPa * 1000.0) << " " << cell(B) << "\n";
                j["phase"] = phase_json(at);
            } else {
                console << "no density of the model at this T and p\n";
            }
            doc["states"].push_back(j);
        }
    }
    if (!options.json_file.empty()) {
        const std::string target = path_in(directory, options.json_file);
        ReportFile file(target);
        if (!file.failed()) file.write(doc.dump(2) + "\n");
        if (file.failed() || !file.commit()) {
            errors << "vlefit: cannot write the results file \"" << options.json_file << "\": " << file.reason() << "\n";
            return exit_report_error;
        }
    }
    return unsolved ? exit_result_unusable : exit_ok;
}

}  // namespace vlefit
