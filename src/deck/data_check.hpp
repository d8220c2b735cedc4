// The data against the model at the starting parameters: the mistakes a check
// of each value alone cannot see, because every value is in its accepted
// range. Pressures in MPa, bar or Pa, liquid densities in g/cm3 (or mol/L),
// the T and P columns swapped, a temperature far outside the others, a value
// many orders of magnitude off the model, temperatures that are all above
// the model's critical temperature.
//
// Pressure units are told by the median of log10(model / data) over the
// vapour-pressure points the model solves at the start: a datum in another
// unit is off by the same factor at every point, so the logarithms lie close
// together (median absolute deviation below 0.25) near the unit's factor
// (within 0.3 of 3 for MPa, 2 for bar or atm, -3 for Pa), where a poor start
// is off by a factor that changes along the curve. A density in g/cm3 is
// the molar density times the molecular weight: the median lies near
// -log10(molecular weight).
#pragma once

#include <string>

#include "deck/input_deck.hpp"
#include "fit/data_sources.hpp"
#include "fit/residuals.hpp"
#include "fit/run_inputs.hpp"
#include "fit/warnings.hpp"

namespace vlefit {

namespace data_limits {
// A temperature below this fraction of the median temperature of the deck is
// implausible: real data start at the triple point, at least 0.22 of the
// critical temperature (propane, 2-methylpentane) and so of any temperature
// of the curve.
inline constexpr double T_low_fraction = 0.1;
inline constexpr double T_min = 1.0;  // K: no fluid's vapour-liquid data lie below
// A temperature above this multiple of the median temperature of the deck,
// where the model at the start has no equilibrium, is implausible: the
// critical temperature is at most 4.5 times the triple point.
inline constexpr double T_high_factor = 5.0;
// Temperatures of one vapour-pressure curve spanning more than this factor,
// with pressures spanning less, are the columns P T swapped.
inline constexpr double T_span = 5.0;
// A point off the model at the start by more than these decades is
// implausible, whatever the start: 10 decades in pressure, 4 in density. A
// point further than 4 decades from the median offset of its set is a single
// mistyped value (a start moves the whole curve, not one point).
inline constexpr double pressure_decades = 10.0;
inline constexpr double density_decades = 4.0;
// Unit factors are looked for only with at least this many solved points.
inline constexpr int unit_points = 3;
inline constexpr double unit_tolerance = 0.3;  // decades from the unit's factor
inline constexpr double unit_spread = 0.25;    // median absolute deviation, decades
}  // namespace data_limits

struct DataCheck {
    // What looks wrong, with the likely mistake; the message begins with the
    // deck and line ("input.TXT, line 14: ") where one line is concerned.
    Warnings findings;
    // Whether the run should end before the fit where the run can refuse
    // (the command line): any finding about the data. Temperatures that are
    // all above the model's critical temperature at the start are a finding
    // about the start (a u0 30 % low can do it) and refuse nothing.
    bool refused = false;
};

// Checks the data of `inputs` (read from `deck_name`, lines `lines`) against
// `initial`, the evaluation at the starting parameters. The findings' lines
// are warnings ("vlefit: input.TXT, line 14: warning: ...").
DataCheck check_data_against_model(const RunInputs& inputs, const Evaluation& initial,
                                   const std::string& deck_name, const DeckLines& lines);

// The single values of data whose files name their units (a fit file's)
// against the model at the start: every value that is implausible by itself
// (a pressure below 1e-30 kPa, a liquid density below 1e-12 mol/cm3, a
// negative value of a positive quantity), off the model by more decades than
// a deck's value may be, or further than 4 decades from the set's median
// offset (one mistyped value among the others), each named by its file and
// line from `sources`. Every kind whose values are positive is checked (not
// the second virial coefficients, which cross zero, nor the critical
// targets). The unit guesses and column checks of a deck are not made: the
// files give the units. Any finding refuses the fit.
DataCheck check_values_against_model(const RunInputs& inputs, const Evaluation& initial,
                                     const DataSources& sources);

}  // namespace vlefit
