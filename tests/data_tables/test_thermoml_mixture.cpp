// Vapour-liquid equilibrium data of mixtures from ThermoML files of the TRC
// archive: every point's values equal the file's numbers as this test reads
// them itself (a plain scan of the NumValues elements), in K, kPa and mole
// fractions, with their standard uncertainties; the values of one state in
// several data sets joined into one point; the other systems' and phases'
// data sets skipped; and malformed or hostile mixtures refused with file and
// line.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/thermoml_mixture.hpp"

using namespace vlefit::data;

namespace {

// Ends in a slash, so file names can be appended directly.
const std::string dir = std::string(VLEFIT_DATA_DIR) + "/thermoml/";

// Reads the whole file as bytes, keeping its line ends for the line count in scan. A file that
// cannot be opened gives an empty text, which scan turns into no data sets; the size assertions of
// the tests then report it.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One NumValues element as the test reads it: its line, the variables'
// values by nVarNumber, the properties' values and standard uncertainties by
// nPropNumber (NaN where none).
struct TextValues {
    // Counted from 1 once it is filled in; 0 means not set.
    int line = 0;
    // The tests look numbers up with at(), which throws for an absent one. Indexing would insert
    // 0.0 and compare against that.
    std::map<int, double> var;
    // prop_u gets an entry for each entry of prop, NaN included, so both can be looked up by the
    // same number.
    std::map<int, double> prop, prop_u;
};

// The NumValues of each PureOrMixtureData element of the file, in order.
std::vector<std::vector<TextValues>> scan(const std::string& text) {
    // One inner vector per PureOrMixtureData element, also where it has no values, so that an
    // index here is the data set's place in the file counted from 0.
    std::vector<std::vector<TextValues>> sets;
    // Allows white space between the elements and takes a value up to the next tag. It expects the
    // number directly before the value, as the archive's files write them.
    const std::regex var_re("<VariableValue>\\s*<nVarNumber>(\\d+)</nVarNumber>\\s*<nVarValue>([^<]+)</nVarValue>");
    // [\s\S] is used because a dot does not match a line break. The lazy *? stops at the first
    // closing tag; a greedy one would run on to the last property and could pick up another
    // property's uncertainty.
    const std::regex prop_re("<PropertyValue>\\s*<nPropNumber>(\\d+)</nPropNumber>\\s*<nPropValue>([^<]+)</nPropValue>"
                             "[\\s\\S]*?</PropertyValue>");
    // Finds standard uncertainties alone. An expanded one in the file would show up as NaN here,
    // and the comparison would then fail.
    const std::regex u_re("<nStdUncertValue>([^<]+)</nStdUncertValue>");
    std::size_t at = 0;
    while ((at = text.find("<PureOrMixtureData>", at)) != std::string::npos) {
        const std::size_t end = text.find("</PureOrMixtureData>", at);
        std::vector<TextValues>& set = sets.emplace_back();
        std::size_t v = at;
        // find searches to the end of the text, so v < end is what keeps the values of the next
        // data set out of this one.
        while ((v = text.find("<NumValues>", v)) != std::string::npos && v < end) {
            const std::size_t v_end = text.find("</NumValues>", v);
            const std::string block = text.substr(v, v_end - v);
            TextValues& tv = set.emplace_back();
            tv.line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(v), '\n'));
            // A default-constructed iterator marks the end. The matches point into block, which
            // has to stay alive and unchanged during the loop.
            for (std::sregex_iterator m(block.begin(), block.end(), var_re), e; m != e; ++m)
                tv.var[std::stoi((*m)[1])] = std::stod((*m)[2]);
            for (std::sregex_iterator m(block.begin(), block.end(), prop_re), e; m != e; ++m) {
                const int n = std::stoi((*m)[1]);
                tv.prop[n] = std::stod((*m)[2]);
                std::smatch u;
                // The match results hold iterators into the searched string, so it needs a name
                // and must outlive u; a temporary would be gone before u[1] is read.
                const std::string whole = (*m)[0];
                tv.prop_u[n] = std::regex_search(whole, u, u_re) ? std::stod(u[1]) : NAN;
            }
            v = v_end;
        }
        // Moves on to the closing tag so that the next search finds the following element and not
        // this one again.
        at = end;
    }
    return sets;
}

