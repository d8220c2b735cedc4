// The documents a fit file names: inside its folder (or the --out folder),
// never onto the run's inputs, never two on one file, an existing file
// replaced only when vlefit wrote it (or with --force); the names it gives
// written so that every format stays well formed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/first_family.hpp"
#include "common/run_vlefit.hpp"
#include "report/html_reader.hpp"
#include "report/report_origin.hpp"
#include "report/svg_reader.hpp"

using namespace vlefit;
using namespace vlefit::testing_support;
namespace fs = std::filesystem;

namespace {

// The file is read in binary so that comparisons see its exact bytes. A file that cannot be opened
// gives an empty string, not an error.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string model_and_data = R"([model]
dispersion = "PC"
molar_mass_g_per_mol = 16.043
[parameters]
m = 1.0
sigma_A = 3.7
u0_K = 150.0
[[data]]
file = "w.txt"
)";

// Tests put this text where a document would go and later compare it; it has to be something
// vlefit does not recognise as its own output.
const std::string decoy = "a file of someone else\n";

// A project folder proj/ with a fit file (`output` its [output] table's
// lines) and its data, beside a folder outside/ holding decoy.txt.
struct Project {
    // top must be declared before proj and outside, because members are initialised in the order
    // of their declaration and the other two are built from it.
    fs::path top = temporary_folder("places");
    fs::path proj = top / "proj";
    fs::path outside = top / "outside";
    explicit Project(const std::string& output, const std::string& model = model_and_data) {
        fs::create_directories(proj);
        fs::create_directories(outside);
        // The data file is copied, so a run that did write over its input would damage only the
        // temporary folder.
        fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "Methane_webbook.txt", proj / "w.txt");
        write_file(outside / "decoy.txt", decoy);
        write_file(proj / "fit.toml", model + "[output]\n" + output + "\n");
    }
    // Symbolic links in the folder are removed as links and not followed. As a destructor it also
    // runs when an ASSERT leaves the test early.
    ~Project() { fs::remove_all(top); }
    // The run is started in top with the full path of the fit file, so a document that appears in
    // proj shows that its name was taken from the fit file's folder and not from the working
    // folder.
    RunResult fit(std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"fit", (proj / "fit.toml").string()};
        args.insert(args.end(), more.begin(), more.end());
        return run_vlefit(top, args);
    }
};

