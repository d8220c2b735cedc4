// The shipped parameter database: every set of the cited tables, entries
// that reproduce the published numbers, lookups by name, alias, CAS number
// and case, and the errors of a lookup and of a malformed file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>

#include "eos/segment.hpp"
#include "report/parameter_database.hpp"

using namespace vlefit;

namespace {

// Tests the shipped database's contents and lookups, and the parser's complaints about malformed
// text. Lookups go through find_database_entry on the database that db returns, and value then
// fetches numbers by schema name, so the expectations do not depend on the order of a family's
// parameters. Contents are checked three ways: by counts per source, against rows written here,
// and against a CSV table read from the test data. The error tests compare message fragments,
// since the texts also carry details such as suggestions.
const ParameterDatabase& db() { return shipped_parameter_database(); }

// Returns the lookup's error text, or an empty string if an entry was found, which then fails the
// search for the expected message.
std::string what_of(const DatabaseQuery& q) {
    try {
        find_database_entry(db(), q);
    } catch (const ParameterDatabaseError& e) {
        return e.what();
    }
    return "";
}

// The value of the parameter called `name` (schema name) of an entry.
double value(const DatabaseEntry& e, const char* name) {
    const int j = parameter_index(e.record.model.description(), name);
    // An unknown name is reported here, and the NAN returned below equals nothing, so the caller's
    // comparison fails too instead of reading outside the values.
    EXPECT_GE(j, 0) << name;
    return j >= 0 ? e.record.values[j] : NAN;
}

}  // namespace

TEST(ParameterDatabase, HoldsEverySetOfTheCitedTables) {
    // Gross and Sadowski 2001: the 78 fluids of FeOs's gross2001.json; 2002:
    // its 18 associating ones; Huang and Radosz 1990: Clapeyron's 130 CK-SAFT
    // rows less the 11 one-site acids; Lafitte 2013: FeOs's 27 less the three
    // alcohols given as a site geometry only; Dufal 2015: water.
    std::map<std::string, int> count;
    for (const DatabaseEntry& e : db().entries) {
        // A source seen for the first time starts at zero, so a misspelt or unexpected source
        // becomes a key of its own and breaks the map comparison below.
        ++count[e.source];
        EXPECT_FALSE(e.reference.empty()) << e.record.name;
        EXPECT_FALSE(e.doi.empty()) << e.record.name;
    }
    const std::map<std::string, int> expected = {
        {"gross2001", 78}, {"gross2002", 18}, {"huang1990", 119}, {"lafitte2013", 24}, {"dufal2015", 1}};
    EXPECT_EQ(count, expected);
    // The counts above add up to this: 78 + 18 + 119 + 24 + 1 = 240. Adding a set means changing
    // both.
    EXPECT_EQ(db().entries.size(), 240u);
}

