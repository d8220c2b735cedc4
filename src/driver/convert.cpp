#include "driver/convert.hpp"

#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <system_error>
#include <vector>

#include "deck/deck_inputs.hpp"
#include "deck/deck_validation.hpp"
#include "deck/input_deck.hpp"
#include "driver/run_fit.hpp"
#include "fitfile/fit_file.hpp"
#include "report/file_target.hpp"
#include "report/report_file.hpp"

namespace vlefit {

namespace fs = std::filesystem;

int convert_deck(const ConvertOptions& options, const std::string& directory, std::ostream& console,
                 std::ostream& errors) {
    const std::string deck_path = path_in(directory, options.deck);
    DeckContents deck;
    std::ostringstream echo;  // the deck's prompts and echo are not wanted here
    const DeckReadResult read = read_input_deck_file(deck_path, echo, deck, nullptr, max_points_per_set_beyond_classic);
    if (!read.ok) {
        errors << read.error << "\n";
        return exit_deck_error;
    }
    const DeckCheck check = check_deck(deck, deck_path, max_points_per_set_beyond_classic);
    if (!report_deck_check(console, errors, read, check)) return exit_deck_error;

    const std::string name = fs::path(options.deck).stem().string();
    const ConvertedFit converted = converted_fit(make_run_inputs(deck), name);
    const std::string folder = path_in(directory, options.dir);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        errors << "vlefit: cannot create the folder \"" << options.dir << "\": "
               << (ec ? ec.message() : "not a directory") << "\n";
        return exit_report_error;
    }
    // Every file is complete before any replaces its target, so that a
    // failure leaves no mixture of old and new files.
    std::vector<std::pair<std::string, std::string>> files{{"fit.toml", converted.fit_file}};
    for (const ConvertedFit::File& f : converted.data_files) files.emplace_back(f.name, f.text);
    std::vector<std::unique_ptr<ReportFile>> reports;
    for (const auto& [file, text] : files) {
        reports.push_back(std::make_unique<ReportFile>(path_in(folder, file)));
        ReportFile& report = *reports.back();
        if (!report.failed()) report.write(text);
        if (report.failed() || !report.complete()) {
            errors << "vlefit: cannot write \"" << path_in(options.dir, file) << "\": " << report.reason() << "\n";
            return exit_report_error;
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (!reports[i]->replace()) {
            errors << "vlefit: cannot write \"" << path_in(options.dir, files[i].first)
                   << "\": " << reports[i]->reason() << "\n";
            return exit_report_error;
        }
        console << "vlefit: wrote " << path_in(options.dir, files[i].first) << "\n";
    }
    return exit_ok;
}

}  // namespace vlefit
