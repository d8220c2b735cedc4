#include "report/write_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "report/file_target.hpp"

namespace vlefit {

namespace {

std::string in_folder(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory == ".") return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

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

    // Every target found first: a folder in the place of a file would stop
    // the renames half-way through. Links are followed; only regular files
    // are renamed over, the special ones are written directly.
    std::vector<FileTarget> targets;
    for (const NamedContents& file : files) {
        const std::string path = in_folder(directory, file.first);
        FileTarget target = find_file_target(path);
        if (target.kind == FileTarget::Kind::refused)
            return failure("vlefit: cannot write \"" + path + "\": " + target.reason);
        if (target.kind == FileTarget::Kind::special) {
            const std::string reason = check_writable(target);
            if (!reason.empty()) return failure("vlefit: cannot write \"" + path + "\": " + reason);
        }
        targets.push_back(std::move(target));
    }

    std::vector<std::string> temporaries(files.size());
    auto remove_temporaries = [&temporaries] {
        for (const std::string& t : temporaries)
            if (!t.empty()) ::unlink(t.c_str());
    };
    for (size_t i = 0; i < files.size(); ++i) {
        if (targets[i].kind != FileTarget::Kind::file) continue;
        const std::string path = in_folder(directory, files[i].first);
        const int fd = create_temporary_for(targets[i].path, temporaries[i]);
        if (fd < 0) {
            const int error = errno;
            remove_temporaries();
            return failure("vlefit: cannot write \"" + path + "\": " + std::strerror(error));
        }
        const bool written = write_all(fd, files[i].second);
        const int write_error = errno;
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            const int error = !written ? write_error : errno;
            remove_temporaries();
            return failure("vlefit: cannot write \"" + path + "\": " + std::strerror(error));
        }
    }
    // Every file is complete: only now are the names replaced.
    for (size_t i = 0; i < files.size(); ++i) {
        if (targets[i].kind != FileTarget::Kind::file) continue;
        const std::string path = in_folder(directory, files[i].first);
        if (::rename(temporaries[i].c_str(), targets[i].path.c_str()) != 0) {
            const int error = errno;
            for (size_t j = i; j < temporaries.size(); ++j)
                if (!temporaries[j].empty()) ::unlink(temporaries[j].c_str());
            return failure("vlefit: cannot write \"" + path + "\": " + std::strerror(error));
        }
        temporaries[i].clear();
    }
    // The special targets last (a device, a FIFO): they cannot be replaced
    // whole, only written.
    for (size_t i = 0; i < files.size(); ++i) {
        if (targets[i].kind != FileTarget::Kind::special) continue;
        const std::string path = in_folder(directory, files[i].first);
        const int fd = open_special(targets[i].path);
        if (fd < 0) return failure("vlefit: cannot write \"" + path + "\": " + open_special_failure(errno));
        const bool written = write_all(fd, files[i].second);
        const int error = errno;
        ::close(fd);
        if (!written) return failure("vlefit: cannot write \"" + path + "\": " + std::strerror(error));
    }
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
