#include "driver/batch.hpp"

#include "report/derived_parameters.hpp"

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "driver/console_buffer.hpp"
#include "fit/parallel.hpp"
#include "report/file_target.hpp"
#include "report/report_file.hpp"
#include "report/results.hpp"
#include "format/text_encoding.hpp"

namespace vlefit {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The signal that asked the running batch to stop, 0 while none did. This is
// the program's one mutable global, and the only kind a signal handler may
// safely write: a lock-free atomic. The batch polls it before each deck.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is written by a signal handler");

extern "C" void on_stop_signal(int signal_number) { stop_signal.store(signal_number); }

// SIGINT and SIGTERM set the stop flag while a batch runs; the handlers in
// place before are put back afterwards.
class StopSignals {
public:
    StopSignals() {
        stop_signal.store(0);
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &previous_int_);
        sigaction(SIGTERM, &action, &previous_term_);
    }
    ~StopSignals() {
        sigaction(SIGINT, &previous_int_, nullptr);
        sigaction(SIGTERM, &previous_term_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction previous_int_ {};
    struct sigaction previous_term_ {};
};

std::string resolved(const std::string& directory, const std::string& path) { return path_in(directory, path); }

std::string joined(const std::string& folder, const std::string& name) { return path_in(folder, name); }

bool has_deck_extension(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".txt" || ext == ".toml";
}

// Whether a folder's *.txt file is a deck by its content: its first line
// that is not blank begins with a number (a deck's first value, the
// dispersion flag). A data table beside a fit file (a WebBook page saved as
// text, a CSV with its header) begins with a name and is passed over. Reads
// at most the first 512 bytes.
bool looks_like_deck(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char buffer[512];
    in.read(buffer, sizeof buffer);
    const std::string head(buffer, static_cast<size_t>(in.gcount()));
    size_t i = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a byte-order mark
    while (i < head.size() && std::isspace(static_cast<unsigned char>(head[i]))) ++i;
    if (i == head.size()) return false;
    const char c = head[i];
    return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// A fit file rather than a deck: by its extension.
bool is_fit_file(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".toml";
}

// Processors this process may run on.
int processor_count() { return static_cast<int>(std::min<size_t>(allowed_threads(), 1u << 20)); }

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

DeckState state_of(const RunOutcome& outcome) {
    switch (outcome.status) {
        // Notes are no fault of the result: only warnings make it "ok with warnings".
        case exit_ok: return warning_count(outcome.warnings) == 0 ? DeckState::ok : DeckState::ok_with_warnings;
        case exit_result_unusable:
            return outcome.failed_points > 0 ? DeckState::failed_points : DeckState::not_converged;
        case exit_deck_error: return DeckState::deck_error;
        case exit_too_few_points: return DeckState::too_few_points;
        case exit_solver_stopped: return DeckState::solver_stopped;
        default: return DeckState::report_error;
    }
}

// One deck: a single run with no pauses into its folder, then its transcript.
DeckRun run_deck(const BatchEnvironment& env, const std::string& deck, const std::string& folder_name,
                 int fit_threads, CommitQueue& commits, size_t index) {
    DeckRun run;
    run.deck = deck;
    run.folder = folder_name;
    const auto start = Clock::now();
    const std::string folder = joined(env.batch.out_dir, folder_name);

    CommandLine options = env.fit_options;
    options.deck = deck;
    if (is_fit_file(deck)) {
        options.fit_file = deck;
        // The batch decides where every document goes: a fit file's own
        // [output] is passed over, its other settings give way to the
        // batch's options as on a single command line.
        options.given.insert({"--json", "--csv", "--plot", "--html", "--export"});
    }
    options.out_dir = folder;
    options.no_pause = true;
    options.extended = true;
    options.fit_threads = fit_threads;
    // The documents go into the deck's folder.
    options.json_file = env.batch.json ? joined(folder, results_json_name) : "";
    options.csv_file = env.batch.csv ? joined(folder, results_csv_name) : "";
    options.plot_dir = env.batch.plot ? (folder.empty() ? std::string(".") : folder) : "";
    options.html_file = env.batch.html ? joined(folder, html_report_name) : "";

    std::ostringstream console;
    std::ostringstream errors;
    std::istringstream keyboard;
    try {
        const RunEnvironment deck_env{env.directory, console, errors, keyboard, options, &stop_signal, &commits, index};
        run.outcome = run_fit_outcome(deck_env);
        // A deck given up on a stop while it was read did not run.
        run.state = run.outcome.stopped ? DeckState::not_run : state_of(run.outcome);
        if (run.state == DeckState::failed_points)
            errors << "vlefit: " << run.outcome.failed_points << " of "
                   << [&] {
                          int n = 0;
                          for (int count : run.outcome.points) n += count;
                          return n;
                      }()
                   << " points have no physical equilibrium at the fitted parameters\n";

        // The transcript, written whole like every report; the deck's folder
        // exists once the run has begun.
        std::error_code ec;
        const std::string transcript = resolved(env.directory, joined(folder, console_report_name));
        if (fs::is_directory(fs::path(transcript).parent_path(), ec)) {
            std::vector<CommitQueue::Entry> group;
            group.push_back({"vlefit: cannot write the report file \"" + std::string(console_report_name) + "\": ",
                             ReportFile(transcript)});
            group.back().file.write(console.str());
            const std::string failure = commits.commit(index, std::move(group), true);
            if (!failure.empty()) {
                errors << failure << "\n";
                run.state = DeckState::report_error;
            }
        }
    } catch (const std::exception& e) {
        errors << "vlefit: " << e.what() << "\n";
        run.state = DeckState::report_error;
    }
    run.messages = lines_of(errors.str());
    run.seconds = seconds_since(start);
    return run;
}

std::string format_seconds(double seconds) {
    char buffer[32];
    if (seconds < 10.0)
        std::snprintf(buffer, sizeof buffer, "%.2f s", seconds);
    else if (seconds < 100.0)
        std::snprintf(buffer, sizeof buffer, "%.1f s", seconds);
    else
        std::snprintf(buffer, sizeof buffer, "%d min %02d s", static_cast<int>(seconds) / 60,
                      static_cast<int>(seconds) % 60);
    return buffer;
}

// "12/48 decks done, 1 failed, 3.2 s elapsed, about 9.6 s left", rewritten in place.
void write_progress(std::ostream& out, size_t done, size_t total, size_t failed, double elapsed) {
    out << "\rvlefit batch: " << done << "/" << total << " decks done, " << failed << " failed, "
        << format_seconds(elapsed) << " elapsed";
    if (done > 0 && done < total)
        out << ", about " << format_seconds(elapsed / static_cast<double>(done) * static_cast<double>(total - done))
            << " left";
    out << "\033[K" << std::flush;
}

// A text field of the CSV summary (a path, a folder, messages): valid UTF-8
// (U+FFFD for bytes that are not); a text that a spreadsheet would take for
// a formula (one beginning with =, +, -, @, a tab or a carriage return) gets
// a leading apostrophe, which spreadsheets show as text; quoted when it holds
// a comma, a quote or a line end, or was so marked.
std::string csv_field(const std::string& raw) {
    std::string text = valid_utf8(raw);
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    if (formula) text.insert(0, 1, '\'');
    if (!formula && text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string csv_number(double value) { return std::isfinite(value) ? shortest(value) : ""; }

json json_number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

std::string joined_messages(const std::vector<std::string>& messages) {
    std::string out;
    for (const std::string& m : messages) out += (out.empty() ? "" : "; ") + m;
    return out;
}

}  // namespace

const char* deck_state_name(DeckState state) {
    switch (state) {
        case DeckState::not_run: return "not run";
        case DeckState::ok: return "ok";
        case DeckState::ok_with_warnings: return "ok with warnings";
        case DeckState::deck_error: return "deck error";
        case DeckState::report_error: return "report error";
        case DeckState::too_few_points: return "too few points";
        case DeckState::solver_stopped: return "solver stopped";
        case DeckState::failed_points: return "failed points";
        case DeckState::not_converged: return "not converged";
    }
    return "not run";
}

bool succeeded(DeckState state) { return state == DeckState::ok || state == DeckState::ok_with_warnings; }

std::vector<std::string> expand_deck_arguments(const std::string& directory,
                                               const std::vector<std::string>& arguments,
                                               std::vector<std::string>& warnings) {
    std::vector<std::string> decks;
    for (const std::string& argument : arguments) {
        std::error_code ec;
        const fs::path place(resolved(directory, argument));
        if (!fs::is_directory(place, ec)) {
            decks.push_back(argument);
            continue;
        }
        std::vector<std::string> names, passed_over;
        for (const auto& entry : fs::directory_iterator(place, ec)) {
            std::error_code kind;
            if (!entry.is_regular_file(kind) || !has_deck_extension(entry.path())) continue;
            if (is_fit_file(entry.path().string()) || looks_like_deck(entry.path()))
                names.push_back(entry.path().filename().string());
            else
                passed_over.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        std::sort(passed_over.begin(), passed_over.end());
        for (const std::string& name : passed_over)
            warnings.push_back("vlefit: " + (fs::path(argument) / name).string() +
                               ": passed over, not a deck (its first line does not begin with a number: a data "
                               "table?)");
        if (names.empty())
            warnings.push_back("vlefit: no decks (*.txt) or fit files (*.toml) in the folder \"" + argument + "\"" +
                               (ec ? ": " + ec.message() : ""));
        for (const std::string& name : names) decks.push_back((fs::path(argument) / name).string());
    }
    return decks;
}

std::vector<std::string> deck_folder_names(const std::vector<std::string>& decks) {
    const std::set<std::string> reserved = {summary_csv_name, summary_json_name};
    std::vector<std::string> stems;
    std::multiset<std::string> uses;
    for (const std::string& deck : decks) {
        std::string stem = fs::path(deck).stem().string();
        if (stem.empty() || stem == "." || stem == "..") stem = "deck";
        stems.push_back(stem);
        uses.insert(stem);
    }
    // A name used by one deck is that deck's; a shared name goes to the first
    // of its decks, and the others get the first free "-k".
    std::set<std::string> taken = reserved;
    std::vector<std::string> names(stems.size());
    for (size_t i = 0; i < stems.size(); ++i)
        if (uses.count(stems[i]) == 1 && reserved.count(stems[i]) == 0) taken.insert(names[i] = stems[i]);
    for (size_t i = 0; i < stems.size(); ++i) {
        if (!names[i].empty()) continue;
        std::string name = stems[i];
        for (int k = 2; taken.count(name) > 0; ++k) name = stems[i] + "-" + std::to_string(k);
        taken.insert(names[i] = name);
    }
    return names;
}

namespace {

// The kinds beyond the classic two that some deck of the batch has points of:
// their columns follow the summary's others.
std::vector<size_t> further_kinds(const BatchSummary& summary) {
    std::vector<size_t> kinds;
    for (size_t k = 0; k < data_kind_count; ++k) {
        if (data_set_kinds[k]->always_listed) continue;
        for (const DeckRun& r : summary.runs)
            if (r.outcome.deck_read && r.outcome.points[k] > 0) {
                kinds.push_back(k);
                break;
            }
    }
    return kinds;
}

}  // namespace

// The derived parameters of a fitted run (PC's sigma from its v00).
static std::vector<DerivedEstimate> derived_of(const RunOutcome& o) {
    if (!o.fitted) return {};
    std::vector<ParameterEstimate> estimates(parameter_slots);
    for (int j = 0; j < parameter_slots; ++j) {
        estimates[static_cast<size_t>(j)].fitted = true;
        estimates[static_cast<size_t>(j)].standard_error = o.standard_error[static_cast<size_t>(j)];
        estimates[static_cast<size_t>(j)].determined = o.standard_error[static_cast<size_t>(j)].has_value();
    }
    return derived_estimates(o.model, o.X, estimates);
}

// A parameter's column in the summary: a usual one's name with its unit's
// suffix, one held unless fitted (whose unit may depend on the options) by
// its record key.
// (A name that ends in its unit, "sigma_A", takes no second one: its
// standard error's column is "sigma_se_A".)
static std::string base_of(const ParameterInfo& p) {
    const std::string name = p.name, suffix = unit_suffix(p.unit);
    const bool has = !suffix.empty() && name.size() > suffix.size() &&
                     name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    return has ? name.substr(0, name.size() - suffix.size()) : name;
}
static std::string column_of(const ParameterInfo& p) {
    return p.fitted_by_default ? base_of(p) + unit_suffix(p.unit) : std::string(record_key(p));
}
static std::string se_column_of(const ParameterInfo& p) {
    if (p.fitted_by_default) return base_of(p) + "_se" + unit_suffix(p.unit);
    const std::string key = record_key(p), name = p.name;
    return name + "_se" + key.substr(name.size());
}
// Another family's columns begin with its name, e.g. "saft_vr_mie_sigma_A".
static std::string family_prefix(const FamilyDescription& family) {
    std::string out;
    for (char c : std::string(family.name))
        out += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '_';
    return out + "_";
}

// The parameters not fitted by default that some run of the batch of the
// default family fits: their columns follow the others' (none: the usual
// ones alone).
static std::vector<int> fitted_model_inputs(const BatchSummary& summary) {
    const FamilyDescription& family = family_at(0);
    std::vector<int> slots;
    for (int j = 0; j < family.parameter_count; ++j) {
        if (family.parameters[j].fitted_by_default) continue;
        for (const DeckRun& r : summary.runs)
            if (r.outcome.fitted && r.outcome.model.family == 0 && r.outcome.in_run[static_cast<size_t>(j)]) {
                slots.push_back(j);
                break;
            }
    }
    return slots;
}

// The other families some run of the batch has: their parameters' columns
// follow everything else, with a family column.
static std::vector<int> other_families(const BatchSummary& summary) {
    std::vector<int> families;
    for (int f = 1; f < family_count; ++f)
        for (const DeckRun& r : summary.runs)
            if (r.outcome.deck_read && r.outcome.model.family == f) {
                families.push_back(f);
                break;
            }
    return families;
}

std::string summary_csv(const BatchSummary& summary) {
    const std::vector<size_t> further = further_kinds(summary);
    const std::vector<int> inputs = fitted_model_inputs(summary);
    const std::vector<int> others = other_families(summary);
    // The columns of the default family: its model's summary entries, its
    // usual parameters and their standard errors, its derived ones (PC's
    // segment diameter from v00, empty for HR).
    const FamilyDescription& family = family_at(0);
    std::vector<std::string> model_keys;
    for (const DocumentEntry& e : model_entries(ModelChoice{}, ParameterVector{}))
        if (e.in_summary) model_keys.push_back(e.key);
    std::string out = "deck,folder,status,message";
    for (const std::string& k : model_keys) out += "," + k;
    out += ",vapour_points,liquid_density_points";
    for (int j = 0; j < family.parameter_count; ++j)
        if (family.parameters[j].fitted_by_default)
            out += "," + column_of(family.parameters[j]) + "," + se_column_of(family.parameters[j]);
    for (int i = 0; i < family.derived_count; ++i)
        out += std::string(",") + family.derived[i].name + "," + family.derived[i].short_name + "_se_" +
               family.derived[i].unit;
    // Each set's statistic named as every summary names it (aad_<set>_<unit>).
    out += "," + set_summary(vapour_pressure_set, 0, NAN).key() + "," + set_summary(liquid_density_set, 0, NAN).key() +
           ",failed_points,converged,iterations,function_evaluations,jacobian_evaluations,fit_seconds,seconds,warnings";
    for (size_t k : further)
        out += std::string(",") + data_set_kinds[k]->name + "_points," + set_summary(k, 0, NAN).key();
    // (a moment in debye, or debye*A for a quadrupolar run)
    for (int j : inputs) out += "," + column_of(family.parameters[j]) + "," + se_column_of(family.parameters[j]);
    // Runs of other families: the family and its parameters.
    if (!others.empty()) out += ",family";
    for (int f : others) {
        const FamilyDescription& other = family_at(f);
        for (int j = 0; j < other.parameter_count; ++j)
            out += "," + family_prefix(other) + column_of(other.parameters[j]) + "," + family_prefix(other) +
                   se_column_of(other.parameters[j]);
    }
    out += "\r\n";
    for (const DeckRun& r : summary.runs) {
        const RunOutcome& o = r.outcome;
        out += csv_field(r.deck) + "," + csv_field(r.folder) + "," + deck_state_name(r.state) + "," +
               csv_field(joined_messages(r.messages));
        const bool of_default = o.model.family == 0;
        if (o.deck_read) {
            const std::vector<DocumentEntry> entries = model_entries(o.model, o.X);
            for (const std::string& k : model_keys) {
                out += ",";
                if (!of_default) continue;
                for (const DocumentEntry& e : entries)
                    if (e.key == k)
                        out += e.type == DocumentEntry::Type::text ? e.text
                               : e.type == DocumentEntry::Type::integer
                                   ? std::to_string(static_cast<long long>(e.number))
                                   : csv_number(e.number);
            }
            out += "," + std::to_string(o.vapour_points) + "," + std::to_string(o.density_points);
        } else {
            out += std::string(model_keys.size() + 2, ',');
        }
        for (int j = 0; j < family.parameter_count; ++j) {
            if (!family.parameters[j].fitted_by_default) continue;
            const bool shown = o.fitted && of_default;
            out += "," + (shown ? csv_number(o.X[j]) : std::string());
            out += "," + (shown && o.standard_error[j] ? csv_number(*o.standard_error[j]) : std::string());
        }
        const std::vector<DerivedEstimate> derived = of_default ? derived_of(o) : std::vector<DerivedEstimate>{};
        for (int i = 0; i < family.derived_count; ++i) {
            const DerivedEstimate* d = nullptr;
            for (const DerivedEstimate& e : derived)
                if (e.estimate.name == family.derived[i].name) d = &e;
            out += "," + (d ? csv_number(d->estimate.value) : std::string());
            out += "," + (d && d->estimate.standard_error ? csv_number(*d->estimate.standard_error) : std::string());
        }
        if (o.fitted) {
            out += "," + csv_number(o.aad_vapour_percent) + "," + csv_number(o.aad_density_percent) + "," +
                   std::to_string(o.failed_points) + "," +
                   (o.report.outcome == LeastSquaresStatus::converged ? "true" : "false") + "," +
                   std::to_string(o.report.iterations) + "," + std::to_string(o.report.function_evaluations) +
                   "," + std::to_string(o.report.jacobian_evaluations) + "," + shortest(o.fit_seconds);
        } else {
            out += ",,,,,,,,";
        }
        out += "," + (r.state == DeckState::not_run ? std::string() : shortest(r.seconds));
        std::string codes;
        for (const Warning& w : o.warnings) codes += (codes.empty() ? "" : "; ") + w.code;
        out += "," + csv_field(codes);
        for (size_t k : further) {
            out += "," + (o.deck_read ? std::to_string(o.points[k]) : std::string());
            out += "," + (o.fitted ? csv_number(o.aad_percent[k]) : std::string());
        }
        for (int j : inputs) {
            const bool fitted = o.fitted && of_default && o.in_run[static_cast<size_t>(j)];
            out += "," + (fitted ? csv_number(o.X[j]) : std::string());
            out += "," + (fitted && o.standard_error[j] ? csv_number(*o.standard_error[j]) : std::string());
        }
        if (!others.empty()) out += "," + (o.deck_read ? csv_field(family_at(o.model.family).name) : std::string());
        for (int f : others) {
            const FamilyDescription& other = family_at(f);
            for (int j = 0; j < other.parameter_count; ++j) {
                const bool fitted = o.fitted && o.model.family == f && o.in_run[static_cast<size_t>(j)];
                out += "," + (fitted ? csv_number(o.X[j]) : std::string());
                out += "," + (fitted && o.standard_error[j] ? csv_number(*o.standard_error[j]) : std::string());
            }
        }
        out += "\r\n";
    }
    return out;
}

std::string summary_json_text(const BatchSummary& summary) {
    size_t ok = 0, with_warnings = 0, failed = 0, not_run = 0;
    for (const DeckRun& r : summary.runs) {
        if (r.state == DeckState::not_run)
            ++not_run;
        else if (succeeded(r.state))
            ++ok;
        else
            ++failed;
        if (r.state == DeckState::ok_with_warnings) ++with_warnings;
    }
    // Each deck's entry made on the batch's threads (a batch of many small
    // decks waits for this at its end), then put in order.
    std::vector<json> entries(summary.runs.size());
    parallel_for(entries.size(), static_cast<size_t>(std::max(summary.jobs, 1)), [&](size_t i) {
        const DeckRun& r = summary.runs[i];
        const RunOutcome& o = r.outcome;
        json run = {{"deck", r.deck},
                    {"folder", r.folder},
                    {"status", deck_state_name(r.state)},
                    {"exit_status", r.state == DeckState::not_run ? json(nullptr) : json(o.status)},
                    {"messages", r.messages},
                    {"model", nullptr},
                    {"counts", nullptr},
                    {"parameters", nullptr},
                    {"aad_percent", nullptr},
                    {"deviations", nullptr},
                    {"failed_points", nullptr},
                    {"fit", nullptr},
                    {"seconds", r.state == DeckState::not_run ? json(nullptr) : json(r.seconds)},
                    {"warnings", json::array()}};
        for (const Warning& w : o.warnings)
            run["warnings"].push_back({{"code", w.code}, {"message", w.message}, {"severity", severity_name(w.severity)}});
        if (o.deck_read) {
            run["model"] = entries_json(model_entries(o.model, o.X), true);
            json counts = json::object();
            for (size_t k = 0; k < data_kind_count; ++k)
                if (listed(*data_set_kinds[k], static_cast<size_t>(o.points[k])))
                    counts[data_set_kinds[k]->name] = o.points[k];
            run["counts"] = std::move(counts);
        }
        if (o.fitted) {
            json parameters = json::object();
            for (int j = 0; j < parameter_slots; ++j) {
                if (!o.in_run[static_cast<size_t>(j)]) continue;  // a model input the run holds
                const FamilyDescription& f = o.model.description();
                parameters[f.parameters[j].name] = {
                    {"start", o.start[j]},
                    {"value", o.X[j]},
                    {"standard_error", o.standard_error[j] ? json_number(*o.standard_error[j]) : json(nullptr)},
                    {"unit", f.unit(o.model.options, j)}};
            }
            for (const DerivedEstimate& d : derived_of(o))
                parameters[d.estimate.name] = {
                    {"value", d.estimate.value},
                    {"standard_error", d.estimate.standard_error ? json_number(*d.estimate.standard_error) : json(nullptr)},
                    {"unit", d.unit},
                    {"derived", true}};
            run["parameters"] = std::move(parameters);
            // Every set's statistic with its unit. A relative set's is also
            // under aad_percent, as before; an absolute kind's is null there and
            // in aad_absolute with its unit, as in a run's results.
            json aad = json::object(), absolute = json::object(), deviations = json::object();
            for (size_t k = 0; k < data_kind_count; ++k) {
                if (!listed(*data_set_kinds[k], static_cast<size_t>(o.points[k]))) continue;
                const SetSummary set = set_summary(k, static_cast<size_t>(o.points[k]), o.aad_percent[k]);
                const bool in_unit = set.unit != "%";
                aad[set.name] = in_unit ? json(nullptr) : json_number(o.aad_percent[k]);
                if (in_unit && o.points[k] > 0)
                    absolute[set.name] = {{"value", json_number(o.aad_percent[k])}, {"unit", set.unit}};
                deviations[set.name] = {{"label", set.label},
                                        {"points", set.points},
                                        {"statistic", set.statistic},
                                        {"value", set.known() ? json(set.value) : json(nullptr)},
                                        {"unit", set.unit}};
            }
            run["aad_percent"] = std::move(aad);
            if (!absolute.empty()) run["aad_absolute"] = std::move(absolute);
            run["deviations"] = std::move(deviations);
            run["failed_points"] = o.failed_points;
            run["fit"] = {{"termination", termination_text(o.report)},
                          {"converged", o.report.outcome == LeastSquaresStatus::converged},
                          {"iterations", o.report.iterations},
                          {"function_evaluations", o.report.function_evaluations},
                          {"jacobian_evaluations", o.report.jacobian_evaluations},
                          {"seconds", o.fit_seconds}};
        }
        entries[i] = std::move(run);
    });
    json runs = json::array();
    for (json& entry : entries) runs.push_back(std::move(entry));
    json doc = {{"program", {{"name", "vlefit"}, {"version", version_text().substr(7)}}},
                {"decks", summary.runs.size()},
                {"ok", ok},
                {"ok_with_warnings", with_warnings},
                {"failed", failed},
                {"not_run", not_run},
                {"interrupted", summary.signal != 0},
                {"jobs", summary.jobs},
                {"seconds", summary.seconds},
                {"runs", std::move(runs)}};
    // Paths and messages that are not UTF-8 are written with U+FFFD.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

int run_batch(const BatchEnvironment& env) {
    const auto start = Clock::now();
    std::vector<std::string> warnings;
    const std::vector<std::string> decks = expand_deck_arguments(env.directory, env.batch.decks, warnings);
    for (const std::string& w : warnings) env.errors << w << "\n";
    if (decks.empty()) {
        env.errors << "vlefit: no decks to fit\n";
        return exit_usage_error;
    }
    const std::vector<std::string> folders = deck_folder_names(decks);

    const std::string out_dir = resolved(env.directory, env.batch.out_dir);
    if (!out_dir.empty()) {
        std::error_code ec;
        fs::create_directories(out_dir, ec);
        if (ec || !fs::is_directory(out_dir)) {
            env.errors << "vlefit: cannot create the output folder \"" << env.batch.out_dir
                       << "\": " << (ec ? ec.message() : "not a directory") << "\n";
            return batch_report_error;
        }
    }

    BatchSummary summary;
    summary.runs.resize(decks.size());
    for (size_t i = 0; i < decks.size(); ++i) {
        summary.runs[i].deck = decks[i];
        summary.runs[i].folder = folders[i];
    }
    const int wanted = env.batch.jobs > 0 ? env.batch.jobs : processor_count();
    summary.jobs = static_cast<int>(std::min<size_t>(static_cast<size_t>(wanted), decks.size()));
    // The processors are shared out: the starts and the bootstrap of a fit
    // run on the processors left to its job, at least one, unless --threads
    // says how many.
    const int fit_threads = env.fit_options.fit_threads > 0 ? env.fit_options.fit_threads
                                                            : std::max(1, processor_count() / std::max(1, summary.jobs));

    // A stop from here to the end is noted, not obeyed at once: the decks
    // running finish, and the summaries are written whole.
    StopSignals signals;

    // Every deck's reports are synced and renamed on threads of their own
    // while the next decks are fitted (each file still synced before its
    // rename); their failures are the deck's once all are done. The threads
    // mostly wait on the disk, whose cache flushes merge the more syncs are
    // under way at once: twice the jobs (500 small decks on 15 jobs: 0.13 s
    // against 0.15 s with as many as the jobs).
    CommitQueue commits(static_cast<size_t>(std::clamp(2 * summary.jobs, 2, 32)));

    // Each worker takes the next deck until none is left or a stop was
    // asked for; every deck's run shares nothing with the others but the
    // read-only environment. The progress line is written under the lock.
    {
        std::mutex progress_lock;
        size_t done = 0;
        size_t failed = 0;
        parallel_for(decks.size(), static_cast<size_t>(summary.jobs), [&](size_t i) {
            if (stop_signal.load() != 0) return;  // left "not run"
            DeckRun run = run_deck(env, decks[i], folders[i], fit_threads, commits, i);
            const std::lock_guard<std::mutex> lock(progress_lock);
            summary.runs[i] = std::move(run);
            ++done;
            if (!succeeded(summary.runs[i].state)) ++failed;
            if (env.progress != nullptr) write_progress(*env.progress, done, decks.size(), failed, seconds_since(start));
        });
        summary.signal = stop_signal.load();
        if (env.progress != nullptr) *env.progress << "\n" << std::flush;
    }
    // A report that could not be synced or renamed fails its deck, as it
    // would have in a single run.
    commits.finish();
    for (size_t i = 0; i < decks.size(); ++i) {
        const std::vector<std::string> failures = commits.failures(i);
        if (failures.empty()) continue;
        DeckRun& run = summary.runs[i];
        run.messages.insert(run.messages.end(), failures.begin(), failures.end());
        run.state = DeckState::report_error;
        run.outcome.status = exit_report_error;
    }
    summary.seconds = seconds_since(start);

    // The summaries, written whole even after a stop; a summary that fails
    // does not keep the other from being written.
    // Both go through the queue, whose last sync is then the output
    // folder's (the deck folders' names and the summaries in it).
    int status = batch_ok;
    std::vector<std::string> written;
    const char* summary_names[] = {summary_csv_name, summary_json_name};
    bool queued[] = {false, false};
    for (size_t k = 0; k < 2; ++k) {
        const std::string shown = joined(env.batch.out_dir, summary_names[k]);
        const std::string message = "vlefit: cannot write the summary \"" + shown + "\": ";
        std::string failure;
        try {
            std::vector<CommitQueue::Entry> group;
            group.push_back({message, ReportFile(resolved(env.directory, shown))});
            group.back().file.write(k == 0 ? summary_csv(summary) : summary_json_text(summary));
            failure = commits.commit(decks.size() + k, std::move(group));
        } catch (const std::exception& e) {
            failure = message + e.what();
        }
        queued[k] = failure.empty();
        if (!queued[k]) {
            env.errors << failure << "\n";
            status = batch_report_error;
        }
    }
    commits.finish();
    for (size_t k = 0; k < 2; ++k) {
        const std::vector<std::string> failures = commits.failures(decks.size() + k);
        for (const std::string& f : failures) env.errors << f << "\n";
        if (!failures.empty()) status = batch_report_error;
        if (queued[k] && failures.empty()) written.push_back(joined(env.batch.out_dir, summary_names[k]));
    }

    size_t ok = 0, with_warnings = 0, not_run = 0;
    std::vector<const DeckRun*> failures;
    for (const DeckRun& r : summary.runs) {
        if (r.state == DeckState::not_run)
            ++not_run;
        else if (succeeded(r.state))
            ++ok;
        else
            failures.push_back(&r);
        if (r.state == DeckState::ok_with_warnings) ++with_warnings;
    }
    env.console << "vlefit batch: " << decks.size() << " decks in " << format_seconds(summary.seconds) << " with "
                << summary.jobs << (summary.jobs == 1 ? " job: " : " jobs: ") << ok << " ok";
    if (with_warnings > 0) env.console << " (" << with_warnings << " with warnings)";
    env.console << ", " << failures.size() << " failed";
    if (not_run > 0) env.console << ", " << not_run << " not run";
    if (written.empty())
        env.console << "; no summary written\n";
    else if (written.size() == 1)
        env.console << "; summary in " << written[0] << " only\n";
    else
        env.console << "; summary in " << written[0] << " and " << written[1] << "\n";
    env.console.flush();
    if (!env.console) {
        env.errors << "vlefit: cannot write the closing line: " << console_failure_reason(env.console) << "\n";
        if (status == batch_ok) status = batch_report_error;
    }

    if (!failures.empty()) {
        env.errors << "vlefit: " << failures.size() << " of " << decks.size() << " decks failed:\n";
        for (const DeckRun* r : failures) {
            env.errors << "  " << r->deck << " (" << joined(env.batch.out_dir, r->folder)
                       << "): " << deck_state_name(r->state) << "\n";
            for (const std::string& m : r->messages) env.errors << "    " << m << "\n";
        }
        if (status == batch_ok) status = batch_deck_failed;
    }
    // A stop that came while the summaries were written counts as well.
    const int signal = summary.signal != 0 ? summary.signal : stop_signal.load();
    if (signal != 0) {
        env.errors << "vlefit: interrupted (signal " << signal << "): " << not_run << " of " << decks.size()
                   << " decks not run; the summary lists what was done\n";
        status = 128 + signal;
    }
    return status;
}

}  // namespace vlefit
