// Files that someone else wrote: what a fit file names is read only if it is a
// regular file of a sane size, a file that is not a table is not quoted, and
// toml++ never sees the characters that are undefined behaviour in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "common/run_vlefit.hpp"
#include "data/data_table.hpp"
#include "fitfile/fit_file.hpp"
#include "fitfile/toml_check.hpp"

using namespace vlefit;
using testing_support::run_vlefit;
using testing_support::RunResult;
namespace fs = std::filesystem;

namespace {

const fs::path data_dir = VLEFIT_DATA_DIR;
const fs::path source_dir = VLEFIT_SOURCE_DIR;

void write(const fs::path& path, const std::string& text) { testing_support::write_file(path, text); }

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string model = "[model]\ndispersion = \"PC\"\n[parameters]\nm = 1.0\nsigma_A = 3.7\nu0_K = 150.0\n";

// Each refused before anything is read from it, or read no further than its
// limit; nothing is quoted of a file that is not a table.
TEST(HostileInputs, WhatAFitFileNamesIsReadOnlyIfItIsARegularFileOfItsKind) {
    const fs::path root = testing_support::temporary_folder("hostile");
    const fs::path dir = root / "proj";
    fs::create_directories(dir);
    fs::create_directories(root / "outside");
    write(root / "outside/secret.txt", "root:$6$SECRETHASHabcdef1234567890:19000:0:99999:7:::\n");
    write(root / "outside/secret.json", "{\"password\": \"SECRET\"}\n");
    ASSERT_EQ(mkfifo((dir / "fifo.csv").c_str(), 0644), 0);
    fs::copy_file(data_dir / "Methane.csv", dir / "Methane.csv");
    struct Case {
        const char* name;
        std::string fit_file;
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::string data = "[[data]]\nfile = \"Methane.csv\"\n";
    const Case cases[] = {
        {"another file as data", model + "[[data]]\nfile = \"../outside/secret.txt\"\n", {}, exit_deck_error,
         "../outside/secret.txt, line 1: not a data table"},
        {"a device as data", model + "[[data]]\nfile = \"/dev/zero\"\n", {}, exit_deck_error,
         "/dev/zero: is a character device, not a regular file: a data table named in another file must be a "
         "regular file (the [[data]] of "},
        {"a FIFO as data", model + "[[data]]\nfile = \"fifo.csv\"\n", {}, exit_deck_error,
         "fifo.csv: is a FIFO, not a regular file"},
        {"a device as start_from", "[model]\ndispersion = \"PC\"\n[parameters]\nstart_from = \"/dev/zero\"\n" + data, {},
         exit_deck_error, "start_from: /dev/zero: is a character device, not a regular file: a parameter record"},
        {"another JSON file as start_from",
         "[model]\ndispersion = \"PC\"\n[parameters]\nstart_from = \"../outside/secret.json\"\n" + data, {},
         exit_deck_error, "secret.json: key \"format\": is missing"},
        {"a device as the states", model, {"properties", "fit.toml", "--states", "/dev/zero"}, exit_deck_error,
         "/dev/zero: is longer than the limit of 16777216 bytes (16 MiB) for a states file"},
        {"another file as the states", model, {"properties", "fit.toml", "--states", "../outside/secret.txt"},
         exit_deck_error, "../outside/secret.txt, line 1: not a states file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(dir / "fit.toml", c.fit_file);
        const RunResult r = run_vlefit(dir, c.args.empty() ? std::vector<std::string>{"fit", "fit.toml"} : c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(holds(r.errors, c.message)) << r.errors;
        EXPECT_FALSE(holds(r.errors + r.console, "SECRET")) << r.errors;
    }
    fs::remove_all(root);
}

// toml++ 3.3.0's undefined whitespace table: the shared reproducers, each an
// error with its line and column before toml++ is called (run under the
// sanitizers, the test fails if toml++ is reached with one of them).
TEST(HostileInputs, CharactersOutsideStringsAreRefusedBeforeTomlxxSeesThem) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(data_dir / "toml_unreachable")) files.push_back(e.path());
    ASSERT_EQ(files.size(), 12u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        try {
            parse_fit_file(text, "x.toml");
            ADD_FAILURE() << "accepted";
        } catch (const FitFileError& e) {
            const std::string what = e.what();
            EXPECT_TRUE(holds(what, "x.toml, line 1, column ")) << what;
            EXPECT_TRUE(holds(what, ": not a TOML file: the character U+")) << what;
            EXPECT_TRUE(holds(what, " outside a quoted string")) << what;
        }
    }
    struct Bad {
        const char* name;
        std::string text;
        const char* message;
    };
    const Bad bad[] = {
        {"a key", "[model]\n\xc3\xa9 = 1\n", "x.toml, line 2, column 1: not a TOML file: the character U+00E9"},
        {"a value", "[model]\ndispersion = \"PC\"\nu0_K = \xc2\xb5" "1\n", "line 3, column 8: not a TOML file: the character U+00B5"},
        {"after a value", "x = 1 \xc3\xa9\n", "line 1, column 7: not a TOML file: the character U+00E9"},
        {"after the last line", "x = 1\n\xc3\xa9", "line 2, column 1"},
        {"in a table header", "[mod\xc3\xa9l]\n", "line 1, column 5"},
        {"after a string", "x = \"a\"\xc3\xa9\n", "line 1, column 8"},
        {"after a multi-line string", "x = '''a''''\xc3\xa9\n", "line 1, column 13"},
        {"an escape", "x = \"\"\"\\\xc3\xa9\"\"\"\n", "line 1, column 9: not a TOML file: the character U+00E9 after a backslash"},
        {"after a backslash and spaces", "x = \"\"\"a\\  \xc3\xa9\"\"\"\n", "line 1, column 12"},
        {"not UTF-8", "# \xff\n", "line 1, column 3: not a TOML file: the file is not UTF-8 text (byte 0xFF)"},
        {"a surrogate", "x = \"\xed\xa0\x80\"\n", "line 1, column 6: not a TOML file: the file is not UTF-8 text"},
        // toml++ scans a value that begins with a digit or a sign to its end:
        // a quote in it opens no string.
        {"a quote after a number", "x = 0\"\xc3\xa9\"\n", "line 1, column 7: not a TOML file: the character U+00E9"},
        {"a quote after a decimal point", "x = 1.'\xc3\xa9'\n", "line 1, column 8: not a TOML file: the character U+00E9"},
        {"a quote after a sign", "x = -\"\xc3\xa9\"\n", "line 1, column 7"},
        {"in an array", "x = [1, 0\"\xc3\xa9\"]\n", "line 1, column 11"},
        {"in an inline table", "x = { a = 0\"\xc3\xa9\" }\n", "line 1, column 13"},
        // A date, a space and one digit: toml++ scans past the value's end.
        {"a date and a digit before a comment", "x = 1979-05-27 0#\xc3\xa9\n",
         "line 1, column 5: not a TOML file: a date, a space and one digit"},
        {"a date and a digit before a line", "x = 0081-04-$[ 0\n\"\xc3\xa9\" = 1\n", "line 1, column 5"},
        {"in an array", "x = [1979_-05-27 0]\n", "line 1, column 6"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        try {
            parse_fit_file(b.text, "x.toml");
            ADD_FAILURE() << "accepted";
        } catch (const FitFileError& e) {
            EXPECT_TRUE(holds(e.what(), b.message)) << e.what();
        }
    }
}

// Valid TOML with non-ASCII text in strings, quoted keys and comments reads as
// before; after a line-ending backslash the character is passed as its escape.
TEST(HostileInputs, NonAsciiTextInStringsAndCommentsIsValid) {
    struct Good {
        const char* name;
        std::string model_lines;
        std::string fluid;
    };
    const Good good[] = {
        {"basic string", "name = \"m\xc3\xa9thane \xc3\xbf \xe2\x82\xac \xef\xbb\xbf \xc2\xa0\"\n",
         "m\xc3\xa9thane \xc3\xbf \xe2\x82\xac \xef\xbb\xbf \xc2\xa0"},
        {"literal string", "name = 'm\xc3\xa9thane'  # comment \xc3\xa9 \xc2\xa0\n", "m\xc3\xa9thane"},
        {"multi-line literal", "name = '''\\\n\xc3\xa9'''\n", "\\\n\xc3\xa9"},
        {"multi-line basic", "name = \"\"\"\xc3\xa9\n\xc3\xbf\"\"\"\n", "\xc3\xa9\n\xc3\xbf"},
        {"line-ending backslash", "name = \"\"\"a\\\n   \n  \xc3\xa9t\xc3\xa9\"\"\"\n", "a\xc3\xa9t\xc3\xa9"},
        {"line-ending backslash, non-ASCII space", "name = \"\"\"a\\\n \xc2\xa0\xd0\xb6\"\"\"\n", "a\xd0\xb6"},
        {"escaped backslash", "name = \"\"\"\\\\\xc3\xa9\"\"\"\n", "\\\xc3\xa9"},
        {"quotes before the end", "name = \"\"\"a\"\"\"\"\"  # \xc3\xa9\n", "a\"\""},
        {"escapes", "name = \"\\u00e9\\\"\xc3\xa9\"\n", "\xc3\xa9\"\xc3\xa9"},
    };
    for (const Good& g : good) {
        SCOPED_TRACE(g.name);
        const std::string text = "\xef\xbb\xbf# \xc3\xa9\n[model]\n" + g.model_lines +
                                 "dispersion = \"PC\"\n\"k\xc3\xa9y\" = 1\n";
        // The quoted key is one the fit file does not know: it is toml++ that
        // read the file, and the reader that refused the key.
        try {
            parse_fit_file(text, "x.toml");
            ADD_FAILURE() << "accepted";
        } catch (const FitFileError& e) {
            EXPECT_TRUE(holds(e.what(), "unknown key \"k\xc3\xa9y\"")) << e.what();
        }
        const std::string fit = "\xef\xbb\xbf# \xc3\xa9\n[model]\n" + g.model_lines + "dispersion = \"PC\"\n";
        const FitFile f = parse_fit_file(fit, "x.toml");
        EXPECT_EQ(f.name, g.fluid);
    }
    // Where a quote opens a string: keys, table headers, values, arrays and
    // inline tables.
    const std::string places =
        "a = [\"\xc3\xa9\", '\xc3\xa9',\n  [\"\xc3\xa9\"], { b = \"\xc3\xa9\" }, # \xc3\xa9\n \"\xc3\xa9\"]\n"
        "[t.\"\xc3\xa9\" . 'k\xc3\xa9']\nc = { \"\xc3\xa9\" = \"\xc3\xa9\", d.\"\xc3\xa9\" = '\xc3\xa9' }\n"
        "[[u]]\n\"\xc3\xa9\".'\xc3\xa9' = 1979-05-27 07:32:00 # \xc3\xa9\n";
    const TomlCheck checked = check_toml_text(places);
    EXPECT_TRUE(checked.ok()) << checked.error << " at line " << checked.line << ", column " << checked.column;
    EXPECT_EQ(checked.text, places);
    // Invalid files on which toml++ 3.3.0 reaches one of its own assertions:
    // its error, as in a Release build (the sanitizer build aborted).
    for (const char* text : {"[.a]\n", "[[ .a]]\n", "[\r\n", "[#\n", "x = [}\n", "x = [1,}\n", "x = 1979-05-27 01\n",
                             "x = 0080-04-04tj\n", "x = 0084-04-00 8m\n"}) {
        SCOPED_TRACE(text);
        try {
            parse_fit_file(text, "x.toml");
            ADD_FAILURE() << "accepted";
        } catch (const FitFileError& e) {
            EXPECT_TRUE(holds(e.what(), "x.toml, line 1: not a TOML file: ")) << e.what();
        }
    }
    // The table's ranges, at their ends.
    for (unsigned cp : {0xA1u, 0x499u, 0x2C5Eu, 0x2FFFu, 0x3001u, 0x3057u, 0xFB26u, 0xFEFEu})
        EXPECT_TRUE(toml_whitespace_table_undefined(cp)) << cp;
    for (unsigned cp : {0xA0u, 0x49Au, 0x2C5Du, 0x3000u, 0x3058u, 0xFB25u, 0xFEFFu, 0x20ACu, 0x41u})
        EXPECT_FALSE(toml_whitespace_table_undefined(cp)) << cp;
}

// What a fit file's messages quote of it is short and escaped.
TEST(HostileInputs, ValuesAndKeysAreQuotedShortAndEscaped) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"[model]\ndispersion = \"\\u001b[2JPC\"\n", "[model] dispersion: \"\\x1B[2JPC\" is not \"PC\" or \"HR\""},
        {"[model]\ndispersion = \"" + std::string(80, 'P') + "\"\n", "\"" + std::string(60, 'P') + "\"... is not"},
        {"[model]\n\"a\\tb\" = 1\n", "unknown key \"a\\tb\""},
        {"[model]\ndispersion = \"PC\"\n[parameters]\n\"m\\r\" = 1\n", "unknown key \"m\\r\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            parse_fit_file(c.text, "x.toml");
            ADD_FAILURE() << "accepted";
        } catch (const FitFileError& e) {
            EXPECT_TRUE(holds(e.what(), c.message)) << e.what();
        }
    }
}

