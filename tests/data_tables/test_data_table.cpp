// The reader of data tables with units: the files of tests/data read whole,
// a WebBook table against the same values in CSV, unit conversions against
// their exact factors, and every bad file an error that names file, line and
// column.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_table.hpp"

namespace {

using vlefit::data::DataError;
using vlefit::data::DataTable;
using vlefit::data::parse_data_table;
using vlefit::data::Quantity;
using vlefit::data::read_data_table;
using vlefit::data::ReadOptions;
using vlefit::data::TableFormat;
using vlefit::data::parse_state_table;
using vlefit::data::StateRow;

const std::string data_dir = VLEFIT_DATA_DIR;
const std::string source_dir = VLEFIT_SOURCE_DIR;

double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

TEST(DataTable, EveryFluidFileReadsWhole) {
    for (const char* fluid : {"Methane", "n-Hexane", "CarbonDioxide", "Water", "Methanol", "Acetone"}) {
        SCOPED_TRACE(fluid);
        const DataTable t = read_data_table(data_dir + "/" + fluid + ".csv");
        EXPECT_EQ(t.format, TableFormat::csv);
        ASSERT_EQ(t.T_K.size(), 25u);
        ASSERT_EQ(t.sets.size(), 3u);
        EXPECT_EQ(t.sets[0].quantity, Quantity::vapour_pressure);
        EXPECT_EQ(t.sets[1].quantity, Quantity::liquid_density);
        EXPECT_EQ(t.sets[2].quantity, Quantity::vapour_density);
        EXPECT_EQ(t.temperature_header, "T_K");
        EXPECT_EQ(t.lines.front(), 3);  // a comment line, the header, then data
        EXPECT_EQ(t.lines.back(), 27);
        for (const auto& s : t.sets) {
            EXPECT_EQ(s.values.size(), 25u);
            EXPECT_TRUE(s.uncertainties.empty());
            EXPECT_EQ(s.lines, t.lines);
            EXPECT_EQ(s.T_K, t.T_K);
        }
        // Saturation: the liquid is denser than the vapour, the pressure rises with T.
        for (size_t i = 0; i < 25; ++i) EXPECT_GT(t.sets[1].values[i], t.sets[2].values[i]);
        for (size_t i = 1; i < 25; ++i) EXPECT_GT(t.sets[0].values[i], t.sets[0].values[i - 1]);
    }
    const DataTable methane = read_data_table(data_dir + "/Methane.csv");
    EXPECT_EQ(methane.T_K[0], 92.3865956);
    EXPECT_EQ(methane.sets[0].values[0], 14.4805517871);
    EXPECT_EQ(methane.sets[1].values[0], 0.0280012414885);
}

// The WebBook table in MPa and mol/l was made from Methane.csv; read, it
// gives the CSV's kPa and mol/cm3.
TEST(DataTable, WebBookTableReadsToTheSameValuesAsTheCsv) {
    const DataTable csv = read_data_table(data_dir + "/Methane.csv");
    const DataTable web = read_data_table(data_dir + "/Methane_webbook.txt");
    EXPECT_EQ(web.format, TableFormat::webbook);
    EXPECT_EQ(web.delimiter, '\t');
    EXPECT_EQ(web.temperature_header, "Temperature (K)");
    ASSERT_EQ(web.sets.size(), 3u);
    EXPECT_EQ(web.sets[0].unit, "MPa");
    EXPECT_EQ(web.sets[1].unit, "mol/l");
    EXPECT_EQ(web.sets[1].header, "Density (l, mol/l)");
    EXPECT_EQ(web.sets[2].quantity, Quantity::vapour_density);
    EXPECT_EQ(web.ignored_columns, (std::vector<std::string>{"Volume (l, l/mol)", "Volume (v, l/mol)"}));
    ASSERT_EQ(web.T_K.size(), csv.T_K.size());
    EXPECT_EQ(web.lines.front(), 2);
    for (size_t i = 0; i < csv.T_K.size(); ++i) {
        EXPECT_EQ(web.T_K[i], csv.T_K[i]);
        for (size_t s = 0; s < 3; ++s) EXPECT_LT(relative(web.sets[s].values[i], csv.sets[s].values[i]), 1e-12);
    }
}

struct UnitCase {
    const char* header;
    const char* value;
    double expected;  // in K, kPa or mol/cm3, from the unit's definition
};

// Each unit against its exact definition (NIST SP 811): a CSV header with one
// row, the value converted.
TEST(DataTable, UnitConversionsAreTheExactFactors) {
    const double M = 16.0428;  // g/mol, methane
    const UnitCase cases[] = {
        {"T_K", "300", 300.0},
        {"T_C", "26.85", 300.0},
        {"T_F", "80.33", 300.0},  // (80.33 + 459.67) * 5/9
        {"T_R", "540", 300.0},
        {"psat_kPa", "101.325", 101.325},
        {"psat_MPa", "0.101325", 101.325},
        {"psat_bar", "1.01325", 101.325},
        {"psat_Pa", "101325", 101.325},
        {"psat_atm", "1", 101.325},
        {"psat_psia", "1", 6.894757293168361},
        {"psat_mmHg", "760", 101.3250144354},  // 760 * 133.322387415 Pa
        {"psat_torr", "760", 101.325},
        {"rhoL_mol_per_cc", "0.02", 0.02},
        {"rhoL_mol_per_cm3", "0.02", 0.02},
        {"rhoL_mol_per_L", "20", 0.02},
        {"rhoL_mol_per_m3", "20000", 0.02},
        {"rhoL_kg_per_m3", "320.856", 0.02},  // 0.320856 g/cm3 / 16.0428 g/mol
        {"rhoL_g_per_cm3", "0.320856", 0.02},
        {"rhoL_g_per_mL", "0.320856", 0.02},
        {"rhoV_mol_per_L", "0.5", 0.0005},
    };
    ReadOptions options;
    options.molar_mass_g_per_mol = M;
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.header);
        const std::string header = std::string(c.header);
        const bool temperature = header.rfind("T_", 0) == 0;
        const std::string text = temperature ? header + ",psat_kPa\n" + c.value + ",1\n"
                                             : "T_K," + header + "\n300," + c.value + "\n";
        const DataTable t = parse_data_table(text, "units.csv", options);
        const double got = temperature ? t.T_K[0] : t.sets[0].values[0];
        EXPECT_LT(relative(got, c.expected), 4e-16) << got;
    }
    // WebBook spellings.
    const UnitCase web[] = {
        {"Pressure (atm.)", "1", 101.325},
        {"Pressure (psia)", "14.6959487755", 101.325},
        {"Pressure (torr)", "760", 101.325},
        {"Density (l, g/ml)", "0.320856", 0.02},
        {"Density (l, kg/m3)", "320.856", 0.02},
        {"Density (l, mol/m3)", "20000", 0.02},
        {"Density (l, lb-mole/ft3)", "1", 453.59237 / 28316.846592},
        {"Density (l, lbm/ft3)", "16.0428", 453.59237 / 28316.846592},
    };
    for (const UnitCase& c : web) {
        SCOPED_TRACE(c.header);
        const std::string text = "Temperature (C)\t" + std::string(c.header) + "\n26.85\t" + c.value + "\n";
        const DataTable t = parse_data_table(text, "web.txt", options);
        EXPECT_EQ(t.T_K[0], 300.0);
        EXPECT_LT(relative(t.sets[0].values[0], c.expected), 1e-11) << t.sets[0].values[0];
    }
}