// Equal as numbers, NaN equal to NaN.
void expect_same(double actual, double expected, const char* what, int line) {
    // NaN compares unequal to everything, itself included, so an expected "no value" needs its own
    // branch. This makes the test fail if the reader puts in 0 instead.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << " at line " << line << ": " << actual;
    } else {
        // Allows a difference of four units in the last place, enough for one conversion or for a
        // completed fraction worked out by the same steps.
        EXPECT_DOUBLE_EQ(actual, expected) << what << " at line " << line;
    }
}

// Returns the message of the DataError, or "(no error)" for an accepted text, which no expected
// message matches. Other exceptions pass through and fail the test.
std::string error_of(const std::string& xml, const std::vector<std::string>& compounds) {
    try {
        parse_thermoml_vle(xml, "m.xml", compounds);
    } catch (const DataError& e) {
        return e.what();
    }
    return "(no error)";
}

// A file of two compounds around one data set.
std::string report(const std::string& data_set) {
    return "<?xml version=\"1.0\"?>\n<DataReport xmlns=\"http://www.iupac.org/namespaces/ThermoML\">\n"
           "<Citation><sDOI>10.5555/m</sDOI></Citation>\n"
           "<Compound><RegNum><nOrgNum>1</nOrgNum></RegNum><sCommonName>methane</sCommonName></Compound>\n"
           "<Compound><RegNum><nOrgNum>2</nOrgNum></RegNum><sCommonName>ethane</sCommonName></Compound>\n"
           "<PureOrMixtureData><Component><RegNum><nOrgNum>1</nOrgNum></RegNum></Component>"
           "<Component><RegNum><nOrgNum>2</nOrgNum></RegNum></Component>\n"
           "<PhaseID><ePhase>Liquid</ePhase></PhaseID><PhaseID><ePhase>Gas</ePhase></PhaseID>\n" +
           data_set + "</PureOrMixtureData>\n</DataReport>\n";
}

// org is the compound the fraction belongs to and phase the phase it describes. An empty phase
// leaves out VarPhaseID altogether, which the tests of refused files use. uncertainty goes into
// the definition of the variable, not beside its value.
std::string fraction_variable(int number, int org, const std::string& phase, const std::string& uncertainty = "") {
    return "<Variable><nVarNumber>" + std::to_string(number) +
           "</nVarNumber><VariableID><VariableType><eComponentComposition>Mole fraction</eComponentComposition>"
           "</VariableType><RegNum><nOrgNum>" + std::to_string(org) + "</nOrgNum></RegNum></VariableID>" +
           (phase.empty() ? "" : "<VarPhaseID><eVarPhase>" + phase + "</eVarPhase></VarPhaseID>") + uncertainty +
           "</Variable>\n";
}

// uncertainty holds what is stated once for the whole data set, such as a coverage factor; the
// uncertainty values themselves stand at the points.
std::string pressure_property(const std::string& unit, const std::string& uncertainty = "") {
    return "<Property><nPropNumber>1</nPropNumber><Property-MethodID><PropertyGroup><VaporPBoilingTAzeotropTandP>"
           "<ePropName>Vapor or sublimation pressure, " + unit + "</ePropName><eMethodName>Static</eMethodName>"
           "</VaporPBoilingTAzeotropTandP></PropertyGroup></Property-MethodID><PropPhaseID><ePropPhase>Liquid"
           "</ePropPhase></PropPhaseID>" + uncertainty + "</Property>\n";
}

// Fixes 200 K for the whole data set, so the points need no temperature of their own.
const std::string T_constraint =
    "<Constraint><ConstraintID><ConstraintType><eTemperature>Temperature, K</eTemperature></ConstraintType>"
    "</ConstraintID><nConstraintValue>200</nConstraintValue></Constraint>\n";

// Gives variable 1 and property 1, the numbers that fraction_variable(1, ...) and
// pressure_property use. extra goes inside the VariableValue, after the value, where the
// uncertainty of that one value belongs.
std::string point(const std::string& x, const std::string& p, const std::string& extra = "") {
    return "<NumValues><VariableValue><nVarNumber>1</nVarNumber><nVarValue>" + x + "</nVarValue>" + extra +
           "</VariableValue><PropertyValue><nPropNumber>1</nPropNumber><nPropValue>" + p +
           "</nPropValue></PropertyValue></NumValues>\n";
}

}  // namespace

