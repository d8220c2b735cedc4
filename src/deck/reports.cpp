#include "deck/reports.hpp"

#include <cmath>
#include <cstdio>

#include "format/number_text.hpp"

namespace vlefit {

namespace {

std::string right_aligned(const std::string& text, int width) {
    if (static_cast<int>(text.size()) >= width) return text;
    return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

}  // namespace

std::string fixed_field(double value, int width, int decimals) {
    if (std::isnan(value)) return right_aligned("NaN", width);
    if (std::isinf(value)) return right_aligned(value > 0 ? "Inf" : "-Inf", width);
    // Fixed notation, correctly rounded (as printf's %.*f, without its cost).
    char buffer[400];
    std::string text(buffer, fixed_chars(buffer, buffer + sizeof buffer, value, decimals));
    // The zero before the decimal point is optional: dropped when the field
    // is too narrow for it.
    if (static_cast<int>(text.size()) > width) {
        if (text.compare(0, 2, "0.") == 0) {
            text.erase(0, 1);
        } else if (text.compare(0, 3, "-0.") == 0) {
            text.erase(1, 1);
        }
    }
    if (static_cast<int>(text.size()) > width) return std::string(static_cast<size_t>(width), '*');
    return right_aligned(text, width);
}

std::string integer_field(long value, int width) {
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) > width) return std::string(static_cast<size_t>(width), '*');
    return right_aligned(text, width);
}

std::string vapour_pressure_row(const DataPoint& point, const PointResult& r) {
    return "  " + fixed_field(point.T, 7, 2) + "  " + fixed_field(r.rho_liquid, 10, 8) + "  " +
           fixed_field(r.rho_vapour, 10, 8) + "  " + fixed_field(r.p_kPa, 11, 4) + "  " +
           fixed_field(point.value, 10, 4) + "  " +
           fixed_field(percent_deviation(r.p_kPa, point.value), 15, 5);
}

std::string liquid_density_row(const DataPoint& point, const PointResult& r) {
    return "  " + fixed_field(point.T, 7, 2) + "  " + fixed_field(r.rho_liquid, 10, 8) + "  " +
           fixed_field(r.rho_vapour, 10, 8) + "  " + fixed_field(point.value, 11, 4) + "  " +
           fixed_field(percent_deviation(r.rho_liquid, point.value), 10, 4);
}

std::string solver_counts_block(int iterations, int function_evaluations,
                                int jacobian_evaluations) {
    return "Maximum number of iterations:" + integer_field(iterations, 4) + "\n" + "\n" +
           " Maximum number \tof function evaluations" + integer_field(function_evaluations, 4) +
           "\n" + "\n" + " Maximum number of Jacobian \tevaluations" +
           integer_field(jacobian_evaluations, 4) + "\n";
}

std::string deviation_block(int vapour_count, double vapour_average, int density_count,
                            double density_average) {
    const std::string na = right_aligned("n/a", 10);
    return "Average absolute deviation in vap. pr.(%):" +
           (vapour_count > 0 ? fixed_field(vapour_average, 10, 4) : na) + "\n" +
           "Average absolute deviation in liq. density(%):" +
           (density_count > 0 ? fixed_field(density_average, 10, 4) : na) + "\n";
}

}  // namespace vlefit