TEST(DataTable, UncertaintiesConvertWithTheScaleAlone) {
    const DataTable t = parse_data_table(
        "# a comment\n"
        "T_C;psat_MPa;u_psat_MPa;u_T_C;rhoL_mol_per_L\n"
        "\n"
        "26.85;0.5;0.001;0.01;20\n"
        "# another comment\n"
        "36.85;0.7;0.002;0.02;\n",
        "u.csv");
    EXPECT_EQ(t.delimiter, ';');
    ASSERT_EQ(t.T_K.size(), 2u);
    EXPECT_EQ(t.lines, (std::vector<int>{4, 6}));
    EXPECT_EQ(t.T_uncertainty_K, (std::vector<double>{0.01, 0.02}));  // a difference of temperatures
    const auto* p = t.find(Quantity::vapour_pressure);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->uncertainty_column, 3);
    EXPECT_EQ(p->values, (std::vector<double>{500.0, 700.0}));
    EXPECT_EQ(p->uncertainties, (std::vector<double>{1.0, 2.0}));
    // The empty density cell: a point missing from that set only.
    const auto* rho = t.find(Quantity::liquid_density);
    ASSERT_NE(rho, nullptr);
    EXPECT_EQ(rho->values, (std::vector<double>{0.02}));
    EXPECT_EQ(rho->lines, (std::vector<int>{4}));
    EXPECT_TRUE(rho->uncertainties.empty());
}

