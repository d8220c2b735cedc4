#include "driver/fit_file_options.hpp"

#include "fit/fit.hpp"

namespace vlefit {

std::string apply_fit_file(const FitFile& file, const FitFileInputs& made, CommandLine& o) {
    const auto given = [&](const char* option) { return o.given.count(option) > 0; };
    if (!given("--fix"))
        for (int j = 0; j < parameter_count; ++j) o.fixed[static_cast<size_t>(j)] = file.parameters[static_cast<size_t>(j)].fixed;
    if (!given("--weights")) {
        o.weight_p = made.weight_p;
        o.weight_rho = made.weight_rho;
    }
    if (!given("--bounds")) {
        if (file.fit.bounded) o.bounded = *file.fit.bounded;
        for (int j = 0; j < parameter_count; ++j) {
            const ParameterSetting& p = file.parameters[static_cast<size_t>(j)];
            if (!p.lower && !p.upper) continue;
            // A bound the file leaves out keeps the default box's.
            const ParameterBounds box = default_bounds();
            CommandLine::BoundChange change{j, p.lower.value_or(box.lower[static_cast<size_t>(j)]),
                                            p.upper.value_or(box.upper[static_cast<size_t>(j)])};
            if (!(change.lower < change.upper))
                return file.path + ", line " + std::to_string(p.line) + ": [parameters] " + parameter_names[j] +
                       ": the bound given is not below the default box's other bound (lower must be below upper)";
            o.bound_changes.push_back(change);
        }
    }
    if (!given("--starts") && file.fit.starts) o.starts = *file.fit.starts;
    if (!given("--bootstrap") && file.fit.bootstrap) o.bootstrap = *file.fit.bootstrap;
    if (!given("--seed") && file.fit.seed) o.seed = *file.fit.seed;
    if (!given("--json") && !file.output.json.empty()) o.json_file = file.output.json;
    if (!given("--csv") && !file.output.csv.empty()) o.csv_file = file.output.csv;
    if (!given("--plot") && !file.output.plot.empty()) o.plot_dir = file.output.plot;
    if (!given("--html") && !file.output.html.empty()) o.html_file = file.output.html;
    if (!given("--export"))
        for (const std::string& text : file.output.exports) {
            const std::string refused = add_export(text, o);
            if (!refused.empty()) return file.path + ": [output] export: " + refused;
        }
    return {};
}

}  // namespace vlefit