TEST(OutputPlaces, RefusedBeforeAnythingIsComputedAndNothingIsWritten) {
    // Status 1 stands for a name that the rules forbid, status 2 for an existing file that vlefit
    // did not write. In output and message, TOP stands for the temporary folder, whose path is
    // known only when the test runs. arrange prepares links or files in the project, or is null
    // when the plain project will do.
    const struct {
        const char* name;
        std::string output;
        void (*arrange)(const Project&);
        int status;
        const char* message;
    } cases[] = {
        {"itself", "json = \"fit.toml\"", nullptr, 1, "json \"fit.toml\": is the fit file of this run"},
        {"its data", "csv = \"w.txt\"", nullptr, 1, "csv \"w.txt\": is the [[data]] file of line 8 of this run"},
        {"its data by another spelling", "csv = \"sub/../w.txt\"",
         [](const Project& p) { fs::create_directories(p.proj / "sub"); }, 1, "is the [[data]] file of line 8"},
        {"its data through a hard link", "html = \"hard.html\"",
         [](const Project& p) { fs::create_hard_link(p.proj / "w.txt", p.proj / "hard.html"); }, 1,
         "is the [[data]] file of line 8"},
        {"its data through a symbolic link", "export = [\"feos:l.json\"]",
         [](const Project& p) { fs::create_symlink("w.txt", p.proj / "l.json"); }, 1, "is the [[data]] file of line 8"},
        {"climbing out", "csv = \"../outside/new.csv\"", nullptr, 1,
         "csv \"../outside/new.csv\": leads to \"TOP/outside/new.csv\", outside the fit file's folder \"TOP/proj\""},
        {"an absolute path", "json = \"TOP/outside/new.json\"", nullptr, 1,
         "an absolute path; a fit file's documents go into the fit file's folder \"TOP/proj\" or below it"},
        {"a link inside to a file outside", "json = \"link.json\"",
         [](const Project& p) { fs::create_symlink("../outside/decoy.txt", p.proj / "link.json"); }, 1,
         "leads to \"TOP/outside/decoy.txt\", outside"},
        {"a dangling link inside to a place outside", "json = \"link.json\"",
         [](const Project& p) { fs::create_symlink("../outside/new.json", p.proj / "link.json"); }, 1,
         "leads to \"TOP/outside/new.json\", outside"},
        {"a folder link inside to a folder outside", "export = [\"clapeyron:out/c.csv\"]",
         [](const Project& p) { fs::create_directory_symlink("../outside", p.proj / "out"); }, 1,
         "leads to \"TOP/outside/c.csv\", outside"},
        {"a figure folder outside", "plot = \"../outside/figs\"", nullptr, 1,
         "plot \"../outside/figs\": leads to \"TOP/outside/figs\", outside"},
        {"a figure in the folder linked outside", "plot = \"figs\"",
         [](const Project& p) {
             // A relative link is resolved from the folder that holds it, so from proj/figs it
             // takes two steps up to reach outside/.
             fs::create_directories(p.proj / "figs");
             fs::create_symlink("../../outside/decoy.txt", p.proj / "figs" / "deviations.svg");
         },
         1, "its file \"figs/deviations.svg\" leads to \"TOP/outside/decoy.txt\", outside"},
        {"a NUL in the name", "json = \"r.json\\u0000/../../outside/x\"", nullptr, 1,
         "json \"r.json\\x00/../../outside/x\": a file name cannot hold the character U+0000"},
        {"an escape sequence in the name", "csv = \"\\u001b[2J/../../x\\\"y.csv\"", nullptr, 1,
         "csv \"\\x1b[2J/../../x\\\"y.csv\": leads to \"TOP/x\\\"y.csv\", outside"},
        {"two keys, one file", "json = \"results.json\"\ncsv = \"./results.json\"", nullptr, 1,
         "csv \"./results.json\": names the same file as [output] json \"results.json\""},
        {"a page among the figures", "plot = \"figs\"\nhtml = \"figs/coexistence.svg\"", nullptr, 1,
         "html \"figs/coexistence.svg\": names the same file as [output] plot \"figs/coexistence.svg\""},
        {"a file of another program", "csv = \"mine.csv\"",
         [](const Project& p) { write_file(p.proj / "mine.csv", decoy); }, 2,
         "csv \"mine.csv\": the file exists and was not written by vlefit; it is replaced only with --force"},
        {"a figure of another program", "plot = \"figs\"",
         [](const Project& p) {
             // Only one of the figure folder's files belongs to another program, and that is
             // enough to refuse the run.
             fs::create_directories(p.proj / "figs");
             write_file(p.proj / "figs" / "model_curve.csv", decoy);
         },
         2, "its file \"figs/model_curve.csv\" exists and was not written by vlefit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output = c.output;
        // The project is made with an empty [output] table first, because the text to put for TOP
        // exists only once its folder does; the fit file is then written again with the real
        // entries.
        Project p("");
        // The search starts from the beginning after each replacement, so the loop ends only if
        // the folder's own path does not contain TOP.
        for (size_t at; (at = output.find("TOP")) != std::string::npos;) output.replace(at, 3, p.top.string());
        write_file(p.proj / "fit.toml", model_and_data + "[output]\n" + output + "\n");
        // This comes after the fit file is in place, since some cases link to files of the
        // project, and before the contents are recorded for the comparison below.
        if (c.arrange) c.arrange(p);
        const std::string fit_before = read_text(p.proj / "fit.toml");
        const std::string data_before = read_text(p.proj / "w.txt");
        const RunResult r = p.fit();
        EXPECT_EQ(r.status, c.status) << r.errors;
        std::string message = c.message;
        for (size_t at; (at = message.find("TOP")) != std::string::npos;) message.replace(at, 3, p.top.string());
        EXPECT_NE(r.errors.find(message), std::string::npos) << r.errors;
        // Finding the text at position 0 means that the message begins with the program, the fit
        // file and the word line.
        EXPECT_EQ(r.errors.find("vlefit: " + (p.proj / "fit.toml").string() + ", line "), 0u) << r.errors;
        EXPECT_EQ(r.console, "");  // nothing read beyond the fit file, nothing computed
        EXPECT_EQ(read_text(p.proj / "fit.toml"), fit_before);
        // For the cases with a hard or symbolic link this also shows that nothing was written
        // through the link, because both names lead to the same content.
        EXPECT_EQ(read_text(p.proj / "w.txt"), data_before);
        EXPECT_EQ(read_text(p.outside / "decoy.txt"), decoy);
        EXPECT_FALSE(fs::exists(p.outside / "new.csv") || fs::exists(p.outside / "new.json") ||
                     fs::exists(p.outside / "c.csv") || fs::exists(p.outside / "figs"));
        // In the case of two keys on one file, the json entry would be allowed by itself; it must
        // not be written before the clash with csv is noticed.
        EXPECT_FALSE(fs::exists(p.proj / "results.json"));
    }
}

// The fit files of tests/data/output_places: one names itself and its data
// file, one exports onto its own start_from record.
TEST(OutputPlaces, AFitFileNeverWritesOverItsOwnInputs) {
    const fs::path dir = temporary_folder("own-inputs");
    for (const char* name : {"self_overwrite.toml", "onto_record.toml"})
        fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "output_places" / name, dir / name);
    // The copy gets the lower-case name that the fit file uses and that the message below quotes.
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "Methane_webbook.txt", dir / "methane_webbook.txt");
    // The record to start from: this program's own export of a first fit.
    ASSERT_EQ(run_vlefit(dir, {"fit", "self_overwrite.toml", "--json", "first.json", "--csv", "first.csv", "--export",
                               "json:rec.json"})
                  .status,
              0);
    // The contents are recorded after the first fit, which had to succeed to make the record, and
    // before the runs that must be refused.
    const std::string fit = read_text(dir / "self_overwrite.toml"), data = read_text(dir / "methane_webbook.txt"),
                      record = read_text(dir / "rec.json");
    // Without options both entries of the fit file are in force, and the json entry is the one
    // reported.
    RunResult r = run_vlefit(dir, {"fit", "self_overwrite.toml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("[output] json \"self_overwrite.toml\": is the fit file of this run"), std::string::npos)
        << r.errors;
    // With json overridden by the command line, csv onto the data file is next.
    r = run_vlefit(dir, {"fit", "self_overwrite.toml", "--json", "r.json", "--force", "--allow-outside"});
    // --force and --allow-outside were both given, yet the run is refused: they lift the rules on
    // existing files and on folders, not the one that protects inputs.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("[output] csv \"methane_webbook.txt\": is the [[data]] file of line 8 of this run"),
              std::string::npos)
        << r.errors;
    // rec.json was written by vlefit, so it could be replaced as a document, but here it is also
    // the record the fit starts from.
    r = run_vlefit(dir, {"fit", "onto_record.toml", "--force"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("[output] export \"json:rec.json\": is the start_from record of this run"),
              std::string::npos)
        << r.errors;
    EXPECT_EQ(read_text(dir / "self_overwrite.toml"), fit);
    EXPECT_EQ(read_text(dir / "methane_webbook.txt"), data);
    EXPECT_EQ(read_text(dir / "rec.json"), record);
    fs::remove_all(dir);
}

