#include "driver/report_file.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/console_buffer.hpp"

using namespace vlefit;
namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path dir;
    Folder() {
        char name[] = "/tmp/vlefit-report-XXXXXX";
        dir = mkdtemp(name);
    }
    ~Folder() {
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename());
        return out;
    }
};

std::string contents(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Files of this process larger than `bytes` cannot be written (EFBIG instead
// of SIGXFSZ), until the guard goes: a write failure that also hits root.
struct FileSizeLimit {
    rlimit saved{};
    void (*handler)(int);
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);
    }
};

}  // namespace

TEST(ReportFile, CommitReplacesTheReportAndLeavesNoTemporaryFile) {
    Folder folder;
    const fs::path report = folder.dir / "output.txt";
    std::ofstream(report) << "old report\n";
    {
        ReportFile file(report.string());
        ASSERT_FALSE(file.failed()) << file.reason();
        file.write("row 1\n");
        file.write("row 2\n");
        // Until the commit the old report stands.
        EXPECT_EQ(contents(report), "old report\n");
        ASSERT_TRUE(file.commit()) << file.reason();
    }
    EXPECT_EQ(contents(report), "row 1\nrow 2\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"output.txt"});
    // An ordinary file's permissions, not mkstemp's private 0600.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(report).permissions()), 0666 & ~mask);
}

TEST(ReportFile, TheTemporaryFileSitsBesideTheReportUntilCommitted) {
    Folder folder;
    {
        ReportFile file((folder.dir / "init_guess").string());
        const auto names = folder.names();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind(".init_guess.", 0), 0u) << names[0];
    }
    // Never committed: nothing left.
    EXPECT_TRUE(folder.names().empty());
}

TEST(ReportFile, AFailedWriteKeepsTheOldReportAndRemovesTheTemporaryFile) {
    Folder folder;
    const fs::path report = folder.dir / "output.txt";
    std::ofstream(report) << "old report\n";
    ReportFile file(report.string());
    ASSERT_FALSE(file.failed()) << file.reason();
    file.write(std::string(4096, 'x'));
    {
        FileSizeLimit limit(1000);
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(file.reason(), "File too large");
    EXPECT_EQ(contents(report), "old report\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"output.txt"});
}

TEST(ReportFile, FailuresNameTheSystemsReason) {
    Folder folder;
    {
        ReportFile file((folder.dir / "missing" / "output.txt").string());
        EXPECT_TRUE(file.failed());
        EXPECT_EQ(file.reason(), "No such file or directory");
        EXPECT_FALSE(file.commit());
    }
    {
        // A folder where the report should go: refused before anything is written.
        fs::create_directory(folder.dir / "output.txt");
        ReportFile file((folder.dir / "output.txt").string());
        EXPECT_TRUE(file.failed());
        file.write("row\n");
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(file.reason(), "a folder has that name");
        EXPECT_EQ(folder.names(), std::vector<std::string>{"output.txt"});
    }
}

TEST(ConsoleBuffer, KeepsTheReasonOfAFailedWrite) {
    const int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    {
        ConsoleBuffer buffer(fd);
        std::ostream console(&buffer);
        console << "a transcript line\n";
        EXPECT_TRUE(console.good());  // still buffered
        console.flush();
        EXPECT_FALSE(console.good());
        EXPECT_EQ(buffer.error(), ENOSPC);
        EXPECT_EQ(console_failure_reason(console), "No space left on device");
    }
    close(fd);
}

TEST(ConsoleBuffer, PassesEveryByteOn) {
    Folder folder;
    const fs::path path = folder.dir / "transcript";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string expected;
    {
        ConsoleBuffer buffer(fd);
        std::ostream console(&buffer);
        for (int i = 0; i < 2000; ++i) {
            const std::string line = " line " + std::to_string(i) + "\t" + std::string(i % 97, '.');
            console << line << '\n';
            expected += line + "\n";
        }
        console.flush();
        EXPECT_TRUE(console.good());
        EXPECT_EQ(buffer.error(), 0);
    }
    close(fd);
    EXPECT_EQ(contents(path), expected);
}
