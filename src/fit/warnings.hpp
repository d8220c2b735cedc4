// A warning of a run: what the program found suspicious about the deck, the
// data or the fit. It travels with the result (the JSON document, the HTML
// page, the batch summary) as well as to the error stream.
//
// Each has a severity: a warning says that the result may be wrong or
// misleading; a note says something true and worth knowing that is no fault
// of the result (the residuals of smooth reference data are autocorrelated).
// A batch counts a run "ok with warnings" for warnings only.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vlefit {

enum class Severity { warning, note };

// "warning", "note": the documents' and the error stream's word.
inline const char* severity_name(Severity severity) { return severity == Severity::note ? "note" : "warning"; }

struct Warning {
    std::string code;     // stable, lower case with hyphens, e.g. "fit-limit"; for programs
    std::string message;  // one sentence for people, without the "vlefit: " prefix
    std::string line;     // the line written on the error stream, exactly
    Severity severity = Severity::warning;
};

using Warnings = std::vector<Warning>;

// A warning whose error-stream line is "vlefit: warning: " + message.
inline Warning make_warning(std::string code, std::string message) {
    std::string line = "vlefit: warning: " + message;
    return Warning{std::move(code), std::move(message), std::move(line)};
}

// A warning with an error-stream line of its own (a deck location before the
// word "warning", or a line that keeps a form it has always had).
inline Warning make_warning(std::string code, std::string message, std::string line) {
    return Warning{std::move(code), std::move(message), std::move(line)};
}

// A note, whose error-stream line is "vlefit: note: " + message.
inline Warning make_note(std::string code, std::string message) {
    std::string line = "vlefit: note: " + message;
    return Warning{std::move(code), std::move(message), std::move(line), Severity::note};
}

// The entries of `warnings` that are warnings, not notes.
inline std::size_t warning_count(const Warnings& warnings) {
    std::size_t count = 0;
    for (const Warning& w : warnings)
        if (w.severity == Severity::warning) ++count;
    return count;
}

}  // namespace vlefit
