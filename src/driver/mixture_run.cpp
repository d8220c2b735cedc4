#include "driver/mixture_run.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/binary_table.hpp"
#include "data/thermoml_mixture.hpp"
#include "driver/output_places.hpp"
#include "input/input_file.hpp"
#include "input/text_excerpt.hpp"
#include "mixture/kij_fit.hpp"
#include "report/file_target.hpp"
#include "report/mixture_figures.hpp"
#include "report/mixture_results.hpp"
#include "report/report_file.hpp"

namespace vlefit {

namespace {

namespace fs = std::filesystem;

// A component as the mixture takes it: from the file's values, or from a
// pure fit's results document (its model and fitted parameters). Every value
// of the document is checked: a name it does not know, a number where a name
// belongs, a site count that is not 0, 2, 3 or 4, a parameter outside the
// ranges of a fit file's starts are errors naming the document and the key.
MixtureComponent component_of(const ComponentEntry& c) {
    if (c.result.empty()) {
        std::string error;
        const std::optional<EosModel> model = component_model(c.model, c.values, error);
        if (!model) throw std::runtime_error(c.name + ": " + error);
        return {c.name, *model};
    }
    const std::string at = escaped_text(c.result) + " (the [[component]] of line " + std::to_string(c.line) + ")";
    const InputText input = read_input_file(c.result, InputKind::results_document, NamedBy::file);
    if (!input.ok()) throw std::runtime_error(at + ": " + input.reason);
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(input.text);
    } catch (const nlohmann::json::parse_error& e) {
        // Not quoted: the parser's message holds the text it read last.
        throw std::runtime_error(at + ": not a results document of a pure fit (not JSON: byte " +
                                 std::to_string(e.byte) + ")");
    }
    const auto refuse = [&](const std::string& key, const std::string& why) -> std::runtime_error {
        return std::runtime_error(at + ": " + key + ": " + why);
    };
    const auto member = [&](const nlohmann::json& object, const char* name, const std::string& key) -> const nlohmann::json& {
        if (!object.is_object() || !object.contains(name))
            throw refuse(key, "missing (not a results document of a pure fit?)");
        return object.at(name);
    };
    const auto text = [&](const nlohmann::json& object, const char* name, const std::string& key) {
        const nlohmann::json& v = member(object, name, key);
        if (!v.is_string()) throw refuse(key, "must be a string");
        return v.get<std::string>();
    };
    const auto real = [&](const nlohmann::json& object, const char* name, const std::string& key) {
        const nlohmann::json& v = member(object, name, key);
        if (!v.is_number()) throw refuse(key, "must be a number");
        const double x = v.get<double>();
        if (!std::isfinite(x)) throw refuse(key, "must be finite");
        return x;
    };
    const nlohmann::json& model = member(doc, "model", "model");
    // A pure fit of another family: the mixture layer says why it has no
    // mixture form.
    if (model.is_object() && model.contains("family")) {
        const std::string family = text(model, "family", "model.family");
        const int index = family_index(family);
        if (index < 0) throw refuse("model.family", quoted_excerpt(family) + " is not a family of this program");
        if (index != 0) {
            ModelChoice choice;
            choice.family = index;
            std::string error;
            component_model(choice, ParameterValues{}, error);
            throw refuse("model.family", error);
        }
    }
    ModelSpec terms;
    const std::string dispersion = text(model, "dispersion", "model.dispersion");
    if (dispersion == "PC") terms.dispersion = Dispersion::pc;
    else if (dispersion == "HR") terms.dispersion = Dispersion::hr;
    else throw refuse("model.dispersion", "\"" + dispersion + "\" is not one of \"PC\", \"HR\"");
    const std::string polar = text(model, "polar_term", "model.polar_term");
    if (polar == "none") terms.polar = PolarTerm::none;
    else if (polar == "dipolar") terms.polar = PolarTerm::dipolar;
    else if (polar == "quadrupolar") terms.polar = PolarTerm::quadrupolar;
    else throw refuse("model.polar_term", "\"" + polar + "\" is not one of \"none\", \"dipolar\", \"quadrupolar\"");
    const nlohmann::json& sites = member(model, "association_sites", "model.association_sites");
    if (!sites.is_number_integer()) throw refuse("model.association_sites", "must be one of the integers 0, 2, 3, 4");
    switch (sites.get<long long>()) {
        case 0: terms.association = AssociationScheme::none; break;
        case 2: terms.association = AssociationScheme::two_site; break;
        case 3: terms.association = AssociationScheme::three_site; break;
        case 4: terms.association = AssociationScheme::four_site; break;
        default: throw refuse("model.association_sites", std::to_string(sites.get<long long>()) + " is not one of 0, 2, 3, 4");
    }
    terms.moment = real(model, "moment", "model.moment");
    terms.xp = real(model, "xp", "model.xp");
    terms.e_ii_K = real(model, "e_ii_K", "model.e_ii_K");
    const nlohmann::json& p = member(doc, "parameters", "parameters");
    const auto value = [&](const char* name) {
        const std::string key = std::string("parameters.") + name;
        return real(member(p, name, key), "value", key + ".value");
    };
    const SegmentParameters parameters{value("v00"), value("u0"), value("m"), value("kappa"), value("epsilon")};
    const std::string bad = parameter_range_error(family_at(0), saft::values_of(parameters, terms));
    if (!bad.empty()) throw refuse("parameters", bad);
    std::string name = c.name;
    if (name.empty()) {
        const nlohmann::json* deck = doc.contains("deck") ? &doc.at("deck") : nullptr;
        if (deck != nullptr && !deck->is_string()) throw refuse("deck", "must be a string");
        name = fs::path(deck != nullptr ? deck->get<std::string>() : c.result).stem().string();
    }
    return {name, EosModel(terms, parameters)};
}

std::string number(double v, const char* format = "%.6g") {
    if (!std::isfinite(v)) return "n/a";
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

bool write_text(const RunEnvironment& env, const std::string& path, const std::string& text) {
    ReportFile file(path_in(env.directory, path));
    if (!file.failed()) file.write(text);
    if (file.failed() || !file.commit()) {
        env.errors << "vlefit: cannot write the results file \"" << path << "\": " << file.reason() << "\n";
        return false;
    }
    return true;
}

std::string datum_number(double v, const char* format) { return std::isfinite(v) ? number(v, format) : "n/a"; }

// The fit of named pairs over data of every kind (N components).
int run_mixture_fit_n(const RunEnvironment& env, const FitFile& file, const std::vector<MixtureComponent>& components) {
    std::ostream& console = env.console;
    const CommandLine& o = env.options;
    const auto given = [&](const char* option) { return o.given.count(option) > 0; };
    const auto refused = [&](const std::string& what, int status = exit_deck_error) {
        console.flush();
        env.errors << "vlefit: " << file.path << ": " << what << "\n";
        return status;
    };
    const std::string plot_dir = given("--plot") ? o.plot_dir : file.output.plot;
    if (!plot_dir.empty())
        return refused(std::string(given("--plot") ? "--plot" : "[output] plot") +
                           ": the figures are drawn for a binary fit of [mixture] kij; a fit of named pairs "
                           "writes json and csv",
                       given("--plot") ? exit_usage_error : exit_deck_error);

    std::vector<PairSetting> pairs;
    std::vector<PairInteraction> start_pairs;
    for (const PairEntry& p : file.mixture.pairs) {
        const InteractionParameter k{p.a, p.b_K};
        pairs.push_back({p.i, p.j, p.name, p.inverse_T ? KijForm::inverse_T : KijForm::constant, k, p.fixed});
        start_pairs.push_back({p.i, p.j, k});
    }
    if (!file.mixture.named_pairs && components.size() == 2) {
        // A binary's [mixture] kij, kij_a and kij_b as its one pair.
        const InteractionParameter k{file.mixture.kij_a_start, file.mixture.kij_b_K_start};
        pairs.push_back({0, 1, components[0].name + "-" + components[1].name,
                         file.mixture.inverse_T ? KijForm::inverse_T : KijForm::constant, k, file.mixture.fixed});
        start_pairs.push_back({0, 1, k});
    }
    const PcSaftMixtureBuild build = make_pc_saft_mixture(components, start_pairs);
    if (!build.mixture) return refused(build.error);

    std::vector<std::string> names;
    for (const MixtureComponent& c : components) names.push_back(c.name);
    std::vector<MixtureDatum> data;
    for (const DataFileEntry& entry : file.data) {
        if (entry.weight)
            return refused("[[data]] weight (line " + std::to_string(entry.line) +
                           "): a mixture fit weighs its compositions by [mixture] vapour_weight");
        if (entry.thermoml)
            return refused("[[data]] (line " + std::to_string(entry.line) +
                           "): a ThermoML file is read by the fit of two components without named pairs; give its "
                           "points of more components as a table naming them");
        try {
            std::optional<data::MixtureDataKind> kind;
            if (!entry.mixture_kind.empty()) kind = data::mixture_data_kind_of(entry.mixture_kind);
            const data::MixtureDataTable table = data::read_mixture_table(entry.path, names, kind);
            for (const data::MixtureDataPoint& p : table.points) {
                const double T = p.T_K.value_or(NAN);
                if ((entry.T_min_K && T < *entry.T_min_K) || (entry.T_max_K && T > *entry.T_max_K)) continue;
                MixtureDatum d;
                d.kind = static_cast<MixtureDatumKind>(static_cast<int>(table.kind));
                d.T_K = T;
                d.p_kPa = p.p_kPa.value_or(NAN);
                d.x = p.x;
                d.y = p.y;
                d.x_liquid1 = p.x_liquid1;
                d.x_liquid2 = p.x_liquid2;
                d.file = entry.file;
                d.line = p.line;
                data.push_back(d);
            }
        } catch (const data::DataError& e) {
            console.flush();
            env.errors << "vlefit: " << e.what() << " (the [[data]] of " << file.path << ", line " << entry.line << ")\n";
            return exit_deck_error;
        }
    }
    if (data.empty()) return refused("no data point within T_min_K to T_max_K");

    MixtureFitSettings settings;
    settings.composition_weight = file.mixture.vapour_weight;
    settings.use_compositions = file.mixture.vapour_weight != 0.0;
    const MixtureFitResult result = fit_mixture_interactions(*build.mixture, data, pairs, settings);
    if (!result.error.empty() && result.points.empty()) {
        if (result.error.rfind("fewer residuals", 0) == 0) {
            // Where the fitted parameters are given.
            const int line = file.mixture.named_pairs ? file.mixture.kij_line : file.mixture.line;
            console.flush();
            env.errors << "vlefit: " << file.path << (line > 0 ? ", line " + std::to_string(line) : std::string())
                       << ": " << (file.mixture.named_pairs ? "[mixture.kij]" : "[mixture]") << ": " << result.error
                       << " (" << data.size() << (data.size() == 1 ? " point" : " points") << " in the [[data]] files)\n";
            return exit_too_few_points;
        }
        return refused(result.error);
    }
    PcSaftMixture answer = *build.mixture;
    for (std::size_t p = 0; p < pairs.size(); ++p) answer = with_pair_interaction(answer, pairs[p].i, pairs[p].j, result.kij[p]);

    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : " + ") + n;
    console << "Mixture fit file " << o.fit_file << ": " << joined << ", " << data.size() << " points\n";
    console << " kind                T_K        p_kPa      model      dev_%      status      source\n";
    for (const MixtureDatumResult& p : result.points) {
        const MixtureDatum& d = p.datum;
        char kind[32];
        std::snprintf(kind, sizeof kind, "%-19s", mixture_datum_kind_name(d.kind));
        const bool pressure = d.kind == MixtureDatumKind::bubble_pressure || d.kind == MixtureDatumKind::dew_pressure;
        const bool lle = d.kind == MixtureDatumKind::liquid_liquid;
        const double model = lle ? NAN : pressure ? p.p_model_kPa : p.T_model_K;
        console << " " << kind << " " << datum_number(d.T_K, "%-10.2f") << " " << datum_number(d.p_kPa, "%-10.5g") << " "
                << (p.has_model() && !lle ? number(model, "%-10.5g") : std::string("n/a       ")) << " "
                << (p.has_model() && !lle ? number(p.deviation_percent, "%-10.3f") : std::string("n/a       ")) << " "
                << p.status << (p.roots > 1 ? " (" + std::to_string(p.roots) + " roots)" : std::string()) << " "
                << escaped_text(d.file) << ":" << d.line;
        // A tie line: the first component's mole fraction in each liquid,
        // measured and of the model.
        if (lle && !d.x_liquid1.empty() && !d.x_liquid2.empty())
            console << " " << names[0] << ": " << number(d.x_liquid1[0], "%.4f") << " / "
                    << (p.has_model() ? number(p.x_liquid1_model[0], "%.4f") : std::string("n/a")) << ", "
                    << number(d.x_liquid2[0], "%.4f") << " / "
                    << (p.has_model() ? number(p.x_liquid2_model[0], "%.4f") : std::string("n/a"));
        console << "\n";
    }
    console << " " << (result.failed() ? "Failed (no point solved) at" : result.fitted ? "Fitted" : "Evaluated at")
            << " k_ij:";
    for (const MixtureFitParameter& k : result.parameters)
        console << " " << k.pair << " " << k.name << " = " << number(k.value)
                << (k.standard_error ? " +- " + number(*k.standard_error, "%.2g") : std::string())
                << (k.fitted ? "" : " (held)") << ";";
    console << "\n AAD";
    if (result.aad_p_percent) console << " p " << number(*result.aad_p_percent, "%.4g") << " %";
    if (result.aad_T_percent) console << " T " << number(*result.aad_T_percent, "%.4g") << " %";
    if (!result.aad_p_percent && !result.aad_T_percent) console << " n/a";
    if (result.aad_composition) console << ", mean |z - z_exp| " << number(*result.aad_composition, "%.4g");
    console << "; " << result.solved_points << " of " << result.points.size() << " points solved";
    if (result.report) console << "; " << result.report->iterations << " iterations";
    console << "\n";

    FitFile placed = file;
    const OutputPlacement placement = place_fit_file_outputs(placed, o, env.directory);
    if (placement.status != 0) {
        console.flush();
        env.errors << "vlefit: " << placement.error << "\n";
        return placement.status;
    }
    const std::string json_file = given("--json") ? o.json_file : file.output.json;
    const std::string csv_file = given("--csv") ? o.csv_file : file.output.csv;
    if (!json_file.empty() && !write_text(env, json_file, mixture_fit_results_json(answer, result).dump(2) + "\n"))
        return exit_report_error;
    if (!csv_file.empty() && !write_text(env, csv_file, mixture_fit_points_csv(answer, result))) return exit_report_error;
    console.flush();
    for (const std::string& line : mixture_fit_problems(result, settings.unsolved_run_limit))
        env.errors << "vlefit: " << line << "\n";
    return result.usable() ? exit_ok : exit_result_unusable;
}

}  // namespace