// Wu, Du, Zheng, Int. J. Thermophys. 31 (2010) 308, doi:10.1007/s10765-010-0718-8:
// dimethyl ether (DME, compound 2) + diisopropyl ether at five temperatures,
// the bubble pressures of (x_DME, T) in one data set, the vapour compositions
// of the same (x_DME, T) in the next, with standard uncertainties.
TEST(ThermoMLMixture, BinaryBubblePointsWithVapourCompositionsEqualTheFile) {
    const std::string file = dir + "s10765-010-0718-8.xml";
    // The expected values come from the plain scan and not from the library's reader, so the two
    // can disagree.
    const auto sets = scan(slurp(file));
    ASSERT_EQ(sets.size(), 2u);
    ASSERT_EQ(sets[0].size(), 20u);
    ASSERT_EQ(sets[1].size(), 20u);
    // Both orders are tried because x, y and their uncertainties follow the order of the names
    // asked for, not the order in the file. The upper-case name shows that case does not matter.
    for (const bool dme_first : {true, false}) {
        SCOPED_TRACE(dme_first ? "DME first" : "DIPE first");
        const std::vector<std::string> names =
            dme_first ? std::vector<std::string>{"methoxymethane", "ISOPROPYL ETHER"} : std::vector<std::string>{"isopropyl ether", "methoxymethane"};
        const MixtureVleData d = read_thermoml_vle(file, names);
        EXPECT_EQ(d.doi, "10.1007/s10765-010-0718-8");
        ASSERT_EQ(d.components.size(), 2u);
        EXPECT_EQ(d.components[dme_first ? 0 : 1].name, "methoxymethane");
        // The compound keeps the number it has in the file, wherever it stands in the request.
        EXPECT_EQ(d.components[dme_first ? 0 : 1].org_number, 2);
        EXPECT_EQ(d.skipped_data_sets, 0);
        ASSERT_EQ(d.points.size(), 20u);
        const std::size_t dme = dme_first ? 0 : 1, dipe = 1 - dme;
        for (std::size_t i = 0; i < 20; ++i) {
            const TextValues& a = sets[0][i];  // var 1: x_DME, var 2: T; prop 1: p (kPa)
            const TextValues& b = sets[1][i];  // the same state; prop 1: y_DME
            const MixtureVlePoint& p = d.points[i];
            SCOPED_TRACE(a.line);
            EXPECT_EQ(p.kind, VleKind::bubble);
            // One point joins two data sets: the line of its pressure comes first, then that of
            // its vapour composition.
            EXPECT_EQ(p.lines, (std::vector<int>{a.line, b.line}));
            // Data sets are numbered from 1 here, while the vector from scan starts at 0.
            EXPECT_EQ(p.data_sets, (std::vector<int>{1, 2}));
            // The methods of the joined data sets are put together in file order, separated by a
            // semicolon.
            EXPECT_EQ(p.method, "Closed cell (Static) method; Chromatography");
            expect_same(p.T_K, a.var.at(2), "T", a.line);
            // The state is given again in the second data set. It has to agree with the first, or
            // the two values would not belong to one point.
            expect_same(p.T_K, b.var.at(2), "T", b.line);
            expect_same(p.x[dme], a.var.at(1), "x_DME", a.line);
            // The file gives one fraction of two, and the other is completed: x_DME = 0.4101 gives
            // 1 - 0.4101 = 0.5899 for the ether.
            expect_same(p.x[dipe], 1.0 - a.var.at(1), "x_DIPE", a.line);
            // Names the component whose fraction was calculated, so that a user can tell it from a
            // measured one.
            EXPECT_EQ(p.x_completed, static_cast<int>(dipe));
            expect_same(p.p_kPa, a.prop.at(1), "p", a.line);
            expect_same(p.u_p_kPa, a.prop_u.at(1), "u(p)", a.line);
            expect_same(p.y[dme], b.prop.at(1), "y_DME", b.line);
            expect_same(p.y[dipe], 1.0 - b.prop.at(1), "y_DIPE", b.line);
            expect_same(p.u_y[dme], b.prop_u.at(1), "u(y)", b.line);
            // With y2 = 1 - y1 both fractions have the same uncertainty, so that of the measured
            // one is carried over.
            expect_same(p.u_y[dipe], b.prop_u.at(1), "u(y) of the completed fraction", b.line);
            // The scan's uncertainties cover properties alone. The temperature is a variable here,
            // and NaN says that no uncertainty was found for it.
            expect_same(p.u_T_K, NAN, "u(T)", a.line);
        }
        // As the binary table: component 1 is the first named.
        const BinaryVleTable t = binary_vle_table(d);
        ASSERT_EQ(t.points.size(), 20u);
        EXPECT_TRUE(t.has_vapour_composition());
        for (std::size_t i = 0; i < 20; ++i) {
            const MixtureVlePoint& p = d.points[i];
            EXPECT_EQ(t.points[i].T_K, p.T_K);
            EXPECT_EQ(t.points[i].x1, p.x[0]);
            EXPECT_EQ(t.points[i].p_kPa, p.p_kPa);
            // These three are optionals. They are asserted first because the lines below
            // dereference them.
            ASSERT_TRUE(t.points[i].y1 && t.points[i].u_p_kPa && t.points[i].u_y1);
            EXPECT_EQ(*t.points[i].y1, p.y[0]);
            // Written out by hand: the file states 6 kPa for each pressure and, below, 0.001 for
            // each vapour fraction.
            EXPECT_EQ(*t.points[i].u_p_kPa, 6.0);
            EXPECT_EQ(*t.points[i].u_y1, 0.001);
            // A table row has room for one line, and that of the first data set, the pressure, is
            // kept.
            EXPECT_EQ(t.points[i].line, sets[0][i].line);
        }
    }
    // The first point by hand (the NumValues of file lines 147 and 643: x 0.4101, T 293.04, p 560, y 0.9705).
    const MixtureVleData d = read_thermoml_vle(file, {"methoxymethane", "isopropyl ether"});
    // Literal numbers guard against a mistake that the scan and the reader might share.
    EXPECT_EQ(d.points[0].T_K, 293.04);
    EXPECT_EQ(d.points[0].x[0], 0.4101);
    EXPECT_EQ(d.points[0].p_kPa, 560.0);
    EXPECT_EQ(d.points[0].y[0], 0.9705);
    EXPECT_EQ(d.points[0].lines, (std::vector<int>{147, 643}));
}