TEST(DataTable, QuotedFieldsTabsAndLineEnds) {
    // RFC 4180 quotes, CRLF and lone CR line ends, a byte-order mark, spaces
    // around fields.
    const DataTable t = parse_data_table(
        "\xEF\xBB\xBF\"T_K\", \"psat_kPa\" \r\n \"300\" , 1.5 \r\n310,2\r320,\"3\"\n", "q.csv");
    EXPECT_EQ(t.T_K, (std::vector<double>{300.0, 310.0, 320.0}));
    EXPECT_EQ(t.sets[0].values, (std::vector<double>{1.5, 2.0, 3.0}));
    EXPECT_EQ(t.lines, (std::vector<int>{2, 3, 4}));
    // Tab-separated with this program's headers is a CSV table.
    const DataTable tab = parse_data_table("T_K\trhoV_mol_per_cc\n300\t1e-5\n", "t.tsv");
    EXPECT_EQ(tab.format, TableFormat::csv);
    EXPECT_EQ(tab.delimiter, '\t');
    EXPECT_EQ(tab.sets[0].quantity, Quantity::vapour_density);
}

struct BadCase {
    const char* name;
    const char* text;
    const char* fragment;  // the message holds "bad.csv, line L, column C" and this
};

// Every bad file is refused with its place: file, line and column.
TEST(DataTable, BadFilesNameFileLineAndColumn) {
    const BadCase cases[] = {
        {"empty", "", "bad.csv: no header line"},
        {"comments only", "# nothing\n\n", "bad.csv: no header line"},
        {"no temperature", "psat_kPa,rhoL_mol_per_cc\n1,0.02\n", "bad.csv, line 1: no temperature column"},
        {"no property", "T_K\n300\n", "bad.csv, line 1: no property column"},
        {"no rows", "# c\nT_K,psat_kPa\n", "bad.csv, line 2: no data rows"},
        {"unknown column", "T_K,psat_kPa,pressure\n1,2,3\n", "bad.csv, line 1, column 3: unknown column \"pressure\""},
        {"unknown unit", "T_K,psat_kpa\n1,2\n", "bad.csv, line 1, column 2: column \"psat_kpa\": unknown unit \"kpa\""},
        {"later property", "T_K,cv_J_per_mol_K\n1,2\n", "line 1, column 2: column \"cv_J_per_mol_K\": this property is not read yet"},
        {"single phase without p", "T_K,rho_mol_per_L\n300,20\n", "line 1, column 2: column \"rho_mol_per_L\" is a single-phase property at the row's T and p: the file needs a pressure column"},
        {"p without single phase", "T_K,p_MPa,psat_kPa\n300,1,2\n", "line 1, column 2: column \"p_MPa\" is the pressure of single-phase states"},
        {"single phase without its p", "T_K,p_MPa,w_m_per_s\n300,1,1200\n310,,1100\n", "line 3, column 2: empty cell in column 2: the single-phase value in column 3 needs its pressure"},
        {"uncertainty of p", "T_K,p_MPa,w_m_per_s,u_p_MPa\n300,1,1200,0.1\n", "line 1, column 4: uncertainty column \"u_p_MPa\": the uncertainty of the state's pressure is not used"},
        {"specific without M", "T_K,hvap_kJ_per_kg\n300,1100\n", "line 1, column 2: column \"hvap_kJ_per_kg\" is per unit mass: converting it to molar units needs the fluid's molar mass"},
        {"negative enthalpy", "T_K,hvap_kJ_per_mol\n300,-3\n", "line 2, column 2: \"-3\" in column 2 is not positive"},
        {"unknown enthalpy unit", "T_K,hvap_kcal_per_mol\n300,3\n", "column \"hvap_kcal_per_mol\": unknown unit \"kcal_per_mol\" of hvap (known: kJ_per_mol, J_per_mol, kJ_per_kg, J_per_g)"},
        {"duplicated column", "T_K,psat_kPa,psat_kPa\n1,2,3\n", "line 1, column 3: duplicated column \"psat_kPa\" (also column 2)"},
        {"second of a kind", "T_K,psat_kPa,psat_MPa\n1,2,3\n", "line 1, column 3: a second vapour-pressure column \"psat_MPa\""},
        {"second temperature", "T_K,T_C,psat_kPa\n1,2,3\n", "line 1, column 2: a second temperature column"},
        {"empty header", "T_K,,psat_kPa\n1,2,3\n", "line 1, column 2: column 2 has no header"},
        {"orphan uncertainty", "T_K,psat_kPa,u_rhoL_mol_per_cc\n1,2,3\n", "line 1, column 3: uncertainty column \"u_rhoL_mol_per_cc\" names no column"},
        {"mass without M", "T_K,rhoL_kg_per_m3\n300,400\n", "line 1, column 2: column \"rhoL_kg_per_m3\" is a mass density: converting it to mol/cm3 needs the fluid's molar mass, and none was given"},
        {"too few fields", "T_K,psat_kPa,rhoL_mol_per_cc\n300,1,0.02\n310,2\n", "bad.csv, line 3, column 3: 2 fields where the header has 3"},
        {"too many fields", "T_K,psat_kPa\n300,1,7\n", "bad.csv, line 2, column 3: 3 fields where the header has 2"},
        {"not a number", "T_K,psat_kPa\n300,1.2.3\n", "bad.csv, line 2, column 2: \"1.2.3\" in column 2 is not a number (\"psat_kPa\")"},
        {"decimal comma", "T_K;psat_kPa\n300;1,5\n", "bad.csv, line 2, column 2: \"1,5\" in column 2 is not a number"},
        {"nan", "T_K,psat_kPa\n300,nan\n", "bad.csv, line 2, column 2: \"nan\" in column 2 is not a finite number"},
        {"inf", "T_K,psat_kPa\n300,-inf\n", "line 2, column 2: \"-inf\" in column 2 is not a finite number"},
        {"overflow", "T_K,psat_kPa\n300,1e999\n", "line 2, column 2: \"1e999\" in column 2 is not a finite number"},
        {"empty temperature", "T_K,psat_kPa\n,1\n", "bad.csv, line 2, column 1: empty cell in column 1 (\"T_K\")"},
        {"below absolute zero", "T_C,psat_kPa\n-300,1\n", "line 2, column 1: temperature \"-300\" C is not above absolute zero"},
        {"negative pressure", "T_K,psat_kPa\n300,-1\n", "line 2, column 2: \"-1\" in column 2 is not positive"},
        {"zero density", "T_K,rhoL_mol_per_cc\n300,0\n", "line 2, column 2: \"0\" in column 2 is not positive"},
        {"negative uncertainty", "T_K,psat_kPa,u_psat_kPa\n300,1,-0.1\n", "line 2, column 3: uncertainty \"-0.1\" in column 3 is negative"},
        {"value without uncertainty", "T_K,psat_kPa,u_psat_kPa\n300,1,\n", "line 2, column 3: empty cell in column 3: the value in column 2 has no uncertainty"},
        {"uncertainty without value", "T_K,psat_kPa,u_psat_kPa\n300,,0.1\n", "line 2, column 3: an uncertainty without its value in column 2"},
        {"open quote", "T_K,psat_kPa\n300,\"1\n", "bad.csv, line 2, column 2: a quoted field is not closed before the end of the file"},
        {"text after quote", "T_K,psat_kPa\n300,\"1\"x\n", "bad.csv, line 2, column 2: text after the closing quote"},
        {"quoted non-number", "T_K,psat_kPa\n\"3\"\"1\",2\n", "bad.csv, line 2, column 1: \"3\\\"1\" in column 1 is not a number"},
        {"quoted line break", "T_K,psat_kPa\n300,\"1\n2\"\n310,3\n", "bad.csv, line 2, column 2: \"1\\n2\" in column 2 is not a number"},
        {"line after a quoted line break", "T_K,psat_kPa,u_psat_kPa\n300,1,\"0.1\"\n\"310\",2,\"\n\"\n320,x,1\n", "bad.csv, line 3, column 3: \"\\n\" in column 3 is not a number"},
        {"line of a later row", "T_K,psat_kPa\n300,1\n\n# c\n310,x\n", "bad.csv, line 5, column 2: \"x\" in column 2 is not a number"},
        // WebBook tables: no gaps, every read column numeric.
        {"webbook empty cell", "Temperature (K)\tPressure (MPa)\tDensity (l, mol/l)\n100\t\t20\n", "bad.csv, line 2, column 2: empty cell in column 2 (\"Pressure (MPa)\")"},
        {"webbook missing last value", "Temperature (K)\tPressure (MPa)\tDensity (l, mol/l)\n100\t0.1\t\n", "bad.csv, line 2, column 3: 2 fields where the header has 3"},
        {"webbook text", "Temperature (K)\tPressure (MPa)\n100\tn/a\n", "line 2, column 2: \"n/a\" in column 2 is not a number"},
        {"webbook undefined temperature", "Temperature (K)\tPressure (MPa)\nundefined\t1\n", "line 2, column 1: \"undefined\" in column 1 is not a number"},
        {"csv undefined", "T_K,psat_kPa\n300,undefined\n", "line 2, column 2: \"undefined\" in column 2 is not a number"},
        {"webbook unknown unit", "Temperature (K)\tPressure (kbar)\n100\t1\n", "line 1, column 2: column \"Pressure (kbar)\": unknown unit \"kbar\""},
        {"webbook density without phase", "Temperature (K)\tPressure (MPa)\tDensity (mol/l)\n100\t1\t2\n", "line 1, column 3: column \"Density (mol/l)\" is a density without the phase marker"},
        {"webbook mass without M", "Temperature (K)\tDensity (v, kg/m3)\n100\t1\n", "line 1, column 2: column \"Density (v, kg/m3)\" is a mass density"},
        {"webbook duplicated", "Temperature (K)\tPressure (MPa)\tPressure (bar)\n100\t1\t10\n", "line 1, column 3: a second vapour-pressure column"},
        {"webbook no temperature", "Pressure (MPa)\tDensity (l, mol/l)\n1\t2\n", "line 1: no temperature column"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parse_data_table(c.text, "bad.csv");
            ADD_FAILURE() << "accepted";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
            EXPECT_EQ(e.file(), "bad.csv");
        }
    }
}

