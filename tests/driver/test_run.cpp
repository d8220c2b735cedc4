#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "common/first_family.hpp"
#include "driver/run_fit.hpp"

using namespace vlefit;
namespace fs = std::filesystem;

namespace {

// A scratch working directory holding one deck.
struct Scratch {
    fs::path dir;
    explicit Scratch(const std::string& deck) {
        char name[] = "/tmp/vlefit-run-XXXXXX";
        dir = mkdtemp(name);
        if (!deck.empty()) std::ofstream(dir / "input.TXT") << deck;
    }
    ~Scratch() {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    std::string text(const char* file) const {
        std::ifstream in(dir / file);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> lines(const char* file) const {
        std::ifstream in(dir / file);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
};

struct RunResult {
    int status;
    std::string console, errors;
};

RunResult run_in(const Scratch& scratch, const std::string& keyboard_input = "") {
    std::ostringstream console, errors;
    std::istringstream keyboard(keyboard_input);
    const RunEnvironment env{scratch.dir.string(), console, errors, keyboard};
    const int status = run_fit(env);
    return {status, console.str(), errors.str()};
}

// Methane, PC dispersion, near the published parameters; three vapour
// pressures and two liquid densities from the reference data.
std::string methane_deck(const std::string& xp = "0", int vapour_points = 3) {
    std::string deck =
        "1\n0\n0\n21.6392 150.03\n1.0\n0 " + xp + "\n0 0\n0\n16.04\n1e-10\n200\n" +
        std::to_string(vapour_points) + "\n2\n";
    const char* vapour[] = {"102.7531 45.4285", "123.4862 243.2504   kPa", "144.2193 792.5985"};
    for (int i = 0; i < vapour_points; ++i) deck += std::string(vapour[i]) + "\n";
    deck += "123.4862 0.0252137\n164.9523 0.0202096\n";
    return deck;
}

size_t find_after(const std::string& text, const std::string& what, size_t from) {
    const size_t at = text.find(what, from);
    EXPECT_NE(at, std::string::npos) << "missing or out of order: " << what;
    return at == std::string::npos ? from : at;
}

}  // namespace

TEST(RunFit, CompleteRunWritesReportsAndConsoleInOrder) {
    Scratch scratch(methane_deck());
    const RunResult r = run_in(scratch);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");

    const auto init = scratch.lines("init_guess");
    ASSERT_EQ(init.size(), 3u);
    for (const auto& line : init) EXPECT_EQ(line.size(), 75u);
    const auto out = scratch.lines("output.txt");
    ASSERT_EQ(out.size(), 5u);
    const size_t widths[] = {75, 75, 75, 58, 58};
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].size(), widths[i]) << out[i];

    size_t at = 0;
    for (const char* piece :
         {" Press Enter to continue\n", " For Initial guess:\n",
          " TK,rhol,rhov,Psat,Psat(exp),%Diff in pr.\n", init[2].c_str(),
          " Press Enter to continue\n", " ***** Optimization done*******\n",
          "Maximum number of iterations:", " Maximum number \tof function evaluations",
          " Maximum number of Jacobian \tevaluations",
          " Final fitted parameters m,v00,u0,kappa,epsilon,xp, lambda:",
          " Final fitted parameters m,v00,u0,kappa,epsilon,xp:", " SET 1:\n", out[2].c_str(),
          " SET 2:\n", out[4].c_str(), "Average absolute deviation in vap. pr.(%):",
          "Average absolute deviation in liq. density(%):", " Press Enter to continue\n"}) {
        at = find_after(r.console, piece, at);
    }
    // The counts are those the solver used, not its limits (500, 2000).
    const size_t counts = r.console.find("Maximum number of iterations:");
    const int iterations = std::stoi(r.console.substr(counts + 29, 4));
    const int evaluations = std::stoi(r.console.substr(counts + 29 + 4 + 2 + 40, 4));
    EXPECT_GT(iterations, 0);
    EXPECT_LT(iterations, 500);
    EXPECT_GT(evaluations, 0);
    EXPECT_LT(evaluations, 2000);

