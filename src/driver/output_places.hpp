// Where the documents a fit file names may be written. A fit file is often
// someone else's file, so what it asks to write is held to its own folder:
//
// - Its [output] paths are taken from the fit file's folder (from DIR with
//   --out DIR) and must stay inside that folder or below it once `..` and
//   symbolic links are resolved (a link inside the folder to a file outside
//   is outside); an absolute path is refused. --allow-outside lifts both.
// - None may be one of the run's own inputs (the fit file, its data files,
//   its start_from record, a component's results document), compared by
//   device and inode after links are followed, whatever the options.
// - Two of the run's documents may not name one file.
// - An existing file is replaced only when this program wrote it
//   (report/report_origin.hpp), or with --force.
//
// Documents the command line names (--json FILE, ...) are the user's own
// choice and are not held to these rules; a fit-file entry that the command
// line overrides is not written and not checked. Everything here is decided
// before any data file is read or anything is computed.
#pragma once

#include <string>

#include "driver/command_line.hpp"
#include "fitfile/fit_file.hpp"

namespace vlefit {

struct OutputPlacement {
    int status = 0;     // 0: the documents may be written; else the run's exit status
    std::string error;  // the message (without "vlefit: ")
};

// Checks the documents `file` names (those `options` does not override) and
// rewrites file.output's paths to where they go (absolute). `directory` is
// the run's directory (the command line's relative paths are taken from it).
OutputPlacement place_fit_file_outputs(FitFile& file, const CommandLine& options, const std::string& directory);

}  // namespace vlefit
