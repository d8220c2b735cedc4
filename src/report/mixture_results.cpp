// Results JSON and per-point CSV of a binary-mixture fit.
#include "report/mixture_results.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "format/number_text.hpp"

namespace vlefit {

namespace {

using ordered = nlohmann::ordered_json;

const char* scheme_name(AssociationScheme s) {
    switch (s) {
        case AssociationScheme::two_site: return "2B";
        case AssociationScheme::three_site: return "3B";
        case AssociationScheme::four_site: return "4C";
        default: return "none";
    }
}

std::string outcome_name(LeastSquaresStatus s) {
    switch (s) {
        case LeastSquaresStatus::converged: return "converged";
        case LeastSquaresStatus::too_many_iterations: return "too-many-iterations";
        case LeastSquaresStatus::too_many_function_evaluations: return "too-many-function-evaluations";
        case LeastSquaresStatus::too_many_jacobian_evaluations: return "too-many-jacobian-evaluations";
        case LeastSquaresStatus::invalid_arguments: return "invalid-arguments";
        default: return "stopped-by-caller";
    }
}

ordered optional_number(const std::optional<double>& v) { return v ? ordered(*v) : ordered(nullptr); }

std::string cell(const std::optional<double>& v) { return v ? shortest(*v) : std::string(); }

bool has_model(const BinaryPointResult& p) {
    return p.status == EquilibriumStatus::solved || p.status == EquilibriumStatus::not_stable;
}

}  // namespace

const char* mixture_status_name(const KijFitResult& r) {
    if (r.failed()) return "failed";
    if (r.usable()) return "converged";
    if (r.report && r.report->outcome != LeastSquaresStatus::converged) return "not-converged";
    return "partial";
}

nlohmann::json mixture_results_json(const MixtureRun& run) {
    const KijFitResult& r = run.result;
    ordered doc;
    ordered components = ordered::array();
    for (const MixtureComponent& c : run.mixture.components) {
        components.push_back({{"name", c.name},
                              {"m", c.model.m},
                              {"sigma_A", c.model.sigma_A},
                              {"v00_cc_per_mol", c.model.v00},
                              {"u0_K", c.model.u0_K},
                              {"association", scheme_name(c.model.association)},
                              {"kappa", c.model.kappa},
                              {"epsilon_K", c.model.epsilon_K}});
    }
    doc["components"] = components;
    ordered parameters = ordered::array();
    for (const KijParameter& p : r.parameters)
        parameters.push_back({{"name", p.name}, {"value", p.value}, {"standard_error", optional_number(p.standard_error)}});
    doc["kij"] = {{"form", run.form == KijForm::constant ? "constant" : "a+b/T"},
                  {"fitted", r.fitted},
                  {"parameters", parameters}};
    doc["status"] = mixture_status_name(r);
    if (r.report) {
        // A fit without a solved point at its answer failed, whatever test
        // ended the solver: its residuals were penalties.
        doc["fit"] = {{"outcome", r.failed() ? std::string("failed") : outcome_name(r.report->outcome)},
                      {"solver_outcome", outcome_name(r.report->outcome)},
                      {"stop", r.stop == KijFitStop::budget_spent      ? ordered("evaluation-budget")
                               : r.stop == KijFitStop::no_point_solved ? ordered("no-point-solved")
                                                                       : ordered(nullptr)},
                      {"iterations", r.report->iterations},
                      {"function_evaluations", r.report->function_evaluations},
                      {"eos_calls", r.eos_calls}};
    } else {
        doc["fit"] = nullptr;
    }
    doc["statistics"] = {{"points", r.points.size()},
                         {"solved_points", r.solved_points},
                         {"aad_p_percent", optional_number(r.aad_p_percent)},
                         {"aad_y1", optional_number(r.aad_y1)},
                         {"observations", r.observations},
                         {"degrees_of_freedom", r.degrees_of_freedom},
                         {"sum_of_squares", r.sum_of_squares}};
    ordered points = ordered::array();
    for (const BinaryPointResult& p : r.points) {
        const bool ok = has_model(p);
        ordered bubble = {{"set", "bubble_pressure"},
                          {"T_K", p.datum.T_K},
                          {"x1", p.datum.x1},
                          {"experimental", p.datum.p_kPa},
                          {"model", ok ? ordered(p.p_model_kPa) : ordered(nullptr)},
                          {"deviation_percent", ok ? ordered(p.p_deviation_percent) : ordered(nullptr)},
                          {"status", equilibrium_status_name(p.status)},
                          {"line", p.datum.line}};
        if (!p.message.empty()) bubble["message"] = p.message;
        points.push_back(bubble);
        if (!p.datum.y1) continue;
        const double y = *p.datum.y1;
        ordered vapour = {{"set", "vapour_composition"},
                          {"T_K", p.datum.T_K},
                          {"x1", p.datum.x1},
                          {"experimental", y},
                          {"model", ok ? ordered(p.y1_model) : ordered(nullptr)},
                          {"deviation_percent", ok && y != 0.0 ? ordered(100.0 * (p.y1_model - y) / y) : ordered(nullptr)},
                          {"deviation", ok ? ordered(p.y1_model - y) : ordered(nullptr)},
                          {"status", equilibrium_status_name(p.status)},
                          {"line", p.datum.line}};
        if (!p.message.empty()) vapour["message"] = p.message;
        points.push_back(vapour);
    }
    doc["points"] = points;
    return doc;
}

std::string mixture_points_csv(const KijFitResult& result) {
    std::string out = "T_K,x1,p_kPa,p_model_kPa,p_deviation_percent,y1,y1_model,y1_deviation,status\n";
    for (const BinaryPointResult& p : result.points) {
        const bool ok = has_model(p);
        out += shortest(p.datum.T_K) + "," + shortest(p.datum.x1) + "," + shortest(p.datum.p_kPa) + "," +
               (ok ? shortest(p.p_model_kPa) : "") + "," + (ok ? shortest(p.p_deviation_percent) : "") + "," +
               cell(p.datum.y1) + "," + (ok && p.datum.y1 ? shortest(p.y1_model) : "") + "," +
               (ok ? cell(p.y1_deviation) : "") + "," + equilibrium_status_name(p.status) + "\n";
    }
    return out;
}

namespace {

ordered component_json(const MixtureComponent& c) {
    return {{"name", c.name},
            {"m", c.model.m},
            {"sigma_A", c.model.sigma_A},
            {"v00_cc_per_mol", c.model.v00},
            {"u0_K", c.model.u0_K},
            {"association", scheme_name(c.model.association)},
            {"kappa", c.model.kappa},
            {"epsilon_K", c.model.epsilon_K}};
}

ordered number_or_null(double v) { return std::isfinite(v) ? ordered(v) : ordered(nullptr); }

ordered fractions(const std::vector<double>& x) {
    ordered a = ordered::array();
    for (double v : x) a.push_back(v);
    return a;
}

bool pressure_kind(MixtureDatumKind k) {
    return k == MixtureDatumKind::bubble_pressure || k == MixtureDatumKind::dew_pressure;
}
bool bubble_kind(MixtureDatumKind k) {
    return k == MixtureDatumKind::bubble_pressure || k == MixtureDatumKind::bubble_temperature;
}

}  // namespace

const char* mixture_fit_status_name(const MixtureFitResult& r) {
    if (r.failed()) return "failed";
    if (r.usable()) return "converged";
    if (r.report && r.report->outcome != LeastSquaresStatus::converged) return "not-converged";
    return "partial";
}

nlohmann::json mixture_fit_results_json(const PcSaftMixture& mixture, const MixtureFitResult& r) {
    ordered doc;
    ordered components = ordered::array();
    for (const MixtureComponent& c : mixture.components) components.push_back(component_json(c));
    doc["components"] = components;
    ordered pairs = ordered::array();
    std::vector<std::string> fitted_names;
    for (std::size_t p = 0; p < r.pairs.size(); ++p) {
        const PairSetting& s = r.pairs[p];
        ordered parameters = ordered::array();
        bool fitted = false;
        for (const MixtureFitParameter& q : r.parameters) {
            if (q.pair != s.name) continue;
            fitted = q.fitted;
            parameters.push_back({{"name", q.name}, {"value", q.value}, {"standard_error", optional_number(q.standard_error)}});
            if (q.fitted) fitted_names.push_back(q.pair + " " + q.name);
        }
        pairs.push_back({{"pair", s.name},
                         {"components", {mixture.components[s.i].name, mixture.components[s.j].name}},
                         {"form", s.form == KijForm::constant ? "constant" : "a+b/T"},
                         {"fitted", fitted},
                         {"parameters", parameters}});
    }
    ordered correlations = nullptr;
    if (!r.correlations.empty()) {
        ordered matrix = ordered::array();
        for (const std::vector<double>& row : r.correlations) matrix.push_back(fractions(row));
        correlations = {{"parameters", fitted_names}, {"matrix", matrix}};
    }
    doc["kij"] = {{"form", "pairs"}, {"pairs", pairs}, {"correlations", correlations}};
    doc["status"] = mixture_fit_status_name(r);
    if (r.report) {
        doc["fit"] = {{"outcome", r.failed() ? std::string("failed") : outcome_name(r.report->outcome)},
                      {"solver_outcome", outcome_name(r.report->outcome)},
                      {"stop", r.stop == KijFitStop::budget_spent      ? ordered("evaluation-budget")
                               : r.stop == KijFitStop::no_point_solved ? ordered("no-point-solved")
                                                                       : ordered(nullptr)},
                      {"iterations", r.report->iterations},
                      {"function_evaluations", r.report->function_evaluations},
                      {"eos_calls", r.eos_calls}};
    } else {
        doc["fit"] = nullptr;
    }
    doc["statistics"] = {{"points", r.points.size()},
                         {"solved_points", r.solved_points},
                         {"aad_p_percent", optional_number(r.aad_p_percent)},
                         {"aad_T_percent", optional_number(r.aad_T_percent)},
                         {"aad_composition", optional_number(r.aad_composition)},
                         {"observations", r.observations},
                         {"degrees_of_freedom", r.degrees_of_freedom},
                         {"sum_of_squares", r.sum_of_squares}};
    ordered points = ordered::array();
    for (const MixtureDatumResult& p : r.points) {
        const MixtureDatum& d = p.datum;
        const bool ok = p.has_model();
        ordered base = {{"file", d.file}, {"line", d.line}, {"T_K", d.T_K}, {"p_kPa", number_or_null(d.p_kPa)}};
        if (!d.x.empty()) base["x"] = fractions(d.x);
        if (!d.y.empty()) base["y"] = fractions(d.y);
        if (!d.x_liquid1.empty()) base["x_liquid1"] = fractions(d.x_liquid1);
        if (!d.x_liquid2.empty()) base["x_liquid2"] = fractions(d.x_liquid2);
        const auto finish = [&](ordered point) {
            point["status"] = p.status;
            point["roots"] = p.roots;
            if (!p.message.empty()) point["message"] = p.message;
            points.push_back(point);
        };
        const auto composition_point = [&](const char* set, const std::vector<double>& measured,
                                           const std::vector<double>& model) {
            ordered point = base;
            point["set"] = set;
            point["experimental"] = fractions(measured);
            point["model"] = ok ? fractions(model) : ordered(nullptr);
            ordered deviation = ordered::array();
            for (std::size_t i = 0; ok && i + 1 < measured.size(); ++i) deviation.push_back(model[i] - measured[i]);
            point["deviation_percent"] = nullptr;
            point["deviation"] = ok ? deviation : ordered(nullptr);
            finish(point);
        };
        if (d.kind == MixtureDatumKind::liquid_liquid) {
            composition_point("liquid_liquid", d.x_liquid1, p.x_liquid1_model);
            // The second liquid as a point of its own set.
            composition_point("liquid_liquid_second", d.x_liquid2, p.x_liquid2_model);
            continue;
        }
        ordered point = base;
        point["set"] = mixture_datum_kind_name(d.kind);
        const bool pressure = pressure_kind(d.kind);
        point["experimental"] = pressure ? d.p_kPa : d.T_K;
        point["model"] = ok ? ordered(pressure ? p.p_model_kPa : p.T_model_K) : ordered(nullptr);
        point["deviation_percent"] = ok ? number_or_null(p.deviation_percent) : ordered(nullptr);
        point["deviation"] = ok ? ordered(pressure ? p.p_model_kPa - d.p_kPa : p.T_model_K - d.T_K) : ordered(nullptr);
        finish(point);
        const bool bubble = bubble_kind(d.kind);
        const std::vector<double>& measured = bubble ? d.y : d.x;
        if (!measured.empty())
            composition_point(bubble ? "vapour_composition" : "liquid_composition", measured, bubble ? p.y_model : p.x_model);
    }
    doc["points"] = points;
    return doc;
}

std::string mixture_fit_points_csv(const PcSaftMixture& mixture, const MixtureFitResult& r) {
    std::string out = "kind,file,line,T_K,p_kPa,T_model_K,p_model_kPa,deviation_percent";
    const char* prefixes[] = {"x", "y", "xL1", "xL2"};
    for (const char* prefix : prefixes)
        for (const MixtureComponent& c : mixture.components)
            out += std::string(",") + prefix + "_" + c.name + "," + prefix + "_" + c.name + "_model";
    out += ",status\n";
    const auto num = [](double v) { return std::isfinite(v) ? shortest(v) : std::string(); };
    // A file's name may hold the delimiter or a quote: quoted as RFC 4180 does.
    const auto text = [](const std::string& s) {
        if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
        std::string q = "\"";
        for (char ch : s) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        return q + "\"";
    };
    const std::size_t n = mixture.components.size();
    for (const MixtureDatumResult& p : r.points) {
        const MixtureDatum& d = p.datum;
        const bool ok = p.has_model();
        out += std::string(mixture_datum_kind_name(d.kind)) + "," + text(d.file) + "," + std::to_string(d.line) + "," +
               num(d.T_K) + "," + num(d.p_kPa) + "," + (ok ? num(p.T_model_K) : "") + "," +
               (ok ? num(p.p_model_kPa) : "") + "," + (ok ? num(p.deviation_percent) : "");
        const std::vector<double>* measured[] = {&d.x, &d.y, &d.x_liquid1, &d.x_liquid2};
        const std::vector<double>* model[] = {&p.x_model, &p.y_model, &p.x_liquid1_model, &p.x_liquid2_model};
        for (int k = 0; k < 4; ++k)
            for (std::size_t i = 0; i < n; ++i) {
                out += "," + (i < measured[k]->size() ? num((*measured[k])[i]) : std::string());
                out += "," + (ok && i < model[k]->size() ? num((*model[k])[i]) : std::string());
            }
        out += "," + p.status + "\n";
    }
    return out;
}

WriteResult write_mixture_results(const std::string& directory, const MixtureRun& run) {
    return write_files_atomically(directory, {{mixture_results_file_name, mixture_results_json(run).dump(2) + "\n"},
                                              {mixture_points_file_name, mixture_points_csv(run.result)}});
}

}  // namespace vlefit
