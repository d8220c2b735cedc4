#include "report/results.hpp"

#include "report/derived_parameters.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>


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
    return (computed - experimental) / std::fabs(experimental) * 100.0;  // |exp|: B may be negative
}

}  // namespace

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

std::string termination_text(const LeastSquaresReport& r) {
    switch (r.outcome) {
        case LeastSquaresStatus::converged:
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
        case LeastSquaresStatus::too_many_iterations:
            return "stopped: iteration limit reached (" + std::to_string(r.iterations) + ")";
        case LeastSquaresStatus::too_many_function_evaluations:
            return "stopped: function-evaluation limit reached (" + std::to_string(r.function_evaluations) + ")";
        case LeastSquaresStatus::too_many_jacobian_evaluations:
            return "stopped: Jacobian-evaluation limit reached (" + std::to_string(r.jacobian_evaluations) + ")";
        case LeastSquaresStatus::invalid_arguments:
            return "refused: the least-squares solver refused its arguments";
        case LeastSquaresStatus::stopped_by_caller:
            return "stopped early: its budget of work was spent, or penalty residuals held it (the warnings say which)";
    }
    return "unknown";
}

std::vector<SourceSummary> source_summaries(const RunInputs& in, const Evaluation& ev, const DataSources& sources) {
    std::vector<SourceSummary> out;
    for (size_t k = 0; k < data_kind_count; ++k) {
        const DataKind& kind = *data_set_kinds[k];
        const std::vector<DataPoint>& data = in.sets[k].points;
        const size_t first = out.size();
        std::vector<double> sums;
        for (size_t i = 0; i < data.size() && i < sources[k].size(); ++i) {
            const DataSource& src = sources[k][i];
            const std::string name = src.name.empty() ? src.file : src.name;
            size_t at = first;
            while (at < out.size() && out[at].file != name) ++at;
            if (at == out.size()) {
                out.push_back({k, name, src.doi, 0, 0, 0.0});
                sums.push_back(0.0);
            }
            SourceSummary& s = out[at];
            ++s.points;
            if (!data[i].uncertainty || !(*data[i].uncertainty > 0.0) || i >= ev.sets[k].size()) continue;
            const PointResult& p = ev.sets[k][i];
            if (!is_physical(p.status)) continue;
            const double computed = kind.predicted(p);
            if (!std::isfinite(computed)) continue;
            sums[at - first] += (computed - data[i].value) / *data[i].uncertainty;
            ++s.normalised_points;
        }
        for (size_t j = first; j < out.size(); ++j)
            out[j].mean_normalised = out[j].normalised_points > 0
                                         ? sums[j - first] / static_cast<double>(out[j].normalised_points)
                                         : NAN;
    }
    return out;
}

std::vector<Warning> source_consistency_warnings(const std::vector<SourceSummary>& summaries, double limit) {
    std::vector<Warning> out;
    for (size_t k = 0; k < data_kind_count; ++k) {
        const SourceSummary* low = nullptr;
        const SourceSummary* high = nullptr;
        for (const SourceSummary& s : summaries) {
            if (s.set != k || !std::isfinite(s.mean_normalised)) continue;
            if (low == nullptr || s.mean_normalised < low->mean_normalised) low = &s;
            if (high == nullptr || s.mean_normalised > high->mean_normalised) high = &s;
        }
        if (low == nullptr || low == high || !(high->mean_normalised - low->mean_normalised > limit)) continue;
        const auto named = [](const SourceSummary& s) {
            char mean[32];
            std::snprintf(mean, sizeof mean, "%.3g", s.mean_normalised);
            return s.file + (s.doi.empty() ? "" : " (doi:" + s.doi + ")") + " " + mean + " (" +
                   std::to_string(s.normalised_points) + " points)";
        };
        out.push_back(make_warning(
            "sources-disagree",
            std::string("the ") + data_set_kinds[k]->plural +
                " of two sources disagree beyond their stated uncertainties: the mean of (model - datum) / u is " +
                named(*high) + " against " + named(*low) + " (a difference above " + shortest(limit) +
                "; sources at different temperatures also differ where the model deviates systematically)"));
    }
    return out;
}