MixtureFit fit_mixture_file(const FitFile& file, const CommandLine& o) {
    MixtureFit out;
    const auto given = [&](const char* option) { return o.given.count(option) > 0; };
    const auto fail = [&](int status, const std::string& message) {
        out.status = status;
        out.error = message;
        return out;
    };
    // What a mixture fit does not take.
    // (A batch marks --html and --export given to pass over a fit file's
    // own [output]: what counts is whether they ask for a document.)
    const auto asked = [&](const std::string& option) {
        if (option == "--html") return !o.html_file.empty();
        if (option == "--export") return !o.exports.empty();
        return given(option.c_str());
    };
    for (const char* option : {"--fix", "--weights", "--bounds", "--starts", "--bootstrap", "--seed", "--html", "--export"})
        if (asked(option))
            return fail(exit_usage_error,
                        std::string(option) + " is an option of pure-fluid fits; a mixture fit takes --json, --csv, --plot");
    const auto refused = [&](const std::string& what) { return fail(exit_deck_error, file.path + ": " + what); };
    if (file.fit.starts || file.fit.bootstrap || file.fit.bounded)
        return refused("[fit]: starts, bootstrap and bounded are settings of pure-fluid fits");
    if (!file.output.html.empty() || !file.output.exports.empty())
        return refused("[output]: a mixture fit writes json, csv and plot");
    if (file.data.empty()) return refused("no [[data]] entry: at least one binary VLE data file is needed");

    try {
        for (const ComponentEntry& c : file.components) out.components.push_back(component_of(c));
    } catch (const std::exception& e) {
        return fail(exit_deck_error, e.what());
    }
    // A fit of named pairs, of more than two components, of data of a stated
    // kind or in tables whose columns name the components: the N-component
    // fit; today's binary files keep the binary fit.
    bool n_form = file.mixture.named_pairs || out.components.size() != 2;
    for (const DataFileEntry& entry : file.data) {
        if (n_form) break;
        if (!entry.mixture_kind.empty()) n_form = true;
        if (entry.thermoml) continue;  // a binary's ThermoML file: the binary fit
        const InputText text = read_input_file(entry.path, InputKind::data_table, NamedBy::file);
        if (text.ok() && data::names_components(text.text)) n_form = true;
    }
    if (n_form) {
        out.n_components = true;
        return fail(exit_usage_error, file.path +
                                          ": a fit of named pairs or of more than two components is a fit of the "
                                          "command line (vlefit fit)");
    }
    const InteractionParameter start{file.mixture.kij_a_start, file.mixture.kij_b_K_start};
    const MixtureBuild build = make_binary_mixture(out.components[0], out.components[1], start);
    if (!build.mixture) return refused(build.error);

    std::vector<BinaryPoint>& data = out.data;
    for (const DataFileEntry& entry : file.data) {
        if (entry.weight) return refused("[[data]] weight (line " + std::to_string(entry.line) + "): a mixture fit weighs its "
                                         "vapour compositions by [mixture] vapour_weight");
        try {
            // A ThermoML file: the bubble points of the two compounds, with
            // their stated uncertainties, as the binary table of a CSV file.
            const data::BinaryVleTable table =
                entry.thermoml ? data::binary_vle_table(data::read_thermoml_vle(entry.path, entry.compounds))
                               : data::read_binary_table(entry.path);
            for (const data::BinaryVlePoint& p : table.points) {
                if ((entry.T_min_K && p.T_K < *entry.T_min_K) || (entry.T_max_K && p.T_K > *entry.T_max_K)) continue;
                BinaryPoint b;
                b.T_K = p.T_K;
                b.x1 = p.x1;
                b.y1 = p.y1;
                b.p_kPa = p.p_kPa;
                b.line = p.line;
                b.u_p_kPa = p.u_p_kPa;
                b.u_y1 = p.u_y1;
                data.push_back(b);
            }
        } catch (const data::DataError& e) {
            return fail(exit_deck_error, std::string(e.what()) + " (the [[data]] of " + file.path + ", line " +
                                             std::to_string(entry.line) + ")");
        }
    }
    if (data.empty()) return refused("no data point within T_min_K to T_max_K");

    KijFitSettings& settings = out.settings;
    settings.fit = !file.mixture.fixed;
    settings.form = file.mixture.inverse_T ? KijForm::inverse_T : KijForm::constant;
    settings.start = start;
    settings.vapour_weight = file.mixture.vapour_weight;
    KijFitResult result = fit_interaction(*build.mixture, data, settings);
    if (!result.error.empty() && result.points.empty()) return refused(result.error);
    out.run.emplace(MixtureRun{with_interaction(*build.mixture, result.kij), settings.form, std::move(result)});
    return out;
}