// Trejbal et al., Int. J. Thermophys. 30 (2009) 490, doi:10.1007/s10765-009-0570-x:
// three binaries of 1,4-diazabicyclo[2.2.2]octane (triethylenediamine) at
// about 99 kPa, the boiling temperature and the liquid composition of each
// vapour composition in two data sets: dew points with both phases.
TEST(ThermoMLMixture, IsobaricPointsOfGivenVapourCompositionsAreDewPoints) {
    const std::string file = dir + "s10765-009-0570-x.xml";
    const auto sets = scan(slurp(file));
    // Three systems with two data sets each, the temperatures directly before the liquid
    // compositions.
    ASSERT_EQ(sets.size(), 6u);
    const struct {
        const char* other;
        std::size_t first_set;  // the temperatures' data set (0-based); the next has x
        double p_kPa;
    } systems[] = {{"1,2-ethanediamine", 0, 99.6}, {"2-aminoethanol", 2, 98.9}, {"1,2-ethanediol", 4, 98.9}};
    for (const auto& s : systems) {
        SCOPED_TRACE(s.other);
        // The varying compound is named first, so it is component 0 in x and y, and the amine
        // common to the three systems is component 1.
        const MixtureVleData d = read_thermoml_vle(file, {s.other, "triethylenediamine"});
        // Six data sets less the two of this system.
        EXPECT_EQ(d.skipped_data_sets, 4);
        const auto& temperatures = sets[s.first_set];
        const auto& liquid = sets[s.first_set + 1];
        ASSERT_EQ(d.points.size(), temperatures.size());
        for (std::size_t i = 0; i < d.points.size(); ++i) {
            const MixtureVlePoint& p = d.points[i];
            const TextValues& a = temperatures[i];
            const TextValues& b = liquid[i];
            // The kind follows from the composition that is given as a variable. Here that is the
            // vapour's, so the point is a dew point even though the liquid composition is known as
            // well.
            EXPECT_EQ(p.kind, VleKind::dew);
            EXPECT_EQ(p.lines, (std::vector<int>{a.line, b.line}));
            // The scan collects variables and properties but no constraints, so the fixed pressure
            // is written in the table of systems above.
            expect_same(p.p_kPa, s.p_kPa, "p", a.line);
            expect_same(p.y[0], a.var.at(1), "y", a.line);
            expect_same(p.y[0], b.var.at(1), "y", b.line);
            expect_same(p.y[1], 1.0 - a.var.at(1), "y of the other", a.line);
            // In these data sets the temperature is the measured property and its standard
            // uncertainty stands beside it, unlike the file before, where it was a variable.
            expect_same(p.T_K, a.prop.at(1), "T", a.line);
            expect_same(p.u_T_K, a.prop_u.at(1), "u(T)", a.line);
            expect_same(p.x[0], b.prop.at(1), "x", b.line);
            expect_same(p.u_x[0], b.prop_u.at(1), "u(x)", b.line);
        }
        const BinaryVleTable t = binary_vle_table(d);
        EXPECT_EQ(t.points.size(), d.points.size());
    }
    EXPECT_EQ(read_thermoml_vle(file, {"1,2-ethanediamine", "triethylenediamine"}).points[0].x[0], 0.122);  // line 485
}