// The caloric, acoustic, single-phase and virial columns in their units; a
// WebBook page's enthalpies give the enthalpy of vaporisation, and its
// caloric columns are read but not fitted unless asked for.
TEST(DataTable, CaloricSinglePhaseAndVirialColumns) {
    ReadOptions methanol;
    methanol.molar_mass_g_per_mol = 32.04186;
    const DataTable sat = parse_data_table(
        "T_K,hvap_kJ_per_kg,wL_m_per_s,cpL_J_per_g_K,cp0_J_per_mol_K\n300,1166.0,1130,2.53,44.0\n", "sat.csv", methanol);
    ASSERT_EQ(sat.sets.size(), 4u);
    EXPECT_EQ(sat.sets[0].quantity, Quantity::enthalpy_of_vaporization);
    EXPECT_DOUBLE_EQ(sat.sets[0].values[0], 1166.0 * 32.04186 * 1e-3);  // kJ/mol
    EXPECT_EQ(sat.sets[1].quantity, Quantity::liquid_speed_of_sound);
    EXPECT_EQ(sat.sets[1].values[0], 1130.0);
    EXPECT_DOUBLE_EQ(sat.sets[2].values[0], 2.53 * 32.04186);  // J/(mol K)
    EXPECT_EQ(sat.sets[3].quantity, Quantity::ideal_gas_heat_capacity);
    EXPECT_TRUE(sat.sets[2].by_default);
    EXPECT_FALSE(sat.sets[3].by_default);

    const DataTable single = parse_data_table(
        "T_K,p_MPa,rho_kg_per_m3,w_m_per_s\n300,10,790.5,1180\n350,5,,900\n", "single.csv", methanol);
    ASSERT_EQ(single.sets.size(), 2u);
    EXPECT_EQ(single.sets[0].quantity, Quantity::density);
    EXPECT_EQ(single.sets[0].p_kPa, std::vector<double>{10000.0});
    EXPECT_DOUBLE_EQ(single.sets[0].values[0], 790.5e-3 / 32.04186);  // mol/cm3
    EXPECT_EQ(single.sets[1].p_kPa, (std::vector<double>{10000.0, 5000.0}));

    // B is negative below the Boyle temperature; L/mol is 1000 cm3/mol.
    const DataTable virial = parse_data_table("T_K,B_L_per_mol\n300,-0.9\n", "b.csv");
    EXPECT_EQ(virial.sets[0].quantity, Quantity::second_virial);
    EXPECT_DOUBLE_EQ(virial.sets[0].values[0], -900.0);

    const DataTable web = parse_data_table(
        "Temperature (K)\tPressure (MPa)\tDensity (l, mol/l)\tEnthalpy (l, kJ/mol)\tCp (l, J/mol*K)\t"
        "Sound Spd. (l, m/s)\tEnthalpy (v, kJ/mol)\tCp (v, J/mol*K)\tJoule-Thomson (l, K/MPa)\n"
        "300\t0.0187\t24.55\t-1.2\t81.1\t1120\t36.7\t45.1\t-0.5\n",
        "web.txt");
    ASSERT_EQ(web.sets.size(), 5u);
    EXPECT_TRUE(web.sets[0].by_default);  // pressure
    EXPECT_TRUE(web.sets[1].by_default);  // liquid density
    EXPECT_EQ(web.sets[2].quantity, Quantity::liquid_heat_capacity);
    EXPECT_EQ(web.sets[3].quantity, Quantity::liquid_speed_of_sound);
    EXPECT_EQ(web.sets[4].quantity, Quantity::enthalpy_of_vaporization);
    EXPECT_DOUBLE_EQ(web.sets[4].values[0], 36.7 - -1.2);
    for (size_t k = 2; k < 5; ++k) EXPECT_FALSE(web.sets[k].by_default);
}