json results_json(const RunResults& r) {
    const RunInputs& in = r.inputs;
    const ParameterUncertainty& u = r.analysis.uncertainty;
    json doc;
    doc["program"] = {{"name", "vlefit"}, {"version", r.program_version}};
    doc["deck"] = r.deck_path;
    doc["model"] = model_json(in.model, in.complete(r.fit.X));
    doc["model"]["molecular_weight_g_per_mol"] = in.molecular_weight;
    doc["settings"] = {{"saturation_tolerance", in.solve.tolerance},
                       {"saturation_max_iterations", in.solve.max_iterations},
                       {"fit_max_iterations", 500},
                       {"fit_max_function_evaluations", 2000},
                       {"fit_max_jacobian_evaluations", 100}};

    // The five, then the model inputs the run fits (none: today's keys).
    const std::vector<int> slots = in.parameter_indices();
    json parameters = json::object();
    for (int j : slots) {
        const ParameterEstimate& e = u.parameters[static_cast<size_t>(j)];
        json p = {{"unit", in.parameter_unit(j)},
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
        p["fixed"] = r.options.fixed[j];
        parameters[in.parameter_name(j)] = p;
    }
    // The parameters the family derives (PC's segment diameter from v00), as
    // the other programs name them.
    for (const DerivedEstimate& d : derived_estimates(in.model, r.fit.X, u.parameters)) {
        json p = {{"unit", d.unit},
                  {"value", d.estimate.value},
                  {"derived", true},
                  {"from", d.from},
                  {"standard_error", optional_number(d.estimate.standard_error)},
                  {"relative_error_percent", optional_number(d.estimate.relative_error_percent)},
                  {"ci95", nullptr}};
        if (d.estimate.ci95) p["ci95"] = {d.estimate.ci95->low, d.estimate.ci95->high};
        parameters[d.estimate.name] = p;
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
    json lowest = json::array(), highest = json::array();
    for (int j : slots) {
        lowest.push_back(st.lowest[static_cast<size_t>(j)]);
        highest.push_back(st.highest[static_cast<size_t>(j)]);
    }
    for (const StartSummary::Elsewhere& e : st.elsewhere)
        elsewhere.push_back({{"start", e.start}, {"sum_of_squares", e.sum_of_squares}});
    doc["starts"] = {{"count", st.starts},
                     {"best_start", st.best_start},
                     {"reached_best", st.reached_best},
                     {"elsewhere", elsewhere},
                     {"lowest", lowest},
                     {"highest", highest}};
    doc["uncertainty"] = {{"observations", u.observations},
                          {"rank", u.rank},
                          {"degrees_of_freedom", u.degrees_of_freedom},
                          {"residual_variance", optional_number(u.variance)},
                          {"t_quantile_975", optional_number(u.t_quantile)},
                          {"condition_number", optional_number(u.condition_number)},
                          {"valid", r.analysis.uncertainty_valid},
                          {"invalid_reason", r.analysis.uncertainty_valid ? json(nullptr) : json(r.analysis.invalid_reason)}};
    // The error variance of each set's weighted residuals, when estimated per set.
    auto set_variance = [&](size_t group, bool present) {
        return present && group < u.group_variances.size() ? json(u.group_variances[group]) : json(nullptr);
    };
    // Every kind the document lists, by its name (a kind beyond the classic
    // two only when the run has points of it).
    auto per_kind = [&](auto value_of) {
        json out = json::object();
        for (size_t k = 0; k < data_kind_count; ++k)
            if (listed(*data_set_kinds[k], in.sets[k].points.size())) out[data_set_kinds[k]->name] = value_of(k);
        return out;
    };
    doc["uncertainty"]["set_variances"] =
        per_kind([&](size_t k) { return set_variance(k, !in.sets[k].points.empty()); });
    auto serial = [](const ResidualSerialCorrelation& c) {
        return json{{"points", c.points},
                    {"lag1", optional_number(c.lag1)},
                    {"runs", c.runs},
                    {"expected_runs", optional_number(c.expected_runs)},
                    {"runs_z", optional_number(c.runs_z)}};
    };
    doc["uncertainty"]["serial_correlation"] = per_kind([&](size_t k) { return serial(r.analysis.serial[k]); });
    doc["bootstrap"] = nullptr;
    if (const std::optional<BootstrapResult>& b = r.analysis.bootstrap) {
        json bp = json::object();
        for (int j = 0; j < parameter_slots; ++j) {
            const std::optional<BootstrapParameter>& e = b->parameters[static_cast<size_t>(j)];
            if (!e) continue;
            bp[in.parameter_name(j)] = {{"mean", e->mean},
                                      {"standard_deviation", e->standard_deviation},
                                      {"ci95", {e->ci95.low, e->ci95.high}}};
        }
        doc["bootstrap"] = {{"replicas", b->replicas},
                            {"converged", b->converged},
                            {"seed", b->seed},
                            {"resampling", "the points of each set drawn with replacement"},
                            {"interval", "2.5 % and 97.5 % percentiles of the refitted parameters"},
                            {"parameters", bp}};
    }

    const LeastSquaresReport& f = r.fit.report;
    doc["fit"] = {{"termination", termination_text(f)},
                  {"converged", f.outcome == LeastSquaresStatus::converged},
                  {"iterations", f.iterations},
                  {"function_evaluations", f.function_evaluations},
                  {"jacobian_evaluations", f.jacobian_evaluations},
                  {"sum_of_squares", r.analysis.sum_of_squares},
                  {"seconds", r.seconds},
                  {"weights", per_kind([&](size_t k) {
                       return json(set_weight(in, k, r.options.weight_p, r.options.weight_rho));
                   })},
                  {"bounds", nullptr}};
    if (r.options.bounds) {
        json bounds = json::object();
        for (int j : slots) bounds[in.parameter_name(j)] = {r.options.bounds->lower[j], r.options.bounds->upper[j]};
        doc["fit"]["bounds"] = bounds;
    }

    const Evaluation& ev = r.final_evaluation;
    const AverageDeviations aad = average_deviations(in, ev);
    // An absolute kind's average deviation is in its unit, never a
    // percentage: null here, and in aad_absolute with its unit (a document
    // of a run without such points has no aad_absolute).
    doc["aad_percent"] = per_kind([&](size_t k) {
        return in.sets[k].points.empty() || data_set_kinds[k]->deviation == DeviationForm::absolute
                   ? json(nullptr)
                   : optional_number(aad.sets[k]);
    });
    json absolute = json::object();
    for (size_t k = 0; k < data_kind_count; ++k)
        if (data_set_kinds[k]->deviation == DeviationForm::absolute && !in.sets[k].points.empty())
            absolute[data_set_kinds[k]->name] = {{"value", optional_number(aad.sets[k])},
                                                 {"unit", deviation_unit(*data_set_kinds[k])}};
    if (!absolute.empty()) doc["aad_absolute"] = absolute;
    doc["counts"] = per_kind([&](size_t k) { return json(in.sets[k].points.size()); });

    const CriticalPoint& c = r.analysis.critical;
    doc["critical_point"] = {{"found", c.found()},
                             {"T_K", c.found() ? json(c.T_K) : json(nullptr)},
                             {"p_kPa", c.found() ? json(c.p_kPa) : json(nullptr)},
                             {"rho_mol_per_cc", c.found() ? json(c.rho_mol_per_cc) : json(nullptr)},
                             {"highest_data_T_K", r.analysis.highest_data_T_K}};

    json points = json::array();
    auto add = [&](const DataKind& kind, const DataPoint& d, const PointResult& p, const DataSource* source) {
        const double computed = kind.predicted(p);
        const double deviation = signed_deviation_percent(computed, d.value);
        json point = {{"set", kind.name},
                      {"T_K", d.T},
                      {"rho_liquid_mol_per_cc", optional_number(p.rho_liquid)},
                      {"rho_vapour_mol_per_cc", optional_number(p.rho_vapour)},
                      {"p_kPa", optional_number(p.p_kPa)},
                      {"experimental", d.value},
                      {"deviation_percent", optional_number(deviation)},
                      {"absolute_deviation_percent", optional_number(std::fabs(deviation))},
                      {"status", status_name(p.status, ev.admissible)}};
        // The kinds beyond the saturation densities and pressure also give
        // the model's value and its unit (and a single-phase point's pressure
        // is the datum's); the points of the classic kinds keep their keys.
        if (kind.model_value != nullptr || kind.state == KindState::critical_point) {
            point["model"] = optional_number(computed);
            point["unit"] = kind.unit;
            point["uncertainty"] = d.uncertainty ? json(*d.uncertainty) : json(nullptr);
            if (kind.state == KindState::single_phase) point["p_kPa"] = d.p_kPa;
        }
        // An absolute kind's point: its deviation in the kind's unit, and the
        // uncertainty that scaled its residual (its own or the kind's default).
        if (kind.deviation == DeviationForm::absolute) {
            const double absolute_deviation = computed - d.value;
            point["deviation_percent"] = nullptr;
            point["absolute_deviation_percent"] = nullptr;
            point["deviation"] = optional_number(absolute_deviation);
            point["absolute_deviation"] = optional_number(std::fabs(absolute_deviation));
            point["deviation_unit"] = deviation_unit(kind);
            point["uncertainty"] = absolute_uncertainty(kind, d);
        }
        // A point of a data file: its file, line and the DOI of its
        // publication (a ThermoML file's), and its stated uncertainty.
        if (source != nullptr && !source->file.empty()) {
            json where = {{"file", source->name.empty() ? source->file : source->name}, {"line", source->line}};
            if (!source->doi.empty()) where["doi"] = source->doi;
            point["source"] = std::move(where);
            if (!point.contains("uncertainty") && d.uncertainty) point["uncertainty"] = *d.uncertainty;
        }
        points.push_back(std::move(point));
    };
    for (size_t k = 0; k < data_kind_count; ++k) {
        const DataKind& kind = *data_set_kinds[k];
        const std::vector<DataPoint>& data = in.sets[k].points;
        const std::vector<DataSource>* places = r.sources != nullptr ? &(*r.sources)[k] : nullptr;
        for (size_t i = 0; i < data.size(); ++i)
            add(kind, data[i], ev.sets[k][i], places != nullptr && i < places->size() ? &(*places)[i] : nullptr);
    }
    doc["points"] = points;
    json warnings = json::array();
    for (const Warning& w : r.warnings)
        warnings.push_back({{"code", w.code}, {"message", w.message}, {"severity", severity_name(w.severity)}});
    doc["warnings"] = warnings;
    return doc;
}

// A deck's path is bytes of the file system: bytes that are not UTF-8 are
// written as U+FFFD (the document is JSON, which is UTF-8).
std::string results_json_text(const RunResults& results) {
    return results_json(results).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string results_csv(const RunInputs& in, const Evaluation& ev) {
    // One column of experimental values per kind the document lists.
    std::vector<size_t> columns;
    for (size_t k = 0; k < data_kind_count; ++k)
        if (listed(*data_set_kinds[k], in.sets[k].points.size())) columns.push_back(k);
    // With a kind beyond the saturation pressure and densities, every row
    // also gives the model's value in its kind's unit (a column "model").
    bool further = false;
    for (size_t k : columns)
        further = further || data_set_kinds[k]->model_value != nullptr ||
                  data_set_kinds[k]->state == KindState::critical_point;
    // With a kind whose deviations are absolute (in its unit), every row
    // also gives its deviation in the unit of its kind ("deviation",
    // "deviation_unit"); such a row's deviation_percent is empty.
    bool absolute = false;
    for (size_t k : columns) absolute = absolute || data_set_kinds[k]->deviation == DeviationForm::absolute;
    std::string out = "set,T_K,rho_l_mol_per_cc,rho_v_mol_per_cc,p_kPa,";
    for (size_t k : columns) out += std::string(data_set_kinds[k]->csv_column) + ",";
    if (further) out += "model,";
    out += absolute ? "deviation_percent,deviation,deviation_unit,status\r\n" : "deviation_percent,status\r\n";
    // A value that does not exist (a point without a computed density, its
    // deviation) is an empty field, where the JSON document has null.
    const auto value = [](double v) { return std::isfinite(v) ? shortest(v) : std::string(); };
    for (size_t k = 0; k < data_kind_count; ++k) {
        const DataKind& kind = *data_set_kinds[k];
        const std::vector<DataPoint>& data = in.sets[k].points;
        for (size_t i = 0; i < data.size(); ++i) {
            const PointResult& p = ev.sets[k][i];
            out += std::string(kind.name) + "," + value(data[i].T) + "," + value(p.rho_liquid) + "," +
                   value(p.rho_vapour) + "," + value(p.p_kPa) + ",";
            // The experimental value in its kind's column, the others empty.
            for (size_t c : columns) out += (c == k ? shortest(data[i].value) : std::string()) + ",";
            if (further) out += value(kind.predicted(p)) + ",";
            const bool in_unit = kind.deviation == DeviationForm::absolute;
            const double deviation = signed_deviation(kind, kind.predicted(p), data[i].value);
            out += (in_unit ? std::string() : value(signed_deviation_percent(kind.predicted(p), data[i].value))) + ",";
            if (absolute) out += value(deviation) + "," + deviation_unit(kind) + ",";
            out += std::string(status_name(p.status, ev.admissible)) + "\r\n";
        }
    }
    return out;
}

std::string further_sets_block(const RunInputs& in, const Evaluation& ev) {
    std::string out;
    const AverageDeviations aad = average_deviations(in, ev);
    // Every set after the classic two, whose rows the classic report prints.
    for (const SetSummary& set : set_summaries(in, aad)) {
        const size_t k = set.set;
        const DataKind& kind = *data_set_kinds[k];
        const std::vector<DataPoint>& data = in.sets[k].points;
        if (k == vapour_pressure_set || k == liquid_density_set || data.empty()) continue;
        char line[256];
        // Deviations in per cent, or in the kind's unit for an absolute kind
        // (the heading right-aligned over the column either way).
        const std::string heading = "deviation/" + set.unit;
        std::snprintf(line, sizeof line, " SET %zu: %s (%s)\n         T/K      experimental             model  %12s  status\n",
                      k + 1, kind.plural, kind.unit, heading.c_str());
        out += line;
        for (size_t i = 0; i < data.size() && i < ev.sets[k].size(); ++i) {
            const PointResult& r = ev.sets[k][i];
            const double model = kind.predicted(r);
            std::snprintf(line, sizeof line, "   %9.3f  %16.8g  %16.8g  %12.4f  %s\n", data[i].T, data[i].value, model,
                          signed_deviation(kind, model, data[i].value), status_name(r.status, ev.admissible));
            out += line;
        }
        std::snprintf(line, sizeof line, "%c%s in %s (%s): %9.4f\n",
                      static_cast<char>(std::toupper(static_cast<unsigned char>(set.statistic_words[0]))),
                      set.statistic_words.c_str() + 1, set.plural.c_str(), set.unit.c_str(), set.value);
        out += line;
    }
    return out;
}

std::string starts_block(const FitResult& fit, const RunInputs& inputs) {
    const StartSummary& s = fit.starts;
    if (s.starts <= 1) return {};
    std::string out = " Starts: " + std::to_string(s.reached_best) + " of " + std::to_string(s.starts) +
                      " reached the best optimum (sum of squares within 1e-6 relative or 1e-12 per residual; best "
                      "from start " +
                      std::to_string(s.best_start) + ")\n";
    if (!s.elsewhere.empty()) {
        out += "   ended elsewhere:";
        for (const StartSummary::Elsewhere& e : s.elsewhere)
            out += " start " + std::to_string(e.start) + " (" + format("%.6g", e.sum_of_squares) + ")";
        out += "\n";
    }
    out += "   spread among the best:";
    for (int j = 0; j < parameter_slots; ++j) {
        if (!fit.free(j)) continue;
        out += std::string(" ") + inputs.parameter_name(j) + " " + format("%.8g", s.lowest[j]) + ".." +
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
    if (!r.analysis.uncertainty_valid)
        out += "   (does not hold: " + r.analysis.invalid_reason + ")\n";
    // The names' column: seven wide, or as wide as the longest name.
    int width = 7;
    for (int j : r.inputs.parameter_indices())
        width = std::max(width, static_cast<int>(std::string(r.inputs.parameter_name(j)).size()));
    for (int j : r.inputs.parameter_indices()) {
        const ParameterEstimate& e = u.parameters[static_cast<size_t>(j)];
        const char* unit = r.inputs.parameter_unit(j);
        char name[48];
        std::snprintf(name, sizeof name, "%-*s", width, r.inputs.parameter_name(j));
        out += "   " + std::string(name) + " = " + format("%.6g", r.fit.X[j]);
        const BoundSide side = r.analysis.at_bound[j];
        if (r.fitted[j] && side != BoundSide::inside) {
            out += std::string("  (at its ") + (side == BoundSide::lower ? "lower" : "upper") +
                   " bound: no standard error or interval)\n";
            continue;
        }
        if (!e.fitted) {
            out += r.fit.inert[j] ? "  (fixed: no association term)\n" : "  (fixed)\n";
            continue;
        }
        if (!e.standard_error) {
            out += "  (not determined by the data)\n";
            continue;
        }
        out += " +- " + format("%.2g", *e.standard_error);
        if (unit[0] != '\0') out += std::string(" ") + unit;
        if (e.relative_error_percent) out += " (" + format("%.2g", *e.relative_error_percent) + " %)";
        if (e.ci95) out += ", 95 % [" + format("%.6g", e.ci95->low) + ", " + format("%.6g", e.ci95->high) + "]";
        out += "\n";
    }
    for (const DerivedEstimate& d : derived_estimates(r.inputs.model, r.fit.X, u.parameters)) {
        const ParameterEstimate& e = d.estimate;
        char name[48];
        std::snprintf(name, sizeof name, "%-*s", width, d.short_name.c_str());
        out += "   " + std::string(name) + " = " + format("%.6g", e.value);
        if (e.standard_error) {
            out += " +- " + format("%.2g", *e.standard_error) + " " + d.unit;
            if (e.relative_error_percent) out += " (" + format("%.2g", *e.relative_error_percent) + " %)";
            if (e.ci95) out += ", 95 % [" + format("%.6g", e.ci95->low) + ", " + format("%.6g", e.ci95->high) + "]";
        } else {
            out += " " + d.unit;
        }
        out += " (derived from " + d.from + ")\n";
    }
    if (u.names.size() > 1) {
        // Columns nine wide and labels eight, or one wider than the longest name.
        size_t longest = 0;
        for (const std::string& n : u.names) longest = std::max(longest, n.size());
        const int column = std::max(9, static_cast<int>(longest) + 1), label_width = std::max(8, static_cast<int>(longest));
        out += " Correlations:\n" + std::string(static_cast<size_t>(label_width) + 3, ' ');
        for (const std::string& n : u.names) {
            char head[48];
            std::snprintf(head, sizeof head, "%*s", column, n.c_str());
            out += head;
        }
        out += "\n";
        for (size_t i = 0; i < u.names.size(); ++i) {
            char label[48];
            std::snprintf(label, sizeof label, "   %-*s", label_width, u.names[i].c_str());
            out += label;
            for (size_t k = 0; k < u.names.size(); ++k) {
                char cell[48];
                std::snprintf(cell, sizeof cell, "%*.4f", column, u.correlation_at(i, k));
                out += cell;
            }
            out += "\n";
        }
    }
    if (u.condition_number) out += " Condition number of the scaled Jacobian: " + format("%.3g", *u.condition_number) + "\n";
    if (const std::optional<BootstrapResult>& b = r.analysis.bootstrap) {
        out += " Bootstrap: " + std::to_string(b->replicas) + " replicas of the points of each set drawn with replacement (seed " +
               std::to_string(b->seed) + "), " + std::to_string(b->converged) + " converged";
        bool any = false;
        for (const auto& p : b->parameters) any = any || p.has_value();
        out += any ? "; 95 % percentile intervals:\n" : "; too few for intervals\n";
        if (!r.analysis.uncertainty_valid)
            out += "   (does not hold either: each replica is fitted from where the fit stopped)\n";
        for (int j = 0; j < parameter_slots; ++j) {
            const std::optional<BootstrapParameter>& p = b->parameters[static_cast<size_t>(j)];
            if (!p) continue;
            char name[48];
            std::snprintf(name, sizeof name, "%-*s", width, r.inputs.parameter_name(j));
            out += "   " + std::string(name) + " = " + format("%.6g", r.fit.X[j]) + ", sd " +
                   format("%.2g", p->standard_deviation);
            const char* unit = r.inputs.parameter_unit(j);
            if (unit[0] != '\0') out += std::string(" ") + unit;
            out += ", 95 % [" + format("%.6g", p->ci95.low) + ", " + format("%.6g", p->ci95.high) + "]\n";
        }
    }
    const CriticalPoint& c = r.analysis.critical;
    if (c.found()) {
        out += " Model critical point: T = " + format("%.2f", c.T_K) + " K, p = " + format("%.6g", c.p_kPa) +
               " kPa, rho = " + format("%.6g", c.rho_mol_per_cc) + " mol/cc (highest data temperature " +
               format("%.2f", r.analysis.highest_data_T_K) + " K)\n";
    } else {
        out += " Model critical point: not found\n";
    }
    const bool weighted = r.analysis.weight_p != 1.0 || r.analysis.weight_rho != 1.0;
    out += " Fit: " + termination_text(r.fit.report) + "; " + (weighted ? "weighted " : "") + "sum of squares " +
           format("%.6g", r.analysis.sum_of_squares);
    if (weighted)
        out += " (weights " + format("%.6g", r.analysis.weight_p) + " vapour pressure, " +
               format("%.6g", r.analysis.weight_rho) + " liquid density)";
    out += "\n";
    return out;
}

}  // namespace vlefit
