#include "common/first_family.hpp"
#include "report/report_file.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Only a regular file is renamed over: a link is followed to its file (the
// temporary file beside that file), a device, a FIFO or an open file of the
// process is written directly, a folder is refused.
TEST(ReportFile, OnlyRegularFilesAreReplaced) {
    Folder folder;
    const fs::path other = folder.dir / "elsewhere";
    fs::create_directory(other);
    const auto commit = [](const std::string& path, const std::string& text) {
        ReportFile file(path);
        file.write(text);
        const bool ok = file.commit();
        EXPECT_TRUE(ok) << path << ": " << file.reason();
        return ok;
    };

    // A link to a file in another folder, and a relative link to a file not
    // there yet: the files get the text, the links stay links.
    std::ofstream(other / "real.json") << "old";
    fs::create_symlink(other / "real.json", folder.dir / "link.json");
    fs::create_symlink("elsewhere/new.json", folder.dir / "dangling.json");
    commit((folder.dir / "link.json").string(), "through the link\n");
    commit((folder.dir / "dangling.json").string(), "a new file\n");
    EXPECT_TRUE(fs::is_symlink(folder.dir / "link.json"));
    EXPECT_TRUE(fs::is_symlink(folder.dir / "dangling.json"));
    EXPECT_EQ(contents(other / "real.json"), "through the link\n");
    EXPECT_EQ(contents(other / "new.json"), "a new file\n");

    // A device stays the device.
    commit("/dev/null", std::string(22000, 'x'));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A FIFO with a reader gets the text; without one the write fails at
    // once (no wait) and the FIFO stays.
    const fs::path fifo = folder.dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    {
        ReportFile unread(fifo.string());
        ASSERT_FALSE(unread.failed()) << unread.reason();
        unread.write("lost\n");
        EXPECT_FALSE(unread.commit());
        EXPECT_EQ(unread.reason(), "no process reads from it");
    }
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    commit(fifo.string(), "into the FIFO\n");
    char buffer[64] = {};
    EXPECT_EQ(read(reader, buffer, sizeof buffer), 14);
    EXPECT_STREQ(buffer, "into the FIFO\n");
    close(reader);
    EXPECT_TRUE(fs::is_fifo(fifo));

    // An open file of the process (/dev/stdout is one): written to it.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    commit("/dev/fd/" + std::to_string(pipe_ends[1]), "down the pipe\n");
    close(pipe_ends[1]);
    char piped[64] = {};
    EXPECT_EQ(read(pipe_ends[0], piped, sizeof piped), 14);
    EXPECT_STREQ(piped, "down the pipe\n");
    close(pipe_ends[0]);

    // A folder is refused before anything is written.
    ReportFile into_folder(other.string());
    EXPECT_TRUE(into_folder.failed());
    EXPECT_EQ(into_folder.reason(), "a folder has that name");

    // No temporary file anywhere.
    for (const fs::path& dir : {folder.dir, other})
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// A temporary file of a report whose writer no longer runs (killed with
// SIGKILL) is removed by the next write of that report; those of running
// processes, of other reports and of other names stay.
TEST(ReportFile, StaleTemporaryFilesOfDeadWritersAreRemoved) {
    Folder folder;
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string dead = std::to_string(child);
    const std::vector<std::string> left = {
        ".init_guess." + dead + ".a1B2c3",  // another report's
        ".output.txt.1.a1B2c3",              // of a running process (pid 1)
        ".output.txt." + dead + ".a1B2",     // not a name of ours
        "output.txt." + dead + ".a1B2c3",
    };
    for (const std::string& name : left) std::ofstream(folder.dir / name) << "x";
    std::ofstream(folder.dir / (".output.txt." + dead + ".zZ9yY8")) << "half a report";
    ReportFile file((folder.dir / "output.txt").string());
    file.write("row\n");
    ASSERT_TRUE(file.commit()) << file.reason();
    std::vector<std::string> expected = left;
    expected.push_back("output.txt");
    std::vector<std::string> names = folder.names();
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// The queue of a batch: each group written out at once, synced and renamed
// by the queue's threads; after finish() every report holds its new text,
// with an ordinary file's permissions, and no temporary file is left.
TEST(CommitQueue, GroupsAreReplacedWholeByFinish) {
    Folder folder;
    const int owners = 40;
    for (int k = 0; k < owners; ++k) {
        fs::create_directory(folder.dir / std::to_string(k));
        std::ofstream(folder.dir / std::to_string(k) / "output.txt") << "old report\n";
    }
    CommitQueue queue(3);
    for (int k = 0; k < owners; ++k) {
        const fs::path dir = folder.dir / std::to_string(k);
        std::vector<CommitQueue::Entry> group;
        for (const char* name : {"init_guess", "output.txt"}) {
            group.push_back({std::string("cannot write ") + name + ": ", ReportFile((dir / name).string())});
            group.back().file.write(std::string(name) + " of " + std::to_string(k) + "\n");
        }
        EXPECT_EQ(queue.commit(static_cast<std::size_t>(k), std::move(group)), "");
    }
    queue.finish();
    const mode_t mask = umask(0);
    umask(mask);
    for (int k = 0; k < owners; ++k) {
        const fs::path dir = folder.dir / std::to_string(k);
        EXPECT_TRUE(queue.failures(static_cast<std::size_t>(k)).empty());
        EXPECT_EQ(contents(dir / "init_guess"), "init_guess of " + std::to_string(k) + "\n");
        EXPECT_EQ(contents(dir / "output.txt"), "output.txt of " + std::to_string(k) + "\n");
        EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "output.txt").permissions()), 0666 & ~mask);
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

// A failure belongs to its owner alone: a group that cannot be written out
// (a folder in the way, a file over the size limit) is refused at commit()
// with its message and replaces none of its files; one that fails at its
// replacement (a device that takes no bytes) is the owner's failure after
// finish(). The other owners' groups are replaced.
TEST(CommitQueue, AFailedGroupIsItsOwnersAndReplacesNothingBeforeIt) {
    Folder folder;
    const fs::path old_report = folder.dir / "output.txt";
    std::ofstream(old_report) << "old report\n";
    fs::create_directory(folder.dir / "in the way");
    CommitQueue queue(2);
    const auto group_of = [&](const std::vector<std::string>& paths, std::size_t text_bytes) {
        std::vector<CommitQueue::Entry> group;
        for (const std::string& path : paths) {
            group.push_back({"cannot write " + fs::path(path).filename().string() + ": ", ReportFile(path)});
            group.back().file.write(std::string(text_bytes, 'x'));
        }
        return group;
    };
    EXPECT_EQ(queue.commit(1, group_of({old_report.string(), (folder.dir / "in the way").string()}, 10)),
              "cannot write in the way: a folder has that name");
    {
        FileSizeLimit limit(1000);
        EXPECT_EQ(queue.commit(2, group_of({old_report.string()}, 4096)), "cannot write output.txt: File too large");
    }
    EXPECT_EQ(queue.commit(3, group_of({"/dev/full"}, 10)), "");
    EXPECT_EQ(queue.commit(4, group_of({(folder.dir / "new.txt").string()}, 10)), "");
    queue.finish();
    EXPECT_TRUE(queue.failures(1).empty());  // refused at commit, not queued
    EXPECT_TRUE(queue.failures(2).empty());
    EXPECT_EQ(queue.failures(3), std::vector<std::string>{"cannot write full: No space left on device"});
    EXPECT_TRUE(queue.failures(4).empty());
    EXPECT_EQ(contents(old_report), "old report\n");
    EXPECT_EQ(contents(folder.dir / "new.txt"), std::string(10, 'x'));
    std::vector<std::string> names = folder.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in the way", "new.txt", "output.txt"}));
}