TEST(DataTable, AFileThatCannotBeOpenedIsNamed) {
    try {
        read_data_table(data_dir + "/no-such-file.csv");
        ADD_FAILURE() << "accepted";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-file.csv: cannot open the file: No such file or directory"),
                  std::string::npos)
            << e.what();
    }
}

// The WebBook page's table as it is saved, 25 columns, "undefined" where the
// page has no value (examples/webbook_page): its columns hold the values of
// tests/data/extended/Methane.csv.
TEST(DataTable, AWebBookPageWithUndefinedCellsReads) {
    const DataTable t = read_data_table(source_dir + "/examples/webbook_page/methane_saturation.tsv");
    std::ifstream csv(data_dir + "/extended/Methane.csv");
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(csv, line);) {
        if (line.empty() || line[0] == '#' || line[0] == 'T') continue;
        std::vector<double> row;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, ',');) row.push_back(std::stod(f));
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(t.format, TableFormat::webbook);
    ASSERT_EQ(t.T_K.size(), 30u);
    EXPECT_EQ(t.ignored_columns.size(), 25u - 8u);  // all but T, p, both densities, Cp, w and the two enthalpies
    const auto* p = t.find(Quantity::vapour_pressure);
    const auto* rhoL = t.find(Quantity::liquid_density);
    const auto* rhoV = t.find(Quantity::vapour_density);
    const auto* cpL = t.find(Quantity::liquid_heat_capacity);
    const auto* wL = t.find(Quantity::liquid_speed_of_sound);
    const auto* hvap = t.find(Quantity::enthalpy_of_vaporization);
    for (const auto* set : {p, rhoL, rhoV, cpL, wL, hvap}) ASSERT_NE(set, nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_LT(relative(t.T_K[i], rows[i][0]), 1e-15);
        EXPECT_LT(relative(p->values[i], rows[i][1]), 1e-12);
        EXPECT_LT(relative(rhoL->values[i], rows[i][2]), 1e-12);
        EXPECT_LT(relative(rhoV->values[i], rows[i][3]), 1e-12);
        EXPECT_LT(relative(wL->values[i], rows[i][5]), 1e-15);
        EXPECT_LT(relative(cpL->values[i], rows[i][7]), 1e-15);
    }
    // The page gives no enthalpies here: every row is left out of hvap.
    EXPECT_TRUE(hvap->values.empty());
    EXPECT_EQ(hvap->undefined_rows, 30);
    EXPECT_EQ(p->undefined_rows, 0);
}

