#include "deck/reports.hpp"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <tuple>

#include "format/number_text.hpp"

namespace vlefit {

namespace {

std::string right_aligned(const std::string& text, int width) {
    if (static_cast<int>(text.size()) >= width) return text;
    return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

}  // namespace

namespace {

// fixed_field appended to `out`.
void append_fixed_field(std::string& out, double value, int width, int decimals) {
    const auto append_right_aligned = [&](const char* text, std::size_t length) {
        if (static_cast<int>(length) < width) out.append(static_cast<std::size_t>(width) - length, ' ');
        out.append(text, length);
    };
    if (std::isnan(value)) return append_right_aligned("NaN", 3);
    if (std::isinf(value)) return value > 0 ? append_right_aligned("Inf", 3) : append_right_aligned("-Inf", 4);
    // Fixed notation, correctly rounded (as printf's %.*f, without its cost).
    char buffer[400];
    const char* text = buffer;
    std::size_t length = static_cast<std::size_t>(fixed_chars(buffer, buffer + sizeof buffer, value, decimals) - buffer);
    // The zero before the decimal point is optional: dropped when the field
    // is too narrow for it.
    if (static_cast<int>(length) > width) {
        if (length >= 2 && buffer[0] == '0' && buffer[1] == '.') {
            ++text;
            --length;
        } else if (length >= 3 && buffer[0] == '-' && buffer[1] == '0' && buffer[2] == '.') {
            buffer[1] = '-';
            ++text;
            --length;
        }
    }
    if (static_cast<int>(length) > width)
        out.append(static_cast<std::size_t>(width), '*');
    else
        append_right_aligned(text, length);
}

}  // namespace

std::string fixed_field(double value, int width, int decimals) {
    std::string field;
    append_fixed_field(field, value, width, decimals);
    return field;
}

std::string integer_field(long value, int width) {
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) > width) return std::string(static_cast<size_t>(width), '*');
    return right_aligned(text, width);
}

std::string vapour_pressure_row(const DataPoint& point, const PointResult& r) {
    std::string row;
    row.reserve(80);
    for (const auto& [value, width, decimals] :
         {std::tuple<double, int, int>{point.T, 7, 2}, {r.rho_liquid, 10, 8}, {r.rho_vapour, 10, 8}, {r.p_kPa, 11, 4},
          {point.value, 10, 4}, {percent_deviation(r.p_kPa, point.value), 15, 5}}) {
        row += "  ";
        append_fixed_field(row, value, width, decimals);
    }
    return row;
}

std::string liquid_density_row(const DataPoint& point, const PointResult& r) {
    std::string row;
    row.reserve(64);
    for (const auto& [value, width, decimals] :
         {std::tuple<double, int, int>{point.T, 7, 2}, {r.rho_liquid, 10, 8}, {r.rho_vapour, 10, 8},
          {point.value, 11, 4}, {percent_deviation(r.rho_liquid, point.value), 10, 4}}) {
        row += "  ";
        append_fixed_field(row, value, width, decimals);
    }
    return row;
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
