#include "driver/results.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/command_line.hpp"

namespace vlefit {

namespace {

using nlohmann::json;

std::string format(const char* fmt, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, fmt, value);
    return buffer;
}

json optional_number(const std::optional<double>& v) {
    return v && std::isfinite(*v) ? json(*v) : json(nullptr);
}

double signed_deviation_percent(double computed, double experimental) {
    return (computed - experimental) / experimental * 100.0;
}

}  // namespace

const char* dispersion_name(Dispersion d) { return d == Dispersion::hr ? "HR" : "PC"; }

const char* polar_name(PolarTerm p) {
    switch (p) {
        case PolarTerm::dipolar: return "dipolar";
        case PolarTerm::quadrupolar: return "quadrupolar";
        default: return "none";
    }
}

std::string shortest(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

FitAnalysis analyse_fit(const RunInputs& inputs, const ParameterVector& X,
                        const std::array<bool, parameter_count>& fitted, const Evaluation& at_X) {
    FitAnalysis analysis;
    const int M = inputs.residual_count();
    std::vector<double> F(M);
    evaluation_residuals(inputs, at_X, F.data());
    for (double f : F) analysis.sum_of_squares += f * f;

    // The Jacobian's evaluations print nothing: their point diagnostics are
    // those of states near the answer, already reported for the answer.
    std::ostream discard(nullptr);
    ResidualContext context{inputs, discard};
    const std::vector<double> x(X.begin(), X.end());
    const std::vector<bool> columns(fitted.begin(), fitted.end());
    const std::vector<double> J = central_difference_jacobian(fit_residuals, &context, M, x, columns);
    std::vector<FitParameter> parameters;
    for (int j = 0; j < parameter_count; ++j) parameters.push_back({parameter_names[j], X[j], fitted[j]});
    analysis.uncertainty = parameter_uncertainty(J, F, parameters);

    for (const auto& p : inputs.vapour) analysis.highest_data_T_K = std::max(analysis.highest_data_T_K, p.T);
    for (const auto& p : inputs.density) analysis.highest_data_T_K = std::max(analysis.highest_data_T_K, p.T);
    if (at_X.admissible && analysis.highest_data_T_K > 0.0) {
        const EosModel model = make_eos_model(inputs.model, from_vector(X.data()));
        analysis.critical = model_critical_point(model, analysis.highest_data_T_K);
    }
    return analysis;
}

const char* status_name(PointStatus status, bool evaluated) {
    if (!evaluated) return "not evaluated";
    switch (status) {
        case PointStatus::solved: return "solved";
        case PointStatus::model_search: return "model search";
        case PointStatus::above_critical: return "above model critical temperature";
        case PointStatus::not_stable: return "not a stable equilibrium";
        case PointStatus::failed: return "failed";
    }
    return "failed";
}

std::string termination_text(const FitReport& r) {
    switch (r.outcome) {
        case FitOutcome::converged:
            switch (r.converged_on) {
                case ConvergenceTest::relative_function:
                    return "converged: relative reduction of the sum of squares below its tolerance (ftol)";
                case ConvergenceTest::step:
                    return "converged: relative change of the parameters below its tolerance (xtol)";
                case ConvergenceTest::relative_function_and_step:
                    return "converged: sum of squares and parameters both settled (ftol and xtol)";
                case ConvergenceTest::gradient:
                    return "converged: residuals orthogonal to every Jacobian column (gtol)";
                case ConvergenceTest::function_tolerance_too_small:
                    return "converged: no further reduction of the sum of squares possible (ftol too small)";
                case ConvergenceTest::step_tolerance_too_small:
                    return "converged: no further improvement of the parameters possible (xtol too small)";
                case ConvergenceTest::gradient_tolerance_too_small:
                    return "converged: residuals orthogonal to the Jacobian to machine precision (gtol too small)";
                case ConvergenceTest::absolute_function:
                    return "converged: sum of squares below the absolute tolerance";
                case ConvergenceTest::none: break;
            }
            return "converged";
        case FitOutcome::too_many_iterations:
            return "stopped: iteration limit reached (" + std::to_string(r.iterations) + ")";
        case FitOutcome::too_many_function_evaluations:
            return "stopped: function-evaluation limit reached (" + std::to_string(r.function_evaluations) + ")";
        case FitOutcome::too_many_jacobian_evaluations:
            return "stopped: Jacobian-evaluation limit reached (" + std::to_string(r.jacobian_evaluations) + ")";
        case FitOutcome::invalid_arguments:
            return "refused: the least-squares solver refused its arguments";
        case FitOutcome::stopped_by_caller:
            return "stopped early: its budget of work was spent, or every residual stayed a penalty";
    }
    return "unknown";
}

json results_json(const RunResults& r) {
    const RunInputs& in = r.inputs;
    const ParameterUncertainty& u = r.analysis.uncertainty;
    json doc;
    doc["program"] = {{"name", "vlefit"}, {"version", version_number()}};
    doc["deck"] = r.deck_path;
    doc["model"] = {{"dispersion", dispersion_name(in.model.dispersion)},
                    {"polar_term", polar_name(in.model.polar)},
                    {"association_sites", static_cast<int>(in.model.association)},
                    {"moment", in.model.moment},
                    {"moment_unit", in.model.polar == PolarTerm::quadrupolar ? "debye*A" : "debye"},
                    {"xp", in.model.xp},
                    {"e_ii_K", in.model.e_ii_K},
                    {"molecular_weight_g_per_mol", in.molecular_weight}};
    doc["settings"] = {{"saturation_tolerance", in.solve.tolerance},
                       {"saturation_max_iterations", in.solve.max_iterations},
                       {"fit_max_iterations", 500},
                       {"fit_max_function_evaluations", 2000},
                       {"fit_max_jacobian_evaluations", 100}};

    json parameters = json::object();
    for (int j = 0; j < parameter_count; ++j) {
        const ParameterEstimate& e = u.parameters[static_cast<size_t>(j)];
        json p = {{"unit", parameter_units[j]},
                  {"start", r.start[j]},
                  {"value", r.fit.X[j]},
                  {"fitted", r.fitted[j]},
                  {"determined", e.determined},
                  {"standard_error", optional_number(e.standard_error)},
                  {"relative_error_percent", optional_number(e.relative_error_percent)},
                  {"ci95", nullptr}};
        if (e.ci95) p["ci95"] = {e.ci95->low, e.ci95->high};
        const BoundSide side = r.fit.at_bound[j];
        p["at_bound"] = side == BoundSide::lower ? json("lower") : side == BoundSide::upper ? json("upper") : json(nullptr);
        parameters[parameter_names[j]] = p;
    }
    doc["parameters"] = parameters;

    json matrix = json::array();
    for (size_t i = 0; i < u.names.size(); ++i) {
        json row = json::array();
        for (size_t k = 0; k < u.names.size(); ++k) row.push_back(u.correlation_at(i, k));
        matrix.push_back(row);
    }
    doc["correlation"] = {{"names", u.names}, {"matrix", matrix}};
    const StartSummary& st = r.fit.starts;
    json elsewhere = json::array();
    for (const StartSummary::Elsewhere& e : st.elsewhere)
        elsewhere.push_back({{"start", e.start}, {"sum_of_squares", e.sum_of_squares}});
    doc["starts"] = {{"count", st.starts},
                     {"best_start", st.best_start},
                     {"reached_best", st.reached_best},
                     {"elsewhere", elsewhere},
                     {"lowest", st.lowest},
                     {"highest", st.highest}};
    doc["uncertainty"] = {{"observations", u.observations},
                          {"rank", u.rank},
                          {"degrees_of_freedom", u.degrees_of_freedom},
                          {"residual_variance", optional_number(u.variance)},
                          {"t_quantile_975", optional_number(u.t_quantile)},
                          {"condition_number", optional_number(u.condition_number)}};

    const FitReport& f = r.fit.report;
    doc["fit"] = {{"termination", termination_text(f)},
                  {"converged", f.outcome == FitOutcome::converged},
                  {"iterations", f.iterations},
                  {"function_evaluations", f.function_evaluations},
                  {"jacobian_evaluations", f.jacobian_evaluations},
                  {"sum_of_squares", r.analysis.sum_of_squares},
                  {"seconds", r.seconds}};

    const Evaluation& ev = r.final_evaluation;
    const AverageDeviations aad = average_deviations(in, ev);
    doc["aad_percent"] = {
        {"vapour_pressure", in.vapour.empty() ? json(nullptr) : optional_number(aad.vapour_pressure)},
        {"liquid_density", in.density.empty() ? json(nullptr) : optional_number(aad.liquid_density)}};
    doc["counts"] = {{"vapour_pressure", in.vapour.size()}, {"liquid_density", in.density.size()}};

    const CriticalPoint& c = r.analysis.critical;
    doc["critical_point"] = {{"found", c.found()},
                             {"T_K", c.found() ? json(c.T_K) : json(nullptr)},
                             {"p_kPa", c.found() ? json(c.p_kPa) : json(nullptr)},
                             {"rho_mol_per_cc", c.found() ? json(c.rho_mol_per_cc) : json(nullptr)},
                             {"highest_data_T_K", r.analysis.highest_data_T_K}};

    json points = json::array();
    auto add = [&](const char* set, double T, const PointResult& p, double experimental, double computed) {
        const double deviation = signed_deviation_percent(computed, experimental);
        points.push_back({{"set", set},
                          {"T_K", T},
                          {"rho_liquid_mol_per_cc", optional_number(p.rho_liquid)},
                          {"rho_vapour_mol_per_cc", optional_number(p.rho_vapour)},
                          {"p_kPa", optional_number(p.p_kPa)},
                          {"experimental", experimental},
                          {"deviation_percent", optional_number(deviation)},
                          {"absolute_deviation_percent", optional_number(std::fabs(deviation))},
                          {"status", status_name(p.status, ev.admissible)}});
    };
    for (size_t i = 0; i < in.vapour.size(); ++i)
        add("vapour_pressure", in.vapour[i].T, ev.vapour[i], in.vapour[i].P_exp, ev.vapour[i].p_kPa);
    for (size_t i = 0; i < in.density.size(); ++i)
        add("liquid_density", in.density[i].T, ev.density[i], in.density[i].rho_l_exp, ev.density[i].rho_liquid);
    doc["points"] = points;
    return doc;
}

std::string results_json_text(const RunResults& results) { return results_json(results).dump(2) + "\n"; }

std::string results_csv(const RunInputs& in, const Evaluation& ev) {
    std::string out =
        "set,T_K,rho_l_mol_per_cc,rho_v_mol_per_cc,p_kPa,p_exp_kPa,rho_l_exp_mol_per_cc,"
        "deviation_percent,status\r\n";
    auto row = [&](const char* set, double T, const PointResult& p, const std::string& p_exp,
                   const std::string& rho_exp, double deviation) {
        out += std::string(set) + "," + shortest(T) + "," + shortest(p.rho_liquid) + "," +
               shortest(p.rho_vapour) + "," + shortest(p.p_kPa) + "," + p_exp + "," + rho_exp + "," +
               shortest(deviation) + "," + status_name(p.status, ev.admissible) + "\r\n";
    };
    for (size_t i = 0; i < in.vapour.size(); ++i)
        row("vapour_pressure", in.vapour[i].T, ev.vapour[i], shortest(in.vapour[i].P_exp), "",
            signed_deviation_percent(ev.vapour[i].p_kPa, in.vapour[i].P_exp));
    for (size_t i = 0; i < in.density.size(); ++i)
        row("liquid_density", in.density[i].T, ev.density[i], "", shortest(in.density[i].rho_l_exp),
            signed_deviation_percent(ev.density[i].rho_liquid, in.density[i].rho_l_exp));
    return out;
}

std::string starts_block(const FitResult& fit) {
    const StartSummary& s = fit.starts;
    if (s.starts <= 1) return {};
    std::string out = " Starts: " + std::to_string(s.reached_best) + " of " + std::to_string(s.starts) +
                      " reached the best optimum (sum of squares within 1e-6 relative; best from start " +
                      std::to_string(s.best_start) + ")\n";
    if (!s.elsewhere.empty()) {
        out += "   ended elsewhere:";
        for (const StartSummary::Elsewhere& e : s.elsewhere)
            out += " start " + std::to_string(e.start) + " (" + format("%.6g", e.sum_of_squares) + ")";
        out += "\n";
    }
    out += "   spread among the best:";
    for (int j = 0; j < parameter_count; ++j) {
        if (fit.fixed[j]) continue;
        out += std::string(" ") + parameter_names[j] + " " + format("%.8g", s.lowest[j]) + ".." +
               format("%.8g", s.highest[j]);
    }
    return out + "\n";
}

std::string uncertainty_block(const RunResults& r) {
    const ParameterUncertainty& u = r.analysis.uncertainty;
    std::string out = " Parameter uncertainty at the fitted parameters (" + std::to_string(u.observations) +
                      " residuals, " + std::to_string(u.degrees_of_freedom) + " degrees of freedom";
    if (u.t_quantile) out += "; 95 % intervals with t = " + format("%.4f", *u.t_quantile);
    out += "):\n";
    for (int j = 0; j < parameter_count; ++j) {
        const ParameterEstimate& e = u.parameters[static_cast<size_t>(j)];
        char name[16];
        std::snprintf(name, sizeof name, "%-7s", parameter_names[j]);
        out += "   " + std::string(name) + " = " + format("%.6g", r.fit.X[j]);
        if (!e.fitted) {
            out += r.fit.inert[j] ? "  (fixed: no association term)\n" : "  (fixed)\n";
            continue;
        }
        if (!e.standard_error) {
            out += "  (not determined by the data)\n";
            continue;
        }
        out += " +- " + format("%.2g", *e.standard_error);
        if (parameter_units[j][0] != '\0') out += std::string(" ") + parameter_units[j];
        if (e.relative_error_percent) out += " (" + format("%.2g", *e.relative_error_percent) + " %)";
        if (e.ci95) out += ", 95 % [" + format("%.6g", e.ci95->low) + ", " + format("%.6g", e.ci95->high) + "]";
        out += "\n";
    }
    if (u.names.size() > 1) {
        out += " Correlations:\n           ";
        for (const std::string& n : u.names) {
            char head[16];
            std::snprintf(head, sizeof head, "%9s", n.c_str());
            out += head;
        }
        out += "\n";
        for (size_t i = 0; i < u.names.size(); ++i) {
            char label[16];
            std::snprintf(label, sizeof label, "   %-8s", u.names[i].c_str());
            out += label;
            for (size_t k = 0; k < u.names.size(); ++k) out += format("%9.4f", u.correlation_at(i, k));
            out += "\n";
        }
    }
    if (u.condition_number) out += " Condition number of the scaled Jacobian: " + format("%.3g", *u.condition_number) + "\n";
    const CriticalPoint& c = r.analysis.critical;
    if (c.found()) {
        out += " Model critical point: T = " + format("%.2f", c.T_K) + " K, p = " + format("%.6g", c.p_kPa) +
               " kPa, rho = " + format("%.6g", c.rho_mol_per_cc) + " mol/cc (highest data temperature " +
               format("%.2f", r.analysis.highest_data_T_K) + " K)\n";
    } else {
        out += " Model critical point: not found\n";
    }
    out += " Fit: " + termination_text(r.fit.report) + "; sum of squares " +
           format("%.6g", r.analysis.sum_of_squares) + "\n";
    return out;
}

}  // namespace vlefit