    // Six numbers follow the first caption (spilling over onto the next line).
    const size_t caption = r.console.find(" Final fitted parameters m,v00,u0,kappa,epsilon,xp, lambda:");
    const size_t next = r.console.find(" Final fitted parameters m,v00,u0,kappa,epsilon,xp:");
    std::istringstream numbers(r.console.substr(caption + 60, next - caption - 60));
    int count = 0;
    for (double v; numbers >> v;) ++count;
    EXPECT_EQ(count, 6);

    // The methane fit reproduces its data closely; the averages are the means
    // of the row deviations.
    double vapour_sum = 0, density_sum = 0;
    for (int i = 0; i < 3; ++i) vapour_sum += std::stod(out[i].substr(60));
    for (int i = 3; i < 5; ++i) density_sum += std::stod(out[i].substr(48));
    const size_t avg = r.console.find("Average absolute deviation in vap. pr.(%):");
    const double vapour_average = std::stod(r.console.substr(avg + 42, 10));
    const double density_average = std::stod(r.console.substr(avg + 53 + 46, 10));
    EXPECT_NEAR(vapour_average, vapour_sum / 3, 1e-4);
    EXPECT_NEAR(density_average, density_sum / 2, 1e-4);
    EXPECT_LT(vapour_average, 1.0);
    EXPECT_LT(density_average, 1.0);
}

TEST(RunFit, PausesWaitForAnEmptyLine) {
    Scratch scratch(methane_deck());
    const RunResult r = run_in(scratch, "go\n\n\n\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    size_t notices = 0;
    for (size_t at = r.console.find("Press Enter"); at != std::string::npos;
         at = r.console.find("Press Enter", at + 1))
        ++notices;
    EXPECT_EQ(notices, 4u);  // the non-empty answer repeats the first notice
}

TEST(RunFit, PolarFractionOutsideRangeLeavesComputedColumnsZero) {
    Scratch scratch(methane_deck("1.0000001"));
    const RunResult r = run_in(scratch);
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto out = scratch.lines("output.txt");
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], "   102.75  0.00000000  0.00000000       0.0000     45.4285        100.00000");
    EXPECT_NE(r.console.find("Average absolute deviation in vap. pr.(%):  100.0000\n"), std::string::npos);
    EXPECT_NE(r.console.find("Average absolute deviation in liq. density(%):  100.0000\n"), std::string::npos);
}

TEST(RunFit, FailuresEndWithAClearMessageAndStatus) {
    {
        Scratch scratch("");  // no deck at all
        const RunResult r = run_in(scratch);
        EXPECT_EQ(r.status, exit_deck_error);
        EXPECT_NE(r.errors.find("input.TXT"), std::string::npos) << r.errors;
        EXPECT_FALSE(fs::exists(scratch.dir / "init_guess"));
    }
    {
        Scratch scratch(methane_deck("0", 2));  // 4 points for 5 parameters
        const RunResult r = run_in(scratch);
        EXPECT_EQ(r.status, exit_too_few_points);
        EXPECT_NE(r.errors.find("at least 5"), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find("has 4"), std::string::npos) << r.errors;
        EXPECT_EQ(scratch.lines("init_guess").size(), 2u);
        EXPECT_FALSE(fs::exists(scratch.dir / "output.txt"));
    }
    {
        Scratch scratch(methane_deck());
        fs::create_directory(scratch.dir / "init_guess");  // cannot be created as a file
        const RunResult r = run_in(scratch);
        EXPECT_EQ(r.status, exit_report_error);
        EXPECT_NE(r.errors.find("init_guess"), std::string::npos) << r.errors;
    }
}