// Pahlavanzadeh et al., Thermochim. Acta 638 (2016) 69, doi:10.1016/j.tca.2016.06.007:
// two ternaries with carbon dioxide, each with its solid-liquid data set
// (liquid + crystal: skipped) and its bubble pressures of (T, x_CO2, x_solute),
// without uncertainties.
TEST(ThermoMLMixture, TernaryBubblePressuresEqualTheFile) {
    const std::string file = dir + "j.tca.2016.06.007.xml";
    const auto sets = scan(slurp(file));
    // Each ternary has its solid-liquid data set first and its bubble pressures second, so the
    // pressures are at indices 1 and 3.
    ASSERT_EQ(sets.size(), 4u);
    const struct {
        std::vector<std::string> names;  // solute, solvent, carbon dioxide
        std::size_t set;
    } systems[] = {{{"naphthalene", "toluene", "carbon dioxide"}, 1}, {{"acridine", "ethanol", "carbon dioxide"}, 3}};
    for (const auto& s : systems) {
        SCOPED_TRACE(s.names[0]);
        const MixtureVleData d = read_thermoml_vle(file, s.names);
        EXPECT_EQ(d.doi, "10.1016/j.tca.2016.06.007");
        // Skipped are the system's own solid-liquid data set and both data sets of the other
        // ternary.
        EXPECT_EQ(d.skipped_data_sets, 3);
        ASSERT_EQ(d.points.size(), sets[s.set].size());
        for (std::size_t i = 0; i < d.points.size(); ++i) {
            const MixtureVlePoint& p = d.points[i];
            const TextValues& a = sets[s.set][i];  // var 1: T, 2: x_CO2, 3: x_solute; prop 1: p
            EXPECT_EQ(p.kind, VleKind::bubble);
            // The pressure is complete in one data set, so nothing is joined and there is a single
            // line.
            EXPECT_EQ(p.lines, std::vector<int>{a.line});
            EXPECT_EQ(p.method, "Closed cell (Static) method");
            expect_same(p.T_K, a.var.at(1), "T", a.line);
            expect_same(p.x[2], a.var.at(2), "x_CO2", a.line);
            expect_same(p.x[0], a.var.at(3), "x_solute", a.line);
            // The order of the additions matters. If 1 - sum is near 0.1, four units in the last
            // place are about 5.6e-17, while one last-place step of a sum near 0.9 is 1.1e-16, so
            // a sum rounded differently would already fail.
            expect_same(p.x[1], 1.0 - (a.var.at(3) + a.var.at(2)), "x_solvent (1 - the sum in component order)", a.line);
            // The file gives the fractions of solute and carbon dioxide; the solvent, component 1,
            // is the completed one.
            EXPECT_EQ(p.x_completed, 1);
            expect_same(p.p_kPa, a.prop.at(1), "p", a.line);
            for (std::size_t c = 0; c < 3; ++c) {
                // The data set measures no vapour composition, so all three fractions are NaN.
                // Completing them from nothing would give wrong numbers.
                expect_same(p.y[c], NAN, "y", a.line);
                expect_same(p.u_x[c], NAN, "u(x)", a.line);
            }
            expect_same(p.u_p_kPa, NAN, "u(p)", a.line);
        }
        // A table row has one x1 and one y1, which cannot describe three components, so the
        // conversion throws instead of dropping one.
        EXPECT_THROW(binary_vle_table(d), DataError);  // three components
    }
}