TEST(OutputPlaces, TheCommandLineDecidesOtherwise) {
    {  // --allow-outside: a place outside; --force: a file of another program.
        Project p("csv = \"../outside/decoy.txt\"");
        // --allow-outside lifts only the rule about the folder. The file there is still another
        // program's, so the status changes from 1 to 2 and the content stays.
        RunResult r = p.fit({"--allow-outside"});
        EXPECT_EQ(r.status, 2) << r.errors;
        EXPECT_NE(r.errors.find("exists and was not written by vlefit"), std::string::npos) << r.errors;
        EXPECT_EQ(read_text(p.outside / "decoy.txt"), decoy);
        r = p.fit({"--allow-outside", "--force"});
        EXPECT_EQ(r.status, 0) << r.errors;
        // rfind with position 0 tests only the start of the text, so this checks that the decoy
        // has been replaced by the CSV's header line.
        EXPECT_EQ(read_text(p.outside / "decoy.txt").rfind("set,T_K,", 0), 0u);
    }
    {  // --out DIR: the documents go there, and must stay there.
        // One entry lies directly in the output folder and one in a subfolder, which is made
        // before the run.
        Project p("json = \"r.json\"\nexport = [\"teqp:sub/t.json\"]");
        fs::create_directories(p.top / "out" / "sub");
        RunResult r = p.fit({"--out", (p.top / "out").string()});
        EXPECT_EQ(r.status, 0) << r.errors;

        EXPECT_TRUE(fs::exists(p.top / "out" / "r.json"));
        EXPECT_TRUE(fs::exists(p.top / "out" / "sub" / "t.json"));
        // Besides the documents named in the fit file, a run with --out leaves its own output.txt
        // in that folder.
        EXPECT_TRUE(fs::exists(p.top / "out" / "output.txt"));
        EXPECT_FALSE(fs::exists(p.proj / "r.json"));
        write_file(p.proj / "fit.toml", model_and_data + "[output]\njson = \"r.json\"\n");
        r = p.fit({"--out", (p.top / "new" / "").string()});  // a folder the run makes, named with its '/'
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_TRUE(fs::exists(p.top / "new" / "r.json"));
        // Seen from out/ this name leads into proj/, the fit file's own folder. It is refused all
        // the same, because with --out the documents must stay in the folder given there.
        write_file(p.proj / "fit.toml", model_and_data + "[output]\njson = \"../proj/r.json\"\n");
        r = p.fit({"--out", (p.top / "out").string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find("outside the --out folder"), std::string::npos) << r.errors;
        // The run itself writes output.txt into the --out folder, so an entry of that name would
        // put two documents on one file.
        write_file(p.proj / "fit.toml", model_and_data + "[output]\njson = \"output.txt\"\n");
        r = p.fit({"--out", (p.top / "out").string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find("names the same file as output.txt of --out"), std::string::npos) << r.errors;
    }
    {  // An entry the command line overrides is neither written nor checked.
        Project p("json = \"/etc/passwd\"");
        // The path given to --json lies outside proj/ and is accepted without --allow-outside: the
        // folder rule binds the names in the fit file, not those typed on the command line.
        const RunResult r = p.fit({"--json", (p.top / "mine.json").string()});
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_TRUE(fs::exists(p.top / "mine.json"));
    }
}

// A keyboard whose first read (the run's first pause, once the places are
// checked) puts another program's file where a document goes.
class PlantingKeyboard : public std::streambuf {
public:
    explicit PlantingKeyboard(fs::path where) : where_(std::move(where)) {}
    bool planted = false;

protected:
    // The stream calls this when it has no characters to give. The file is written before the end
    // of input is returned, so it is in place when the run goes on, and the flag keeps later reads
    // from writing it again.
    int_type underflow() override {
        if (!planted) write_file(where_, decoy);
        planted = true;
        return traits_type::eof();
    }

private:
    fs::path where_;
};

TEST(OutputPlaces, AFileThatTakesADocumentsPlaceDuringTheFitIsNotReplaced) {
    for (const char* output : {"csv = \"r.csv\"", "plot = \"figs\""}) {
        SCOPED_TRACE(output);
        Project p(output);
        const bool figures = std::string(output).find("plot") != std::string::npos;
        // For the figures the file is planted inside the folder, under the name of one of the
        // plots.
        const fs::path place = figures ? p.proj / "figs" / "deviations.svg" : p.proj / "r.csv";
        // The string must be kept in a variable, because argv holds a pointer into it.
        const std::string fit = (p.proj / "fit.toml").string();
        const char* argv[] = {"vlefit", "fit", fit.c_str(), "--pause"};
        std::ostringstream console, errors;
        const ParsedCommandLine parsed = parse_command_line(4, argv, console, errors);
        PlantingKeyboard planting(place);
        std::istream keyboard(&planting);
        // run_fit is called directly, not through run_vlefit, so that the test can hand in its own
        // keyboard stream. The places have passed the first check by the time the pause reads from
        // it, so only a second check just before writing can find the planted file.
        const int status = run_fit(RunEnvironment{p.top.string(), console, errors, keyboard, parsed.options});
        EXPECT_TRUE(planting.planted);
        EXPECT_NE(console.str().find("Optimization done"), std::string::npos);  // refused after the fit
        EXPECT_EQ(status, 2) << errors.str();
        EXPECT_NE(errors.str().find("exists and was not written by vlefit"), std::string::npos) << errors.str();
        EXPECT_EQ(read_text(place), decoy);
    }
}

// Every document a fit file can ask for is recognised as vlefit's, so that
// the next run replaces it; the same file with other content is not.
TEST(OutputPlaces, ItsOwnFilesOfEveryFormatAreReplaced) {
    // The entries together ask for the results in JSON and CSV, the figures, the page and the four
    // export formats, so the list below covers them all.
    Project p(R"(json = "r.json"
csv = "r.csv"
plot = "figs"
html = "r.html"
export = ["feos:feos.json", "clapeyron:clap.csv", "teqp:teqp.json", "json:rec.json"])");
    RunResult r = p.fit();
    ASSERT_EQ(r.status, 0) << r.errors;
    const char* files[] = {"r.json", "r.csv", "r.html", "feos.json", "clap.csv", "teqp.json", "rec.json",
                           "figs/vapour_pressure.svg", "figs/coexistence.svg", "figs/deviations.svg",
                           "figs/model_curve.csv"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(written_by_this_program((p.proj / file).string()));
    }
    // The second run finds all its documents in place and must replace them without --force.
    r = p.fit();
    EXPECT_EQ(r.status, 0) << r.errors;
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::string text = read_text(p.proj / file);
        // Another program's file of that name: the same text in a list, or
        // with its first line changed.
        const std::string changed = text[0] == '{' || text[0] == '[' ? "[" + text + "]" : "x" + text;
        write_file(p.proj / file, changed);
        EXPECT_FALSE(written_by_this_program((p.proj / file).string()));
        // Ten of the eleven files are still vlefit's own; the one changed file is enough to refuse
        // the whole run.
        r = p.fit();
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.errors.find("exists and was not written by vlefit"), std::string::npos) << r.errors;
        EXPECT_EQ(read_text(p.proj / file), changed);
        // The original text is put back so that the next pass again has a single foreign file.
        write_file(p.proj / file, text);
    }
}

