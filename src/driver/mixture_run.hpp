// `vlefit fit FILE.toml` for a binary mixture: the two components from the
// file (or from their pure fits' results), the binary VLE data files, the
// interaction parameter fitted (or evaluated when fixed), the transcript and
// the documents asked for.
#pragma once

#include "driver/run_fit.hpp"
#include "fitfile/fit_file.hpp"

namespace vlefit {

// Runs the mixture fit of `file` (file.is_mixture()) with the options of
// `env` (the file's [output] where the command line names no document).
// Returns the exit status: 0, 1 (the file, a component or a data file cannot
// be used), 2 (a document cannot be written), 5 (the fit did not converge or
// a point has no bubble point at the answer), 64 (an option a mixture fit
// does not take).
int run_mixture_fit(const RunEnvironment& env, const FitFile& file);

}  // namespace vlefit