// "undefined" in a column that is read leaves its row out of that set and is
// counted; a column that is not read is not parsed at all.
TEST(DataTable, UndefinedCellsAndColumnsThatAreNotRead) {
    const std::string page =
        "Temperature (K)\tPressure (MPa)\tDensity (l, mol/l)\tCp (l, J/mol*K)\tSound Spd. (l, m/s)\tEnthalpy (l, kJ/mol)"
        "\tEnthalpy (v, kJ/mol)\n"
        "180\t3.3\t17.0\t120\t500\t-1\t3\n"
        "185\t3.8\t15.8\tundefined\t450\tundefined\t3\n"
        "190\t4.5\t12.0\tundefined\tundefined\t2\tundefined\n";
    const DataTable all = parse_data_table(page, "page.txt");
    EXPECT_EQ(all.find(Quantity::vapour_pressure)->values.size(), 3u);
    const auto* cp = all.find(Quantity::liquid_heat_capacity);
    EXPECT_EQ(cp->values, (std::vector<double>{120.0}));
    EXPECT_EQ(cp->lines, (std::vector<int>{2}));
    EXPECT_EQ(cp->undefined_rows, 2);
    EXPECT_EQ(all.find(Quantity::liquid_speed_of_sound)->undefined_rows, 1);
    EXPECT_EQ(all.find(Quantity::enthalpy_of_vaporization)->undefined_rows, 2);
    EXPECT_EQ(all.find(Quantity::enthalpy_of_vaporization)->values, (std::vector<double>{4.0}));

    // Only the saturation columns: the caloric ones may hold anything.
    const std::string garbage = "Temperature (K)\tPressure (MPa)\tDensity (l, kg/m3)\tCp (l, J/mol*K)\n"
                                "180\t3.3\t270\tn/a\n190\t4.5\t200\t\xff\n";
    ReadOptions only_p;
    only_p.columns = ReadOptions::Columns::named;
    only_p.quantities = {Quantity::vapour_pressure};
    const DataTable t = parse_data_table(garbage, "page.txt", only_p);
    EXPECT_EQ(t.find(Quantity::vapour_pressure)->values, (std::vector<double>{3300.0, 4500.0}));
    // A column not read is listed but has no points, and needs no molar mass.
    EXPECT_FALSE(t.find(Quantity::liquid_density)->parsed);
    EXPECT_TRUE(t.find(Quantity::liquid_density)->values.empty());
    EXPECT_FALSE(t.find(Quantity::liquid_heat_capacity)->parsed);
    ReadOptions by_default;
    by_default.columns = ReadOptions::Columns::by_default;
    by_default.molar_mass_g_per_mol = 16.0428;
    EXPECT_EQ(parse_data_table(garbage, "page.txt", by_default).find(Quantity::liquid_density)->values.size(), 2u);
    EXPECT_THROW(parse_data_table(garbage, "page.txt"), DataError);  // all: the Cp cells are read
}