// A fluid name carrying quotes, a line break, a backslash, a command and
// markup stays text in every format.
TEST(OutputPlaces, AHostileNameStaysTextInEveryFormat) {
    const std::string name = R"(a\"b'c\\d\n$(touch pwned)`id`;<x>&amp;</title><script>--> ]]>\u0007,e)";
    std::string model = model_and_data;
    // The new line goes in after the first line break, directly below [model], so the name belongs
    // to that table.
    model.insert(model.find('\n') + 1, "name = \"" + name + "\"\n");
    Project p(R"(json = "r.json"
csv = "r.csv"
plot = "figs"
html = "r.html"
export = ["feos:feos.json", "clapeyron:clap.csv", "teqp:teqp.json", "json:rec.json"])",
              model);
    const RunResult r = p.fit();
    ASSERT_EQ(r.status, 0) << r.errors;
    // The name as the exports give it: its control characters replaced.
    const std::string shown = "a\"b'c\\d\xEF\xBF\xBD$(touch pwned)`id`;<x>&amp;</title><script>--> ]]>\xEF\xBF\xBD,e";
    // Parsing is itself a check, since nlohmann::json throws if a quote or backslash of the name
    // has broken the document.
    const auto json = [&](const char* file) { return nlohmann::json::parse(read_text(p.proj / file)); };
    EXPECT_EQ(json("feos.json")[0]["identifier"]["name"], shown);
    EXPECT_EQ(json("teqp.json")["model"]["coeffs"][0]["name"], shown);
    EXPECT_EQ(json("rec.json")["name"], shown);
    EXPECT_TRUE(json("r.json").is_object());
    // Clapeyron's CSV: four lines of eight fields, the name one quoted field.
    const std::string clap = read_text(p.proj / "clap.csv");
    // The small CSV reader below starts with one row holding one empty field and appends to the
    // last field of the last row.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < clap.size(); ++i) {
        const char c = clap[i];
        // Inside quotes a doubled quote stands for one quote character: "a""b" is read as a"b.
        // This must be tested before the next branch, which would take the first of the pair for
        // the end of the field.
        if (quoted && c == '"' && i + 1 < clap.size() && clap[i + 1] == '"') rows.back().back() += clap[++i];
        else if (c == '"') quoted = !quoted;
        else if (!quoted && c == ',') rows.back().emplace_back();
        else if (!quoted && c == '\n') rows.emplace_back(1);
        else rows.back().back() += c;
    }
    // The line break at the end of the file has opened one more row, which holds no data.
    rows.pop_back();
    ASSERT_EQ(rows.size(), 4u);
    // The name contains a comma, so a field that was not quoted would give its row more than eight
    // fields.
    for (const auto& row : rows) EXPECT_EQ(row.size(), 8u);
    EXPECT_EQ(rows[3][0], shown);
    // The figures and the page are well-formed, the name text within them.
    for (const char* figure : {"figs/vapour_pressure.svg", "figs/coexistence.svg", "figs/deviations.svg"}) {
        const std::string svg = read_text(p.proj / figure);
        // Without the recovery option libxml2 returns null for a document that is not well-formed,
        // so the pointer is the result of the test. The caller owns the document and must free it.
        xmlDoc* doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), figure, "UTF-8",
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        EXPECT_NE(doc, nullptr) << figure;
        if (doc) xmlFreeDoc(doc);
    }
    const test_report::HtmlPage page = test_report::read_html(read_text(p.proj / "r.html"));
    EXPECT_TRUE(page.well_formed);
    // A script element would mean that the name had been read as markup. The single title shows
    // that the </title> inside the name opened no way for a second one.
    EXPECT_EQ(page.count("script"), 0);
    EXPECT_EQ(page.count("title"), 1);
    // If the name had reached a shell, $(touch pwned) would have made this file in the working
    // folder, either the project's or the one above it.
    EXPECT_FALSE(fs::exists(p.proj / "pwned") || fs::exists(p.top / "pwned"));
}

