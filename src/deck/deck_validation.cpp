#include "deck/deck_validation.hpp"
#include "format/number_text.hpp"

#include <cmath>
#include <ostream>

namespace vlefit {

namespace {

// The shortest text that reads back as the same double ("1e-310", "2807").
std::string shown(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    return shortest(value);
}

std::string shown(int32_t value) { return std::to_string(value); }

class Checker {
public:
    Checker(const std::string& deck_name, DeckCheck& check) : deck_name_(deck_name), check_(check) {}

    // Refuses `value` unless `accepted`; `range` says what is accepted.
    template <typename Value>
    bool require(bool accepted, int32_t line, const std::string& what, Value value, const std::string& range) {
        if (accepted) return true;
        check_.error = location(line) + what + " = " + shown(value) + " is outside the accepted range " + range;
        return false;
    }

    // A value whose meaning stands, with a line saying what it does.
    template <typename Value>
    void warn_unless(bool usual, int32_t line, const std::string& what, Value value, const std::string& effect) {
        if (!usual) {
            const std::string message = what + " = " + shown(value) + " " + effect;
            check_.warnings.push_back(make_warning("deck-unusual-value", place(line) + message,
                                                   location(line) + "warning: " + message));
        }
    }

    void refuse(int32_t line, const std::string& message) { check_.error = location(line) + message; }

private:
    std::string place(int32_t line) const { return deck_name_ + ", line " + std::to_string(line) + ": "; }
    std::string location(int32_t line) const { return "vlefit: " + place(line); }

