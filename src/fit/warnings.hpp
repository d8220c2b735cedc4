// A warning of a run: what the program found suspicious about the deck, the
// data or the fit. It travels with the result (the JSON document, the HTML
// page, the batch summary) as well as to the error stream.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vlefit {

struct Warning {
    std::string code;     // stable, lower case with hyphens, e.g. "fit-limit"; for programs
    std::string message;  // one sentence for people, without the "vlefit: " prefix
    std::string line;     // the line written on the error stream, exactly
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

}  // namespace vlefit
