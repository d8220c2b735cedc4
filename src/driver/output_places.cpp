#include "driver/output_places.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "driver/run_fit.hpp"
#include "fit/data_sets.hpp"
#include "fit/run_inputs.hpp"
#include "report/export.hpp"
#include "report/figures.hpp"
#include "report/file_target.hpp"
#include "report/report_origin.hpp"

namespace vlefit {

namespace {

namespace fs = std::filesystem;

// Exit statuses (README, Exit status): what the fit file asks is not allowed
// (a fit-file error); an existing file of another program is in the way.
constexpr int refused_by_file = 1;
constexpr int file_in_the_way = 2;

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity& o) const { return device == o.device && inode == o.inode; }
};

// The file `path` leads to (links followed), if it exists.
std::optional<Identity> identity_of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

bool is_regular(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_folder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// `path` with its existing part's links and `..` resolved, the rest taken lexically.
fs::path resolved(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    if (ec) canonical = absolute.lexically_normal();
    // "out/" of a folder not made yet keeps its '/': the folder's own name.
    if (!canonical.has_filename() && canonical != canonical.root_path()) canonical = canonical.parent_path();
    return canonical;
}

// Where a report written to `path` lands: the links of its last name followed
// as the writer follows them (report/file_target.hpp), its folder resolved.
std::string written_location(const std::string& path) {
    const FileTarget target = find_file_target(path);
    const fs::path at(target.kind == FileTarget::Kind::file ? target.path : path);
    const fs::path name = at.filename();
    return (resolved(fs::absolute(at).parent_path()) / name).lexically_normal().string();
}

bool within(const std::string& location, const std::string& root) {
    if (root == "/") return true;
    return location == root || (location.size() > root.size() && location.compare(0, root.size(), root) == 0 &&
                                location[root.size()] == '/');
}

// One file the run will write.
struct Target {
    std::string shown;     // how its entry names it: "[output] json" or "--json"
    std::string path;      // as written by the entry (a figure: the folder's path / its name)
    std::string location;  // written_location
    std::optional<Identity> identity;
};

struct Input {
    std::string what;  // "the fit file", "the data file of line 9", ...
    std::string path;
    Identity identity;
};

// The figures a plot folder may receive that are there already, or are
// always written: the three figures and the model curve of a pure fit, the
// figures of further kinds, the p-x-y figures of a mixture.
std::vector<std::string> figure_names(const std::string& folder, bool mixture) {
    std::vector<std::string> names;
    if (!mixture)
        names = {vapour_pressure_figure_name, coexistence_figure_name, deviations_figure_name, model_curve_file_name};
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".svg") != 0) continue;
        bool written = mixture && name.compare(0, 4, "pxy_") == 0;
        for (const DataKind* kind : data_set_kinds)
            written = written || (!mixture && name == std::string(kind->name) + ".svg");
        bool listed = false;
        for (const std::string& n : names) listed = listed || n == name;
        if (written && !listed) names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// A path in a message, in quotes: its control characters, quotes and
