#include "report/write_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "report/file_target.hpp"
#include "report/report_file.hpp"

namespace vlefit {

namespace {

std::string folder_shown(const std::string& directory) {
    return directory.empty() ? std::string(".") : directory;
}

WriteResult failure(std::string message) { return WriteResult{false, std::move(message)}; }

}  // namespace

WriteResult write_files_atomically(const std::string& directory,
                                   const std::vector<NamedContents>& files) {
    const std::string shown = folder_shown(directory);
    struct stat info {};
    if (::stat(shown.c_str(), &info) != 0) {
        return failure("vlefit: cannot write into the folder \"" + shown +
                       "\": " + std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        return failure("vlefit: cannot write into the folder \"" + shown + "\": not a folder");
    }

    // Every file prepared first (a folder in the place of a file, a target
    // that cannot be written, a full disk stop it before any rename), each
    // through a ReportFile: a temporary file beside its target, synced.
    std::vector<std::unique_ptr<ReportFile>> reports;
    for (const NamedContents& file : files) {
        reports.push_back(std::make_unique<ReportFile>(path_in(directory, file.first)));
        ReportFile& report = *reports.back();
        report.write(file.second);
        if (!report.complete())
            return failure("vlefit: cannot write \"" + path_in(directory, file.first) + "\": " + report.reason());
    }
    // Every file is complete: only now are the names replaced, the regular
    // files first; the special targets (a device, a FIFO) cannot be replaced
    // whole, only written, last. What is not replaced is removed with its
    // ReportFile.
    for (bool special : {false, true})
        for (size_t i = 0; i < files.size(); ++i)
            if (reports[i]->special() == special && !reports[i]->replace())
                return failure("vlefit: cannot write \"" + path_in(directory, files[i].first) +
                               "\": " + reports[i]->reason());
    return {};
}

WriteResult write_file_atomically(const std::string& path, const std::string& contents) {
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == path.size() - 1) {
        return failure("vlefit: cannot write \"" + path + "\": no file name");
    }
    if (slash == std::string::npos) return write_files_atomically(".", {{path, contents}});
    const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
    return write_files_atomically(directory, {{path.substr(slash + 1), contents}});
}

}  // namespace vlefit
