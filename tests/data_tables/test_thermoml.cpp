// ThermoML files: the values of the compound asked for, in the program's
// units with their standard uncertainties (stated standard, or expanded over
// the stated coverage), equal to the numbers they were written from; the
// data sets of other compounds, mixtures and other properties skipped; and
// every malformed or hostile file refused with its file and line, reading
// nothing but its own bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_table.hpp"
#include "data/thermoml.hpp"

using namespace vlefit::data;
namespace fs = std::filesystem;

namespace {

// The trailing slash lets the tests append a bare file name. VLEFIT_DATA_DIR is a macro, so the
// build must define it as a string literal.
const std::string dir = std::string(VLEFIT_DATA_DIR) + "/thermoml/";
// Molar mass in g/mol. The tests turn a mass density into mol/cm3 with it: 72.0 kg/m3 / 16.0428 *
// 1e-3 = 0.004488 mol/cm3.
constexpr double M = 16.0428;

// Picks the points of one quantity in their order in the data, so that index i can be held against
// row i of the reference table. The pointers lead into d.points: d must outlive the result and its
// points must not be changed meanwhile, so never pass a temporary.
std::vector<const ThermoMLPoint*> of(const ThermoMLData& d, Quantity q) {
    std::vector<const ThermoMLPoint*> out;
    for (const ThermoMLPoint& p : d.points)
        if (p.quantity == q) out.push_back(&p);
    return out;
}

// The CSV table holds the numbers the two methane files were written from. Rows 0 to 14 are
// compared with file A and rows 15 to 29 with file B, so inserting or reordering rows breaks both
// tests.
DataTable reference() { return read_data_table(dir + "methane_extended.csv"); }

// Turns the outcome of a parse into text for a substring search. An accepted input gives "(no
// error)", which matches none of the expected messages and so fails the test. An exception of
// another type is not caught and fails the test as well.
std::string error_of(const std::string& xml, const std::string& compound = "methane",
                     std::optional<double> molar_mass = M) {
    try {
        parse_thermoml(xml, "t.xml", compound, molar_mass);
    } catch (const DataError& e) {
        return e.what();
    }
    return "(no error)";
}

// A file's frame around one data set of methane.
std::string report(const std::string& data_set) {
    return "<?xml version=\"1.0\"?>\n<DataReport xmlns=\"http://www.iupac.org/namespaces/ThermoML\">\n"
           "<Citation><sDOI>10.5555/x</sDOI></Citation>\n"
           "<Compound><RegNum><nOrgNum>1</nOrgNum></RegNum><sCommonName>methane</sCommonName></Compound>\n"
           "<PureOrMixtureData><Component><RegNum><nOrgNum>1</nOrgNum></RegNum></Component>\n" +
           data_set + "</PureOrMixtureData>\n</DataReport>\n";
}

// The property has the fixed number 1, to which the values refer by nPropNumber. The group element
// is a bare X, so the tests that expect points from this text also require that the group's name
// does not matter. The text ends in one newline and counts as one line of the file.
std::string property(const std::string& name, const std::string& phase) {
    return "<Property><nPropNumber>1</nPropNumber><Property-MethodID><PropertyGroup><X><ePropName>" + name +
           "</ePropName></X></PropertyGroup></Property-MethodID><PropPhaseID><ePropPhase>" + phase +
           "</ePropPhase></PropPhaseID></Property>\n";
}

// Declares variable number 1 as the temperature; a NumValues element gives its value under
// nVarNumber 1. A further variable in the same data set needs another number.
const std::string T_variable =
    "<Variable><nVarNumber>1</nVarNumber><VariableID><VariableType><eTemperature>Temperature, K</eTemperature>"
    "</VariableType></VariableID></Variable>\n";

}  // namespace