// A fit file whose name is not UTF-8 (Latin-1 "Méthane.toml") names the
// fluid: its exports and the properties document carry U+FFFD for the byte.
TEST(OutputPlaces, ANameThatIsNotUtf8) {
    const fs::path dir = temporary_folder("latin1");
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "Methane_webbook.txt", dir / "w.txt");
    // The byte E9 announces a longer sequence in UTF-8, but the t after it cannot continue one, so
    // the name is invalid as UTF-8.
    const std::string file = "M\xE9thane.toml";
    // The model gives no name, so the fluid takes its name from that of the fit file.
    write_file(dir / file, model_and_data);
    for (const char* format : {"json", "feos", "teqp", "clapeyron"}) {
        SCOPED_TRACE(format);
        const RunResult r = run_vlefit(dir, {"fit", file, "--export", std::string(format) + ":e_" + format});
        EXPECT_EQ(r.status, 0) << r.errors;
        // EF BF BD are the three UTF-8 bytes of U+FFFD, the replacement character.
        EXPECT_NE(read_text(dir / (std::string("e_") + format)).find("M\xEF\xBF\xBDthane"), std::string::npos);
    }
    RunResult r = run_vlefit(dir, {"properties", file, "--T", "100", "--json", "p.json"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(nlohmann::json::parse(read_text(dir / "p.json"))["fluid"], "M\xEF\xBF\xBDthane");
    // The documents and figures name the fit file too.
    r = run_vlefit(dir, {"fit", file, "--json", "r.json", "--csv", "r.csv", "--plot", "figs", "--html", "r.html"});
    EXPECT_EQ(r.status, 0) << r.errors;
    // nlohmann::json rejects invalid UTF-8 when parsing, so a raw E9 byte in the document would
    // make this line throw.
    EXPECT_TRUE(nlohmann::json::parse(read_text(dir / "r.json")).is_object());
    EXPECT_TRUE(test_report::read_html(read_text(dir / "r.html")).well_formed);
    const std::string svg = read_text(dir / "figs" / "vapour_pressure.svg");
    xmlDoc* doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "figure.svg", "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    EXPECT_NE(doc, nullptr);
    if (doc) xmlFreeDoc(doc);
    fs::remove_all(dir);
}

}  // namespace