// A file that is not a table is not quoted; a table's cells are quoted short
// and escaped.
TEST(DataTable, MessagesQuoteOnlyTablesAndOnlyShortEscapedExcerpts) {
    const char* not_tables[] = {
        "root:$6$SECRETHASHabcdef1234567890:19000:0:99999:7:::\n",
        "SECRET_value,other\n1,2\n",
        "secret\tTemperature\n",
        "\x01\x02SECRET\n",
    };
    for (const char* text : not_tables) {
        SCOPED_TRACE(text);
        try {
            parse_data_table(text, "x.txt");
            ADD_FAILURE() << "accepted";
        } catch (const DataError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.find("SECRET"), std::string::npos) << what;
            EXPECT_EQ(what.find("secret"), std::string::npos) << what;
            EXPECT_NE(what.find("x.txt, line 1: not a data table"), std::string::npos) << what;
        }
    }
    try {
        parse_data_table("T_K,psat_kPa\n300,\"" + std::string(100, 'y') + "\x1b[2J\"\n", "t.csv");
        ADD_FAILURE() << "accepted";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find("\"" + std::string(60, 'y') + "\"... in column 2 is not a number"),
                  std::string::npos)
            << e.what();
    }
    try {
        parse_data_table("T_K,psat_kPa,ps\x1b[2Jat_kPa\n300,1,2\n", "t.csv");
        ADD_FAILURE() << "accepted";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find("unknown column \"ps\\x1B[2Jat_kPa\""), std::string::npos) << e.what();
    }
}