// Reads the same file once for each name of the compound and holds the points against the first
// half of the reference table. Values and uncertainties are checked apart, because an error in the
// coverage factor leaves the values right.
TEST(ThermoML, FileAGivesTheTableValuesWithUncertaintiesFromTheStatedCoverage) {
    // Kept as a named local because p_ref and rho_ref below refer to data sets inside it.
    const DataTable ref = reference();
    const DataSet& p_ref = *ref.find(Quantity::vapour_pressure);
    const DataSet& rho_ref = *ref.find(Quantity::liquid_density);
    // Every way of naming the compound chooses it.
    for (const char* name : {"methane", "METHANE", "74-82-8", "InChI=1S/CH4/h1H4", "VNWKTOKETHGBQD-UHFFFAOYSA-N"}) {
        SCOPED_TRACE(name);
        const ThermoMLData d = read_thermoml(dir + "methane_a.xml", name, M);
        EXPECT_EQ(d.doi, "10.5555/vlefit.thermoml.a");
        EXPECT_EQ(d.compound, "methane");
        EXPECT_EQ(d.skipped_data_sets, 2);  // the viscosity and the mixture
        const auto p = of(d, Quantity::vapour_pressure);
        const auto rho = of(d, Quantity::liquid_density);
        // The sizes are asserted, not merely expected: the loop indexes both vectors up to 14, and
        // a shorter one would be read past its end.
        ASSERT_EQ(p.size(), 15u);
        ASSERT_EQ(rho.size(), 15u);
        for (std::size_t i = 0; i < 15; ++i) {
            // A temperature must come through unchanged, hence the exact comparison. Values that
            // may pass through a unit conversion get a relative tolerance of 1e-14, some 45 times
            // the spacing of doubles near 1.
            EXPECT_EQ(p[i]->T_K, p_ref.T_K[i]);
            EXPECT_NEAR(p[i]->value, p_ref.values[i], 1e-14 * p_ref.values[i]);
            // Expanded at a 95 % level of confidence: U / 1.96.
            EXPECT_NEAR(*p[i]->uncertainty, 0.002 * p_ref.values[i], 1e-14 * p_ref.values[i]);
            EXPECT_NEAR(rho[i]->value, rho_ref.values[i], 1e-14 * rho_ref.values[i]);
            // The standard uncertainty is U / k: an expanded 0.1 % of the density at k = 2 gives
            // the 0.05 % expected here.
            EXPECT_NEAR(*rho[i]->uncertainty, 0.0005 * rho_ref.values[i], 1e-14 * rho_ref.values[i]);  // k = 2
            EXPECT_EQ(p[i]->phase, "Liquid");
            EXPECT_EQ(p[i]->method, "Static method");
            EXPECT_EQ(rho[i]->method, "Vibrating tube method");
            // The density set stands after the pressure set in the file, so its lines must be
            // larger. This shows that a point carries its own position and not that of a common
            // element.
            EXPECT_GT(rho[i]->line, p[i]->line);
        }
    }
}