// Units, coverage factors and the kinds, from small files.
TEST(ThermoMLMixture, UnitsAndUncertaintiesFromTheirCoverage) {
    // An expanded uncertainty of x at a 95 % level stated in the Variable,
    // of T with k = 3 in the constraint, of p with its coverage factor.
    const std::string x_def =
        "<VarUncertainty><nUncertAssessNum>1</nUncertAssessNum><nUncertLevOfConfid>95</nUncertLevOfConfid></VarUncertainty>";
    // The uncertainty of a constraint stands complete in one place: 0.03 at k = 3 is a standard
    // uncertainty of 0.01 K.
    const std::string T_u =
        "<Constraint><ConstraintID><ConstraintType><eTemperature>Temperature, K</eTemperature></ConstraintType>"
        "</ConstraintID><nConstraintValue>200</nConstraintValue><ConstrUncertainty><nExpandUncertValue>0.03"
        "</nExpandUncertValue><nCoverageFactor>3</nCoverageFactor></ConstrUncertainty></Constraint>\n";
    // The coverage factor is stated once with the property and the expanded value at each point;
    // the assessment number 1 connects the two.
    const std::string p_u =
        "<CombinedUncertainty><nCombUncertAssessNum>1</nCombUncertAssessNum><nCombCoverageFactor>2.5"
        "</nCombCoverageFactor></CombinedUncertainty>";
    // The fraction is that of compound 2, ethane, so it becomes x[1], and methane's x[0] is
    // completed.
    const std::string xml =
        report(pressure_property("MPa", p_u) + T_u + fraction_variable(1, 2, "Liquid", x_def) +
               "<NumValues><VariableValue><nVarNumber>1</nVarNumber><nVarValue>0.25</nVarValue><VarUncertainty>"
               "<nUncertAssessNum>1</nUncertAssessNum><nExpandUncertValue>0.0196</nExpandUncertValue></VarUncertainty>"
               "</VariableValue><PropertyValue><nPropNumber>1</nPropNumber><nPropValue>1.5</nPropValue>"
               "<CombinedUncertainty><nCombUncertAssessNum>1</nCombUncertAssessNum><nCombExpandUncertValue>0.01"
               "</nCombExpandUncertValue></CombinedUncertainty></PropertyValue></NumValues>\n");
    const MixtureVleData d = parse_thermoml_vle(xml, "m.xml", {"methane", "ethane"});
    ASSERT_EQ(d.points.size(), 1u);
    const MixtureVlePoint& p = d.points[0];
    EXPECT_EQ(p.kind, VleKind::bubble);
    EXPECT_EQ(p.T_K, 200.0);
    EXPECT_DOUBLE_EQ(p.u_T_K, 0.01);
    EXPECT_EQ(p.p_kPa, 1500.0);
    // The coverage factor is applied first, then the unit: 0.01 MPa / 2.5 = 0.004 MPa = 4 kPa.
    EXPECT_DOUBLE_EQ(p.u_p_kPa, 0.01 / 2.5 * 1e3);
    EXPECT_EQ(p.x[1], 0.25);
    // At a 95 % level the factor is 1.96: 0.0196 / 1.96 = 0.01.
    EXPECT_DOUBLE_EQ(p.u_x[1], 0.01);
    EXPECT_EQ(p.x[0], 0.75);
    // The completed fraction takes over the uncertainty of the stated one.
    EXPECT_DOUBLE_EQ(p.u_x[0], 0.01);
    EXPECT_EQ(p.method, "Static");

    // Dew points without the liquid's composition: kept, but no binary table.
    const MixtureVleData dew =
        parse_thermoml_vle(report(pressure_property("Pa") + T_constraint + fraction_variable(1, 1, "Gas") + point("0.9", "2500")),
                           "m.xml", {"methane", "ethane"});
    ASSERT_EQ(dew.points.size(), 1u);
    EXPECT_EQ(dew.points[0].kind, VleKind::dew);
    // From Pa to kPa: 2500 * 1e-3 = 2.5.
    EXPECT_DOUBLE_EQ(dew.points[0].p_kPa, 2.5);
    EXPECT_EQ(dew.points[0].y[0], 0.9);
    // The point is still read when the liquid composition is unknown; NaN marks the gap.
    EXPECT_TRUE(std::isnan(dew.points[0].x[0]));
    try {
        binary_vle_table(dew);
        // The table needs x1 in each row, so the conversion has to throw; this line reports it if
        // it does not.
        ADD_FAILURE() << "a dew point without x in the table";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find("m.xml, line 11: a dew point without its liquid composition"), std::string::npos)
            << e.what();
    }
    // A state in two data sets, its temperature's uncertainty stated in the first only.
    const std::string T_with_u =
        "<Constraint><ConstraintID><ConstraintType><eTemperature>Temperature, K</eTemperature></ConstraintType>"
        "</ConstraintID><nConstraintValue>200</nConstraintValue><ConstrUncertainty><nStdUncertValue>0.02"
        "</nStdUncertValue></ConstrUncertainty></Constraint>\n";
    // The RegNum inside the property says whose fraction is measured: compound 1 in the gas, that
    // is y of methane.
    const std::string y_property =
        "<Property><nPropNumber>1</nPropNumber><Property-MethodID><PropertyGroup><CompositionAtPhaseEquilibrium>"
        "<ePropName>Mole fraction</ePropName></CompositionAtPhaseEquilibrium></PropertyGroup><RegNum><nOrgNum>1"
        "</nOrgNum></RegNum></Property-MethodID><PropPhaseID><ePropPhase>Gas</ePropPhase></PropPhaseID></Property>\n";
    // Two points have the same state, x = 0.2 at 200 K, with different pressures. Such replicates
    // must not be merged into one or lost.
    std::string two_sets = report(pressure_property("kPa") + T_with_u + fraction_variable(1, 1, "Liquid") + point("0.2", "400") +
                                  point("0.2", "410"));
    // Components and phases are listed in the opposite order to the first data set, which must not
    // keep the two from being joined. The temperature comes without an uncertainty here.
    const std::string second = "<PureOrMixtureData><Component><RegNum><nOrgNum>2</nOrgNum></RegNum></Component>"
                               "<Component><RegNum><nOrgNum>1</nOrgNum></RegNum></Component>\n"
                               "<PhaseID><ePhase>Gas</ePhase></PhaseID><PhaseID><ePhase>Liquid</ePhase></PhaseID>\n" +
                               y_property + T_constraint + fraction_variable(1, 1, "Liquid") + point("0.2", "0.7") +
                               point("0.2", "0.71") + "</PureOrMixtureData>\n";
    // Puts the second data set just before the closing root element, so it follows the first and
    // becomes number 2.
    two_sets.insert(two_sets.rfind("</DataReport>"), second);
    const MixtureVleData joined = parse_thermoml_vle(two_sets, "m.xml", {"methane", "ethane"});
    // Four values of one state make two points: the first pressure goes with the first vapour
    // fraction, the second with the second.
    ASSERT_EQ(joined.points.size(), 2u);  // replicates of one state pair in order
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(joined.points[i].data_sets, (std::vector<int>{1, 2}));
        EXPECT_EQ(joined.points[i].p_kPa, i == 0 ? 400.0 : 410.0);
        EXPECT_EQ(joined.points[i].y[0], i == 0 ? 0.7 : 0.71);
        // An uncertainty stated in one of the joined data sets is enough. Its absence from the
        // other neither prevents the join nor erases it.
        EXPECT_EQ(joined.points[i].u_T_K, 0.02);
    }
    // A mixture of other compounds, and a single phase, are skipped.
    const std::string density = "<Property><nPropNumber>1</nPropNumber><Property-MethodID><PropertyGroup><X><ePropName>"
                                "Mass density, kg/m3</ePropName></X></PropertyGroup></Property-MethodID></Property>\n";
    // Compounds and phases match the request here, so it is the density property that makes the
    // data set irrelevant. It is counted as skipped and raises no error.
    EXPECT_EQ(parse_thermoml_vle(report(density), "m.xml", {"methane", "ethane"}).skipped_data_sets, 1);
}