TEST(DataTable, ATableHoldsAtMostTheRowLimit) {
    std::string text = "T_K,psat_kPa\n";
    for (size_t i = 0; i < vlefit::data::max_data_rows; ++i) text += "300,1\n";
    EXPECT_EQ(parse_data_table(text, "t.csv").T_K.size(), vlefit::data::max_data_rows);
    text += "300,1\n";
    try {
        parse_data_table(text, "t.csv");
        ADD_FAILURE() << "accepted";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find("t.csv, line 10002: more than 10000 data rows"), std::string::npos)
            << e.what();
    }
}

// A states file is read by the tables' CSV reader.
TEST(StateTable, TheTablesReaderWithTheColumnsOfStates) {
    struct Good {
        const char* name;
        std::string text;
        std::vector<double> T_K;
        std::vector<double> p_kPa;  // empty: saturation
    };
    const Good good[] = {
        {"plain", "T_K,p_kPa\n100,1000\n", {100.0}, {1000.0}},
        {"byte-order mark", "\xEF\xBB\xBFT_K,p_kPa\n100,1000\n", {100.0}, {1000.0}},
        {"CR line ends", "T_K,p_kPa\r100,1000\r", {100.0}, {1000.0}},
        {"CRLF line ends", "T_K,p_kPa\r\n100,1000\r\n", {100.0}, {1000.0}},
        {"quoted fields", "\"T_K\",\"p_MPa\"\n\"100\", \"1\"\n", {100.0}, {1000.0}},
        {"temperature alone, comments", "# states\nT_C\n-173.15\n\n26.85\n", {100.0, 300.0}, {}},
        {"semicolons", "p_bar;T_K\n10;100\n", {100.0}, {1000.0}},
    };
    for (const Good& g : good) {
        SCOPED_TRACE(g.name);
        const std::vector<StateRow> rows = parse_state_table(g.text, "s.csv");
        ASSERT_EQ(rows.size(), g.T_K.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_NEAR(rows[i].T_K, g.T_K[i], 1e-12);
            if (g.p_kPa.empty())
                EXPECT_TRUE(std::isnan(rows[i].p_kPa));
            else
                EXPECT_NEAR(rows[i].p_kPa, g.p_kPa[i], 1e-9);
        }
    }
    struct Bad {
        const char* name;
        std::string text;
        const char* fragment;
    };
    const Bad bad[] = {
        {"two pressures", "T_K,p_kPa,p_MPa\n100,1000,5\n",
         "s.csv, line 1, column 3: a second pressure column \"p_MPa\" (the first is column 2, \"p_kPa\")"},
        {"two temperatures", "T_K,T_C,p_kPa\n100,-100,1000\n",
         "s.csv, line 1, column 2: a second temperature column \"T_C\" (the first is column 1, \"T_K\")"},
        {"hex", "T_K,p_kPa\n0x64,0x3e8\n", "s.csv, line 2, column 1: \"0x64\" in column 1 (\"T_K\") is not a number"},
        {"empty pressure", "T_K,p_kPa\n100,1000\n120,\n", "s.csv, line 3, column 2: empty cell in column 2 (\"p_kPa\")"},
        {"not finite", "T_K\ninf\n", "s.csv, line 2, column 1: \"inf\" in column 1 (\"T_K\") is not a finite number"},
        {"unknown column", "T_K,rho_mol_per_L\n100,1\n", "s.csv, line 1, column 2: unknown column \"rho_mol_per_L\""},
        {"no temperature", "p_kPa\n100\n", "s.csv, line 1: no temperature column"},
        {"not a states file", "root:x:0:0:SECRET\n", "s.csv, line 1: not a states file"},
        {"fields", "T_K,p_kPa\n100\n", "s.csv, line 2, column 2: 1 fields where the header has 2"},
        {"empty", "", "s.csv: no header line"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        try {
            parse_state_table(b.text, "s.csv");
            ADD_FAILURE() << "accepted";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(b.fragment), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