    const std::string& deck_name_;
    DeckCheck& check_;
};

bool check_model(const DeckContents& deck, Checker& c) {
    namespace lim = deck_limits;
    const RunConfig& config = deck.config;
    const FitParameters& start = deck.start;
    const DeckLines& at = deck.lines;

    c.warn_unless(config.dispersion_kind == 0 || config.dispersion_kind == 1, at.dispersion_kind,
                  "dispersion_kind", config.dispersion_kind,
                  "is neither 0 (HR) nor 1 (PC): the PC dispersion term is used");
    c.warn_unless(config.polar_kind == 0 || config.polar_kind == 1 || config.polar_kind == 2, at.polar_kind,
                  "polar_kind", config.polar_kind, "is not 0, 1 (dipolar) or 2 (quadrupolar): no polar term is added");
    c.warn_unless(config.association == 0 || config.association == 1, at.association, "association",
                  config.association, "is neither 0 nor 1: no association term is added and no site count is read");
    const bool associating = config.association == 1;
    if (associating && (config.site_count < 2 || config.site_count > 4)) {
        c.refuse(at.site_count, "site_count = " + shown(config.site_count) +
                                    " is not one of the accepted values 2, 3 or 4" +
                                    (config.site_count == 1 ? " (1 site is not modelled)" : ""));
        return false;
    }

    if (!c.require(start.v00 >= lim::v00_min && start.v00 <= lim::v00_max, at.v00, "v00", start.v00,
                   shown(lim::v00_min) + " <= v00 <= " + shown(lim::v00_max) + " cm3/mol"))
        return false;
    if (!c.require(start.u0 >= 0.0 && start.u0 <= lim::u0_max, at.u0, "u0", start.u0,
                   "0 <= u0 <= " + shown(lim::u0_max) + " K"))
        return false;
    if (!c.require(start.m >= lim::m_min && start.m <= lim::m_max, at.m, "m", start.m,
                   shown(lim::m_min) + " <= m <= " + shown(lim::m_max)))
        return false;

    const bool polar = config.polar_kind == 1 || config.polar_kind == 2;
    if (polar && !c.require(std::isfinite(config.moment) && config.moment >= 0.0, at.moment, "moment", config.moment,
                            "moment >= 0 (finite) with a polar term"))
        return false;
    c.warn_unless(config.xp >= 0.0 && config.xp <= 1.0, at.xp, "xp", config.xp,
                  "is outside 0 to 1: every residual is the penalty 100000, the fit cannot move and both "
                  "average deviations are 100 %");

    if (associating) {
        if (!c.require(std::isfinite(start.kappa) && start.kappa >= 0.0, at.kappa, "kappa", start.kappa,
                       "kappa >= 0 (finite) with association"))
            return false;
        if (!c.require(std::isfinite(start.epsilon) && start.epsilon >= 0.0, at.epsilon, "epsilon", start.epsilon,
                       "epsilon >= 0 K (finite) with association"))
            return false;
    }
    if (!c.require(std::isfinite(config.e_ii), at.e_ii, "e_ii", config.e_ii, "e_ii finite"))
        return false;
    if (!c.require(config.tolerance > 0.0 && config.tolerance < 1.0, at.tolerance, "tolerance", config.tolerance,
                   "0 < tolerance < 1"))
        return false;
    return c.require(config.max_iterations >= 1 && config.max_iterations <= lim::max_iterations_max,
                     at.max_iterations, "max_iterations", config.max_iterations,
                     "1 <= max_iterations <= " + shown(lim::max_iterations_max));
}

// The accepted data values; a point that has them needs no message built.
bool T_accepted(double T) { return T > 0.0 && T <= deck_limits::T_max; }
bool P_accepted(double P_kPa) { return P_kPa > 0.0 && std::isfinite(P_kPa); }
bool rho_accepted(double rho) { return rho > 0.0 && rho <= deck_limits::rho_max; }

bool check_T(Checker& c, double T, int32_t line, const std::string& point) {
    return c.require(T_accepted(T), line, "T of " + point, T,
                     "0 < T <= " + shown(deck_limits::T_max) + " K");
}

// What a liquid density above the accepted range likely is: the columns
// swapped (a temperature of at most 1 K beside it), a density in mol/L (the
// densest liquids hold about 60 mol/L), or else a pressure or kg/m3.
std::string density_hint(const LiquidDensityPoint& p) {
    if (p.rho_l_exp <= deck_limits::rho_max) return "";
    if (p.T <= 1.0) return " (are the T and rho_l columns swapped?)";
    if (p.rho_l_exp <= 100.0) return " (a density in mol/L? In mol/cm3 it is 1000 times smaller)";
    return " (a pressure, or a density in kg/m3?)";
}

bool check_data(const DeckContents& deck, int32_t capacity, Checker& c) {
    const DeckLines& at = deck.lines;
    if (!c.require(deck.vapour.count >= 0 && deck.vapour.count <= capacity, at.vapour_count,
                   "number of vapour-pressure points", deck.vapour.count, "0 to " + shown(capacity)))
        return false;
    if (!c.require(deck.density.count >= 0 && deck.density.count <= capacity, at.density_count,
                   "number of density points", deck.density.count, "0 to " + shown(capacity)))
        return false;

    for (int32_t i = 0; i < deck.vapour.count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const VaporPressurePoint& p = deck.vapour.points[k];
        if (T_accepted(p.T) && P_accepted(p.P_exp)) continue;
        const std::string point = "vapour-pressure point " + std::to_string(i + 1);
        if (!check_T(c, p.T, at.vapour[k].T, point)) return false;
        if (!c.require(P_accepted(p.P_exp), at.vapour[k].value, "P_exp of " + point, p.P_exp,
                       "0 < P_exp (kPa, finite)"))
            return false;
    }
    for (int32_t i = 0; i < deck.density.count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const LiquidDensityPoint& p = deck.density.points[k];
        if (T_accepted(p.T) && rho_accepted(p.rho_l_exp)) continue;
        const std::string point = "density point " + std::to_string(i + 1);
        if (!check_T(c, p.T, at.density[k].T, point)) return false;
        if (!c.require(rho_accepted(p.rho_l_exp), at.density[k].value,
                       "rho_l_exp of " + point, p.rho_l_exp,
                       "0 < rho_l_exp <= " + shown(deck_limits::rho_max) + " mol/cm3" + density_hint(p)))
            return false;
    }
    return true;
}

}  // namespace

DeckCheck check_deck(const DeckContents& deck, const std::string& deck_name, int32_t capacity) {
    DeckCheck check;
    Checker checker(deck_name, check);
    if (check_model(deck, checker)) check_data(deck, capacity, checker);
    return check;
}

bool report_deck_check(std::ostream& console, std::ostream& errors, const DeckReadResult& read,
                       const DeckCheck& check) {
    console.flush();
    for (const Warning& warning : read.warnings) errors << warning.line << "\n";
    for (const Warning& warning : check.warnings) errors << warning.line << "\n";
    if (check.error) errors << *check.error << "\n";
    return check.ok();
}

}  // namespace vlefit