int run_mixture_fit(const RunEnvironment& env, const FitFile& file) {
    std::ostream& console = env.console;
    const CommandLine& o = env.options;
    const auto given = [&](const char* option) { return o.given.count(option) > 0; };
    const MixtureFit fit = fit_mixture_file(file, o);
    if (fit.n_components) return run_mixture_fit_n(env, file, fit.components);
    if (!fit.run) {
        console.flush();
        env.errors << "vlefit: " << fit.error << "\n";
        return fit.status;
    }
    const std::vector<MixtureComponent>& components = fit.components;
    const std::vector<BinaryPoint>& data = fit.data;
    const KijFitSettings& settings = fit.settings;
    const MixtureRun& run = *fit.run;
    const KijFitResult& result = run.result;
    console << "Mixture fit file " << o.fit_file << ": " << components[0].name << " + " << components[1].name << ", "
            << data.size() << " bubble points\n";
    console << " T_K        x1        p_kPa      p_model_kPa  dev_%      y1         y1_model   status\n";
    for (const BinaryPointResult& p : result.points) {
        const bool solved = p.status == EquilibriumStatus::solved;
        console << " " << number(p.datum.T_K, "%-10.2f") << " " << number(p.datum.x1, "%-9.4f") << " "
                << number(p.datum.p_kPa, "%-10.5g") << " " << (solved ? number(p.p_model_kPa, "%-12.5g") : "n/a         ")
                << " " << (solved ? number(p.p_deviation_percent, "%-10.3f") : "n/a       ") << " "
                << (p.datum.y1 ? number(*p.datum.y1, "%-10.4f") : "          ") << " "
                << (solved ? number(p.y1_model, "%-10.4f") : "n/a       ") << " " << equilibrium_status_name(p.status)
                << "\n";
    }
    console << " " << (result.failed() ? "Failed (no point solved) at" : result.fitted ? "Fitted" : "Evaluated at")
            << " k_ij:";
    for (const KijParameter& k : result.parameters)
        console << " " << k.name << " = " << number(k.value)
                << (k.standard_error ? " +- " + number(*k.standard_error, "%.2g") : std::string());
    console << "\n AAD p " << (result.aad_p_percent ? number(*result.aad_p_percent, "%.4g") + " %" : std::string("n/a"));
    if (result.aad_y1) console << ", mean |y1 - y1_exp| " << number(*result.aad_y1, "%.4g");
    console << "; " << result.solved_points << " of " << result.points.size() << " points solved";
    if (result.report) console << "; " << result.report->iterations << " iterations";
    console << "\n";

    // The places of the file's documents, checked when the run began, once
    // more now (a file may have taken one during the fit).
    FitFile placed = file;
    const OutputPlacement placement = place_fit_file_outputs(placed, o, env.directory);
    if (placement.status != 0) {
        console.flush();
        env.errors << "vlefit: " << placement.error << "\n";
        return placement.status;
    }
    // The command line's documents, else the file's (a batch gives every
    // option, so that a fit file's own [output] is passed over).
    const std::string json_file = given("--json") ? o.json_file : file.output.json;
    const std::string csv_file = given("--csv") ? o.csv_file : file.output.csv;
    const std::string plot_dir = given("--plot") ? o.plot_dir : file.output.plot;
    if (!json_file.empty() && !write_text(env, json_file, mixture_results_json(run).dump(2) + "\n")) return exit_report_error;
    if (!csv_file.empty() && !write_text(env, csv_file, mixture_points_csv(result))) return exit_report_error;
    if (!plot_dir.empty()) {
        const std::string folder = path_in(env.directory, plot_dir);
        std::error_code ec;
        fs::create_directories(folder, ec);
        const WriteResult written = write_phase_diagram_figures(folder, phase_diagram_figures(run));
        if (!written.ok) {
            env.errors << written.error << "\n";
            return exit_report_error;
        }
    }
    console.flush();
    for (const std::string& line : mixture_fit_problems(result, settings.unsolved_run_limit)) env.errors << "vlefit: " << line << "\n";
    return result.usable() ? exit_ok : exit_result_unusable;
}

