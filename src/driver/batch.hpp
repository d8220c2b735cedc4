// `vlefit batch`: many decks fitted in parallel, each as a single run with no
// pauses into a folder of its own, and one summary of them all.
//
//   DIR/<deck name>/   init_guess, output.txt, console.txt (the deck's console
//                      transcript) and, when asked, results.json, results.csv,
//                      the three SVG figures and report.html
//   DIR/summary.csv    one row per deck, in the order of the deck list
//   DIR/summary.json   the same rows, with the batch's counts
//
// Decks are independent: a bad deck never stops the others. Ctrl-C (SIGINT)
// or SIGTERM starts no further deck; the decks running finish with their
// reports (a deck still waited for, a FIFO without a writer, is given up),
// the summaries are written whole, and they mark the rest "not run".
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "driver/command_line.hpp"
#include "driver/run_fit.hpp"

namespace vlefit {

// Exit statuses of a batch; an interrupted batch exits with 128 + the signal's number.
enum BatchExitStatus : int {
    batch_ok = 0,            // every deck succeeded
    batch_deck_failed = 1,   // at least one deck did not (listed on the error stream)
    batch_report_error = 2,  // the output folder or a summary could not be written
};

// Where a batch reads and writes. Relative deck and output paths are taken
// from `directory`.
struct BatchEnvironment {
    std::string directory;     // working directory
    std::ostream& console;     // the closing line: decks, time, where the summary is
    std::ostream& errors;      // warnings, and the failures at the end
    std::ostream* progress;    // the progress line; nullptr: none (not a terminal)
    CommandLine fit_options;   // options applied to every deck's fit
    BatchOptions batch;
};

// How a deck ended, as the summary names it.
enum class DeckState {
    not_run,         // the batch was interrupted before the deck started
    ok,
    ok_with_warnings,  // fitted and usable, but the run warned (the summary lists the warnings)
    deck_error,      // missing, malformed or out-of-range deck (exit status 1 of a single run)
    report_error,    // a report could not be written (2)
    too_few_points,  // fewer data points than parameters (3)
    solver_stopped,  // the solver library stopped the run (4)
    failed_points,   // fitted, but some final points have no physical equilibrium (5)
    not_converged,   // fitted, but the fit ended on a limit before converging (5)
};
// Whether a deck's result is usable: ok, or ok with warnings.
bool succeeded(DeckState state);
const char* deck_state_name(DeckState state);

// One deck of a batch.
struct DeckRun {
    std::string deck;                   // its path, as listed
    std::string folder;                 // its folder's name in the output folder
    DeckState state = DeckState::not_run;
    std::vector<std::string> messages;  // its error stream, one entry per line
    RunOutcome outcome;
    double seconds = 0.0;               // wall time of the whole deck
};

struct BatchSummary {
    std::vector<DeckRun> runs;  // in the order of the deck list
    int jobs = 1;
    double seconds = 0.0;       // wall time of the batch
    int signal = 0;             // the signal that interrupted it; 0: none
};

// The decks of the arguments: a folder stands for its *.toml fit files and
// those of its *.txt files that are decks by their content (the first line
// that is not blank begins with a number), any case of the extension, in
// name order, not recursive; anything else is a deck (one that does not
// exist fails as a deck error). `warnings` gets one line per *.txt passed
// over and per folder without decks.
std::vector<std::string> expand_deck_arguments(const std::string& directory,
                                               const std::vector<std::string>& arguments,
                                               std::vector<std::string>& warnings);

// The folder name of every deck: its file name without the extension; decks
// sharing a name (the same file name in different folders) get "-2", "-3",
// ... in list order, skipping names already taken and the summaries' names.
std::vector<std::string> deck_folder_names(const std::vector<std::string>& decks);

// The summaries' text. CSV: RFC 4180 with CRLF line ends, numbers in
// shortest round-trip form, empty fields for values a deck does not have
// (null in the JSON); text fields valid UTF-8, and those a spreadsheet would
// read as formulas (beginning with =, +, -, @) marked with an apostrophe.
std::string summary_csv(const BatchSummary& summary);
std::string summary_json_text(const BatchSummary& summary);

// The whole batch; returns its exit status.
int run_batch(const BatchEnvironment& env);

// Names of the files a batch adds to the single run's reports.
inline constexpr const char* console_report_name = "console.txt";
inline constexpr const char* results_json_name = "results.json";
inline constexpr const char* results_csv_name = "results.csv";
inline constexpr const char* html_report_name = "report.html";
inline constexpr const char* summary_csv_name = "summary.csv";
inline constexpr const char* summary_json_name = "summary.json";

}  // namespace vlefit