TEST(ThermoML, FileBGivesPressuresInMPaMolarVolumesAndEnthalpies) {
    const DataTable ref = reference();
    const DataSet& p_ref = *ref.find(Quantity::vapour_pressure);
    const DataSet& rho_ref = *ref.find(Quantity::liquid_density);
    const DataSet& h_ref = *ref.find(Quantity::enthalpy_of_vaporization);
    // No molar mass is passed. The densities come from molar volumes, whose reciprocal is already
    // molar, so a reader that asked for the mass regardless would throw here.
    const ThermoMLData d = read_thermoml(dir + "methane_b.xml", "methane", std::nullopt);
    EXPECT_EQ(d.doi, "10.5555/vlefit.thermoml.b");
    const auto p = of(d, Quantity::vapour_pressure);
    const auto rho = of(d, Quantity::liquid_density);
    const auto h = of(d, Quantity::enthalpy_of_vaporization);
    ASSERT_EQ(p.size(), 15u);
    ASSERT_EQ(rho.size(), 15u);
    ASSERT_EQ(h.size(), 15u);
    for (std::size_t i = 0; i < 15; ++i) {
        // File B holds the second half of the table: its point 0 is row 15 and its point 14 is row
        // 29.
        EXPECT_NEAR(p[i]->value, p_ref.values[15 + i], 1e-14 * p_ref.values[15 + i]);
        EXPECT_NEAR(*p[i]->uncertainty, 0.001 * p_ref.values[15 + i], 1e-14 * p_ref.values[15 + i]);
        // The value is 1/V, and inversion keeps the relative uncertainty. With V = 40 and u(V) =
        // 0.04, the density is 0.025 and its uncertainty 0.04 / 1600 = 0.000025, again 0.1 %.
        EXPECT_NEAR(rho[i]->value, rho_ref.values[15 + i], 1e-14 * rho_ref.values[15 + i]);
        // u(1/V) = u(V) / V^2: 0.1 % of the density.
        EXPECT_NEAR(*rho[i]->uncertainty, 0.001 * rho_ref.values[15 + i], 1e-14 * rho_ref.values[15 + i]);
        EXPECT_NEAR(h[i]->value, h_ref.values[15 + i], 1e-14 * h_ref.values[15 + i]);
        EXPECT_NEAR(*h[i]->uncertainty, 0.005 * h_ref.values[15 + i], 1e-14 * h_ref.values[15 + i]);
        // The phase is the one stated with the property, here the gas, although the quantity
        // belongs to the equilibrium of two phases.
        EXPECT_EQ(h[i]->phase, "Gas");
    }
    // Regroups the flat list of points into one set per quantity. The checks below rely on the
    // order of the sets: pressure, density, enthalpy.
    const DataTable t = thermoml_table(d);
    ASSERT_EQ(t.sets.size(), 3u);
    EXPECT_EQ(t.sets[0].quantity, Quantity::vapour_pressure);
    EXPECT_EQ(t.sets[2].quantity, Quantity::enthalpy_of_vaporization);
    // One uncertainty for each of the 15 densities, so that values and uncertainties can be
    // indexed together.
    EXPECT_EQ(t.sets[1].uncertainties.size(), 15u);
}

