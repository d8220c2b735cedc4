// Report files written whole or not at all: the text goes to a temporary file
// beside the report, which replaces the report only once it is complete and
// safely on disk. A failed write leaves an older report as it was.
//
// A single run syncs each report before its rename (commit). A caller that
// writes many reports (the batch) hands them to a CommitQueue instead: each
// is written out at once and synced and renamed by the queue's threads while
// the caller goes on, still every file synced before its rename, and each
// folder synced once at the end.
//
// Only a regular file is replaced (see report/file_target.hpp): a symbolic
// link is followed to its file, and a device, a FIFO or an open file of a
// process (/dev/null, /dev/stdout) is written directly, once, at commit.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "report/file_target.hpp"

namespace vlefit {

class ReportFile {
public:
    // Creates the temporary file ".<name>.<pid>.XXXXXX" in the folder of the
    // report (of the file a link at `path` names). When that fails, or the
    // target cannot be written, failed() is true and reason() says why.
    explicit ReportFile(std::string path);
    // Removes the temporary file of a report that was not committed.
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    // A moved-from report owns no temporary file and commits nothing.
    ReportFile(ReportFile&& other) noexcept;
    ReportFile& operator=(ReportFile&& other) noexcept;

    // Adds text to the report (kept in memory until commit; a report is at
    // most a thousand rows).
    void write(std::string_view text) { text_.append(text); }

    // Writes the text to the temporary file, syncs and closes it and renames
    // it to the report's path (a special target: writes the text to it). On
    // failure the temporary file is removed, the report's path is left
    // untouched and reason() says why. The same as complete() && replace().
    bool commit() { return complete() && replace(); }

    // The two steps of commit, for files that are replaced together (the
    // figures): complete() writes, syncs and closes the temporary file (a
    // special target: nothing yet); replace() renames it over the report (a
    // special target: writes the text to it).
    bool complete();
    bool replace();

    // The first half of complete(): the text written to the temporary file,
    // which stays open and is not yet synced (a special target: nothing yet).
    // complete() after it syncs and closes the file.
    bool write_out();

    // Where the text goes (links followed).
    const FileTarget& target() const { return target_; }

    // Whether the target is written directly (a device, a FIFO), not replaced.
    bool special() const { return target_.kind == FileTarget::Kind::special; }

    bool failed() const { return !reason_.empty(); }
    // The system's reason for the failure ("No space left on device").
    const std::string& reason() const { return reason_; }

private:
    void fail(int error_number);
    void discard();

    FileTarget target_;      // where the text goes
    std::string temporary_;  // beside it; empty once renamed or removed
    int fd_ = -1;
    std::string text_;
    std::string reason_;
    bool written_ = false;
    bool completed_ = false;
};

// Reports synced and renamed by a few threads of their own, beside the work
// of the caller: a group of reports given to commit() is synced file by
// file, then its names are replaced in order (the regular files first, the
// special targets last, as write_files_atomically does), so a crash leaves
// each report old or new, never half-written, as commit() does. finish()
// waits for every group and for the sync of each folder a file was renamed
// into (once an owner's last group is renamed, or by finish() itself), so
// that the renames too are on disk when it returns.
class CommitQueue {
public:
    // A report of a group and the start of its failure message
    // ("vlefit: cannot write the report file \"output.txt\": "), which the
    // reason completes.
    struct Entry {
        std::string message;
        ReportFile file;
    };

    // `threads` threads (at least one) sync and rename. The syncs of
    // different files overlap: the file system joins them into fewer
    // journal commits.
    explicit CommitQueue(std::size_t threads);
    // finish(), then the threads end.
    ~CommitQueue();
    CommitQueue(const CommitQueue&) = delete;
    CommitQueue& operator=(const CommitQueue&) = delete;

    // Writes out each report of the group now (ReportFile::write_out) and
    // queues the group; `owner` tags the failures of its sync and rename.
    // A report that failed already, or whose write-out fails, fails the
    // group at once: none of it is queued or renamed, and the message of the
    // failure is returned (empty: queued). Waits while many files are
    // queued, so that the open temporary files stay few. The `last` group
    // of an owner also has the folders it renamed into synced as soon as
    // its renames are done.
    std::string commit(std::size_t owner, std::vector<Entry> group, bool last = false);

    // Waits until every group queued so far is renamed (or failed) and the
    // folders renamed into are synced.
    void finish();

    // The failure messages of `owner`'s groups, in the order they failed.
    // Complete once finish() has returned.
    std::vector<std::string> failures(std::size_t owner) const;

private:
    struct Group {
        std::size_t owner = 0;
        std::vector<Entry> entries;
        std::string folder;  // a folder to sync instead (no entries)
        bool last = false;   // the owner's last group
    };
    void sync_folders(const std::vector<std::string>& folders);
    void work();
    void run(Group& group);
    void fail(std::size_t owner, std::string message);

    mutable std::mutex lock_;
    std::condition_variable work_;      // a group queued, or the end
    std::condition_variable progress_;  // a group done
    std::deque<Group> queued_;
    std::size_t queued_files_ = 0;  // in queued_ and being committed
    std::size_t busy_ = 0;          // groups being committed
    std::set<std::string> folders_pending_;  // renamed into and not synced since
    std::map<std::string, std::set<std::size_t>> folder_owners_;
    std::map<std::size_t, std::vector<std::string>> failures_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vlefit
