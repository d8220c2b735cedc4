// Reader of binary VLE tables: units, optional columns, and errors that name
// the file, line and column.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

namespace {

const std::vector<std::string> ternary = {"methane", "ethane", "n-hexane"};

TEST(MixtureTable, ColumnsNameTheirComponentsWithUnits) {
    const MixtureDataTable t = parse_mixture_table(
        "# comment\n"
        "T_C;p_MPa;x_n-hexane;x_methane;y_1;y_2;y_3;rhoL_mol_per_cc;u_p_MPa\r\n"
        "26.85;1.5;0.5;0.2;0.7;0.2;0.1;0.01;0.001\r\n"
        "26.85;2.5;0.4;0.4;;;;0.01;\n",
        "mix.csv", ternary);
    EXPECT_EQ(t.kind, MixtureDataKind::bubble_pressure);
    ASSERT_EQ(t.points.size(), 2u);
    EXPECT_DOUBLE_EQ(*t.points[0].T_K, 300.0);
    EXPECT_DOUBLE_EQ(*t.points[0].p_kPa, 1500.0);
    // The component left out is the rest.
    ASSERT_EQ(t.points[0].x.size(), 3u);
    EXPECT_EQ(t.points[0].x[0], 0.2);
    EXPECT_DOUBLE_EQ(t.points[0].x[1], 0.3);
    EXPECT_EQ(t.points[0].x[2], 0.5);
    EXPECT_EQ(t.points[0].y, (std::vector<double>{0.7, 0.2, 0.1}));
    EXPECT_TRUE(t.points[1].y.empty());
    EXPECT_EQ(t.points[1].line, 4);
    EXPECT_EQ(t.ignored_columns, (std::vector<std::string>{"rhoL_mol_per_cc", "u_p_MPa"}));
}

TEST(MixtureTable, TheKindComesFromTheColumnsOrIsGiven) {
    const std::vector<std::string> binary = {"methanol", "cyclohexane"};
    EXPECT_EQ(parse_mixture_table("T_K,x1,y1,p_kPa\n300,0.5,0.7,10\n", "a.csv", binary).kind,
              MixtureDataKind::bubble_pressure);  // today's binary tables read the same
    EXPECT_EQ(parse_mixture_table("T_K,y_methanol,p_bar\n300,0.5,1\n", "a.csv", binary).kind,
              MixtureDataKind::dew_pressure);
    const MixtureDataTable lle =
        parse_mixture_table("T_K,xL1_methanol,xL2_methanol\n300,0.1,0.8\n", "a.csv", binary);
    EXPECT_EQ(lle.kind, MixtureDataKind::liquid_liquid);
    EXPECT_FALSE(lle.points[0].p_kPa);
    EXPECT_EQ(lle.points[0].x_liquid2, (std::vector<double>{0.8, 1.0 - 0.8}));
    const MixtureDataTable bubble_T = parse_mixture_table("p_kPa,T_K,x_1,x_2\n100,300,0.4998,0.5\n", "a.csv", binary,
                                                          MixtureDataKind::bubble_temperature);
    EXPECT_EQ(bubble_T.kind, MixtureDataKind::bubble_temperature);
    EXPECT_DOUBLE_EQ(bubble_T.points[0].x[0] + bubble_T.points[0].x[1], 1.0);  // scaled to 1
    EXPECT_TRUE(names_components("# c\nT_K,x_methanol,p_kPa\n"));
    EXPECT_TRUE(names_components("T_K,x_1,p_kPa\n"));
    EXPECT_FALSE(names_components("T_K,x1,y1,p_kPa\n"));
    EXPECT_EQ(mixture_data_kind_of("dew_temperature"), MixtureDataKind::dew_temperature);
    EXPECT_FALSE(mixture_data_kind_of("dew"));
}

TEST(MixtureTable, ErrorsNameFileLineAndColumn) {
    struct Case {
        const char* text;
        std::optional<MixtureDataKind> kind;
        const char* expected;
    };
    const Case cases[] = {
        {"T_K,p_kPa,x_methane,x_propane\n", std::nullopt,
         "bad.csv, line 1, column 4: the column \"x_propane\" names no component of the mixture (methane, ethane, "
         "n-hexane, or their numbers 1 to 3)"},
        {"T_K,p_kPa,x_4\n", std::nullopt, "line 1, column 3: the column \"x_4\" names no component"},
        {"T_K,p_kPa,x_methane,x_1\n", std::nullopt, "line 1, column 4: the column \"x_1\" repeats column 3"},
        {"T_K,p_kPa,x_methane\n", std::nullopt, "line 1: the x_ columns give 1 of the 3 components"},
        {"T_K,x_1,x_2\n", std::nullopt, "line 1: the header has no pressure column p_<unit> (a table of bubble_pressure)"},
        {"p_kPa,x_1,x_2\n", MixtureDataKind::bubble_temperature, "line 1: the header has no temperature column T_<unit>"},
        {"T_K,p_kPa,x_1,x_2\n", MixtureDataKind::dew_pressure, "the header has no vapour composition y_<component>"},
        {"T_K,xL1_1,xL1_2\n", std::nullopt, "columns xL1_<component> and xL2_<component> of both liquids"},
        {"T_K,p_kPa,x_1,x_2\n300,10,0.7,0.6\n", std::nullopt, "line 2: the x_ mole fractions sum to 1.300000, above 1"},
        {"T_K,p_kPa,x_1,x_2,x_3\n300,10,0.5,0.3,0.3\n", std::nullopt,
         "line 2, column 3: the x_ mole fractions sum to 1.100000, not 1"},
        {"T_K,p_kPa,x_1,x_2\n300,10,0.5,\n", std::nullopt,
         "line 2, column 4: (\"x_2\") the cell is empty where the other x_ cells of the line are not"},
        {"T_K,p_kPa,x_1,x_2\n300,10,,\n", std::nullopt, "line 2, column 3: (\"x_1\") the cell is empty: a point of "
                                                       "bubble_pressure needs its given phase's composition"},
        {"T_K,p_kPa,x_1,x_2\n300,,0.2,0.3\n", std::nullopt, "line 2, column 2: (\"p_kPa\") the cell is empty"},
        {"T_K,p_kPa,x_1,x_2\n300,10,1.2,0.3\n", std::nullopt, "line 2, column 3: (\"x_1\") \"1.2\": a mole fraction"},
        {"T_K,p_kPa,x_1,x_2,z\n", std::nullopt, "line 1, column 5: unknown column \"z\""},
        {"root:SECRET\n300\n", std::nullopt, "bad.csv, line 1: not a mixture table"},
        {"T_K,p_kPa,x_1,x_2\n", std::nullopt, "bad.csv: the file has no data lines"},
    };
    for (const Case& c : cases) {
        try {
            parse_mixture_table(c.text, "bad.csv", ternary, c.kind);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(read_mixture_table("/nonexistent/mix.csv", ternary), DataError);
}

}  // namespace