TEST(ThermoML, StatesOfBoilingPointsSinglePhaseDensitiesAndHeatCapacities) {
    // Two phases in equilibrium make the state one of saturation, so temperature and pressure are
    // not independent and a boiling point can be turned into a vapour pressure.
    const std::string saturation = "<PhaseID><ePhase>Liquid</ePhase></PhaseID><PhaseID><ePhase>Gas</ePhase></PhaseID>\n";
    // A boiling temperature is a vapour-pressure point (T_b, p).
    const ThermoMLData b = parse_thermoml(
        report(property("Normal boiling temperature, K", "Liquid") + saturation +
               "<NumValues><PropertyValue><nPropNumber>1</nPropNumber><nPropValue>111.67</nPropValue>"
               "</PropertyValue></NumValues>\n"),
        "t.xml", "methane", M);
    ASSERT_EQ(b.points.size(), 1u);
    EXPECT_EQ(b.points[0].quantity, Quantity::vapour_pressure);
    // The roles are exchanged: the property's value becomes the temperature of the point, and the
    // pressure becomes its value.
    EXPECT_EQ(b.points[0].T_K, 111.67);
    // The XML states no pressure. It follows from the word "Normal" in the property's name: one
    // standard atmosphere, 101.325 kPa.
    EXPECT_EQ(b.points[0].value, 101.325);
    // Where the file states no uncertainty the optional stays empty; a zero would claim an exact
    // value.
    EXPECT_FALSE(b.points[0].uncertainty);
    // By either name (the archive's files write "Boiling temperature at pressure P, K").
    for (const char* name : {"Boiling temperature, K", "Boiling temperature at pressure P, K"}) {
        SCOPED_TRACE(name);
        const ThermoMLData b2 = parse_thermoml(
            report(property(name, "Liquid") + saturation +
                   "<Constraint><ConstraintID><ConstraintType><ePressure>Pressure, MPa</ePressure></ConstraintType>"
                   "</ConstraintID><nConstraintValue>0.5</nConstraintValue></Constraint>\n"
                   "<NumValues><PropertyValue><nPropNumber>1</nPropNumber><nPropValue>135.5</nPropValue>"
                   "</PropertyValue></NumValues>\n"),
            "t.xml", "methane", M);
        ASSERT_EQ(b2.points.size(), 1u);
        EXPECT_EQ(b2.points[0].T_K, 135.5);
        // The pressure comes from the constraint of the data set: 0.5 MPa * 1000 = 500 kPa.
        EXPECT_EQ(b2.points[0].value, 500.0);
    }

    // A density of one phase at a constrained pressure and varied T; a
    // speed of sound and a heat capacity of the liquid at pressures varied.
    const std::string p_variable =
        "<Variable><nVarNumber>2</nVarNumber><VariableID><VariableType><ePressure>Pressure, MPa</ePressure>"
        "</VariableType></VariableID></Variable>\n";
    // Two variables fix the state, matched by number: 1 is the temperature of 300 K, 2 the
    // pressure of 10 MPa.
    const ThermoMLData s = parse_thermoml(
        report(property("Mass density, kg/m3", "Gas") + "<PhaseID><ePhase>Gas</ePhase></PhaseID>\n" + T_variable +
               p_variable +
               "<NumValues><VariableValue><nVarNumber>1</nVarNumber><nVarValue>300</nVarValue></VariableValue>"
               "<VariableValue><nVarNumber>2</nVarNumber><nVarValue>10</nVarValue></VariableValue>"
               "<PropertyValue><nPropNumber>1</nPropNumber><nPropValue>72.0</nPropValue>"
               "<PropUncertainty><nStdUncertValue>0.036</nStdUncertValue></PropUncertainty>"
               "</PropertyValue></NumValues>\n"),
        "t.xml", "methane", M);
    ASSERT_EQ(s.points.size(), 1u);
    // With a single phase the density belongs to a free (T, p) state, so it is filed under density
    // and not under liquid_density, the quantity read from files A and B.
    EXPECT_EQ(s.points[0].quantity, Quantity::density);
    EXPECT_EQ(s.points[0].p_kPa, 10000.0);
    EXPECT_NEAR(s.points[0].value, 72.0 / M * 1e-3, 1e-16);
    // A standard uncertainty is taken without a coverage factor and scaled like the value: 0.036 /
    // 16.0428 * 1e-3 = 2.244e-6. The molar mass counts as exact.
    EXPECT_NEAR(*s.points[0].uncertainty, 0.036 / M * 1e-3, 1e-18);
    // The first entry spells out its pair type because the type of the list is deduced from it;
    // the bare braces of the second entry then convert to that type.
    for (const auto& [name, quantity] :
         {std::pair<const char*, Quantity>{"Speed of sound, m/s", Quantity::speed_of_sound},
          {"Molar heat capacity at constant pressure, J/K/mol", Quantity::liquid_heat_capacity}}) {
        SCOPED_TRACE(name);
        const ThermoMLData c = parse_thermoml(
            report(property(name, "Liquid") + "<PhaseID><ePhase>Liquid</ePhase></PhaseID>\n" + T_variable + p_variable +
                   "<NumValues><VariableValue><nVarNumber>1</nVarNumber><nVarValue>120</nVarValue></VariableValue>"
                   "<VariableValue><nVarNumber>2</nVarNumber><nVarValue>1</nVarValue></VariableValue>"
                   "<PropertyValue><nPropNumber>1</nPropNumber><nPropValue>55.5</nPropValue>"
                   "<CombinedUncertainty><nCombExpandUncertValue>1.0</nCombExpandUncertValue>"
                   "<nCombCoverageFactor>2</nCombCoverageFactor></CombinedUncertainty>"
                   "</PropertyValue></NumValues>\n"),
            "t.xml", "methane", M);
        ASSERT_EQ(c.points.size(), 1u);
        EXPECT_EQ(c.points[0].quantity, quantity);
        EXPECT_EQ(c.points[0].p_kPa, 1000.0);
        // U / k = 1.0 / 2, which is exact in binary, so no tolerance is needed.
        EXPECT_EQ(*c.points[0].uncertainty, 0.5);
    }
    // A sublimation pressure (crystal and gas) is not a vapour pressure.
    const ThermoMLData sub = parse_thermoml(
        report(property("Vapor or sublimation pressure, kPa", "Crystal") +
               "<PhaseID><ePhase>Crystal</ePhase></PhaseID><PhaseID><ePhase>Gas</ePhase></PhaseID>\n" + T_variable +
               "<NumValues><VariableValue><nVarNumber>1</nVarNumber><nVarValue>80</nVarValue></VariableValue>"
               "<PropertyValue><nPropNumber>1</nPropNumber><nPropValue>3.0</nPropValue></PropertyValue></NumValues>\n"),
        "t.xml", "methane", M);
    // The property's name covers vapour and sublimation pressures alike. The phases decide: with
    // crystal in place of liquid no point is made, and no error is raised either.
    EXPECT_TRUE(sub.points.empty());
}