namespace {

// A console whose every write fails, as on a full disk.
struct FailingBuffer : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Keyboard input that calls `action` at the first pause (after the deck is
// read, before init_guess is created), then gives end of input.
struct PauseAction : std::streambuf {
    std::function<void()> action;
    explicit PauseAction(std::function<void()> a) : action(std::move(a)) {}
    int_type underflow() override {
        if (action) std::exchange(action, nullptr)();
        return traits_type::eof();
    }
};

const char* const earlier_report_note = "an output.txt from an earlier run is left in ";

}  // namespace

TEST(RunFit, ALostTranscriptIsExitStatusTwo) {
    Scratch scratch(methane_deck());
    FailingBuffer failing;
    std::ostream console(&failing);
    std::ostringstream errors;
    std::istringstream keyboard("");
    const int status = run_fit({scratch.dir.string(), console, errors, keyboard});
    EXPECT_EQ(status, exit_report_error);
    EXPECT_EQ(errors.str(), "vlefit: cannot write the console transcript: the output stream failed\n");
    // The reports are complete all the same.
    EXPECT_EQ(scratch.lines("output.txt").size(), 5u);
}

TEST(RunFit, TheProgramWithStdoutOnAFullDeviceSaysSoAndExitsWithTwo) {
    Scratch scratch(methane_deck());
    const std::string command = "cd '" + scratch.dir.string() + "' && '" VLEFIT_BINARY
                                "' </dev/null >/dev/full 2>errors.txt";
    const int wait_status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(wait_status));
    EXPECT_EQ(WEXITSTATUS(wait_status), exit_report_error);
    EXPECT_EQ(scratch.text("errors.txt"),
              "vlefit: cannot write the console transcript: No space left on device\n");
}

TEST(RunFit, ValidRunsLeaveOnlyTheirReports) {
    Scratch scratch(methane_deck());
    std::ofstream(scratch.dir / "output.txt") << "an earlier report\n";
    const RunResult r = run_in(scratch);
    ASSERT_EQ(r.status, exit_ok) << r.errors;
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"init_guess", "input.TXT", "output.txt"}));
    EXPECT_EQ(scratch.lines("output.txt").size(), 5u);
}

TEST(RunFit, ARunEndingBeforeOutputTxtSaysWhetherAnOlderOneIsLeft) {
    const std::string earlier = "an earlier report\n";
    {
        // A deck error: neither report is touched.
        Scratch scratch("1\n0\nx\n");
        std::ofstream(scratch.dir / "init_guess") << earlier;
        std::ofstream(scratch.dir / "output.txt") << earlier;
        const RunResult r = run_in(scratch);
        EXPECT_EQ(r.status, exit_deck_error);
        EXPECT_NE(r.errors.find(std::string("\nvlefit: ") + earlier_report_note +
                                scratch.dir.string() + "\n"),
                  std::string::npos)
            << r.errors;
        EXPECT_EQ(scratch.text("init_guess"), earlier);
        EXPECT_EQ(scratch.text("output.txt"), earlier);
    }
    {
        // Too few points: a new init_guess beside the old output.txt.
        Scratch scratch(methane_deck("0", 2));
        std::ofstream(scratch.dir / "output.txt") << earlier;
        const RunResult r = run_in(scratch);
        EXPECT_EQ(r.status, exit_too_few_points);
        EXPECT_NE(r.errors.find(earlier_report_note), std::string::npos) << r.errors;
        EXPECT_EQ(scratch.lines("init_guess").size(), 2u);
        EXPECT_EQ(scratch.text("output.txt"), earlier);
    }
    {
        // Without an older output.txt nothing is said about one.
        Scratch scratch(methane_deck("0", 2));
        const RunResult r = run_in(scratch);
        EXPECT_EQ(r.status, exit_too_few_points);
        EXPECT_EQ(r.errors.find(earlier_report_note), std::string::npos) << r.errors;
    }
    {
        // output.txt itself cannot be written: the older one stays whole.
        Scratch scratch(methane_deck());
        fs::create_directory(scratch.dir / "output.txt");
        const RunResult r = run_in(scratch);
        EXPECT_EQ(r.status, exit_report_error);
        EXPECT_NE(r.errors.find("vlefit: cannot create the report file \"output.txt\": a folder has that name\n"),
                  std::string::npos)
            << r.errors;
        EXPECT_NE(r.errors.find(earlier_report_note), std::string::npos) << r.errors;
        EXPECT_EQ(scratch.names(), (std::vector<std::string>{"init_guess", "input.TXT", "output.txt"}));
    }
}