TEST(ParameterDatabase, EntriesReproduceThePublishedNumbers) {
    // Published values (m, sigma A or v00 cm3/mol, eps/k K, then the family's
    // further ones), from the papers' tables as the peers list them.
    struct Row {
        const char* fluid;
        const char* family;
        const char* option;  // "name=choice" selecting the set, or ""
        const char* source;
        std::map<std::string, double> values;  // schema names; "sigma" checked through v00 for SAFT
        double sigma_A;                        // 0: none
    };
    // Rows with a sigma_A of 0 need no conversion: the HR sets list v00 itself, and for SAFT-VR
    // Mie sigma_A is a parameter of the family, checked among the values.
    const std::vector<Row> rows = {
        {"methane", "SAFT", "dispersion=PC", "gross2001", {{"m", 1.0}, {"u0", 150.03}}, 3.7039},
        {"n-hexane", "SAFT", "dispersion=PC", "gross2001", {{"m", 3.0576}, {"u0", 236.77}}, 3.7983},
        {"carbon dioxide", "SAFT", "dispersion=PC", "gross2001", {{"m", 2.0729}, {"u0", 169.21}}, 2.7852},
        {"ethane", "SAFT", "dispersion=PC", "gross2001", {{"m", 1.6069}, {"u0", 191.42}}, 3.5206},
        {"methanol", "SAFT", "dispersion=PC", "gross2002",
         {{"m", 1.5255}, {"u0", 188.9}, {"kappa", 0.035176}, {"epsilon", 2899.5}}, 3.23},
        {"water", "SAFT", "dispersion=PC", "gross2002",
         {{"m", 1.0656}, {"u0", 366.51}, {"kappa", 0.034868}, {"epsilon", 2500.7}}, 3.0007},
        {"methane", "SAFT", "dispersion=HR", "huang1990", {{"m", 1.0}, {"v00", 21.576}, {"u0", 190.29}, {"e_ii", 1.0}}, 0},
        {"n-hexane", "SAFT", "dispersion=HR", "huang1990", {{"m", 4.724}, {"v00", 12.475}, {"u0", 202.72}, {"e_ii", 10.0}}, 0},
        {"water", "SAFT", "dispersion=HR", "huang1990",
         {{"m", 1.179}, {"v00", 10.0}, {"u0", 528.17}, {"e_ii", 1.0}, {"kappa", 0.01593}, {"epsilon", 1809.0}}, 0},
        {"methane", "SAFT-VR Mie", "", "lafitte2013",
         {{"m", 1.0}, {"sigma_A", 3.7412}, {"epsilon_K", 153.36}, {"lambda_r", 12.65}, {"lambda_a", 6.0}}, 0},
        {"r14", "SAFT-VR Mie", "", "lafitte2013",
         {{"m", 1.0}, {"sigma_A", 4.3372}, {"epsilon_K", 232.62}, {"lambda_r", 42.553}, {"lambda_a", 5.1906}}, 0},
        {"ethanol", "SAFT-VR Mie", "", "lafitte2013",
         {{"m", 1.96}, {"sigma_A", 3.4914}, {"epsilon_K", 168.15}, {"lambda_r", 7.6134}, {"epsilon_AB_K", 2833.7},
          {"K_AB_A3", 62.309}}, 0},
        {"water", "SAFT-VR Mie", "", "dufal2015",
         {{"m", 1.0}, {"sigma_A", 3.0063}, {"epsilon_K", 266.68}, {"lambda_r", 17.02}, {"epsilon_AB_K", 1985.4},
          {"K_AB_A3", 101.69}}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.fluid) + " " + r.source);
        DatabaseQuery q{r.fluid, r.family, {}};
        const std::string option = r.option;
        // Splits at the equals sign: in "dispersion=PC" it is at position 10, giving "dispersion"
        // and "PC". An empty option leaves the query to the family alone.
        if (!option.empty()) q.options.emplace_back(option.substr(0, option.find('=')), option.substr(option.find('=') + 1));
        const DatabaseEntry& e = find_database_entry(db(), q);
        // Methane has a set in three sources, so the source shows that family and option picked
        // the intended one, before any number is compared.
        EXPECT_EQ(e.source, r.source);
        // Exact comparison: the stored numbers must be the same doubles as the literals here.
        // Parameters a row leaves out, such as lambda_a for ethanol, are not checked.
        for (const auto& [name, v] : r.values) EXPECT_EQ(value(e, name.c_str()), v) << name;
        // v00 is the published sigma's, as a fit file's sigma_A gives it.
        if (r.sigma_A > 0.0) {
            // The first check wants exactly the result of the conversion function; the second
            // converts back and allows for rounding on the way.
            EXPECT_EQ(value(e, "v00"), segment_volume_cc_per_mol(r.sigma_A));
            EXPECT_NEAR(segment_diameter_A(value(e, "v00")), r.sigma_A, 1e-14);
        }
    }
    // The schemes: Gross and Sadowski's alcohols 2B, HR's water 3B, Dufal's water 4C.
    const DatabaseEntry& pc_water = find_database_entry(db(), {"water", "SAFT", {{"dispersion", "PC"}}});
    // The query names the dispersion alone, so the association scheme in this text comes from the
    // entry found.
    EXPECT_EQ(model_text(pc_water.record.model), "SAFT, dispersion PC, association 2B, polar none");
    const DatabaseEntry& hr_water = find_database_entry(db(), {"water", "SAFT", {{"dispersion", "HR"}}});
    EXPECT_EQ(model_text(hr_water.record.model), "SAFT, dispersion HR, association 3B, polar none");
    const DatabaseEntry& mie_water = find_database_entry(db(), {"water", "SAFT-VR Mie", {}});
    EXPECT_EQ(model_text(mie_water.record.model), "SAFT-VR Mie, association 4C");
}

