// A fit file made ready to fit: read and checked, its data files read, its
// parameter record and automatic starts resolved, its settings merged under
// the command line's. The command line's run and the Python module's fit
// both start from it.
#pragma once

#include <string>

#include "driver/command_line.hpp"
#include "fit/fit.hpp"
#include "fitfile/fit_file.hpp"

namespace vlefit {

struct FitFileRun {
    FitFile file;
    RunInputs inputs;     // starts resolved: the file's, its record's, the best automatic candidate
    CommandLine options;  // the command line's, the file's settings where it gave none
    Warnings warnings;
    DataSources sources;  // the data file and line of every point
    // The starts are picked from the data: fit with fit_from_automatic_start
    // and `given` (the parameters whose start the file gives).
    bool automatic = false;
    ParameterFlags given{};
    std::string automatic_summary;  // one console line about the screen; empty without it
};

// Reads the fit file at `path` (as the run names it) for a run with the
// command line `command_line`. Throws FitFileError naming file, line and key.
FitFileRun prepare_fit_file_run(const std::string& path, const CommandLine& command_line);
// The same for a fit file already read (a pure fluid's: not is_mixture()).
FitFileRun prepare_fit_file_run(FitFile file, const CommandLine& command_line);

// The starts a fit file leaves open (parameters it does not name) taken from
// the parameter record it names in start_from, which must be of the file's
// model. Throws FitFileError.
void start_from_record(FitFile& file);

// Fills the options of `o` that its command line did not give (o.given) from
// `file` and its inputs (the data files' weights). Returns what is wrong
// (an export the command line would refuse), empty when the options are
// usable.
std::string apply_fit_file(const FitFile& file, const FitFileInputs& made, CommandLine& o);

// The command line's fitting control: the default bounds unless unbounded,
// changed as asked, fixed parameters, weights, starts and threads, the
// difference steps following the saturation tolerance.
FitOptions fit_options_for(const CommandLine& options, const RunInputs& inputs);

}  // namespace vlefit