namespace {

// A mixture's documents follow the same rules, its components' results
// documents among the inputs; a batch writes none of a fit file's own.
TEST(OutputPlaces, AMixtureFitFile) {
    const fs::path dir = temporary_folder("mixture-places");
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "mixtures/Methane+Ethane-200K.csv", dir / "data.csv");
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "Methane_webbook.txt", dir / "w.txt");
    write_file(dir / "pure.toml", model_and_data);
    // This fit makes the results document that the methane component below reads, so it has to
    // succeed before any mixture run.
    ASSERT_EQ(run_vlefit(dir, {"fit", "pure.toml", "--json", "methane.json"}).status, 0);
    const std::string components = R"([[component]]
name = "methane"
result = "methane.json"
[[component]]
name = "ethane"
dispersion = "PC"
m = 1.6069
sigma_A = 3.5206
u0_K = 191.42
[mixture]
kij = 0.0
[[data]]
file = "data.csv"
[output]
)";
    write_file(dir / "mix.toml", components + "json = \"mix.json\"\ncsv = \"mix.csv\"\nplot = \"figs\"\n");
    for (int run = 0; run < 2; ++run) {  // the second replaces the first's documents
        const RunResult r = run_vlefit(dir, {"fit", "mix.toml"});
        EXPECT_EQ(r.status, 0) << r.errors;
    }
    for (const char* file : {"mix.json", "mix.csv", "figs/pxy_200K.svg"})
        EXPECT_TRUE(written_by_this_program((dir / file).string())) << file;
    // The figures of a mixture are checked like those of a pure fluid: one foreign pxy file in the
    // folder refuses the run.
    write_file(dir / "figs" / "pxy_250K.svg", decoy);
    RunResult r = run_vlefit(dir, {"fit", "mix.toml"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("its file \"figs/pxy_250K.svg\" exists and was not written by vlefit"), std::string::npos)
        << r.errors;
    // The foreign file is taken away so that it cannot be the cause of a later refusal.
    fs::remove(dir / "figs" / "pxy_250K.svg");

    const std::string methane = read_text(dir / "methane.json");
    // vlefit wrote methane.json, so the rule on foreign files would let it be replaced; it is
    // refused with status 1 because this run reads it as a component's input.
    write_file(dir / "mix.toml", components + "json = \"methane.json\"\n");
    r = run_vlefit(dir, {"fit", "mix.toml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("is the results document of the [[component]] of line 1 of this run"), std::string::npos)
        << r.errors;
    EXPECT_EQ(read_text(dir / "methane.json"), methane);
    write_file(dir / "mix.toml", components + "csv = \"../mix.csv\"\n");
    r = run_vlefit(dir, {"fit", "mix.toml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("outside the fit file's folder"), std::string::npos) << r.errors;

    // The batch decides where documents go: the fit file's are passed over.
    write_file(dir / "mix.toml", components + "json = \"batch.json\"\n");
    // The same fit file would write batch.json in an ordinary fit; under batch the entry is
    // ignored and the run still succeeds.
    r = run_vlefit(dir, {"batch", "mix.toml", "--out", "b"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_FALSE(fs::exists(dir / "batch.json"));
    fs::remove_all(dir);
}

}  // namespace