// The WebBook page as saved (examples/webbook_page): its caloric columns hold
// "undefined", which do not stop a fit of the saturation columns; in a column
// that is fitted, an undefined cell leaves its row out with a warning.
TEST(HostileInputs, WebBookPagesWithUndefinedCells) {
    const fs::path dir = testing_support::temporary_folder("webbook");
    for (const char* name : {"fit.toml", "methane_saturation.tsv"})
        fs::copy_file(source_dir / "examples/webbook_page" / name, dir / name);
    const RunResult r = run_vlefit(dir, {"fit", "fit.toml", "--json", "r.json"});
    EXPECT_EQ(r.status, exit_ok) << r.errors;
    EXPECT_TRUE(holds(r.console, "Data: 30 vapour pressures, 30 liquid densities\n")) << r.console;

    const FitFileInputs all =
        make_fit_file_inputs(parse_fit_file(model + "[[data]]\nfile = \"methane_saturation.tsv\"\n", (dir / "a.toml").string()));
    EXPECT_EQ(all.inputs.sets[vapour_pressure_set].points.size(), 30u);
    EXPECT_TRUE(all.warnings.empty());

    std::ifstream in(dir / "methane_saturation.tsv");
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two pressures undefined (the second and third rows).
    for (int row = 0, at = 0; row < 3; ++row) {
        at = static_cast<int>(page.find('\n', static_cast<size_t>(at))) + 1;
        if (row == 0) continue;
        const size_t tab = page.find('\t', static_cast<size_t>(at));
        const size_t next = page.find('\t', tab + 1);
        page.replace(tab + 1, next - tab - 1, "undefined");
    }
    write(dir / "gaps.tsv", page);
    const FitFileInputs gaps =
        make_fit_file_inputs(parse_fit_file(model + "[[data]]\nfile = \"gaps.tsv\"\n", (dir / "g.toml").string()));
    EXPECT_EQ(gaps.inputs.sets[vapour_pressure_set].points.size(), 28u);
    EXPECT_EQ(gaps.inputs.sets[liquid_density_set].points.size(), 30u);
    ASSERT_EQ(gaps.warnings.size(), 1u);
    EXPECT_EQ(gaps.warnings[0].code, "undefined-values");
    EXPECT_TRUE(holds(gaps.warnings[0].message,
                      "gaps.tsv, column 2 (\"Pressure (MPa)\"): 2 rows are \"undefined\" and left out of the vapour "
                      "pressures"))
        << gaps.warnings[0].message;
    // Not fitted, not read: the same gaps with only the densities asked for.
    const FitFileInputs densities = make_fit_file_inputs(
        parse_fit_file(model + "[[data]]\nfile = \"gaps.tsv\"\nsets = [\"rhoL\"]\n", (dir / "d.toml").string()));
    EXPECT_TRUE(densities.inputs.sets[vapour_pressure_set].points.empty());
    EXPECT_TRUE(densities.warnings.empty());
    fs::remove_all(dir);
}

TEST(HostileInputs, AFitTakesAtMostTheRowLimitOfAKind) {
    const fs::path dir = testing_support::temporary_folder("rows");
    for (const char* name : {"a.csv", "b.csv"}) {
        std::string table = "T_K,psat_kPa\n";
        for (int i = 0; i < 6000; ++i) table += std::to_string(100.0 + i * 1e-3) + ",30\n";
        write(dir / name, table);
    }
    const std::string two = model + "[[data]]\nfile = \"a.csv\"\n[[data]]\nfile = \"b.csv\"\n";
    try {
        make_fit_file_inputs(parse_fit_file(two, (dir / "fit.toml").string()));
        ADD_FAILURE() << "accepted";
    } catch (const FitFileError& e) {
        EXPECT_TRUE(holds(e.what(), "fit.toml: 12000 vapour pressures from the data files: a fit takes at most 10000 "
                                    "points of a kind"))
            << e.what();
    }
    EXPECT_EQ(make_fit_file_inputs(parse_fit_file(model + "[[data]]\nfile = \"a.csv\"\n", (dir / "fit.toml").string()))
                  .inputs.sets[vapour_pressure_set]
                  .points.size(),
              6000u);
    fs::remove_all(dir);
}

}  // namespace
