// Reader of binary VLE tables: units, optional columns, and errors that name
// the file, line and column.
#include <gtest/gtest.h>

#include <string>

#include "data/binary_table.hpp"

using namespace vlefit::data;

namespace {

TEST(BinaryTable, ReadsColumnsWithUnits) {
    const BinaryVleTable t = parse_binary_table(
        "# comment\n"
        "T_C;x1;y1;p_MPa;u_p_MPa;rhoL_mol_per_cc\r\n"
        "26.85;0.25;0.6;1.5;0.001;0.02\r\n"
        "\n"
        "26.85;0.5;;2.5;;0.02\r\n",
        "mix.csv");
    EXPECT_EQ(t.delimiter, ';');
    EXPECT_EQ(t.temperature_header, "T_C");
    EXPECT_EQ(t.pressure_header, "p_MPa");
    ASSERT_EQ(t.points.size(), 2u);
    EXPECT_DOUBLE_EQ(t.points[0].T_K, 300.0);
    EXPECT_EQ(t.points[0].x1, 0.25);
    EXPECT_EQ(*t.points[0].y1, 0.6);
    EXPECT_DOUBLE_EQ(t.points[0].p_kPa, 1500.0);
    EXPECT_DOUBLE_EQ(*t.points[0].u_p_kPa, 1.0);
    EXPECT_EQ(t.points[0].line, 3);
    EXPECT_FALSE(t.points[1].y1);
    EXPECT_FALSE(t.points[1].u_p_kPa);
    EXPECT_EQ(t.points[1].line, 5);
    ASSERT_EQ(t.ignored_columns.size(), 1u);
    EXPECT_EQ(t.ignored_columns[0], "rhoL_mol_per_cc");
    EXPECT_TRUE(t.has_vapour_composition());
}

TEST(BinaryTable, PressureUnits) {
    struct Case {
        const char* header;
        double value, kPa;
    };
    for (const Case& c : {Case{"p_kPa", 101.325, 101.325}, Case{"p_MPa", 0.1, 100.0}, Case{"p_bar", 2.0, 200.0},
                          Case{"p_Pa", 5000.0, 5.0}}) {
        const BinaryVleTable t =
            parse_binary_table(std::string("T_K,x1,") + c.header + "\n300," + "0.5," + std::to_string(c.value) + "\n", "u.csv");
        EXPECT_DOUBLE_EQ(t.points[0].p_kPa, c.kPa) << c.header;
        EXPECT_FALSE(t.has_vapour_composition());
    }
}

TEST(BinaryTable, ErrorsNameFileLineAndColumn) {
    struct Case {
        const char* text;
        const char* expected;  // part of the message
    };
    const Case cases[] = {
        {"T_K,x1,p_kPa\n300,0.5,abc\n", "bad.csv, line 2, column 3: (\"p_kPa\") \"abc\" is not a finite number"},
        {"T_K,x1,p_kPa\n300,1.5,10\n", "bad.csv, line 2, column 2: (\"x1\") \"1.5\": a mole fraction must lie within 0 to 1"},
        {"T_K,x1,p_kPa\n300,,10\n", "bad.csv, line 2, column 2: (\"x1\") the cell is empty"},
        {"T_K,x1,p_kPa\n300,0.5,-10\n", "line 2, column 3: (\"p_kPa\") \"-10\": the pressure must be positive"},
        {"T_K,x1,p_hPa\n", "line 1, column 3: unknown pressure unit \"hPa\""},
        {"T_K,x1,p_kPa,z1\n", "line 1, column 4: unknown column \"z1\""},
        {"T_K,p_kPa\n300,10\n", "line 1: the header has no the liquid composition x1"},
        {"T_K,x1,p_kPa,p_bar\n", "line 1, column 4: the column \"p_bar\" repeats column 3"},
        {"T_K,x1,p_kPa\n300,0.5\n", "line 2: the line has 2 fields, the header 3"},
        {"T_K,x1,p_kPa\n", "bad.csv: the file has no data lines"},
        {"# only a comment\n", "bad.csv: the file has no header line"},
        {"T_K,x1,p_kPa\n\"300,0.5,10\n", "line 2, column 1: a quoted field is not closed"},
        {"T_K,x1,p_kPa\n300,0.5,1e\x1b[2J\n", "line 2, column 3: (\"p_kPa\") \"1e\\x1B[2J\" is not a finite number"},
        {"root:SECRET\n300\n", "bad.csv, line 1: not a binary table"},
    };
    for (const Case& c : cases) {
        try {
            parse_binary_table(c.text, "bad.csv");
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(read_binary_table("/nonexistent/mix.csv"), DataError);
}

TEST(BinaryTable, ReadsTheReferenceTables) {
    const BinaryVleTable t = read_binary_table(std::string(VLEFIT_DATA_DIR) + "/mixtures/Methanol+Water-323K.csv");
    ASSERT_EQ(t.points.size(), 15u);
    EXPECT_EQ(t.points[0].T_K, 323.0);
    EXPECT_EQ(t.points[0].x1, 0.02);
    EXPECT_EQ(*t.points[0].y1, 0.130896716078);
    EXPECT_EQ(t.points[0].p_kPa, 13.9225762125);
    EXPECT_EQ(t.points[0].line, 3);
    EXPECT_EQ(t.ignored_columns.size(), 2u);
}

}  // namespace
