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
#include "input/input_file.hpp"
#include "mixture/kij_fit.hpp"
#include "report/file_target.hpp"
#include "report/mixture_figures.hpp"
#include "report/mixture_results.hpp"
#include "report/report_file.hpp"

namespace vlefit {

namespace {

namespace fs = std::filesystem;

// A component as the mixture takes it: from the file's values, or from a
// pure fit's results document (its model and fitted parameters).
MixtureComponent component_of(const ComponentEntry& c) {
    if (c.result.empty()) return {c.name, EosModel(c.model, c.parameters)};
    const std::string at = c.result + " (the [[component]] of line " + std::to_string(c.line) + ")";
    const InputText text = read_input_file(c.result, InputKind::results_document, NamedBy::file);
    if (!text.ok()) throw std::runtime_error(at + ": " + text.reason);
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text.text);
    } catch (const nlohmann::json::parse_error& e) {
        // Not quoted: the parser's message holds the text it read last.
        throw std::runtime_error(at + ": not a results document of a pure fit (not JSON: byte " +
                                 std::to_string(e.byte) + ")");
    }
    try {
        const nlohmann::json& model = doc.at("model");
        ModelSpec terms;
        const std::string dispersion = model.at("dispersion").get<std::string>();
        terms.dispersion = dispersion == "HR" ? Dispersion::hr : Dispersion::pc;
        const std::string polar = model.at("polar_term").get<std::string>();
        terms.polar = polar == "dipolar" ? PolarTerm::dipolar : polar == "quadrupolar" ? PolarTerm::quadrupolar : PolarTerm::none;
        switch (model.at("association_sites").get<int>()) {
            case 2: terms.association = AssociationScheme::two_site; break;
            case 3: terms.association = AssociationScheme::three_site; break;
            case 4: terms.association = AssociationScheme::four_site; break;
            default: terms.association = AssociationScheme::none;
        }
        terms.moment = model.at("moment").get<double>();
        terms.xp = model.at("xp").get<double>();
        terms.e_ii_K = model.at("e_ii_K").get<double>();
        const nlohmann::json& p = doc.at("parameters");
        const SegmentParameters parameters{p.at("v00").at("value").get<double>(), p.at("u0").at("value").get<double>(),
                                           p.at("m").at("value").get<double>(), p.at("kappa").at("value").get<double>(),
                                           p.at("epsilon").at("value").get<double>()};
        const std::string name = !c.name.empty() ? c.name : fs::path(doc.value("deck", c.result)).stem().string();
        return {name, EosModel(terms, parameters)};
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(at + ": not a results document of a pure fit (" + e.what() + ")");
    }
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

}  // namespace

int run_mixture_fit(const RunEnvironment& env, const FitFile& file) {
    std::ostream& console = env.console;
    const CommandLine& o = env.options;
    const auto given = [&](const char* option) { return o.given.count(option) > 0; };
    // What a mixture fit does not take.
    for (const char* option : {"--fix", "--weights", "--bounds", "--starts", "--bootstrap", "--seed", "--html", "--export"})
        if (given(option)) {
            env.errors << "vlefit: " << option << " is an option of pure-fluid fits; a mixture fit takes --json, --csv, --plot\n";
            return exit_usage_error;
        }
    const auto refused = [&](const std::string& what) {
        console.flush();
        env.errors << "vlefit: " << file.path << ": " << what << "\n";
        return exit_deck_error;
    };
    if (file.fit.starts || file.fit.bootstrap || file.fit.bounded)
        return refused("[fit]: starts, bootstrap and bounded are settings of pure-fluid fits");
    if (!file.output.html.empty() || !file.output.exports.empty())
        return refused("[output]: a mixture fit writes json, csv and plot");
    if (file.data.empty()) return refused("no [[data]] entry: at least one binary VLE data file is needed");

    std::vector<MixtureComponent> components;
    try {
        for (const ComponentEntry& c : file.components) components.push_back(component_of(c));
    } catch (const std::exception& e) {
        console.flush();
        env.errors << "vlefit: " << e.what() << "\n";
        return exit_deck_error;
    }
    const InteractionParameter start{file.mixture.kij_a_start, file.mixture.kij_b_K_start};
    const MixtureBuild build = make_binary_mixture(components[0], components[1], start);
    if (!build.mixture) return refused(build.error);

    std::vector<BinaryPoint> data;
    for (const DataFileEntry& entry : file.data) {
        if (entry.weight) return refused("[[data]] weight (line " + std::to_string(entry.line) + "): a mixture fit weighs its "
                                         "vapour compositions by [mixture] vapour_weight");
        try {
            const data::BinaryVleTable table = data::read_binary_table(entry.path);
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
            console.flush();
            env.errors << "vlefit: " << e.what() << " (the [[data]] of " << file.path << ", line " << entry.line << ")\n";
            return exit_deck_error;
        }
    }
    if (data.empty()) return refused("no data point within T_min_K to T_max_K");

    KijFitSettings settings;
    settings.fit = !file.mixture.fixed;
    settings.form = file.mixture.inverse_T ? KijForm::inverse_T : KijForm::constant;
    settings.start = start;
    settings.vapour_weight = file.mixture.vapour_weight;
    const KijFitResult result = fit_interaction(*build.mixture, data, settings);
    if (!result.error.empty() && result.points.empty()) return refused(result.error);

    const MixtureRun run{with_interaction(*build.mixture, result.kij), settings.form, result};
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
    console << " " << (result.fitted ? "Fitted" : "Evaluated at") << " k_ij:";
    for (const KijParameter& k : result.parameters)
        console << " " << k.name << " = " << number(k.value)
                << (k.standard_error ? " +- " + number(*k.standard_error, "%.2g") : std::string());
    console << "\n AAD p " << number(result.aad_p_percent, "%.4g") << " %";
    if (result.aad_y1) console << ", mean |y1 - y1_exp| " << number(*result.aad_y1, "%.4g");
    console << "; " << result.solved_points << " of " << result.points.size() << " points solved";
    if (result.report) console << "; " << result.report->iterations << " iterations";
    console << "\n";

    const std::string json_file = !o.json_file.empty() ? o.json_file : file.output.json;
    const std::string csv_file = !o.csv_file.empty() ? o.csv_file : file.output.csv;
    const std::string plot_dir = !o.plot_dir.empty() ? o.plot_dir : file.output.plot;
    if (!json_file.empty() && !write_text(env, json_file, mixture_results_json(run).dump(2) + "\n")) return exit_report_error;
    if (!csv_file.empty() && !write_text(env, csv_file, mixture_points_csv(result))) return exit_report_error;
    if (!plot_dir.empty()) {
        const std::string folder = path_in(env.directory, plot_dir);
        std::error_code ec;
        fs::create_directories(folder, ec);
        const WriteResult written = write_pxy_figures(folder, pxy_figures(run, settings.equilibrium));
        if (!written.ok) {
            env.errors << written.error << "\n";
            return exit_report_error;
        }
    }
    console.flush();
    if (!result.error.empty()) env.errors << "vlefit: " << result.error << "\n";
    const bool converged = !result.report || result.report->outcome == LeastSquaresStatus::converged;
    return converged && result.solved_points == static_cast<int>(result.points.size()) ? exit_ok : exit_result_unusable;
}

}  // namespace vlefit
