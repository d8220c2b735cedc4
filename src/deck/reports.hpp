// Fixed-width report lines: the per-point rows, the solver's counts and the
// average deviations.
#pragma once

#include <string>

#include "fit/records.hpp"
#include "fit/residuals.hpp"

namespace vlefit {

// A number right-aligned in `width` characters with `decimals` decimals,
// rounded. A number too wide for its field fills it with asterisks; NaN and
// infinities are shown as "NaN", "Inf", "-Inf".
std::string fixed_field(double value, int width, int decimals);

// An integer right-aligned in `width` characters (asterisks when too wide).
std::string integer_field(long value, int width);


// T, rhol, rhov, Psat, P_exp, % deviation: 75 characters.
std::string vapour_pressure_row(const DataPoint& point, const PointResult& result);

// T, rhol, rhov, rho_l_exp, % deviation: 58 characters.
std::string liquid_density_row(const DataPoint& point, const PointResult& result);

// Five lines (with their line ends): iterations, function evaluations and
// Jacobian evaluations used.
std::string solver_counts_block(int iterations, int function_evaluations,
                                int jacobian_evaluations);

// Two lines (with their line ends): the average deviations of both sets, in
// percent. A set without points shows "n/a".
std::string deviation_block(int vapour_count, double vapour_average, int density_count,
                            double density_average);

}  // namespace vlefit
