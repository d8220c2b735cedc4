#include "report/html_page.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "format/text_encoding.hpp"

namespace vlefit {

namespace {

// A number with `digits` significant digits; NaN and infinities in words.
std::string number(double v, int digits = 6) {
    if (std::isnan(v)) return "n/a";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    return text;
}

std::string fixed(double v, int decimals) {
    if (!std::isfinite(v)) return number(v);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

const char* status_words(PointStatus s) {
    switch (s) {
        case PointStatus::solved: return "solved";
        case PointStatus::model_search: return "model search";
        case PointStatus::above_critical: return "above model critical temperature";
        case PointStatus::not_stable: return "not stable";
        case PointStatus::failed: return "failed";
    }
    return "failed";
}

// The SVG element of a PLplot document, with its clip-path ids made unique
// within the page and a text alternative.
std::string inline_svg(const std::string& svg, const std::string& id_prefix,
                       const std::string& label) {
    const size_t start = svg.find("<svg");
    if (start == std::string::npos) return "";
    std::string element = svg.substr(start);
    const std::string id = "text-clipping";
    for (size_t at = element.find(id); at != std::string::npos;
         at = element.find(id, at + id_prefix.size() + id.size())) {
        element.insert(at, id_prefix);
    }
    element.insert(4, " role=\"img\" aria-label=\"" + html_escape(label) + "\"");
    return element;
}

constexpr const char* style = R"(
body { font-family: sans-serif; color: #111; background: #fff; margin: 2em auto; max-width: 60em; padding: 0 1em; line-height: 1.4; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.2em; margin-top: 1.6em; border-bottom: 1px solid #999; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #bbb; padding: 0.15em 0.5em; }
th { background: #eee; text-align: left; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
figure { margin: 1em 0; }
figure svg { width: 100%; max-width: 48em; height: auto; display: block; }
figcaption { font-size: 0.9em; color: #333; }
#warnings { border: 2px solid #b35900; background: #fff4e5; padding: 0.4em 1em; margin: 1em 0; }
#warnings h2 { margin-top: 0.3em; border: none; color: #8a4500; }
#warnings code { font-size: 0.85em; color: #555; }
#notes { border: 1px solid #999; background: #f6f6f6; padding: 0.2em 1em; margin: 1em 0; }
#notes h2 { margin-top: 0.3em; border: none; font-size: 1.1em; }
#notes code { font-size: 0.85em; color: #555; }
@media print {
  body { margin: 0; max-width: none; }
  figure, table { break-inside: avoid; }
  h2 { break-after: avoid; }
}
)";

void header(std::ostream& out, const std::vector<std::string>& cells) {
    out << "<tr>";
    for (const std::string& c : cells) out << "<th>" << c << "</th>";
    out << "</tr>\n";
}

}  // namespace

std::string html_escape(const std::string& raw) {
    const std::string text = printable_text(raw);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string html_report(const ReportPage& page, const FigureSet& svgs) {
    const FitFigures& f = page.figures;
    const std::string deck = html_escape(f.deck);
    const std::string model = html_escape(f.model);
    std::ostringstream out;
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
        << "<title>vlefit: " << deck << ", " << model << "</title>\n"
        << "<style>" << style << "</style>\n</head>\n<body>\n";
    out << "<h1>Fit of " << deck << "</h1>\n<p>Model: " << model;
    if (!page.deck_path.empty()) out << "<br/>Deck: " << html_escape(page.deck_path);
    out << "</p>\n";
    if (!page.warnings.empty()) {
        out << "<div id=\"warnings\" role=\"alert\">\n<h2>Warnings: read these before using the result</h2>\n<ul>\n";
        for (const auto& [code, message] : page.warnings)
            out << "<li>" << html_escape(message) << " <code>" << html_escape(code) << "</code></li>\n";
        out << "</ul>\n</div>\n";
    }
    if (!page.notes.empty()) {
        out << "<div id=\"notes\">\n<h2>Notes</h2>\n<ul>\n";
        for (const auto& [code, message] : page.notes)
            out << "<li>" << html_escape(message) << " <code>" << html_escape(code) << "</code></li>\n";
        out << "</ul>\n</div>\n";
    }

    out << "<h2>Parameters</h2>\n<table id=\"parameters\">\n";
    header(out, {"parameter", "value", "standard error", "unit", "fitted"});
    for (const ParameterEntry& p : page.parameters) {
        const std::string error = p.standard_error ? number(*p.standard_error, 3)
                                  : p.fitted        ? "not determined"
                                                    : "";
        out << "<tr><td>" << html_escape(p.name) << "</td><td class=\"n\">" << number(p.value, 8)
            << "</td><td class=\"n\">" << error << "</td><td>" << html_escape(p.unit)
            << "</td><td>"
            << (p.derived_from != nullptr ? "derived from " + html_escape(p.derived_from) : p.fitted ? "yes" : "no")
            << "</td></tr>\n";
    }
    out << "</table>\n";

    if (page.correlation && !page.correlation->names.empty()) {
        const CorrelationMatrix& c = *page.correlation;
        const size_t n = c.names.size();
        out << "<h2>Correlation of the fitted parameters</h2>\n<table id=\"correlation\">\n<tr><th></th>";
        for (const std::string& name : c.names) out << "<th>" << html_escape(name) << "</th>";
        out << "</tr>\n";
        for (size_t i = 0; i < n; ++i) {
            out << "<tr><th>" << html_escape(c.names[i]) << "</th>";
            for (size_t j = 0; j < n; ++j) {
                const size_t k = i * n + j;
                out << "<td class=\"n\">" << (k < c.matrix.size() ? fixed(c.matrix[k], 3) : "")
                    << "</td>";
            }
            out << "</tr>\n";
        }
        out << "</table>\n";
    }

    if (!page.sources.empty()) {
        out << "<h2>Sources of the data</h2>\n<table id=\"sources\">\n";
        header(out, {"data set", "file", "DOI", "points", "mean (model - datum) / u"});
        for (const ReportPage::Source& s : page.sources) {
            const std::string doi =
                s.doi.empty() ? "" : "<a href=\"https://doi.org/" + html_escape(s.doi) + "\">" + html_escape(s.doi) + "</a>";
            out << "<tr><td>" << html_escape(s.set) << "</td><td>" << html_escape(s.file) << "</td><td>" << doi
                << "</td><td class=\"n\">" << s.points << "</td><td class=\"n\">"
                << (s.mean_normalised ? number(*s.mean_normalised, 3) : "") << "</td></tr>\n";
        }
        out << "</table>\n";
    }

    out << "<h2>Deviations</h2>\n<table id=\"deviations\">\n";
    // Every set the run lists, as every summary names it.
    header(out, {"data set", "points", "statistic", "value", "unit"});
    for (const SetComparison& s : f.sets) {
        const SetSummary& d = s.summary;
        out << "<tr><td>" << html_escape(d.label) << "</td><td class=\"n\">" << d.points << "</td><td>"
            << html_escape(d.statistic_words) << "</td><td class=\"n\">" << d.number(3) << "</td><td>"
            << html_escape(d.unit) << "</td></tr>\n";
    }
    out << "</table>\n";
    if (f.critical) {
        out << "<p>Model critical point: T = " << fixed(f.critical->T_K, 2) << " K, p = "
            << number(f.critical->p_kPa, 5) << " kPa, density = " << number(f.critical->rho_mol_per_cc, 5)
            << " mol/cm\u00B3.</p>\n";
    }
    if (!page.facts.empty()) {
        out << "<table id=\"facts\">\n";
        for (const auto& fact : page.facts) {
            out << "<tr><th>" << html_escape(fact.first) << "</th><td>"
                << html_escape(fact.second) << "</td></tr>\n";
        }
        out << "</table>\n";
    }

    out << "<h2>Figures</h2>\n";
    // The captions name the sets each figure shows, in words.
    std::vector<SetSummary> on_curve, deviations;
    for (const SetComparison& s : f.sets) {
        // The saturated densities lie on the coexistence curve.
        if (s.unit == "mol/cm3" && s.name != "density" && s.summary.set != 0) on_curve.push_back(s.summary);
        if (s.summary.unit == "%") deviations.push_back(s.summary);
    }
    const std::string coexistence_caption =
        "Coexistence curve of the model with " + (on_curve.empty() ? std::string("no density data") : sets_in_words(on_curve)) + ".";
    const std::string deviations_caption =
        "Signed deviations of the model from " + (deviations.empty() ? std::string("no data") : sets_in_words(deviations)) + ".";
    const struct {
        const std::string& svg;
        const char* prefix;
        std::string caption;
    } figures[] = {
        {svgs.vapour_pressure, "vp-", "Vapour pressure: data and the model up to its critical point."},
        {svgs.coexistence, "co-", coexistence_caption},
        {svgs.deviations, "dv-", deviations_caption},
    };
    for (const auto& fig : figures) {
        out << "<figure>\n" << inline_svg(fig.svg, fig.prefix, fig.caption) << "\n<figcaption>"
            << html_escape(fig.caption) << "</figcaption>\n</figure>\n";
    }
    // A figure per further kind (none without them), named as its set is.
    for (size_t k = 0; k < svgs.kinds.size(); ++k) {
        const std::string prefix = "k" + std::to_string(k) + "-";
        std::string shown = svgs.kinds[k].first.substr(0, svgs.kinds[k].first.size() - 4);
        for (const SetComparison& s : f.sets)
            if (s.name + ".svg" == svgs.kinds[k].first) shown = s.summary.plural;
        const std::string caption = "The model against the data: " + shown + ".";
        out << "<figure>\n" << inline_svg(svgs.kinds[k].second, prefix.c_str(), caption) << "\n<figcaption>"
            << html_escape(caption) << "</figcaption>\n</figure>\n";
    }

    out << "<h2>Points</h2>\n<h3>Vapour pressure</h3>\n<table id=\"vapour-points\">\n";
    header(out, {"T / K", "P data / kPa", "P model / kPa", "deviation / %",
                 "\u03C1 liquid / (mol/cm\u00B3)", "\u03C1 vapour / (mol/cm\u00B3)", "solved by"});
    for (const VapourPressureComparison& p : f.vapour) {
        out << "<tr><td class=\"n\">" << fixed(p.T_K, 3) << "</td><td class=\"n\">"
            << number(p.P_exp_kPa) << "</td><td class=\"n\">" << number(p.P_kPa)
            << "</td><td class=\"n\">" << fixed(p.deviation_percent, 3) << "</td><td class=\"n\">"
            << number(p.rho_liquid) << "</td><td class=\"n\">" << number(p.rho_vapour)
            << "</td><td>" << status_words(p.status) << "</td></tr>\n";
    }
    out << "</table>\n<h3>Liquid density</h3>\n<table id=\"density-points\">\n";
    header(out, {"T / K", "\u03C1 data / (mol/cm\u00B3)", "\u03C1 model / (mol/cm\u00B3)",
                 "deviation / %", "\u03C1 vapour / (mol/cm\u00B3)", "P model / kPa", "solved by"});
    for (const LiquidDensityComparison& p : f.density) {
        out << "<tr><td class=\"n\">" << fixed(p.T_K, 3) << "</td><td class=\"n\">"
            << number(p.rho_exp) << "</td><td class=\"n\">" << number(p.rho_liquid)
            << "</td><td class=\"n\">" << fixed(p.deviation_percent, 3) << "</td><td class=\"n\">"
            << number(p.rho_vapour) << "</td><td class=\"n\">" << number(p.P_kPa) << "</td><td>"
            << status_words(p.status) << "</td></tr>\n";
    }
    out << "</table>\n";
    // Every further kind of data: its own table.
    for (size_t k = 2; k < f.sets.size(); ++k) {
        const SetComparison& s = f.sets[k];
        std::string title = s.label;
        if (!title.empty()) title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
        out << "<h3>" << title << "</h3>\n<table id=\"" << s.name << "-points\">\n";
        std::string unit = s.unit;  // "mol/cm3" as the page writes it, "(mol/cm\u00B3)"
        if (const size_t at = unit.find("cm3"); at != std::string::npos) unit.replace(at, 3, "cm\u00B3");
        if (unit.find('/') != std::string::npos) unit = "(" + unit + ")";
        std::string deviation_unit = s.summary.unit;
        if (const size_t at = deviation_unit.find("cm3"); at != std::string::npos) deviation_unit.replace(at, 3, "cm\u00B3");
        if (deviation_unit.find('/') != std::string::npos) deviation_unit = "(" + deviation_unit + ")";
        header(out, {"T / K", "data / " + unit, "model / " + unit, "deviation / " + html_escape(deviation_unit), "solved by"});
        for (const SetPoint& p : s.points) {
            out << "<tr><td class=\"n\">" << fixed(p.T_K, 3) << "</td><td class=\"n\">" << number(p.datum)
                << "</td><td class=\"n\">" << number(p.model) << "</td><td class=\"n\">"
                << fixed(p.deviation, 3) << "</td><td>" << status_words(p.status) << "</td></tr>\n";
        }
        out << "</table>\n";
    }
    out << "</body>\n</html>\n";
    return out.str();
}

WriteResult write_html_report(const std::string& path, const ReportPage& page,
                              const FigureSet& figures) {
    return write_file_atomically(path, html_report(page, figures));
}

}  // namespace vlefit