TEST(ThermoML, MalformedAndHostileFilesAreRefusedWithFileAndLine) {
    // A file whose contents must never reach a message or the data.
    const fs::path secret = fs::temp_directory_path() / "vlefit_thermoml_secret.txt";
    { std::ofstream(secret) << "SECRET-CONTENT-42\n"; }
    const std::string xxe = "<?xml version=\"1.0\"?>\n<!DOCTYPE DataReport [\n<!ENTITY s SYSTEM \"file://" +
                            secret.string() + "\">\n]>\n<DataReport><Compound><RegNum><nOrgNum>1</nOrgNum></RegNum>"
                            "<sCommonName>&s;</sCommonName></Compound></DataReport>\n";
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE DataReport [\n<!ENTITY l0 \"lol\">\n";
    // Each entity holds ten references to the one before, so l9 would expand to 10^9 copies of
    // "lol", about 3 GB. The refusal therefore has to come at the declaration, before any
    // expansion.
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
            std::string s;
            for (int k = 0; k < 10; ++k) s += "&l" + std::to_string(i - 1) + ";";
            return s;
        }() + "\">\n";
    laughs += "]>\n<DataReport><Compound><RegNum><nOrgNum>1</nOrgNum></RegNum><sCommonName>&l9;</sCommonName>"
              "</Compound></DataReport>\n";
    // An external subset named by a network address. The expected message concerns the declaration
    // itself, so the outcome does not depend on what answers there.
    const std::string network = "<?xml version=\"1.0\"?>\n<!DOCTYPE DataReport SYSTEM \"http://127.0.0.1:9/x.dtd\">\n"
                                "<DataReport/>\n";
    std::string deep = "<DataReport>";
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    // A saturated density with neither a temperature variable nor a constraint. It is used twice
    // below: with a molar mass the missing temperature is reported, without one the missing molar
    // mass, so that check has to come first.
    const std::string no_T = report(property("Mass density, kg/m3", "Liquid") +
                                    "<PhaseID><ePhase>Liquid</ePhase></PhaseID><PhaseID><ePhase>Gas</ePhase></PhaseID>\n"
                                    "<NumValues><PropertyValue><nPropNumber>1</nPropNumber><nPropValue>400</nPropValue>"
                                    "</PropertyValue></NumValues>\n");
    // expected is a part of the message, not the whole. Entries ending in a colon leave out the
    // XML parser's own wording, which may change with the library.
    const struct {
        std::string xml;
        std::string compound;
        std::optional<double> molar_mass;
        std::string expected;
    } cases[] = {
        {xxe, "methane", M, "t.xml, line 2: has a document type declaration"},
        {laughs, "methane", M, "t.xml, line 2: has a document type declaration"},
        {network, "methane", M, "t.xml, line 2: has a document type declaration"},
        {deep, "methane", M, "t.xml, line 1: not a well-formed XML file: "},
        {"<DataReport><Compound>\n<x></y></Compound></DataReport>", "methane", M, "t.xml, line 2: not a well-formed XML file: "},
        {"<?xml version=\"1.0\"?>\n<html><body/></html>", "methane", M,
         "t.xml, line 2: not a ThermoML file (its root element is not DataReport)"},
        {report(""), "ethane", M, "t.xml, line 2: no compound \"ethane\" (by common name, CAS number, InChI or InChIKey); the file has \"methane\""},
        {report(property("Mass density, g/cm3", "Liquid")), "methane", M,
         "t.xml, line 6: element <ePropName>: \"Mass density, g/cm3\": the unit \"g/cm3\" of this property is not known"},
        {no_T, "methane", M, "t.xml, line 8: element <PropertyValue>: a value of \"Mass density, kg/m3\" without a temperature"},
        {no_T, "methane", std::nullopt, "needs the molar mass"},
        {report(property("Speed of sound, m/s", "Liquid") + T_variable +
                "<NumValues><VariableValue><nVarNumber>1</nVarNumber><nVarValue>0x10</nVarValue></VariableValue>"
                "</NumValues>"),
         "methane", M, "element <nVarValue>: \"0x10\" is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string e = error_of(c.xml, c.compound, c.molar_mass);
        EXPECT_NE(e.find(c.expected), std::string::npos) << e;
        EXPECT_EQ(e.find("SECRET"), std::string::npos) << e;
        // Messages must stay short however large the input is: the deeply nested case alone is
        // over 300000 bytes.
        EXPECT_LT(e.size(), 400u) << e;
    }
    fs::remove(secret);
    // A file named in another file is read as a regular file only.
    try {
        read_thermoml("/dev/null", "methane", M);
        // Reached when nothing was thrown. Without it a successful read would leave the try block
        // quietly and the test would pass.
        ADD_FAILURE() << "a device was read";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/null"), std::string::npos) << e.what();
    }
}

// A file of the TRC archive as NIST distributes it (Kinart et al., J. Chem.
// Thermodyn. 37 (2005) 423, doi:10.1016/j.jct.2004.09.014): densities of four
// pure liquids at 101.3 kPa and of their mixtures. Each compound's five
// densities are single-phase points at (T, 101.3 kPa) with the file's
// expanded uncertainties at a 95 % level over 1.96; the mixtures' three data
// sets and the other compounds' are skipped.
TEST(ThermoML, AFileOfTheArchiveGivesEachPureLiquidsDensities) {
    const std::string file = dir + "j.jct.2004.09.014.xml";
    // In g/mol; it turns the file's mass densities in kg/m3 into mol/cm3.
    constexpr double M_2me = 76.0944;  // 2-methoxyethanol, C3H8O2
    for (const char* name : {"2-methoxyethanol", "ethylene glycol methyl ether", "XNWFRZJHXBZDAG-UHFFFAOYSA-N"}) {
        SCOPED_TRACE(name);
        const ThermoMLData d = read_thermoml(file, name, M_2me);
        EXPECT_EQ(d.doi, "10.1016/j.jct.2004.09.014");
        // The compound is reported under the file's own name, whichever of the three names asked
        // for it.
        EXPECT_EQ(d.compound, "2-methoxyethan-1-ol");
        // Seven data sets less the one that is read: three of the other pure liquids and three of
        // mixtures.
        EXPECT_EQ(d.skipped_data_sets, 6);
        ASSERT_EQ(d.points.size(), 5u);
        const double T[] = {293.15, 298.15, 303.15, 308.15, 313.15};
        const double rho[] = {964.88, 960.29, 955.76, 951.1, 946.54};
        // Expanded uncertainties in kg/m3. The first gives 1.01 / 1.96 = 0.5153 kg/m3, which
        // becomes 6.772e-6 mol/cm3.
        const double U[] = {1.01, 1.05, 1.08, 1.12, 1.15};
        for (std::size_t i = 0; i < 5; ++i) {
            const ThermoMLPoint& p = d.points[i];
            EXPECT_EQ(p.quantity, Quantity::density);
            EXPECT_EQ(p.T_K, T[i]);
            EXPECT_EQ(p.p_kPa, 101.3);
            // 964.88 / 76.0944 * 1e-3 = 0.01268 mol/cm3. A relative 1e-15 is only a few roundings
            // wide, so a conversion in another order of operations may fail here.
            EXPECT_NEAR(p.value, rho[i] / M_2me * 1e-3, 1e-15 * p.value);
            EXPECT_NEAR(*p.uncertainty, U[i] / 1.96 / M_2me * 1e-3, 1e-15 * *p.uncertainty);
            EXPECT_EQ(p.method, "PYCNOM:UFactor:4");
            EXPECT_EQ(p.phase, "Liquid");
        }
        // Pins the position of the first point. Reformatting the data file changes this number
        // even if its values stay the same.
        EXPECT_EQ(d.points[0].line, 226);
    }
    // The other three pure liquids: five densities each.
    for (const char* name : {"methyl carbitol", "JLGLQAWTXXGVEM-UHFFFAOYSA-N", "ethyl tert-butyl ether"})
        EXPECT_EQ(read_thermoml(file, name, 100.0).points.size(), 5u) << name;
}

// Every prefix of a file (cut at 97 places) and the file with single bytes
// changed (at 500 places, to '<', '&', '"', a NUL and 0xFF): each is read or
// refused with a DataError naming the file, never a crash or another
// exception (run under the sanitizers as every test is).
TEST(ThermoML, CutAndCorruptedFilesAreReadOrRefusedCleanly) {
    // Binary mode keeps the bytes as they are stored, so that cuts and changes fall at the same
    // places on every platform.
    std::ifstream in(dir + "methane_b.xml", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that failed to open gives an empty text. The loop below would then take a remainder
    // by zero, so the test has to stop here.
    ASSERT_GT(text.size(), 1000u);
    // Passes if the text is read or if the DataError's message begins with the file name; rfind
    // with position 0 looks at the start alone. Other exceptions escape and fail the test.
    const auto attempt = [](const std::string& xml) {
        try {
            parse_thermoml(xml, "cut.xml", "methane", M);
        } catch (const DataError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("cut.xml", 0), 0u) << e.what();
        }
    };
    // The + 1 keeps the step above zero and the number of cuts at 97 or fewer: 9700 bytes give a
    // step of 101 and 97 prefixes. The first prefix is the empty document.
    for (std::size_t n = 0; n < text.size(); n += text.size() / 97 + 1) attempt(text.substr(0, n));
    // The NUL tests that the text is handled by its length and not as a C string; 0xFF cannot
    // occur in valid UTF-8.
    const char replacements[] = {'<', '&', '"', '\0', '\xFF'};
    for (std::size_t i = 0, k = 0; i < 500; ++i) {
        std::string changed = text;
        // The prime stride scatters the changes over the file, and i below the size gives distinct
        // places unless the size is a multiple of 7919. Each of the five bytes gets 100 turns.
        // Starting from a fresh copy keeps the changes from adding up.
        changed[(i * 7919) % text.size()] = replacements[k++ % sizeof replacements];
        attempt(changed);
    }
}

// A file over the size limit of a ThermoML file is refused before it is read.
TEST(ThermoML, AFileOverTheLimitIsNotRead) {
    const fs::path big = fs::temp_directory_path() / "vlefit_thermoml_big.xml";
    { std::ofstream(big) << "<DataReport>"; }
    // Extends the closed file to one byte over the limit without writing the content. The added
    // bytes read as zeros, so a reader that parsed first would report malformed XML instead of the
    // size.
    fs::resize_file(big, vlefit::input_size_limit(vlefit::InputKind::thermoml) + 1);
    try {
        read_thermoml(big.string(), "methane", M);
        ADD_FAILURE() << "read";
    } catch (const DataError& e) {
        // The number is written out here (64 * 1024 * 1024 = 67108864), while the file's size is
        // taken from the function. A change of the limit therefore has to be made in this text
        // too.
        EXPECT_NE(std::string(e.what()).find("over the limit of 67108864 bytes (64 MiB) for a ThermoML file"),
                  std::string::npos)
            << e.what();
    }
    fs::remove(big);
}
