#include "targets.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "toml_writer.hpp"

#include "data/binary_table.hpp"
#include "data/thermoml.hpp"
#include "data/thermoml_mixture.hpp"
#include "data/data_table.hpp"
#include "discard.hpp"
#include "driver/properties_command.hpp"
#include "driver/run_fit.hpp"
#include "fitfile/fit_file.hpp"
#include "fitfile/toml_check.hpp"
#include "driver/fit_file_options.hpp"
#include "report/export.hpp"
#include "report/parameter_database.hpp"

namespace vlefit_fuzz {

namespace fs = std::filesystem;

namespace {

// The files every target finds beside its input: small enough that a fit
// of them takes a moment (a mixture's one bubble point already takes 0.6 s
// in a Release build when a component associates); rows (rounded in the CSV,
// with uncertainties of its own) of the methane
// tables of examples/fit_your_own and tests/data. A fuzzed fit file may name
// any of them.
constexpr const char* webbook_table =
    "Temperature (K)\tPressure (MPa)\tDensity (l, mol/l)\tVolume (l, l/mol)\tDensity (v, mol/l)\n"
    "92.3865956\t0.0144805517871\t28.0012414885\t0.0357127022532446\t0.0190209915993\n"
    "99.2976193\t0.0319307374134\t27.4174056849\t0.03647318099650636\t0.0392987344586\n"
    "106.208643\t0.0630649759505\t26.8161609312\t0.037290945656450115\t0.0733091751664\n"
    "113.1196667\t0.114015450606\t26.1941937764\t0.03817639926375451\t0.126176688227\n"
    "120.0306904\t0.191846349846\t25.5476161912\t0.03914259524317008\t0.203730298304\n";

constexpr const char* csv_table =
    "# methane, saturation\n"
    "T_K,psat_kPa,rhoL_mol_per_L,u_psat_kPa\n"
    "92.3865956,14.4806,28.0012,0.01\n"
    "99.2976193,31.9307,27.4174,0.02\n"
    "106.208643,63.065,26.8162,0.05\n"
    "113.1196667,114.015,26.1942,0.05\n"
    "120.0306904,191.846,25.5476,0.1\n";

constexpr const char* binary_table =
    "# methane + ethane, bubble points\n"
    "T_K,x1,y1,p_kPa,rhoL_mol_per_cc\n"
    "200,0.5,0.913020320724,2638.84264582,0.0182450780676\n";


constexpr const char* parameter_record = R"({
  "format": "vlefit parameters",
  "version": 1,
  "name": "methane",
  "molar_mass_g_per_mol": 16.043,
  "model": {"dispersion": "PC", "association": "none", "polar": "none", "e_ii_K": 0.0, "moment": 0.0, "xp": 0.0},
  "parameters": {"v00_cc_per_mol": 21.26536547583872, "u0_K": 148.6962255993824, "m": 1.0164799393237018,
                 "kappa": 0.0, "epsilon_K": 0.0}
}
)";

constexpr const char* results_document = R"({
  "deck": "methane.toml",
  "model": {"dispersion": "PC", "polar_term": "none", "association_sites": 0, "moment": 0.0, "xp": 0.0, "e_ii_K": 0.0},
  "parameters": {"v00": {"value": 21.26536547583872}, "u0": {"value": 148.6962255993824},
                 "m": {"value": 1.0164799393237018}, "kappa": {"value": 0.0}, "epsilon": {"value": 0.0}}
}
)";

// The mixture whose first component is the fuzzed results document.
constexpr const char* mixture_fit_file =
    "[[component]]\nresult = \"result.json\"\n\n"
    "[[component]]\nname = \"ethane\"\ndispersion = \"PC\"\nm = 1.6069\nsigma_A = 3.5206\nu0_K = 191.42\n\n"
    "[mixture]\nkij = { start = 0.0, fixed = true }\n\n"
    "[[data]]\nfile = \"mix.csv\"\n";

// A fit file that starts every parameter from the fuzzed record.
constexpr const char* record_fit_file =
    "[model]\ndispersion = \"PC\"\n[parameters]\nstart_from = \"record.json\"\n[[data]]\nfile = \"methane.csv\"\n";

void write(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) throw std::runtime_error("fuzz target: cannot write " + path.string());
}

// Empties the folder and writes the fixed files.
void reset(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    write(folder / "webbook.txt", webbook_table);
    write(folder / "methane.csv", csv_table);
    write(folder / "mix.csv", binary_table);
    write(folder / "record.json", parameter_record);
    write(folder / "result.json", results_document);
}

std::string unprefixed_error_line(const std::string& errors) {
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("vlefit: ", 0) != 0) return "an error line without the program's prefix: \"" + line + "\"";
    return {};
}

// `quiet_status`: the one failing status that may come without an error line
// (properties' state without a solution, which its row says).
std::string checked(int status, int highest, const std::string& errors, int quiet_status = -1) {
    if (status < vlefit::exit_ok || status > highest)
        return "exit status " + std::to_string(status) + " is none of the program's";
    if (status != vlefit::exit_ok && status != quiet_status && errors.empty())
        return "exit status " + std::to_string(status) + " without a word";
    return unprefixed_error_line(errors);
}