TEST(RunFit, AReportInAMissingFolderIsAClearErrorWithStatusTwo) {
    Scratch scratch(methane_deck());
    const fs::path moved = scratch.dir.string() + "-moved";
    PauseAction remove_folder([&] { fs::rename(scratch.dir, moved); });
    std::istream keyboard(&remove_folder);
    std::ostringstream console, errors;
    const int status = run_fit({scratch.dir.string(), console, errors, keyboard});
    fs::rename(moved, scratch.dir);
    EXPECT_EQ(status, exit_report_error);
    EXPECT_EQ(errors.str(),
              "vlefit: cannot create the report file \"init_guess\": No such file or directory\n");
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"input.TXT"});
}

TEST(RunFit, AReportInAReadOnlyFolderIsAClearErrorWithStatusTwo) {
    // The run goes in a child process; as root it gives up its privileges
    // there, since root may write into a read-only folder.
    Scratch scratch(methane_deck());
    std::ofstream(scratch.dir / "output.txt") << "an earlier report\n";
    fs::permissions(scratch.dir, fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_fds[0]);
        if (geteuid() == 0 && setuid(65534) != 0) _exit(100);
        std::ostringstream console, errors;
        std::istringstream keyboard("");
        const int status = run_fit({scratch.dir.string(), console, errors, keyboard});
        const std::string text = errors.str();
        if (write(pipe_fds[1], text.data(), text.size()) < 0) _exit(101);
        _exit(status);
    }
    close(pipe_fds[1]);
    std::string errors;
    char chunk[512];
    for (ssize_t n; (n = read(pipe_fds[0], chunk, sizeof chunk)) > 0;) errors.append(chunk, n);
    close(pipe_fds[0]);
    int wait_status = 0;
    ASSERT_EQ(waitpid(child, &wait_status, 0), child);
    ASSERT_TRUE(WIFEXITED(wait_status));
    if (WEXITSTATUS(wait_status) == 100) GTEST_SKIP() << "cannot give up root privileges";
    EXPECT_EQ(WEXITSTATUS(wait_status), exit_report_error);
    EXPECT_EQ(errors, "vlefit: cannot create the report file \"init_guess\": Permission denied\n"
                      "vlefit: an output.txt from an earlier run is left in " +
                          scratch.dir.string() + "\n");
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"input.TXT", "output.txt"}));
}