TEST(ParameterDatabase, FindsByNameAliasCasAndCase) {
    struct Case {
        const char* asked;
        const char* name;
        const char* source;
    };
    // The second column is the entry's own name, not the spelling asked for: "n-Hexane" and
    // "110-54-3" both lead to "hexane". Capitals and surrounding blanks make no difference.
    const std::vector<Case> cases = {
        {"methane", "methane", "gross2001"},      {"METHANE", "methane", "gross2001"},
        {"  Methane ", "methane", "gross2001"},   {"74-82-8", "methane", "gross2001"},
        {"hexane", "hexane", "gross2001"},        {"n-Hexane", "hexane", "gross2001"},
        {"110-54-3", "hexane", "gross2001"},      {"propan-1-ol", "1-propanol", "gross2002"},
        {"7732-18-5", "water", "gross2002"},      {"Tetrafluoromethane", "tetrafluoromethane", "lafitte2013"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // An empty family and no options put no limit on the model. Methane then gives its
        // gross2001 set and water its gross2002 set, although other sources hold both fluids.
        const DatabaseEntry& e = find_database_entry(db(), {c.asked, "", {}});
        EXPECT_EQ(e.record.name, c.name);
        EXPECT_EQ(e.source, c.source);
    }
    // By family: the first set of that family.
    EXPECT_EQ(find_database_entry(db(), {"methane", "SAFT-VR Mie", {}}).source, "lafitte2013");
    EXPECT_EQ(find_database_entry(db(), {"Methane", "SAFT", {{"dispersion", "HR"}}}).source, "huang1990");
    // The entry of a model, for the automatic start.
    ModelChoice hr;
    // Options are set by position here: choice 1 of option 0 is the HR dispersion, as the
    // huang1990 result confirms. Reordering the family's options would change what this test asks
    // for.
    hr.options[0] = 1;
    ASSERT_NE(database_entry_of_model(db(), "methane", hr), nullptr);
    EXPECT_EQ(database_entry_of_model(db(), "methane", hr)->source, "huang1990");
    ModelChoice polar;
    polar.options[2] = 1;
    // Where find_database_entry throws, this lookup answers a model or fluid without an entry with
    // a null pointer, so callers have to test for it.
    EXPECT_EQ(database_entry_of_model(db(), "methane", polar), nullptr);
    EXPECT_EQ(database_entry_of_model(db(), "no such fluid", hr), nullptr);
}

TEST(ParameterDatabase, LookupErrorsSayWhatIsWrong) {
    // The first fragment stops after the closest name, leaving room for further suggestions. The
    // last one spells out the full list of methane's sets in order, so a new methane set can
    // change the expected text.
    const std::vector<std::pair<DatabaseQuery, std::string>> cases = {
        {{"methan", "", {}}, "no fluid \"methan\" in the parameter database (close: \"methane\""},
        {{"unobtainium", "", {}}, "no fluid \"unobtainium\" in the parameter database"},
        {{"methane", "SAFT-VR Miie", {}}, "family \"SAFT-VR Miie\" is not a model family (\"SAFT\", \"SAFT-VR Mie\")"},
        {{"methane", "", {{"dispersoin", "PC"}}}, "\"dispersoin\" is not an option of the model"},
        {{"methane", "", {{"dispersion", "XY"}}}, "option \"dispersion\" has no choice \"XY\""},
        {{"methane", "SAFT", {{"polar", "dipolar"}}},
         "no entry of \"methane\" for the model asked; it has SAFT, dispersion PC, association none, polar none "
         "(gross2001); SAFT, dispersion HR, association none, polar none (huang1990); SAFT-VR Mie, association none "
         "(lafitte2013)"},
    };
    for (const auto& [q, message] : cases) {
        SCOPED_TRACE(q.fluid);
        EXPECT_NE(what_of(q).find(message), std::string::npos) << what_of(q);
    }
    EXPECT_EQ(parse_database_query("methane?family=SAFT-VR Mie").family, "SAFT-VR Mie");
    // The question mark ends the fluid and the ampersand separates the pairs. The family goes to
    // its own field, which is why a single option remains.
    const DatabaseQuery q = parse_database_query("water?family=SAFT&dispersion=HR");
    EXPECT_EQ(q.fluid, "water");
    ASSERT_EQ(q.options.size(), 1u);
    EXPECT_EQ(q.options[0].second, "HR");
    // Inputs with a piece missing: no fluid, a blank one, a key without an equals sign, an empty
    // key, and empty pairs after the ampersands.
    for (const char* bad : {"", "  ", "?family=SAFT", "methane?family", "methane?=x", "methane?a=1&&"})
        EXPECT_THROW(parse_database_query(bad), ParameterDatabaseError) << bad;
}

TEST(ParameterDatabase, MalformedFilesNameTheFileAndEntry) {
    // A valid header that breaks off after "entries", so that each case supplies the value and the
    // closing brace. Appending "{}}", for example, makes the entries an object instead of an
    // array.
    const std::string head =
        R"({"format": "vlefit parameter database", "version": 1, "reference": "R", "family": "SAFT",
            "model": {"dispersion": "PC", "association": "none", "polar": "none", "e_ii_K": 0, "moment": 0,
                      "xp": 0}, "entries": )";
    // Entries are numbered from 1, and the message quotes the name when the entry has one. The two
    // cases with a value of the wrong type, a numeric cas and a quoted molar mass, expect the file
    // name alone.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[1, 2]", "db.json: not a parameter database file"},
        {R"({"format": "vlefit parameter database", "version": 2})", "db.json: this program reads version 1"},
        {head + "{}}", "db.json: \"entries\" is missing or not an array"},
        {head + R"([{"name": "x", "parameters": {"m": 1, "sigma_A": -3, "u0_K": 100}}]})",
         "db.json, entry 1 (\"x\"): sigma_A is not a positive number"},
        {head + R"([{"name": "x", "parameters": {"m": 1, "sigma_A": 3, "u0_K": 100, "bogus": 1}}]})",
         "db.json, entry 1 (\"x\"): key \"parameters.bogus\": is not a key of this record"},
        {head + R"([{"name": "x", "parameters": {"m": 1, "sigma_A": 3}}]})",
         "db.json, entry 1 (\"x\"): key \"parameters.u0_K\": is missing"},
        {head + R"([{"parameters": {}}]})", "db.json, entry 1: \"name\" is missing or not a string"},
        {"{", "db.json: not JSON"},
        {head + R"([{"name": "x", "cas": 74, "parameters": {"m": 1, "sigma_A": 3, "u0_K": 100}}]})",
         "db.json: a value is not of its type"},
        {head + R"([{"name": "x", "molar_mass_g_per_mol": "16", "parameters": {"m": 1, "sigma_A": 3, "u0_K": 100}}]})",
         "db.json: a value is not of its type"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            // The text is parsed straight from memory; "db.json" just labels the messages.
            parse_parameter_database(text, "db.json");
            // Without this line a malformed text that parses would pass unnoticed, as the check on
            // the message runs only in the handler.
            ADD_FAILURE() << "accepted";
        } catch (const ParameterDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

TEST(ParameterDatabase, AgreesWithTheTestDataTableOfPublishedSets) {
    // tests/data/published_parameters.csv, collected separately: its PC rows
    // of Gross and Sadowski and its HR rows of Huang and Radosz.
    std::ifstream in(std::string(VLEFIT_DATA_DIR) + "/published_parameters.csv");
    // Stops at once if the table cannot be opened.
    ASSERT_TRUE(in.good());
    std::string line;
    std::getline(in, line);  // header
    int compared = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::string field;
        // Inside quotes a comma belongs to the field, and the quote characters themselves are
        // dropped: a,"b, c",d gives the three fields a, then b, c, then d.
        bool quoted = false;
        for (char c : line) {
            if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) f.push_back(field), field.clear();
            else field += c;
        }
        // No comma follows the last field, so it is added after the loop; an empty last field is
        // kept as well.
        f.push_back(field);
        // fluid,model,m,sigma_A,v00_cc_per_mol,u0_K,e_ii_K,kappa,eps_assoc_K,sites,moment,source
        const std::string& source = f[11];
        const bool gross = source.find("10.1021/ie0003887") != std::string::npos ||
                           source.find("10.1021/ie010954d") != std::string::npos;
        const bool hr = f[1] == "HR";
        // Leaves out rows with a moment, rows that are neither HR nor from the two listed
        // publications, and the water08 set.
        if (!f[10].empty() || (!gross && !hr) || source.find("water08") != std::string::npos) continue;
        SCOPED_TRACE(line);
        // The table's model and sites columns serve directly as option choices, so their spelling
        // must match the program's. A row without an entry throws and fails the test.
        const DatabaseEntry& e = find_database_entry(db(), {f[0], "SAFT", {{"dispersion", f[1]}, {"association", f[9]}}});
        EXPECT_EQ(value(e, "m"), std::stod(f[2]));
        EXPECT_EQ(value(e, "u0"), std::stod(f[5]));
        // HR rows are compared on v00 and e_ii as tabulated. The others are compared on sigma,
        // which has to be computed back from v00 and so gets a small tolerance.
        if (hr) {
            EXPECT_EQ(value(e, "v00"), std::stod(f[4]));
            EXPECT_EQ(value(e, "e_ii"), std::stod(f[6]));
        } else {
            EXPECT_NEAR(segment_diameter_A(value(e, "v00")), std::stod(f[3]), 1e-14);
        }
        // The association columns are read only for rows with a scheme, because std::stod throws
        // on an empty field.
        if (f[9] != "none") {
            EXPECT_EQ(value(e, "kappa"), std::stod(f[7]));
            EXPECT_EQ(value(e, "epsilon"), std::stod(f[8]));
        }
        ++compared;
    }
    // Guards against a filter or a changed table that silently skips rows: exactly 11 must have
    // been compared.
    EXPECT_EQ(compared, 11);
}