// backslashes escaped, so that a fit file's text cannot drive the terminal.
std::string in_quotes(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

OutputPlacement place_fit_file_outputs(FitFile& file, const CommandLine& o, const std::string& directory) {
    const auto given = [&](const std::string& option) { return o.given.count(option) > 0; };
    const bool out_given = !o.out_dir.empty();
    const fs::path base = out_given ? fs::path(path_in(directory, o.out_dir)) : fs::path(file.path).parent_path();
    const std::string root = resolved(base.empty() ? fs::path(".") : base).string();
    const fs::path root_dir = fs::absolute(base.empty() ? fs::path(".") : base).lexically_normal();
    const std::string folder_text = out_given ? "the --out folder " + in_quotes(o.out_dir)
                                              : "the fit file's folder " + in_quotes(root);

    // The run's inputs, as far as they exist.
    std::vector<Input> inputs;
    const auto add_input = [&](const std::string& what, const std::string& path) {
        if (path.empty()) return;
        if (const auto id = identity_of(path)) inputs.push_back({what, path, *id});
    };
    add_input("the fit file", file.path);
    for (const DataFileEntry& d : file.data) add_input("the [[data]] file of line " + std::to_string(d.line), d.path);
    add_input("the start_from record", file.start_record);
    for (const ComponentEntry& c : file.components)
        add_input("the results document of the [[component]] of line " + std::to_string(c.line), c.result);

    // The command line's own documents: not checked, but none of the fit
    // file's may be one of them.
    std::vector<Target> targets;
    const auto add_command_line = [&](const std::string& option, const std::string& path) {
        if (path.empty()) return;
        const std::string at = path_in(directory, path);
        targets.push_back({option, path, written_location(at), identity_of(at)});
    };
    add_command_line("--json", o.json_file);
    add_command_line("--csv", o.csv_file);
    add_command_line("--html", o.html_file);
    for (const CommandLine::Export& e : o.exports) {
        add_command_line("--export", e.file);
        if (e.format == ExportFormat::clapeyron) add_command_line("--export", clapeyron_assoc_path(e.file));
    }
    if (out_given)
        for (const char* report : {initial_report_name, final_report_name})
            add_command_line(std::string(report) + " of --out", path_in(o.out_dir, report));
    if (!o.plot_dir.empty()) {
        const std::string folder = path_in(directory, o.plot_dir);
        for (const std::string& name : figure_names(folder, file.is_mixture()))
            add_command_line("--plot", path_in(o.plot_dir, name));
    }

    const auto fail = [&](int status, const OutputName& entry, const std::string& what) {
        const std::string key = entry.key == "export" ? "export " + in_quotes(entry.format + ":" + entry.path)
                                                      : entry.key + " " + in_quotes(entry.path);
        return OutputPlacement{status, file.path + ", line " + std::to_string(entry.line) + ": [output] " + key + ": " + what};
    };

    std::vector<std::string> placed_exports;
    for (const OutputName& entry : file.output.named) {
        const bool overridden = entry.key == "export" ? given("--export") : given("--" + entry.key);
        if (overridden) continue;
        if (entry.path.find('\0') != std::string::npos)
            return fail(refused_by_file, entry, "a file name cannot hold the character U+0000");
        const fs::path written(entry.path);
        if (written.is_absolute() && !o.allow_outside)
            return fail(refused_by_file, entry,
                        "an absolute path; a fit file's documents go into " + folder_text +
                            " or below it (--allow-outside lets it name other places)");
        const std::string placed = (written.is_absolute() ? written : root_dir / written).lexically_normal().string();

        // The files the entry writes.
        std::vector<std::pair<std::string, std::string>> files;  // (as the entry names it, where it goes)
        if (entry.key == "plot") {
            const std::string folder = resolved(placed).string();
            if (!o.allow_outside && !within(folder, root))
                return fail(refused_by_file, entry,
                            "leads to " + in_quotes(folder) + ", outside " + folder_text +
                                " (--allow-outside lets a fit file name other places)");
            for (const std::string& name : figure_names(placed, file.is_mixture()))
                files.emplace_back(path_in(entry.path, name), path_in(placed, name));
        } else {
            files.emplace_back(entry.path, placed);
            // The further files the export writes beside its own (Clapeyron's
            // association file), as the family names them for this model.
            const std::optional<ExportFormat> format = export_format(entry.format);
            if (format && *format != ExportFormat::json) {
                const FamilyDescription& family = file.model.description();
                ParameterValues lower{}, upper{}, values{};
                family.default_bounds(file.model.options, lower, upper);
                for (int j = 0; j < family.parameter_count; ++j)
                    values[j] = family.parameters[j].fitted_by_default
                                    ? file.parameters[static_cast<size_t>(j)].start.value_or(0.5 * (lower[j] + upper[j]))
                                    : file.held[j];
                const ExportTarget target = *format == ExportFormat::feos        ? ExportTarget::feos
                                            : *format == ExportFormat::clapeyron ? ExportTarget::clapeyron
                                                                                 : ExportTarget::teqp;
                const ExportText as_named = family.export_text(target, file.model.options, values, "", 0.0, entry.path);
                const ExportText as_placed = family.export_text(target, file.model.options, values, "", 0.0, placed);
                for (size_t k = 1; k < as_named.files.size() && k < as_placed.files.size(); ++k)
                    files.emplace_back(as_named.files[k].first, as_placed.files[k].first);
            }
        }
        for (const auto& [named, path] : files) {
            Target t{"[output] " + entry.key, named, written_location(path), identity_of(path)};
            // The subject of the message: the entry's file, or one file of a folder or an export.
            const bool itself = named == entry.path;
            const std::string subject = itself ? std::string() : "its file " + in_quotes(named) + " ";
            if (!o.allow_outside && !within(t.location, root))
                return fail(refused_by_file, entry,
                            subject + "leads to " + in_quotes(t.location) + ", outside " + folder_text +
                                " (--allow-outside lets a fit file name other places)");
            for (const Input& input : inputs)
                if (t.identity && *t.identity == input.identity)
                    return fail(refused_by_file, entry,
                                subject + "is " + input.what + " of this run (" + in_quotes(input.path) +
                                    "); a run never writes over its own inputs");
            for (const Target& other : targets)
                if (other.location == t.location || (t.identity && other.identity && *t.identity == *other.identity))
                    return fail(refused_by_file, entry,
                                subject + (itself ? "names" : "is") + " the same file as " + other.shown + " " +
                                    in_quotes(other.path) + "; each document needs a file of its own");
            // (A folder in the place of a file is refused with the other
            // targets that cannot be written, before the fit.)
            if (t.identity && !o.force && !is_folder(path) && !(is_regular(path) && written_by_this_program(path)))
                return fail(file_in_the_way, entry,
                            (itself ? std::string("the file ") : subject) +
                                "exists and was not written by vlefit; it is replaced only with --force");
            targets.push_back(t);
        }
        if (entry.key == "json") file.output.json = placed;
        if (entry.key == "csv") file.output.csv = placed;
        if (entry.key == "plot") file.output.plot = placed;
        if (entry.key == "html") file.output.html = placed;
        if (entry.key == "export") placed_exports.push_back(entry.format + ":" + placed);
    }
    if (!given("--export")) file.output.exports = placed_exports;
    return {};
}

}  // namespace vlefit
