#include "report/write_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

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

// Creates a new file beside `path` that no other writer uses (O_EXCL), with
// the permissions a new file gets from the umask. Returns its descriptor or
// -1 with errno set.
int create_temporary(const std::string& path, std::string& temporary) {
    std::random_device entropy;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(entropy());
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool write_all(int fd, const std::string& contents) {
    const char* data = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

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

    // A folder in the place of a file would stop its rename half-way through.
    for (const NamedContents& file : files) {
        const std::string path = in_folder(directory, file.first);
        struct stat target {};
        if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
            return failure("vlefit: cannot write \"" + path + "\": a folder has that name");
        }
    }

    std::vector<std::string> temporaries;
    auto remove_temporaries = [&temporaries] {
        for (const std::string& t : temporaries) ::unlink(t.c_str());
    };
    for (const NamedContents& file : files) {
        const std::string path = in_folder(directory, file.first);
        std::string temporary;
        const int fd = create_temporary(path, temporary);
        if (fd < 0) {
            const int error = errno;
            remove_temporaries();
            return failure("vlefit: cannot write \"" + path + "\": " + std::strerror(error));
        }
        temporaries.push_back(temporary);
        const bool written = write_all(fd, file.second);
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
        const std::string path = in_folder(directory, files[i].first);
        if (::rename(temporaries[i].c_str(), path.c_str()) != 0) {
            const int error = errno;
            for (size_t j = i; j < temporaries.size(); ++j) ::unlink(temporaries[j].c_str());
            return failure("vlefit: cannot write \"" + path + "\": " + std::strerror(error));
        }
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