namespace {

// How a fit's problems name its points and its answer.
struct ProblemWords {
    const char* budget_cause;  // after "spent before it converged"
    const char* point;         // "point", "bubble point"
    const char* answer;        // "the k_ij are", "k_ij is"
};

template <class Result>
std::vector<std::string> fit_problems(const Result& result, int unsolved_run_limit, const ProblemWords& w) {
    std::vector<std::string> lines;
    const std::string best = std::string(w.answer) + " the best found, not an optimum";
    if (result.report && result.report->outcome == LeastSquaresStatus::stopped_by_caller) {
        if (result.stop == KijFitStop::budget_spent)
            lines.push_back("the fit stopped early: its budget of " + std::to_string(result.eos_call_budget) +
                            " equation-of-state evaluations was spent before it converged" + w.budget_cause + ": " +
                            best);
        else if (result.stop == KijFitStop::no_point_solved)
            lines.push_back(std::string("the fit stopped early: no ") + w.point + " was solved in " +
                            std::to_string(unsolved_run_limit) +
                            " evaluations in a row (the components' models do not reach these data, or the start "
                            "is far off): " + best);
        else
            lines.push_back("the fit was stopped before it converged");
    } else if (result.report && result.report->outcome != LeastSquaresStatus::converged) {
        lines.push_back("the fit did not converge: it ended on its limit of iterations or evaluations");
    }
    if (!result.error.empty()) {
        lines.push_back(result.error + ": the fit failed, there are no deviations");
    } else if (result.solved_points < static_cast<int>(result.points.size())) {
        lines.push_back(std::to_string(result.points.size() - static_cast<std::size_t>(result.solved_points)) + " of " +
                        std::to_string(result.points.size()) + " " + w.point +
                        "s were not solved at the answer (their status above): the deviations are over the " +
                        std::to_string(result.solved_points) + " solved");
    }
    return lines;
}

}  // namespace

std::vector<std::string> mixture_fit_problems(const MixtureFitResult& result, int unsolved_run_limit) {
    return fit_problems(result, unsolved_run_limit, {"", "point", "the k_ij are"});
}

std::vector<std::string> mixture_fit_problems(const KijFitResult& result, int unsolved_run_limit) {
    return fit_problems(result, unsolved_run_limit,
                        {" (points without a bubble point make every evaluation costly)", "bubble point", "k_ij is"});
}

}  // namespace vlefit
