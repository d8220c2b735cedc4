// Results JSON and per-point CSV of a binary-mixture fit.
#include "report/mixture_results.hpp"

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

WriteResult write_mixture_results(const std::string& directory, const MixtureRun& run) {
    return write_files_atomically(directory, {{mixture_results_file_name, mixture_results_json(run).dump(2) + "\n"},
                                              {mixture_points_file_name, mixture_points_csv(run.result)}});
}

}  // namespace vlefit
