// Whole-or-nothing writes of report files.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vlefit {

struct WriteResult {
    bool ok = true;
    std::string error;  // when !ok: one line naming the file or folder and the reason
};

// A file's name (within the folder of the call) and its contents.
using NamedContents = std::pair<std::string, std::string>;

// Writes every file into `directory` through a ReportFile each
// (report/report_file.hpp, the one writer of whole files): each first to a
// temporary file beside it (beside the file a symbolic link names), synced,
// and only when all are complete renamed to its name; a device or FIFO in the place of a file is written
// directly, last (see report/file_target.hpp). On any failure the
// temporary files are removed and the result says which file or folder
// failed and why; a failure before the renames replaces none of the files
// (a rename itself that fails leaves those before it replaced).
WriteResult write_files_atomically(const std::string& directory,
                                   const std::vector<NamedContents>& files);

// One file at `path` the same way (its folder is the part before the last
// '/', or the working directory).
WriteResult write_file_atomically(const std::string& path, const std::string& contents);

}  // namespace vlefit
