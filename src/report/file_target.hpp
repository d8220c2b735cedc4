// Where a report file goes, and the temporary files of whole-or-nothing
// writes.
//
// A report is written to a temporary file beside its target and renamed over
// the target once complete, so that a failed or interrupted run never leaves
// a half-written report. Only a regular file (or a name not yet taken) is
// ever renamed over: a symbolic link is followed to the file it names (the
// temporary file goes beside that file, and the link stays), and a device,
// a FIFO or an open file of a process (/dev/stdout, /dev/fd/N, anything under
// /proc) is written directly, since replacing it would replace the system's
// or the caller's object by a regular file.
//
// Temporary files are named ".<name>.<pid>.XXXXXX" (the report's name, cut
// to 200 bytes, the writing process's id, six random characters). One whose
// process is no longer running is stale (a run killed with SIGKILL cannot
// remove its own) and is removed by the next write of the same report.
#pragma once

#include <string>
#include <string_view>

namespace vlefit {

struct FileTarget {
    enum class Kind {
        file,     // a regular file, or none yet: written through a temporary file renamed over `path`
        special,  // a device, a FIFO, an open file under /proc: written directly to `path`
        refused,  // a folder, a loop of links, a name too long, ...: `reason` says why
    };
    Kind kind = Kind::file;
    std::string path;    // file: where the rename goes (links followed); special: the path as given
    std::string reason;  // refused: the reason ("a folder has that name", the system's reason)
};

// What `path` is, following symbolic links.
FileTarget find_file_target(const std::string& path);

// Whether a report can be written to `target` now: for a file, a temporary
// file is created beside it and removed again; for a special file, write
// access. Empty when it can, otherwise the system's reason.
std::string check_writable(const FileTarget& target);

// Creates the temporary file for the report at `path` (a Kind::file target's
// path), with the permissions a new file gets from the umask, after removing
// stale temporary files of the same report. Returns its descriptor, or -1
// with errno set; `temporary` gets its path.
int create_temporary_for(const std::string& path, std::string& temporary);

// Opens a Kind::special target for writing without waiting: a FIFO that no
// process reads fails with ENXIO instead of blocking. Returns the descriptor
// (blocking again for the writes) or -1 with errno set.
int open_special(const std::string& path);

// The reason of a failed open_special: a FIFO that no process reads says so.
std::string open_special_failure(int error_number);

// Writes all of `text` to `fd`, retrying on EINTR. False with errno set on failure.
bool write_all(int fd, std::string_view text);

// `name` in `folder`, the one way paths are joined: `name` itself when it is
// empty or absolute or `folder` is empty or "."; else folder/name with one
// '/' between them.
std::string path_in(const std::string& folder, const std::string& name);

}  // namespace vlefit