namespace {

// The program run in `dir` with `args`, stdout a pipe whose reader is gone
// (as `vlefit | head` once head has exited) and SIGPIPE at its default, stderr
// into errors.txt. Returns the wait status.
int run_with_closed_stdout(const fs::path& dir, const std::vector<std::string>& args) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    close(pipe_ends[0]);
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(pipe_ends[1], STDOUT_FILENO);
        const int errors = open("errors.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(errors, STDERR_FILENO);
        dup2(nothing, STDIN_FILENO);
        std::vector<char*> argv{const_cast<char*>(VLEFIT_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VLEFIT_BINARY, argv.data());
        _exit(127);
    }
    close(pipe_ends[1]);
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

}  // namespace

// A closed stdout loses the transcript, not the run: every report is
// written, the loss is one line, the status 2 as for a full disk.
TEST(RunFit, AClosedStdoutLosesOnlyTheTranscript) {
    Scratch scratch(methane_deck());
    const int wait_status = run_with_closed_stdout(scratch.dir, {"--no-pause", "--json", "r.json", "input.TXT"});
    ASSERT_TRUE(WIFEXITED(wait_status)) << "signal " << (WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0);
    EXPECT_EQ(WEXITSTATUS(wait_status), exit_report_error);
    EXPECT_EQ(scratch.text("errors.txt"), "vlefit: cannot write the console transcript: Broken pipe\n");
    EXPECT_EQ(scratch.names(),
              (std::vector<std::string>{"errors.txt", "init_guess", "input.TXT", "output.txt", "r.json"}));
    EXPECT_EQ(scratch.lines("output.txt").size(), 5u);
}

// A deck that opens but cannot be read is a deck error with the system's
// reason.
TEST(RunFit, AReadErrorOfTheDeckIsADeckError) {
    Scratch scratch("");
    std::ostringstream console, errors;
    std::istringstream keyboard;
    CommandLine options;
    options.deck = "/proc/self/mem";  // reading at offset 0: EIO
    options.no_pause = options.extended = true;
    EXPECT_EQ(run_fit({scratch.dir.string(), console, errors, keyboard, options}), exit_deck_error);
    EXPECT_EQ(errors.str(), "vlefit: cannot read the input deck \"/proc/self/mem\": Input/output error\n");
    EXPECT_EQ(scratch.names(), std::vector<std::string>{});
}

namespace {

// The program run in `dir` with `args`, stdout and stderr into `transcript`.
// Returns the exit status, -1 when it did not exit.
int run_program(const fs::path& dir, const std::vector<std::string>& args, const char* transcript) {
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int out = open(transcript, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        dup2(nothing, STDIN_FILENO);
        std::vector<char*> argv{const_cast<char*>(VLEFIT_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VLEFIT_BINARY, argv.data());
        _exit(127);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Several starts and a bootstrap give the same transcript, reports and
// results document (but for the fit's timing) on one thread and on three;
// so does one start, whose bootstrap runs beside the review of its fit on
// more than one thread.
TEST(RunFit, StartsAndBootstrapDoNotDependOnTheThreads) {
    for (const std::vector<std::string>& starts : {std::vector<std::string>{"--starts", "4"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(starts.empty() ? "one start" : "four starts");
        Scratch scratch(methane_deck());
        std::string text[2], json[2], output[2];
        const char* threads[] = {"1", "3"};
        for (int t = 0; t < 2; ++t) {
            const std::string out = std::string("on") + threads[t];
            std::vector<std::string> args{"input.TXT", "--bootstrap", "20", "--seed", "5", "--threads", threads[t],
                                          "--out", out, "--json", out + ".json"};
            args.insert(args.end(), starts.begin(), starts.end());
            ASSERT_EQ(run_program(scratch.dir, args, (out + ".txt").c_str()), 0) << scratch.text((out + ".txt").c_str());
            text[t] = scratch.text((out + ".txt").c_str());
            output[t] = scratch.text((out + "/output.txt").c_str());
            json[t] = scratch.text((out + ".json").c_str());
            // The fit's seconds are the one figure that may differ.
            const size_t at = json[t].find("\"seconds\":");
            ASSERT_NE(at, std::string::npos);
            json[t].erase(at, json[t].find_first_of(",}", at) - at);
        }
        EXPECT_NE(text[0].find("Bootstrap: 20 replicas"), std::string::npos) << text[0];
        EXPECT_EQ(text[0], text[1]);
        EXPECT_EQ(output[0], output[1]);
        EXPECT_EQ(json[0], json[1]);
    }
}

// The classic run keeps its deck's capacity of 500 points per set and its
// message; a run with arguments fits the same deck.
TEST(RunFit, OnlyTheClassicRunKeepsTheDecksCapacity) {
    const char* vapour[] = {"102.7531 45.4285", "123.4862 243.2504", "144.2193 792.5985"};
    std::string deck = "1\n0\n0\n21.6392 150.03\n1.0\n0 0\n0 0\n0\n16.04\n1e-10\n200\n501\n2\n";
    for (int i = 0; i < 501; ++i) deck += std::string(vapour[i % 3]) + "\n";
    deck += "123.4862 0.0252137\n164.9523 0.0202096\n";
    Scratch scratch(deck);
    EXPECT_EQ(run_program(scratch.dir, {}, "classic.txt"), exit_deck_error);
    EXPECT_NE(scratch.text("classic.txt")
                  .find("vlefit: input.TXT, line 12: a count of 501 exceeds the capacity of 500 vapour-pressure "
                        "points (step 13 \"Enter number of data points for vapor pressure\")\n"),
              std::string::npos)
        << scratch.text("classic.txt");
    EXPECT_EQ(run_program(scratch.dir, {"input.TXT", "--out", "out", "--json", "r.json"}, "run.txt"), 0)
        << scratch.text("run.txt");
    EXPECT_NE(scratch.text("r.json").find("\"converged\": true"), std::string::npos);
}
