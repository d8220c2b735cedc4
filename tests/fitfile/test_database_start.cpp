// The parameter database in runs: a fit file's start_from = "database:..."
// fits to the optimum of the same numbers typed in; the automatic start
// screens the fluid's set; `vlefit properties --database` evaluates an
// entry; lookups that fail say why, with file and line.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/run_vlefit.hpp"

namespace fs = std::filesystem;
using vlefit::testing_support::run_vlefit;
using vlefit::testing_support::RunResult;

namespace {

// The process id keeps test processes that run at the same time apart, and the name keeps the
// tests of one process apart. The folder is emptied before use, so leftovers of an earlier run
// with the same id cannot satisfy a check. Each test removes its folder in its last statement; a
// failed ASSERT returns before that and leaves the files for inspection.
fs::path folder(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("vlefit-database-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The temporary stream is destroyed at the end of this statement, which flushes and closes the
// file before the program that reads it is started. An existing file of that name is replaced,
// which the tests use to run several cases through one fit file.
void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// The parser throws on an empty or malformed document, so the tests assert a run's exit status
// first: a failed run is then reported with its own error text instead of a parse exception.
nlohmann::json read_json(const fs::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

}  // namespace

// The two runs of a case share the model table and the data and differ in the [parameters] table
// alone, so a difference in the fitted values can come from the starting numbers that the database
// supplied.
TEST(DatabaseStart, FitsToTheOptimumOfTheNumbersTypedIn) {
    struct Case {
        const char* data;   // of tests/data
        std::string model;  // [model] table
        std::string typed;  // the published set as a [parameters] table gives it
        const char* query;
    };
    // The queries name a fluid in three ways: in lower case, capitalised, and by CAS number. The
    // model table has to describe the same model as the entry, because an entry of another model
    // is refused, as FailedLookupsSayWhy checks.
    const std::vector<Case> cases = {
        {"Methane.csv", "name = \"methane\"\ndispersion = \"PC\"\n", "m = 1.0\nsigma_A = 3.7039\nu0_K = 150.03\n",
         "database:methane"},
        {"Methanol.csv", "name = \"methanol\"\ndispersion = \"PC\"\nassociation = \"2B\"\n",
         "m = 1.5255\nsigma_A = 3.23\nu0_K = 188.9\nkappa = 0.035176\nepsilon_K = 2899.5\n", "database:Methanol"},
        {"Water.csv", "family = \"SAFT-VR Mie\"\nassociation = \"4C\"\n",
         "m = 1.0\nsigma_A = 3.0063\nepsilon_K = 266.68\nlambda_r = 17.02\nepsilon_AB_K = 1985.4\nK_AB_A3 = 101.69\n",
         "database:7732-18-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const fs::path dir = folder("optimum");
        // The [[data]] entry names its file without a folder, so the table has to lie beside the
        // two fit files.
        fs::copy_file(fs::path(VLEFIT_DATA_DIR) / c.data, dir / c.data);
        const std::string data = std::string("\n[[data]]\nfile = \"") + c.data + "\"\n";
        std::string query = c.query;
        write(dir / "typed.toml", "[model]\n" + c.model + "\n[parameters]\n" + c.typed + data);
        write(dir / "database.toml", "[model]\n" + c.model + "\n[parameters]\nstart_from = \"" + query + "\"\n" + data);
        const RunResult typed = run_vlefit(dir, {"fit", "typed.toml", "--json", "typed.json"});
        const RunResult database = run_vlefit(dir, {"fit", "database.toml", "--json", "database.json"});
        ASSERT_EQ(typed.status, 0) << typed.errors;
        ASSERT_EQ(database.status, 0) << database.errors;
        const nlohmann::json a = read_json(dir / "typed.json")["parameters"];
        const nlohmann::json b = read_json(dir / "database.json")["parameters"];
        // The loop below walks over the keys of the typed run. Equal sizes together with a match
        // for every key mean that neither document has a parameter that the other lacks.
        ASSERT_EQ(a.size(), b.size());
        for (auto it = a.begin(); it != a.end(); ++it) {
            const double x = it.value()["value"].get<double>(), y = b[it.key()]["value"].get<double>();
            // The tolerance is relative: a fitted value of 150 may differ by 1.5e-10. That leaves
            // room for rounding in the fit but not for a start that was rounded on its way out of
            // the database.
            EXPECT_NEAR(y, x, 1e-12 * std::fabs(x)) << it.key();
        }
        fs::remove_all(dir);
    }
}

// Neither file has a [parameters] table, so the program has to find the starts itself. The files
// differ in the fluid's name alone, which makes the number of screened candidates comparable
// between the two runs.
TEST(DatabaseStart, TheAutomaticStartScreensTheFluidsSet) {
    const fs::path dir = folder("automatic");
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "Methane.csv", dir / "Methane.csv");
    const std::string data = "\n[[data]]\nfile = \"Methane.csv\"\n";
    write(dir / "named.toml", "[model]\nname = \"Methane\"\ndispersion = \"HR\"\ne_ii_K = 1.0\n" + data);
    write(dir / "unnamed.toml", "[model]\nname = \"my gas\"\ndispersion = \"HR\"\ne_ii_K = 1.0\n" + data);
    const RunResult named = run_vlefit(dir, {"fit", "named.toml"});
    const RunResult unnamed = run_vlefit(dir, {"fit", "unnamed.toml"});
    ASSERT_EQ(named.status, 0) << named.errors;
    ASSERT_EQ(unnamed.status, 0) << unnamed.errors;
    // One candidate more for the fluid the database knows, Huang and Radosz's HR set.
    const auto screened = [](const std::string& console) {
        // The searched text is 17 characters long, so the number starts at offset 17 from the
        // match, and stoi stops at the first character that is not a digit. A console without the
        // text gives -1.
        const size_t at = console.find("Automatic start: ");
        return at == std::string::npos ? -1 : std::stoi(console.substr(at + 17));
    };
    // The difference is checked rather than the counts, so the test holds when the number of
    // general candidates changes. If both consoles lacked the text, -1 would be compared with 0
    // and the check would still fail.
    EXPECT_EQ(screened(named.console), screened(unnamed.console) + 1) << named.console;
    fs::remove_all(dir);
}

TEST(DatabaseStart, PropertiesOfAnEntry) {
    const fs::path dir = folder("properties");
    const RunResult r = run_vlefit(dir, {"properties", "--database", "74-82-8", "--T", "150", "--json", "p.json"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.console.find("Properties of methane (PC dispersion"), std::string::npos) << r.console;
    EXPECT_NE(r.console.find("parameters of gross2001: J. Gross and G. Sadowski"), std::string::npos) << r.console;
    const nlohmann::json doc = read_json(dir / "p.json");
    // Exact equality is intended: nothing is fitted here, so the document has to repeat the
    // entry's numbers without rounding.
    EXPECT_EQ(doc["parameters"]["m"].get<double>(), 1.0);
    EXPECT_EQ(doc["parameters"]["u0_K"].get<double>(), 150.03);
    EXPECT_EQ(doc["database"]["source"], "gross2001");
    EXPECT_EQ(doc["database"]["doi"], "10.1021/ie0003887");
    // Water has entries for several models, so the name alone does not settle which one is meant.
    // Here --family chooses; in the next run --option dispersion=HR does, and the console shows
    // another source for the same fluid.
    const RunResult mie =
        run_vlefit(dir, {"properties", "--database", "water", "--family", "SAFT-VR Mie", "--T", "400", "--json", "w.json"});
    ASSERT_EQ(mie.status, 0) << mie.errors;
    EXPECT_NE(mie.console.find("dufal2015"), std::string::npos) << mie.console;
    EXPECT_EQ(read_json(dir / "w.json")["model"]["association"], "4C");
    const RunResult hr = run_vlefit(dir, {"properties", "--database", "water", "--option", "dispersion=HR", "--T", "400"});
    ASSERT_EQ(hr.status, 0) << hr.errors;
    EXPECT_NE(hr.console.find("huang1990"), std::string::npos) << hr.console;
    // A fit file's start_from takes the held values it does not give from the
    // entry (R14's lambda_a), and keeps those it gives.
    write(dir / "r14.toml", "[model]\nfamily = \"SAFT-VR Mie\"\n\n[parameters]\nstart_from = \"database:R14\"\n");
    // This file differs from r14.toml by lambda_a = 6 alone, which separates a value given in
    // [model] from one filled in by the entry.
    write(dir / "r14_6.toml",
          "[model]\nfamily = \"SAFT-VR Mie\"\nlambda_a = 6\n\n[parameters]\nstart_from = \"database:R14\"\n");
    // Neither file has a [[data]] entry: properties are evaluated from the parameters, with no
    // fit.
    ASSERT_EQ(run_vlefit(dir, {"properties", "r14.toml", "--T", "300", "--p", "100", "--json", "r14.json"}).status, 0);
    ASSERT_EQ(run_vlefit(dir, {"properties", "r14_6.toml", "--T", "300", "--p", "100", "--json", "r14_6.json"}).status, 0);
    // The first file leaves lambda_a open and receives 5.1906 from the entry; the second keeps its
    // own 6. The fitted kind of parameter, lambda_r, comes from the entry.
    EXPECT_EQ(read_json(dir / "r14.json")["model"]["lambda_a"].get<double>(), 5.1906);
    EXPECT_EQ(read_json(dir / "r14_6.json")["model"]["lambda_a"].get<double>(), 6.0);
    EXPECT_EQ(read_json(dir / "r14.json")["parameters"]["lambda_r"].get<double>(), 42.553);
    fs::remove_all(dir);
}

TEST(DatabaseStart, FailedLookupsSayWhy) {
    const fs::path dir = folder("errors");
    // The table is well formed, so the lookup is the one mistake in each fit file and no data
    // error can hide it.
    write(dir / "d.csv", "T_K,psat_kPa\n120,190\n130,370\n140,640\n150,1040\n160,1590\n170,2320\n");
    const std::string data = "\n[[data]]\nfile = \"d.csv\"\n";
    struct Case {
        std::string text;
        std::string message;
    };
    // The cases run from a misspelt name, over a model for which the fluid has no entry and
    // queries whose options contradict [model], to a query without a name. In the first,
    // start_from stands on the fifth row of the text, after a blank row, and the message has to
    // count that row too.
    const std::vector<Case> cases = {
        {"[model]\ndispersion = \"PC\"\n\n[parameters]\nstart_from = \"database:methan\"\n" + data,
         "fit.toml, line 5: [parameters] start_from: no fluid \"methan\" in the parameter database (close: \"methane\""},
        {"[model]\ndispersion = \"PC\"\npolar = \"dipolar\"\nmoment = 1\npolar_fraction = 1\n\n[parameters]\n"
         "start_from = \"database:methane\"\n" + data,
         "start_from: the parameter database has no entry of \"methane\" for the model asked; it has SAFT, "
         "dispersion PC, association none, polar none (gross2001)"},
        {"[model]\ndispersion = \"PC\"\n\n[parameters]\nstart_from = \"database:methane?dispersion=HR\"\n" + data,
         "start_from: the database entry is of another model (dispersion HR, association none, polar none)"},
        {"[model]\ndispersion = \"PC\"\n\n[parameters]\nstart_from = \"database:methane?family=SAFT-VR Mie\"\n" + data,
         "start_from: the database entry is of another model (SAFT-VR Mie, association none)"},
        {"[model]\ndispersion = \"PC\"\n\n[parameters]\nstart_from = \"database:\"\n" + data,
         "start_from: no fluid named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The same file is rewritten for each case. The last text stays on disk and is the FILE
        // argument of the properties runs after the loop.
        write(dir / "fit.toml", c.text);
        const RunResult r = run_vlefit(dir, {"fit", "fit.toml"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    }
    // On the command line a misspelt fluid still gives status 1, as in a fit file: the arguments
    // are well formed and the lookup fails. Status 64 is kept for arguments that do not fit
    // together, as in the three runs that follow.
    const RunResult p = run_vlefit(dir, {"properties", "--database", "watr", "--T", "300"});
    EXPECT_EQ(p.status, 1);
    EXPECT_NE(p.errors.find("no fluid \"watr\" in the parameter database (close: \"water\""), std::string::npos) << p.errors;
    const RunResult both = run_vlefit(dir, {"properties", "fit.toml", "--database", "water", "--T", "300"});
    EXPECT_EQ(both.status, 64);
    const RunResult neither = run_vlefit(dir, {"properties", "--T", "300"});
    EXPECT_EQ(neither.status, 64);
    EXPECT_NE(neither.errors.find("properties needs a FILE or --database FLUID"), std::string::npos) << neither.errors;
    // --family selects among database entries, so together with a FILE, which states its own
    // model, it is a usage error.
    const RunResult family = run_vlefit(dir, {"properties", "fit.toml", "--family", "SAFT", "--T", "300"});
    EXPECT_EQ(family.status, 64);
    fs::remove_all(dir);
}

TEST(DatabaseStart, AnotherProgramsFileStartsAFitAndGivesProperties) {
    const fs::path dir = folder("foreign");
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "Methane.csv", dir / "Methane.csv");
    const std::string data = "\n[[data]]\nfile = \"Methane.csv\"\n";
    // The record holds the numbers of typed.toml under the other program's keys: sigma has to
    // arrive as sigma_A and epsilon_k as u0_K for the two fits to agree.
    write(dir / "m.json", R"([{"identifier": {"name": "methane"}, "molarweight": 16.043, "m": 1.0, "sigma": 3.7039,
                             "epsilon_k": 150.03}])");
    write(dir / "typed.toml", "[model]\ndispersion = \"PC\"\n\n[parameters]\nm = 1.0\nsigma_A = 3.7039\nu0_K = 150.03\n" + data);
    write(dir / "feos.toml", "[model]\ndispersion = \"PC\"\n\n[parameters]\nstart_from = \"feos:m.json\"\n" + data);
    const RunResult typed = run_vlefit(dir, {"fit", "typed.toml", "--json", "typed.json"});
    // The export written by this run is the input of the properties run further down, so this fit
    // has to come first.
    const RunResult feos = run_vlefit(dir, {"fit", "feos.toml", "--json", "feos.json", "--export", "clapeyron:c.csv"});
    ASSERT_EQ(typed.status, 0) << typed.errors;
    ASSERT_EQ(feos.status, 0) << feos.errors;
    const nlohmann::json a = read_json(dir / "typed.json")["parameters"];
    const nlohmann::json b = read_json(dir / "feos.json")["parameters"];
    for (auto it = a.begin(); it != a.end(); ++it)
        EXPECT_EQ(b[it.key()]["value"].get<double>(), it.value()["value"].get<double>()) << it.key();
    // The fitted set's Clapeyron export gives the fit's own properties.
    const RunResult p = run_vlefit(dir, {"properties", "clapeyron:c.csv", "--T", "150", "--json", "p.json"});
    ASSERT_EQ(p.status, 0) << p.errors;
    // Exact equality asks the CSV to carry m with enough digits to restore the same double when it
    // is read back.
    EXPECT_EQ(read_json(dir / "p.json")["parameters"]["m"].get<double>(), b["m"]["value"].get<double>());
    // The record describes a SAFT model with PC dispersion while the file asks for SAFT-VR Mie, so
    // the numbers must not be taken over, even though both models have a parameter m.
    write(dir / "wrong.toml", "[model]\nfamily = \"SAFT-VR Mie\"\n\n[parameters]\nstart_from = \"feos:m.json\"\n" + data);
    const RunResult wrong = run_vlefit(dir, {"fit", "wrong.toml"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.errors.find("wrong.toml, line 5: [parameters] start_from: the record is of another model (SAFT, "
                                "dispersion PC"),
              std::string::npos)
        << wrong.errors;
    fs::remove_all(dir);
}
