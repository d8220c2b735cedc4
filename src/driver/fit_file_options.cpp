#include "driver/fit_file_options.hpp"

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "fit/automatic_start.hpp"
#include "format/number_text.hpp"
#include "report/export.hpp"
#include "report/parameter_database.hpp"

namespace vlefit {

namespace {

namespace fs = std::filesystem;

// Starts of a fit from automatic starting values unless the file or the
// command line says otherwise: four distinct candidates reached the best
// known optimum in every case of the study (README, "Automatic starting
// values"); one start missed in 3 to 5 of 96.
constexpr int automatic_starts = 4;

}  // namespace

void start_from_record(FitFile& file) {
    if (file.start_record.empty() && file.start_database.empty()) return;
    const std::string at = file.path + ", line " + std::to_string(file.start_record_line) + ": [parameters] start_from: ";
    ParameterRecord record;
    const bool from_database = !file.start_database.empty();
    try {
        if (from_database) {
            // The fluid's entry of the file's model, unless the query names
            // another (refused below).
            DatabaseQuery query = parse_database_query(std::string_view(file.start_database).substr(9));
            const FamilyDescription& family = file.model.description();
            if (query.family.empty()) query.family = family.name;
            // Another family asked: its first set, refused below as of another model.
            for (int i = 0; query.family == family.name && i < family.option_count; ++i) {
                bool given = false;
                for (const auto& option : query.options) given = given || option.first == family.options[i].name;
                if (!given) query.options.emplace_back(family.options[i].name, family.options[i].choices[file.model.options[i]]);
            }
            record = find_database_entry(shipped_parameter_database(), query).record;
        } else if (!file.start_record_format.empty()) {
            record = read_model_file(file.start_record_format + ":" + file.start_record);
        } else {
            record = read_parameter_record(file.start_record);
        }
    } catch (const std::exception& e) {
        throw FitFileError(at + e.what());
    }
    if (record.model.family != file.model.family || record.model.options != file.model.options) {
        // The record's model as the fit file names it.
        const FamilyDescription& family = record.model.description();
        std::string terms;
        if (record.model.family != file.model.family) terms = std::string(family.name) + ", ";
        for (int i = 0; i < family.option_count; ++i)
            terms += std::string(i ? ", " : "") + family.options[i].name + " " +
                     family.options[i].choices[record.model.options[i]];
        throw FitFileError(at + (from_database ? "the database entry" : "the record") + " is of another model (" +
                           terms + ")");
    }
    const FamilyDescription& family = file.model.description();
    for (int j = 0; j < family.parameter_count; ++j) {
        ParameterSetting& p = file.parameters[static_cast<size_t>(j)];
        if (family.parameters[j].fitted_by_default && p.line == 0) p.start = record.values[static_cast<size_t>(j)];
        // A published set is a model: the held values the file does not
        // give (SAFT-VR Mie's lambda_a) are the entry's.
        if (from_database && !family.parameters[j].fitted_by_default && p.line == 0 && !file.held_given[j])
            file.held[j] = record.values[static_cast<size_t>(j)];
    }
}

FitOptions fit_options_for(const CommandLine& o, const RunInputs& inputs) {
    FitOptions options = controlled_fit_options(inputs.model);  // the moment's box is the model's
    // The difference steps follow the deck's tolerance of the saturation solves.
    options.difference_digits = difference_digits_for(inputs.solve.tolerance);
    options.jacobian_step = jacobian_step_for(inputs.solve.tolerance);
    for (size_t j = 0; j < o.fixed.size(); ++j) options.fixed[j] = o.fixed[j];
    options.weight_p = o.weight_p;
    options.weight_rho = o.weight_rho;
    options.starts = o.starts;
    options.threads = o.fit_threads;
    if (!o.bounded) {
        options.bounds.reset();
    } else {
        for (const CommandLine::BoundChange& c : o.bound_changes) {
            if (c.parameter < 0) continue;  // not of this family: refused when the run's inputs were accepted
            options.bounds->lower[c.parameter] = c.lower;
            options.bounds->upper[c.parameter] = c.upper;
        }
    }
    return options;
}

FitFileRun prepare_fit_file_run(const std::string& path, const CommandLine& command_line) {
    return prepare_fit_file_run(read_fit_file(path), command_line);
}

FitFileRun prepare_fit_file_run(FitFile file, const CommandLine& command_line) {
    FitFileRun run;
    run.options = command_line;
    run.file = std::move(file);
    if (run.file.is_mixture())
        throw FitFileError(run.file.path + ": a binary mixture's fit file ([[component]]): `vlefit fit` fits it, "
                                           "not a pure-fluid fit");
    start_from_record(run.file);
    FitFileInputs made = make_fit_file_inputs(run.file);
    // The documents the file names are taken from its folder, whatever the
    // working directory of the run.
    FitFile located = run.file;
    for (std::string* target : {&located.output.json, &located.output.csv, &located.output.plot, &located.output.html})
        if (!target->empty()) *target = fs::absolute(*target).string();
    for (std::string& e : located.output.exports) {
        const size_t colon = e.find(':');
        e = e.substr(0, colon + 1) + fs::absolute(e.substr(colon + 1)).string();
    }
    const std::string refused = apply_fit_file(located, made, run.options);
    if (!refused.empty()) throw FitFileError(refused);
    run.inputs = std::move(made.inputs);
    run.warnings = made.warnings;
    run.sources = std::move(made.sources);
    if (run.file.automatic_start()) {
        // Starting values from the data: the best of the screened candidates
        // starts the table at the start; the fit tries several distinct ones.
        run.automatic = true;
        for (size_t j = 0; j < run.given.size(); ++j) run.given[j] = run.file.parameters[j].start.has_value();
        if (!command_line.given.count("--starts") && !run.file.fit.starts) run.options.starts = automatic_starts;
        // The published set of the fluid named by [model] name, when the
        // database has one of the run's model: one more candidate.
        if (!run.file.name.empty()) {
            const ParameterDatabase* db = nullptr;
            try {
                db = &shipped_parameter_database();
            } catch (const ParameterDatabaseError&) {
                // Without the database the family's candidates alone are screened.
            }
            if (db != nullptr)
                if (const DatabaseEntry* e = database_entry_of_model(*db, run.file.name, run.inputs.model))
                    run.inputs.published_starts.push_back({e->record.values, "the database's " + e->source + " set"});
        }
        const AutomaticStart screen = automatic_start(run.inputs, fit_options_for(run.options, run.inputs), run.given);
        run.inputs.start = screen.best();
        const CriticalEstimate& c = screen.critical;
        std::string line = "Automatic start: " + std::to_string(screen.ranked.size()) +
                           " candidate sets screened on the data";
        if (c.from_data) line += " (its critical estimate " + shortest(std::round(c.Tc_K * 10.0) / 10.0) + " K)";
        line += "; the best, " + screen.ranked.front().origin + ", starts the fit; " +
                std::to_string(run.options.starts) + (run.options.starts == 1 ? " start" : " distinct starts");
        run.automatic_summary = line;
    }
    return run;
}

std::string apply_fit_file(const FitFile& file, const FitFileInputs& made, CommandLine& o) {
    const auto given = [&](const char* option) { return o.given.count(option) > 0; };
    const FamilyDescription& family = file.model.description();
    if (given("--fix") || given("--bounds")) {
        const std::string refused = resolve_parameter_names(o, family);
        if (!refused.empty()) return refused;
    }
    // The usual parameters are fixed by --fix when given, else by the file;
    // the others are no options of the command line: the file says.
    for (int j = 0; j < parameter_slots; ++j) {
        const bool usual = j < family.parameter_count && family.parameters[j].fitted_by_default;
        if (!usual || !given("--fix")) o.fixed[static_cast<size_t>(j)] = file.parameters[static_cast<size_t>(j)].fixed;
    }
    if (!given("--weights")) {
        o.weight_p = made.weight_p;
        o.weight_rho = made.weight_rho;
    }
    if (!given("--bounds")) {
        if (file.fit.bounded) o.bounded = *file.fit.bounded;
        for (int j = 0; j < parameter_slots; ++j) {
            const ParameterSetting& p = file.parameters[static_cast<size_t>(j)];
            if (!p.lower && !p.upper) continue;
            // A bound the file leaves out keeps the default box's.
            const ParameterBounds box = default_bounds(file.model);
            CommandLine::BoundChange change{j, p.lower.value_or(box.lower[static_cast<size_t>(j)]),
                                            p.upper.value_or(box.upper[static_cast<size_t>(j)]), {}};
            if (!(change.lower < change.upper))
                return file.path + ", line " + std::to_string(p.line) + ": [parameters] " + p.key +
                       ": the bound given is not below the default box's other bound (lower must be below upper)";
            o.bound_changes.push_back(change);
        }
    }
    // A parameter the file fixes keeps its value, which must lie within the
    // bounds the fit uses (the file's, or the default box's).
    if (o.bounded) {
        const ParameterBounds box = default_bounds(file.model);
        const ParameterFlags inert = inert_parameters(file.model);
        for (int j = 0; j < parameter_slots; ++j) {
            const ParameterSetting& p = file.parameters[static_cast<size_t>(j)];
            if (!o.fixed[static_cast<size_t>(j)] || !p.fixed || !p.start || inert[j]) continue;
            double lower = box.lower[static_cast<size_t>(j)], upper = box.upper[static_cast<size_t>(j)];
            for (const CommandLine::BoundChange& c : o.bound_changes)
                if (c.parameter == j) lower = c.lower, upper = c.upper;
            if (*p.start >= lower && *p.start <= upper) continue;
            return file.path + ", line " + std::to_string(p.line) + ": [parameters] " + p.key + ": fixed at " +
                   shortest(*p.start) + p.note + ", outside its bounds [" + shortest(lower) + ", " +
                   shortest(upper) + "]: a fixed parameter keeps its value, which must lie within its bounds";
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
