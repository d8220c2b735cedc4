// The one-page report of a fit: a self-contained HTML document (figures
// inline, styles inline, no scripts) that reads and prints without network.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "report/figures.hpp"
#include "report/fit_figures.hpp"
#include "report/write_files.hpp"

namespace vlefit {

// One parameter of the model as the page lists it.
struct ParameterEntry {
    std::string name;   // e.g. "v00"
    std::string unit;   // e.g. "cm³/mol"; empty for a number without unit
    double value = 0.0;
    bool fitted = true;
    std::optional<double> standard_error;  // none: not known or not determined
    const char* derived_from = nullptr;    // a parameter computed from a fitted one ("v00"), not fitted itself
};

// The correlation matrix of the fitted parameters (row-major, names.size()
// squared entries).
struct CorrelationMatrix {
    std::vector<std::string> names;
    std::vector<double> matrix;
};

// What the page shows beyond the figures.
struct ReportPage {
    FitFigures figures;
    std::string deck_path;                       // as the user named the deck
    std::vector<ParameterEntry> parameters;      // in the order to list them
    std::optional<CorrelationMatrix> correlation;
    std::vector<std::pair<std::string, std::string>> facts;  // further lines, e.g. {"termination", "..."}
    // What the run found suspicious, {code, message}: a box at the top of the page.
    std::vector<std::pair<std::string, std::string>> warnings;
    // What is worth knowing and no fault of the result, {code, message}: a
    // quieter box below the warnings.
    std::vector<std::pair<std::string, std::string>> notes;
    // Where the data came from: one row per data set and file (a fit file's
    // data files; none for a deck), with the DOI of the publication and the
    // mean of the residuals normalised by the stated uncertainties.
    struct Source {
        std::string set;   // the set's plural ("vapour pressures")
        std::string file;  // as the fit file names it
        std::string doi;   // may be empty
        std::size_t points = 0;
        std::optional<double> mean_normalised;  // none: no point with a stated uncertainty
    };
    std::vector<Source> sources;
};

// Text with &, <, >, " and ' replaced by their character references, and
// with invalid UTF-8 and control characters shown as U+FFFD (a deck's name
// is bytes of the file system; the page is UTF-8).
std::string html_escape(const std::string& text);

// The HTML document of the page with `figures` inline.
std::string html_report(const ReportPage& page, const FigureSet& figures);

// Writes the page to `path` through a temporary file beside it.
WriteResult write_html_report(const std::string& path, const ReportPage& page,
                              const FigureSet& figures);

}  // namespace vlefit