// Every error line must be one of the program's: the reader escapes what it
// quotes of a fit file (keys, values, toml++'s description of a syntax
// error), so no newline of the file breaks a message's line.
std::string run_fit_file(const fs::path& folder, const std::string& fit_file, bool documents) {
    vlefit::CommandLine options;
    options.fit_file = fit_file;
    options.extended = options.no_pause = true;
    options.fit_threads = 1;
    if (documents) {
        options.json_file = "out.json";
        options.csv_file = "out.csv";
    }
    DiscardBuffer discard;
    std::ostream console(&discard);
    std::ostringstream errors;
    std::istringstream keyboard;
    const int status = vlefit::run_fit({folder.string(), console, errors, keyboard, options});
    return checked(status, vlefit::exit_result_unusable, errors.str());
}

std::string run_properties(const fs::path& folder, vlefit::PropertiesOptions options) {
    DiscardBuffer discard;
    std::ostream console(&discard);
    std::ostringstream errors;
    const int status = vlefit::run_properties(options, folder.string(), console, errors);
    return checked(status, vlefit::exit_result_unusable, errors.str(), vlefit::exit_result_unusable);
}

// A path that leaves the folder it is taken from.
bool leaves_folder(const std::string& path) {
    if (path.empty()) return false;
    if (path.front() == '/') return true;
    for (const fs::path& part : fs::path(path))
        if (part == "..") return true;
    return false;
}

// Replaces the strings of `node` (all of them: any may be a path) that
// leave the folder; returns whether it changed any.
bool confine(toml::node& node) {
    bool changed = false;
    if (toml::table* t = node.as_table()) {
        for (auto&& [key, value] : *t) changed |= confine(value);
    } else if (toml::array* a = node.as_array()) {
        for (toml::node& n : *a) changed |= confine(n);
    } else if (toml::value<std::string>* s = node.as_string()) {
        std::string& text = s->get();
        const size_t colon = text.find(':');
        if (leaves_folder(text)) {
            text = "outside";
            changed = true;
        } else if (colon != std::string::npos && leaves_folder(text.substr(colon + 1))) {
            text = text.substr(0, colon + 1) + "outside";
            changed = true;
        }
    }
    return changed;
}

// Fixes a mixture's interaction parameter at its start; returns whether it
// changed the document.
bool fix_interaction(toml::table& root) {
    if (!root.contains("component")) return false;
    toml::node* node = root.get("mixture");
    if (node == nullptr) {
        root.insert("mixture", toml::table{{"kij", toml::table{{"start", 0.0}, {"fixed", true}}}});
        return true;
    }
    toml::table* mixture = node->as_table();
    if (mixture == nullptr) return false;  // refused by the reader
    bool changed = false;
    bool any = false;
    for (const char* key : {"kij", "kij_a", "kij_b"}) {
        toml::node* k = mixture->get(key);
        if (k == nullptr) continue;
        any = true;
        if (toml::table* t = k->as_table()) {
            const toml::node* fixed = t->get("fixed");
            if (fixed == nullptr || !fixed->is_boolean()) continue;  // unfixed only when it is a boolean
            if (!fixed->as_boolean()->get()) {
                t->insert_or_assign("fixed", true);
                changed = true;
            }
        } else if (k->is_number()) {
            const double start = k->value<double>().value_or(0.0);
            mixture->insert_or_assign(key, toml::table{{"start", start}, {"fixed", true}});
            changed = true;
        }
    }
    if (!any) {
        mixture->insert("kij", toml::table{{"start", 0.0}, {"fixed", true}});
        changed = true;
    }
    return changed;
}

// Caps [fit] starts at 2 and bootstrap at 20 replicas (the fewest the reader
// takes), so that a fit's work stays bounded; returns whether it changed any.
bool cap_work(toml::table& root) {
    toml::table* fit = root["fit"].as_table();
    if (fit == nullptr) return false;
    bool changed = false;
    for (const auto& [key, most] : {std::pair<const char*, int64_t>{"starts", 2}, {"bootstrap", 20}})
        if (toml::value<int64_t>* n = (*fit)[key].as_integer(); n != nullptr && n->get() > most) {
            n->get() = most;
            changed = true;
        }
    return changed;
}

}  // namespace

const char* target_name(Target t) {
    switch (t) {
        case Target::fit_file: return "fit_file";
        case Target::data_table: return "data_table";
        case Target::binary_table: return "binary_table";
        case Target::states: return "states";
        case Target::record: return "record";
        case Target::mixture_result: return "mixture_result";
        case Target::thermoml: return "thermoml";
    }
    return "?";
}

