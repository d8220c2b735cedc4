// The command line's shortcuts (no arguments; --version alone; subcommands
// built only when named) give what the full parse gives.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/first_family.hpp"
#include "driver/command_line.hpp"

namespace vlefit {
namespace {

struct Parsed {
    ParsedCommandLine result;
    std::string out, errors;
};

Parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "vlefit");
    std::ostringstream out, errors;
    Parsed p{parse_command_line(static_cast<int>(args.size()), args.data(), out, errors), {}, {}};
    p.out = out.str();
    p.errors = errors.str();
    return p;
}

TEST(CommandLine, NoArgumentsIsTheClassicRunWithEveryDefault) {
    const Parsed p = parse({});
    const CommandLine defaults;
    const CommandLine& o = p.result.options;
    EXPECT_EQ(p.result.action, CommandAction::run);
    EXPECT_EQ(p.result.status, 0);
    EXPECT_EQ(o.deck, "input.TXT");
    EXPECT_FALSE(o.extended);
    EXPECT_FALSE(o.no_pause);  // the classic run pauses
    EXPECT_TRUE(o.out_dir.empty() && o.json_file.empty() && o.csv_file.empty() && o.plot_dir.empty() &&
                o.html_file.empty() && o.fit_file.empty());
    EXPECT_TRUE(o.exports.empty() && o.bound_changes.empty() && o.given.empty());
    EXPECT_EQ(o.fixed, defaults.fixed);
    EXPECT_EQ(o.bounded, defaults.bounded);
    EXPECT_EQ(o.starts, defaults.starts);
    EXPECT_EQ(o.bootstrap, defaults.bootstrap);
    EXPECT_EQ(o.seed, defaults.seed);
    EXPECT_EQ(o.weight_p, defaults.weight_p);
    EXPECT_EQ(o.weight_rho, defaults.weight_rho);
    EXPECT_TRUE(p.out.empty() && p.errors.empty());
    // What the parser makes of a run given only the default deck.
    const Parsed given = parse({"input.TXT"});
    EXPECT_EQ(given.result.options.deck, o.deck);
    EXPECT_TRUE(given.result.options.extended);
}

TEST(CommandLine, VersionAloneAsTheParserWritesIt) {
    const Parsed alone = parse({"--version"});
    const Parsed parsed = parse({"--no-pause", "--version"});  // through the parser
    EXPECT_EQ(alone.out, version_text() + "\n");
    EXPECT_EQ(alone.out, parsed.out);
    EXPECT_EQ(alone.result.action, CommandAction::exit_now);
    EXPECT_EQ(parsed.result.action, CommandAction::exit_now);
    EXPECT_EQ(alone.result.status, parsed.result.status);
}

TEST(CommandLine, HelpListsTheSubcommandsAndEachItsOptions) {
    const struct {
        std::vector<const char*> args;
        std::vector<const char*> shown;
    } cases[] = {
        {{"--help"}, {"Subcommands:", "batch", "fit", "convert", "properties", "--out DIR", "--version"}},
        {{"-h"}, {"Subcommands:", "batch", "properties"}},
        {{"x.txt", "--help"}, {"Subcommands:", "batch", "properties"}},
        {{"batch", "--help"}, {"DECK DECK|DIR", "-j,--jobs N", "--no-progress", "--bootstrap N"}},
        {{"fit", "-h"}, {"FILE FILE.toml", "--out DIR", "--export FORMAT:FILE"}},
        {{"convert", "--help"}, {"DECK DECK", "DIR DIR"}},
        {{"properties", "--help"}, {"--T T1,T2,...", "--states FILE"}},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.result.action, CommandAction::exit_now) << c.args[0];
        for (const char* text : c.shown) EXPECT_NE(p.out.find(text), std::string::npos) << c.args[0] << ": " << text;
    }
}

TEST(CommandLine, OnlyAnArgumentThatIsASubcommandsNameStartsIt) {
    const Parsed value = parse({"x.txt", "--out", "batch"});
    EXPECT_EQ(value.result.action, CommandAction::run);
    EXPECT_EQ(value.result.options.deck, "x.txt");
    EXPECT_EQ(value.result.options.out_dir, "batch");
    const Parsed other_case = parse({"Batch"});
    EXPECT_EQ(other_case.result.action, CommandAction::run);
    EXPECT_EQ(other_case.result.options.deck, "Batch");
    const Parsed batch = parse({"batch", "a.txt", "b.txt", "--jobs", "2"});
    EXPECT_EQ(batch.result.action, CommandAction::batch);
    EXPECT_EQ(batch.result.batch.decks, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(batch.result.batch.jobs, 2);
    const Parsed convert = parse({"convert", "a.txt", "dir"});
    EXPECT_EQ(convert.result.action, CommandAction::convert);
    EXPECT_EQ(convert.result.convert.dir, "dir");
}

// --threads on every command that fits: a count from 1 to 4096, kept in
// fit_threads (0, the default, takes the CPUs the process may use).
TEST(CommandLine, ThreadsAreACountOfEveryCommandThatFits) {
    const struct {
        std::vector<const char*> args;
        int threads;  // -1: refused as a bad command line
    } cases[] = {
        {{"x.txt", "--starts", "4", "--threads", "3"}, 3},
        {{"fit", "f.toml", "--threads", "02"}, 2},
        {{"batch", "a.txt", "-j", "2", "--threads", "1"}, 1},
        {{"x.txt"}, 0},
        {{"x.txt", "--threads", "0"}, -1},
        {{"x.txt", "--threads", "4097"}, -1},
        {{"x.txt", "--threads", "0x2"}, -1},
        {{"x.txt", "--threads", "-1"}, -1},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        if (c.threads < 0) {
            EXPECT_EQ(p.result.status, exit_usage_error) << c.args.back();
            continue;
        }
        EXPECT_NE(p.result.action, CommandAction::exit_now) << c.args.back() << ": " << p.errors;
        EXPECT_EQ(p.result.options.fit_threads, c.threads) << c.args.back();
    }
}

TEST(CommandLine, ErrorsNameTheCommandParsed) {
    const struct {
        std::vector<const char*> args;
        const char* hint;
    } cases[] = {
        {{"--bogus"}, "Run 'vlefit --help' for the options.\n"},
        {{"x.txt", "--jobs", "2"}, "Run 'vlefit --help' for the options.\n"},
        {{"batch", "--bogus"}, "Run 'vlefit batch --help' for the options.\n"},
        {{"fit"}, "Run 'vlefit fit --help' for the options.\n"},
        {{"convert", "a"}, "Run 'vlefit convert --help' for the options.\n"},
        {{"properties", "f", "--p", "1"}, "Run 'vlefit properties --help' for the options.\n"},
        {{"--out", "d", "batch", "x"}, "Run 'vlefit batch --help' for the options.\n"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.result.status, exit_usage_error) << c.args[0];
        EXPECT_NE(p.errors.find(c.hint), std::string::npos) << c.args[0] << ": " << p.errors;
    }
}

}  // namespace
}  // namespace vlefit
