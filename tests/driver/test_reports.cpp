#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/first_family.hpp"
#include "deck/reports.hpp"

using namespace vlefit;

TEST(FixedField, RoundsAlignsAndOverflows) {
    const struct {
        double value;
        int width, decimals;
        const char* text;
    } cases[] = {
        {92.3865956, 7, 2, "  92.39"},
        {0.0280012414885, 10, 8, "0.02800124"},
        {1.90209915993e-05, 10, 8, "0.00001902"},
        {14.4805517871, 11, 4, "    14.4806"},
        {999999.99994, 11, 4, "999999.9999"},
        {1000000.0, 11, 4, "***********"},     // a million does not fit
        {-0.5, 10, 8, "-.50000000"},           // leading zero dropped to fit
        {-12.5, 10, 4, "  -12.5000"},
        {-1e-9, 7, 2, "  -0.00"},
        {2.675, 15, 5, "        2.67500"},
        {NAN, 10, 4, "       NaN"},
        {INFINITY, 15, 5, "            Inf"},
        {-INFINITY, 10, 4, "      -Inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed_field(c.value, c.width, c.decimals), c.text) << c.value;
}

TEST(PointRow, VapourAndDensityFormsHaveFixedColumns) {
    const DataPoint p{92.3865956, 14.4805517871};
    PointResult r;
    r.rho_liquid = 0.0280012414885;
    r.rho_vapour = 1.90209915993e-05;
    r.p_kPa = 14.9;
    const std::string row = vapour_pressure_row(p, r);
    EXPECT_EQ(row, "    92.39  0.02800124  0.00001902      14.9000     14.4806          2.89663");
    EXPECT_EQ(row.size(), 75u);

    const DataPoint d{150.0, 0.02125};
    PointResult dr;
    dr.rho_liquid = 0.0221;
    dr.rho_vapour = 0.0016;
    const std::string drow = liquid_density_row(d, dr);
    EXPECT_EQ(drow, "   150.00  0.02210000  0.00160000       0.0213      4.0000");
    EXPECT_EQ(drow.size(), 58u);

    // A huge pressure fills its own field only.
    r.p_kPa = 2.5e6;
    const std::string wide = vapour_pressure_row(p, r);
    EXPECT_EQ(wide.substr(35, 11), "***********");
    EXPECT_EQ(wide.size(), 75u);
    EXPECT_EQ(wide.substr(46), "     14.4806   17264435.47321");
}

TEST(ReportBlocks, CountsAndDeviations) {
    EXPECT_EQ(solver_counts_block(12, 345, 11),
              "Maximum number of iterations:  12\n"
              "\n"
              " Maximum number \tof function evaluations 345\n"
              "\n"
              " Maximum number of Jacobian \tevaluations  11\n");
    EXPECT_EQ(deviation_block(25, 0.123456, 25, 12.5),
              "Average absolute deviation in vap. pr.(%):    0.1235\n"
              "Average absolute deviation in liq. density(%):   12.5000\n");
    EXPECT_EQ(deviation_block(0, NAN, 3, 1.0),
              "Average absolute deviation in vap. pr.(%):       n/a\n"
              "Average absolute deviation in liq. density(%):    1.0000\n");
}