TEST(ThermoMLMixture, MalformedAndHostileMixturesAreRefusedWithFileAndLine) {
    const std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE DataReport [\n<!ENTITY l0 \"lol\">\n"
                               "<!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">\n]>\n<DataReport/>\n";
    const std::string base = pressure_property("kPa") + T_constraint;
    // expected is a part of the message. Most cases change one thing in an otherwise complete data
    // set, so the error can be traced to it. The last one states the same temperature twice: even
    // an equal repetition is refused, since a point takes each quantity once.
    const struct {
        std::string xml;
        std::vector<std::string> compounds;
        std::string expected;
    } cases[] = {
        {laughs, {"methane", "ethane"}, "m.xml, line 2: has a document type declaration"},
        {report(""), {"methane"}, "m.xml: a mixture needs two or more compounds, 1 given"},
        {report(""), {"methane", "propane"}, "m.xml, line 2: no compound \"propane\""},
        {report(""), {"methane", "METHANE"}, "\"METHANE\" names a compound named before it (\"methane\")"},
        {report(base + fraction_variable(1, 1, "Liquid") + point("1.2", "100")), {"methane", "ethane"},
         "m.xml, line 11: element <nVarValue>: \"1.2\" is not a mole fraction within 0 to 1"},
        {report(base + fraction_variable(1, 1, "") + point("0.2", "100")), {"methane", "ethane"},
         "element <eComponentComposition>: a mole fraction of the phase \"\" (none stated)"},
        {report(base + fraction_variable(1, 7, "Liquid") + point("0.2", "100")), {"methane", "ethane"},
         "element <nOrgNum>: names no component of its data set"},
        {report(base + fraction_variable(1, 1, "Liquid") + point("0.2", "-3")), {"methane", "ethane"},
         "element <nPropValue>: \"-3\" is not a pressure > 0"},
        {report(pressure_property("bar") + T_constraint), {"methane", "ethane"},
         "the unit \"bar\" of this property is not known"},
        {report(base + fraction_variable(1, 1, "Liquid") + point("0.2", "100", "<VarUncertainty><nStdUncertValue>-1"
                                                                             "</nStdUncertValue></VarUncertainty>")),
         {"methane", "ethane"}, "element <nStdUncertValue>: an uncertainty must be > 0"},
        {report(base + T_constraint), {"methane", "ethane"}, "gives a quantity its point already has"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string e = error_of(c.xml, c.compounds);
        EXPECT_NE(e.find(c.expected), std::string::npos) << e;
        // Bounds the length of the message, so that text quoted from a file cannot make it
        // arbitrarily long.
        EXPECT_LT(e.size(), 400u) << e;
    }
    // Mole fractions of one phase summing to more than 1.
    const std::string two_x = base + fraction_variable(1, 1, "Liquid") + fraction_variable(2, 2, "Liquid") +
                              "<NumValues><VariableValue><nVarNumber>1</nVarNumber><nVarValue>0.7</nVarValue></VariableValue>"
                              "<VariableValue><nVarNumber>2</nVarNumber><nVarValue>0.6</nVarValue></VariableValue>"
                              "<PropertyValue><nPropNumber>1</nPropNumber><nPropValue>100</nPropValue></PropertyValue>"
                              "</NumValues>\n";
    // Each fraction is within 0 to 1 by itself, so the check of single values lets both pass.
    // Their sum, 0.7 + 0.6 = 1.3, is what has to be caught.
    EXPECT_NE(error_of(report(two_x), {"methane", "ethane"}).find("the liquid mole fractions of this point sum to more than 1"),
              std::string::npos);
}
