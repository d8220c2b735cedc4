// A fit file's settings as the options of a run: what the command line did
// not give is taken from the file.
#pragma once

#include <string>

#include "driver/command_line.hpp"
#include "fitfile/fit_file.hpp"

namespace vlefit {

// Fills the options of `o` that its command line did not give (o.given) from
// `file` and its inputs (the data files' weights). Returns what is wrong
// (an export the command line would refuse), empty when the options are
// usable.
std::string apply_fit_file(const FitFile& file, const FitFileInputs& made, CommandLine& o);

}  // namespace vlefit
