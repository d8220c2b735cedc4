#include "deck/data_check.hpp"
#include "format/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vlefit {

namespace {

namespace lim = data_limits;

// The shortest text that reads back as the same double ("1e-300", "2807").
std::string shown(double value) { return shortest(value); }

// A value with four significant digits ("1012", "0.02801").
std::string rounded(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

double median(std::vector<double> v) {
    const size_t n = v.size();
    std::nth_element(v.begin(), v.begin() + static_cast<long>(n / 2), v.end());
    const double upper = v[n / 2];
    if (n % 2 == 1) return upper;
    return (upper + *std::max_element(v.begin(), v.begin() + static_cast<long>(n / 2))) / 2;
}

// Median and median absolute deviation.
struct Spread {
    double centre = 0.0;
    double deviation = 0.0;
};

Spread spread(const std::vector<double>& v) {
    Spread s;
    s.centre = median(v);
    std::vector<double> d;
    d.reserve(v.size());
    for (double x : v) d.push_back(std::fabs(x - s.centre));
    s.deviation = median(d);
    return s;
}

// Decades of model over data, when both are positive and finite.
bool decades(double model, double data, double& d) {
    if (!(model > 0.0) || !std::isfinite(model) || !(data > 0.0) || !std::isfinite(data)) return false;
    d = std::log10(model) - std::log10(data);
    return std::isfinite(d);
}

class Findings {
public:
    Findings(const std::string& deck_name, DataCheck& check) : deck_name_(deck_name), check_(check) {}

    void add(const char* code, int32_t line, const std::string& message) {
        add_at(code, line > 0 ? deck_name_ + ", line " + std::to_string(line) + ": " : deck_name_ + ": ", message);
    }

    // A finding at a place of its own ("fluid.csv, line 14: ").
    void add_at(const char* code, const std::string& place, const std::string& message) {
        check_.findings.push_back(
            make_warning(code, place + message, "vlefit: " + place + "warning: " + message));
    }

private:
    const std::string& deck_name_;
    DataCheck& check_;
};

int32_t line_of(const std::vector<PointLines>& lines, size_t i, bool value) {
    if (i >= lines.size()) return 0;
    return value ? lines[i].value : lines[i].T;
}

// The vapour-pressure points written as P(kPa) T(K): the temperatures then
// span the orders of magnitude of a vapour-pressure curve and the pressures
// the narrow range of temperatures of a liquid.
bool swapped_columns(const RunInputs& in, const DeckLines& lines, Findings& f) {
    if (in.vapour().size() < 3) return false;
    double T_lo = INFINITY, T_hi = 0.0, P_lo = INFINITY, P_hi = 0.0;
    for (const DataPoint& p : in.vapour()) {
        T_lo = std::min(T_lo, p.T);
        T_hi = std::max(T_hi, p.T);
        P_lo = std::min(P_lo, p.value);
        P_hi = std::max(P_hi, p.value);
    }
    // The temperatures of a vapour-pressure curve span a factor of 4.5 at most
    // (triple point to critical point); its pressures span more than that
    // unless its range is narrow.
    const bool T_like_pressures = T_hi > lim::T_span * T_lo;
    const bool P_like_temperatures = P_lo >= lim::T_min && P_hi <= 10000.0 && P_hi < lim::T_span * P_lo;
    if (!T_like_pressures || !P_like_temperatures) return false;
    f.add("data-swapped-columns", line_of(lines.vapour, 0, false),
          "the vapour-pressure points look like P(kPa) T(K), not T(K) P(kPa): their temperatures span " +
              rounded(T_lo) + " to " + rounded(T_hi) + " K (a liquid spans a factor of 4.5 at most) and " +
              "their pressures " + rounded(P_lo) + " to " + rounded(P_hi) + "; are the two columns swapped?");
    return true;
}

// Temperatures far below or above the others, or below 1 K.
bool implausible_temperatures(const RunInputs& in, const Evaluation& ev, const DeckLines& lines, Findings& f) {
    std::vector<double> all;
    for (const auto& p : in.vapour()) all.push_back(p.T);
    for (const auto& p : in.density()) all.push_back(p.T);
    if (all.empty()) return false;
    const double T_median = median(all);
    const auto physical = [&ev](const std::vector<PointResult>& set, size_t i) {
        return ev.admissible && i < set.size() && is_physical(set[i].status);
    };
    int reported = 0;
    const auto check = [&](double T, bool solved, int32_t line, const std::string& point) {
        std::string why;
        if (T < lim::T_min)
            why = "below " + shown(lim::T_min) + " K, where no fluid has vapour-liquid data";
        else if (T < lim::T_low_fraction * T_median)
            why = "below " + shown(lim::T_low_fraction) + " of the median temperature of the deck (" +
                  rounded(T_median) + " K), where no liquid of the fluid can exist";
        else if (T > lim::T_high_factor * T_median && !solved)
            why = "above " + shown(lim::T_high_factor) + " times the median temperature of the deck (" +
                  rounded(T_median) + " K) and above the critical temperature of the model";
        if (why.empty()) return;
        // A few lines say enough.
        if (++reported <= 3)
            f.add("data-implausible-temperature", line,
                  "T of " + point + " = " + shown(T) + " K is implausible: " + why + " (a mistyped value?)");
    };
    for (size_t i = 0; i < in.vapour().size(); ++i)
        check(in.vapour()[i].T, physical(ev.vapour(), i), line_of(lines.vapour, i, false),
              "vapour-pressure point " + std::to_string(i + 1));
    for (size_t i = 0; i < in.density().size(); ++i)
        check(in.density()[i].T, physical(ev.density(), i), line_of(lines.density, i, false),
              "density point " + std::to_string(i + 1));
    if (reported > 3)
        f.add("data-implausible-temperature", 0, std::to_string(reported - 3) + " more implausible temperatures");
    return reported > 0;
}

// One set's points against the model: single values many decades off, then
// a unit factor common to the rest.
struct SetView {
    std::string name;        // "P_exp", "rho_l_exp"
    const char* unit;        // "kPa", "mol/cm3"
    double implausible_decades;
    double absolute_floor;   // a value below this is implausible whatever the model
    const char* floor_text;  // why
    std::vector<double> data;
    std::vector<double> model;  // the model's value at each point at the start
    std::vector<bool> solved;   // whether the point has a physical answer there
    bool pressure;
    // Where each point is ("input.TXT, line 14: ") and what it is ("P_exp
    // of vapour-pressure point 3"); a deck's first point names the line of
    // a unit finding.
    std::vector<std::string> places;
    std::vector<std::string> points;
    std::string summary_place;  // of the line that counts the findings beyond three
    int32_t first_line = 0;
};

// The values of the set's solved points whose decades off the model lie
// further than this from the median of the others are single mistyped
// values, whatever the start: a start off the data moves the whole curve, by
// a factor that changes slowly along it (at most 2 decades between the
// triple and the critical point for a u0 30 % off), never one point alone.
constexpr double outlier_decades = 4.0;

std::vector<double> off_the_model(const SetView& s, Findings& f, bool& any) {
    std::vector<double> kept;  // decades of the solved points not reported alone
    std::vector<double> offsets(s.data.size(), NAN);
    std::vector<double> compared;
    for (size_t i = 0; i < s.data.size(); ++i) {
        double d = 0.0;
        if (s.solved[i] && s.data[i] >= s.absolute_floor && decades(s.model[i], s.data[i], d)) {
            offsets[i] = d;
            compared.push_back(d);
        }
    }
    // The median over at least three compared points: one mistake does not move it.
    const bool with_median = compared.size() >= 3;
    const double centre = with_median ? median(compared) : 0.0;
    int reported = 0;
    for (size_t i = 0; i < s.data.size(); ++i) {
        const double data = s.data[i];
        const double d = offsets[i];
        const bool has_offset = std::isfinite(d);
        std::string why;
        if (data < s.absolute_floor)
            why = "below " + shown(s.absolute_floor) + " " + s.unit + ", " + s.floor_text;
        else if (has_offset && std::fabs(d) > s.implausible_decades)
            why = std::string("1e") + std::to_string(static_cast<int>(std::lround(std::fabs(d)))) + " times " +
                  (d > 0 ? "below" : "above") + " the model's " + rounded(s.model[i]) + " " + s.unit +
                  " at the start parameters";
        else if (has_offset && with_median && std::fabs(d - centre) > outlier_decades)
            why = std::string("1e") + std::to_string(static_cast<int>(std::lround(std::fabs(d)))) + " times " +
                  (d > 0 ? "below" : "above") + " the model's " + rounded(s.model[i]) + " " + s.unit +
                  " at the start parameters, where the model is " + rounded(std::pow(10.0, centre)) +
                  " times the data at the median of the set's " + std::to_string(compared.size()) + " points";
        if (!why.empty()) {
            any = true;
            if (++reported <= 3)
                f.add_at("data-implausible-value", s.places[i],
                         s.points[i] + " = " + shown(data) + " " + s.unit + " is implausible: " + why +
                             " (a mistyped value?)");
            continue;
        }
        if (has_offset) kept.push_back(d);
    }
    if (reported > 3)
        f.add_at("data-implausible-value", s.summary_place,
                 std::to_string(reported - 3) + " more implausible values of " + s.name);
    return kept;
}

struct Unit {
    double decades;    // log10(model / data) when the data are in this unit
    const char* name;
    const char* fix;   // what turns the data into the deck's unit
};

bool wrong_unit(const SetView& s, const std::vector<double>& d, const std::vector<Unit>& units, Findings& f) {
    if (static_cast<int>(d.size()) < lim::unit_points) return false;
    const Spread sp = spread(d);
    if (sp.deviation > lim::unit_spread) return false;
    for (const Unit& u : units) {
        if (std::fabs(sp.centre - u.decades) > lim::unit_tolerance) continue;
        f.add(s.pressure ? "data-pressure-unit" : "data-density-unit", s.first_line,
              std::string("the ") + (s.pressure ? "vapour pressures" : "liquid densities") + " look like " + u.name +
                  ", not " + s.unit + ": at the start parameters the model's values are " +
                  rounded(std::pow(10.0, sp.centre)) + " times the data at the median of " +
                  std::to_string(d.size()) + " solved points, evenly along the curve; " + u.fix);
        return true;
    }
    return false;
}

// Every point above the model's critical temperature at the start.
bool all_above_critical(const RunInputs& in, const Evaluation& ev, const DeckLines& lines, Findings& f) {
    if (!ev.admissible || in.residual_count() == 0) return false;
    double T_lo = INFINITY, T_hi = 0.0;
    for (const auto& set : ev.sets)
        for (const PointResult& r : set)
            if (r.status != PointStatus::above_critical) return false;
    for (const auto& p : in.vapour()) T_lo = std::min(T_lo, p.T), T_hi = std::max(T_hi, p.T);
    for (const auto& p : in.density()) T_lo = std::min(T_lo, p.T), T_hi = std::max(T_hi, p.T);
    f.add("data-above-critical", lines.u0,
          "every temperature of the deck (" + rounded(T_lo) + " to " + rounded(T_hi) +
              " K) is above the critical temperature of the model at the start parameters: there is no "
              "vapour-liquid equilibrium to fit; is u0 = " + shown(in.start[saft::u0]) +
              " K far too small, or are the temperatures not in K?");
    return true;
}

}  // namespace

DataCheck check_data_against_model(const RunInputs& in, const Evaluation& ev, const std::string& deck_name,
                                   const DeckLines& lines) {
    DataCheck check;
    Findings f(deck_name, check);
    // A swapped pair of columns explains everything else that looks wrong.
    check.refused = swapped_columns(in, lines, f) || implausible_temperatures(in, ev, lines, f);
    if (check.refused) return check;

    if (ev.vapour().size() != in.vapour().size() || ev.density().size() != in.density().size()) return check;
    const auto view = [&](size_t k, const char* name, const char* point, const char* unit, double implausible,
                          double floor, const char* floor_text, const std::vector<PointLines>& point_lines) {
        SetView v{name, unit, implausible, floor, floor_text, {}, {}, {}, k == vapour_pressure_set, {}, {},
                  deck_name + ": ", line_of(point_lines, 0, true)};
        for (size_t i = 0; i < in.sets[k].points.size(); ++i) {
            const PointResult& r = ev.sets[k][i];
            v.data.push_back(in.sets[k].points[i].value);
            v.model.push_back(k == vapour_pressure_set ? r.p_kPa : r.rho_liquid);
            v.solved.push_back(ev.admissible && is_physical(r.status));
            const int32_t line = line_of(point_lines, i, true);
            v.places.push_back(line > 0 ? deck_name + ", line " + std::to_string(line) + ": " : deck_name + ": ");
            v.points.push_back(std::string(name) + " of " + point + " " + std::to_string(i + 1));
        }
        return v;
    };
    const SetView vapour = view(vapour_pressure_set, "P_exp", "vapour-pressure point", "kPa", lim::pressure_decades,
                                1e-30, "smaller than any vapour pressure measured", lines.vapour);
    const SetView density = view(liquid_density_set, "rho_l_exp", "density point", "mol/cm3", lim::density_decades,
                                 1e-12, "more dilute than any liquid", lines.density);

    bool single = false;
    const std::vector<double> dp = off_the_model(vapour, f, single);
    const std::vector<double> drho = off_the_model(density, f, single);
    wrong_unit(vapour, dp,
               {{3.0, "MPa", "multiply them by 1000"},
                {2.0, "bar (or atm)", "multiply them by 100 (101.325 for atm)"},
                {-3.0, "Pa", "divide them by 1000"}},
               f);
    std::vector<Unit> density_units;
    const double mw = in.molecular_weight;
    std::string by_weight;
    if (std::isfinite(mw) && mw >= 5.0 && mw <= 1e5) {
        by_weight = "divide them by the molecular weight (" + shown(mw) + " g/mol)";
        density_units.push_back({-std::log10(mw), "g/cm3", by_weight.c_str()});
    }
    density_units.push_back({-3.0, "mol/L", "divide them by 1000"});
    wrong_unit(density, drho, density_units, f);
    check.refused = !check.findings.empty();
    if (!single && check.findings.empty()) all_above_critical(in, ev, lines, f);
    return check;
}

DataCheck check_values_against_model(const RunInputs& in, const Evaluation& ev, const DataSources& sources) {
    DataCheck check;
    const std::string no_deck;
    Findings f(no_deck, check);
    bool single = false;
    for (size_t k = 0; k < data_kind_count; ++k) {
        const DataKind& kind = *data_set_kinds[k];
        const std::vector<DataPoint>& points = in.sets[k].points;
        if (points.empty() || ev.sets[k].size() != points.size()) continue;
        if (&kind == &second_virial_kind || kind.state == KindState::critical_point) continue;
        // Pressures and the densities of gases span many decades along the
        // curve: the deck's pressure limits; a liquid's density the deck's.
        const bool liquid = &kind == &liquid_density_kind;
        const bool spans_decades = &kind == &vapour_pressure_kind || &kind == &vapour_density_kind || &kind == &density_kind;
        SetView v{kind.plural, kind.unit,
                  liquid ? lim::density_decades : spans_decades ? lim::pressure_decades : lim::density_decades,
                  liquid ? 1e-12 : spans_decades ? 1e-30 : 0.0,
                  liquid                            ? "more dilute than any liquid"
                  : &kind == &vapour_pressure_kind ? "smaller than any vapour pressure measured"
                  : spans_decades                   ? "more dilute than any gas measured"
                                                    : "where the quantity is positive",
                  {}, {}, {}, &kind == &vapour_pressure_kind, {}, {}, {}, 0};
        for (size_t i = 0; i < points.size(); ++i) {
            const PointResult& r = ev.sets[k][i];
            v.data.push_back(points[i].value);
            v.model.push_back(kind.predicted(r));
            v.solved.push_back(ev.admissible && is_physical(r.status));
            const DataSource* source = i < sources[k].size() ? &sources[k][i] : nullptr;
            v.places.push_back(source == nullptr   ? std::string()
                               : source->line > 0 ? source->file + ", line " + std::to_string(source->line) + ": "
                                                  : source->file + ": ");
            v.points.push_back(std::string("the ") + kind.figure_label + " at " + shown(points[i].T) + " K");
        }
        v.summary_place = sources[k].empty() ? std::string() : sources[k].front().file + ": ";
        off_the_model(v, f, single);
    }
    check.refused = !check.findings.empty();
    return check;
}

}  // namespace vlefit
