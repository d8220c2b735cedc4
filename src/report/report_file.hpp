// Report files written whole or not at all: the text goes to a temporary file
// beside the report, which replaces the report only once it is complete and
// safely on disk. A failed write leaves an older report as it was.
//
// Only a regular file is replaced (see report/file_target.hpp): a symbolic
// link is followed to its file, and a device, a FIFO or an open file of a
// process (/dev/null, /dev/stdout) is written directly, once, at commit.
#pragma once

#include <string>
#include <string_view>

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
    bool completed_ = false;
};

}  // namespace vlefit