RunFolder::RunFolder() {
    std::string name = (fs::temp_directory_path() / "vlefit-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) std::abort();
    dir_ = fs::path(name) / "run";
    fs::create_directory(dir_);
}

RunFolder::~RunFolder() {
    std::error_code ec;
    fs::remove_all(dir_.parent_path(), ec);
}

std::string confined_fit_file(std::string_view text) {
    // toml++ reads here only what the program's reader would hand it: text
    // its byte check refuses is written as it is, and the reader refuses it.
    const vlefit::TomlCheck check = vlefit::check_toml_text(text);
    if (!check.ok()) return std::string(text);
    toml::table root;
    try {
        root = toml::parse(check.text);
    } catch (const toml::parse_error&) {
        return std::string(text);  // the reader refuses it
    }
    const bool paths = confine(root);
    const bool mixture = fix_interaction(root);
    const bool work = cap_work(root);
    if (!paths && !mixture && !work) return std::string(text);
    return toml_text(root);
}

namespace {

std::string run_once(Target t, std::string_view input, const fs::path& folder) {
    if (t != Target::data_table && t != Target::binary_table) reset(folder);  // the tables are parsed from memory
    const bool odd = input.size() % 2 == 1;  // odd inputs write documents as well
    switch (t) {
        case Target::fit_file:
            write(folder / "fit.toml", confined_fit_file(input));
            return run_fit_file(folder, "fit.toml", odd);
        case Target::data_table: {
            vlefit::data::ReadOptions options;
            if (odd) options.molar_mass_g_per_mol = 16.043;
            try {
                vlefit::data::parse_data_table(input, "table.csv", options);
            } catch (const vlefit::data::DataError&) {
            }
            return {};
        }
        case Target::thermoml:
            try {
                // As a fit file's [[data]] takes it: the compound's points, then as a table.
                const vlefit::data::ThermoMLData data =
                    vlefit::data::parse_thermoml(input, "data.xml", odd ? "74-82-8" : "methane", 16.043);
                vlefit::data::thermoml_table(data);
            } catch (const vlefit::data::DataError&) {
            }
            try {
                // The same bytes as a mixture's VLE data (methane + ethane), then as a binary table.
                const vlefit::data::MixtureVleData mixture = vlefit::data::parse_thermoml_vle(
                    input, "data.xml", odd ? std::vector<std::string>{"74-82-8", "74-84-0"} : std::vector<std::string>{"methane", "ethane"});
                vlefit::data::binary_vle_table(mixture);
            } catch (const vlefit::data::DataError&) {
            }
            return {};
        case Target::binary_table:
            try {
                vlefit::data::parse_binary_table(input, "mix.csv");
            } catch (const vlefit::data::DataError&) {
            }
            // The same bytes as a table of a ternary whose columns name the
            // components (one name holding the "-" of a pair).
            try {
                vlefit::data::parse_mixture_table(input, "mix.csv", {"methane", "ethane", "n-hexane"});
            } catch (const vlefit::data::DataError&) {
            }
            return {};
        case Target::states: {
            write(folder / "states.csv", input);
            vlefit::PropertiesOptions options;
            options.file = "record.json";
            options.states_file = "states.csv";
            if (odd) options.json_file = "properties.json";
            return run_properties(folder, options);
        }
        case Target::record: {
            // The bytes as another program's file (with themselves as its
            // association file on odd inputs) and as a parameter database file.
            for (vlefit::ExportFormat f :
                 {vlefit::ExportFormat::feos, vlefit::ExportFormat::clapeyron, vlefit::ExportFormat::teqp}) {
                try {
                    const std::string text(input);
                    vlefit::parse_foreign_parameters(f, text, odd ? text : std::string(), "record.json");
                } catch (const vlefit::ParameterRecordError&) {
                }
            }
            try {
                vlefit::parse_parameter_database(input, "database.json");
            } catch (const vlefit::ParameterDatabaseError&) {
            }
            try {
                vlefit::parse_parameter_record(input, "record.json");
            } catch (const vlefit::ParameterRecordError&) {
                return {};
            }
            write(folder / "record.json", input);
            write(folder / "fit.toml", record_fit_file);
            // As start_from of a fit file.
            try {
                vlefit::FitFile file = vlefit::read_fit_file((folder / "fit.toml").string());
                vlefit::start_from_record(file);
            } catch (const vlefit::FitFileError&) {
            }
            // As the model of `vlefit properties`: one saturated state, or
            // one at a pressure.
            vlefit::PropertiesOptions options;
            options.file = "record.json";
            options.T_K = {120.0};
            if (odd) options.p_kPa = {1000.0};
            return run_properties(folder, options);
        }
        case Target::mixture_result:
            write(folder / "result.json", input);
            write(folder / "mixture.toml", mixture_fit_file);
            return run_fit_file(folder, "mixture.toml", odd);
    }
    return {};
}

}  // namespace

std::string run_target(Target t, std::string_view input, const fs::path& folder) {
    std::string fault = run_once(t, input, folder);
    if (fault.empty())
        for (const auto& entry : fs::directory_iterator(folder.parent_path()))
            if (entry.path() != folder) fault = "wrote beside its folder: " + entry.path().string();
    return fault;
}

}  // namespace vlefit_fuzz
