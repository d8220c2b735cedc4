// `vlefit ARGS` run in a folder as the program runs it (the command line
// parsed, then the run, batch, convert or properties it asks for), with its
// exit status and what it wrote to the console and the error stream.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/batch.hpp"
#include "driver/command_line.hpp"
#include "driver/convert.hpp"
#include "driver/properties_command.hpp"
#include "driver/run_fit.hpp"

namespace vlefit::testing_support {

struct RunResult {
    int status = 0;
    std::string console, errors;
};

inline RunResult run_vlefit(const std::filesystem::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "vlefit");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream console, errors;
    std::istringstream keyboard;
    const ParsedCommandLine parsed = parse_command_line(static_cast<int>(argv.size()), argv.data(), console, errors);
    RunResult r;
    switch (parsed.action) {
        case CommandAction::exit_now: r.status = parsed.status; break;
        case CommandAction::batch:
            r.status = run_batch(BatchEnvironment{dir.string(), console, errors, nullptr, parsed.options, parsed.batch});
            break;
        case CommandAction::convert: r.status = convert_deck(parsed.convert, dir.string(), console, errors); break;
        case CommandAction::properties:
            r.status = run_properties(parsed.properties, dir.string(), console, errors);
            break;
        case CommandAction::run:
            r.status = run_fit(RunEnvironment{dir.string(), console, errors, keyboard, parsed.options});
            break;
    }
    r.console = console.str();
    r.errors = errors.str();
    return r;
}

// A new folder under /tmp named after `what`.
inline std::filesystem::path temporary_folder(const std::string& what) {
    std::string name = "/tmp/vlefit-" + what + "-XXXXXX";
    return mkdtemp(name.data());
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace vlefit::testing_support
