#include "report/file_target.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace vlefit {

namespace {

// Longest part of a report's name kept in its temporary file's name, so that
// ".<name>.<pid>.XXXXXX" fits a file name of 255 bytes.
constexpr std::size_t kept_name_bytes = 200;

// The symbolic links a path may pass through, as the system allows (SYMLOOP_MAX).
constexpr int max_link_hops = 40;

struct SplitPath {
    std::string folder;  // with its trailing '/', or empty for the working directory
    std::string name;
};

SplitPath split_path(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Whether `path` is in /proc, as written or through its folder (/dev/fd is
// a link to /proc/self/fd): whether its folder is on the proc file system.
// One statfs of the folder, where resolving its path would look up every
// component as a link.
bool under_proc(const std::string& path) {
    if (path.rfind("/proc/", 0) == 0) return true;
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    struct statfs system {};
    if (::statfs(slash == 0 ? "/" : path.substr(0, slash).c_str(), &system) != 0) return false;
    return system.f_type == PROC_SUPER_MAGIC;
}

FileTarget refused(std::string reason) { return {FileTarget::Kind::refused, {}, std::move(reason)}; }

FileTarget of_kind(mode_t mode, const std::string& path) {
    if (S_ISDIR(mode)) return refused("a folder has that name");
    if (S_ISREG(mode)) return {FileTarget::Kind::file, path, {}};
    return {FileTarget::Kind::special, path, {}};
}

std::string temporary_prefix(const std::string& name) { return "." + name.substr(0, kept_name_bytes) + "."; }

// The process id of a temporary file's name "<prefix><pid>.XXXXXX", or -1
// when the name is not one.
long temporary_owner(const std::string& entry, const std::string& prefix) {
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return -1;
    const std::string rest = entry.substr(prefix.size());
    const std::string::size_type dot = rest.find('.');
    if (dot == 0 || dot == std::string::npos || rest.size() - dot - 1 != 6) return -1;
    long pid = 0;
    for (std::string::size_type i = 0; i < dot; ++i) {
        if (rest[i] < '0' || rest[i] > '9' || pid > 100000000L) return -1;
        pid = pid * 10 + (rest[i] - '0');
    }
    return pid;
}

// Removes the temporary files of the report `name` in `folder` whose writing
// process no longer runs (on this machine).
void remove_stale_temporaries(const SplitPath& at) {
    const std::string folder = at.folder.empty() ? "." : at.folder;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::string prefix = temporary_prefix(at.name);
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = temporary_owner(entry->d_name, prefix);
        if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : stale) {
        const std::string path = at.folder + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.c_str());
    }
}

}  // namespace

FileTarget find_file_target(const std::string& path) {
    if (path.empty()) return refused("no file name");
    std::string at = path;
    for (int hop = 0; hop <= max_link_hops; ++hop) {
        // An open file of a process (/dev/stdout leads to /proc/self/fd/1):
        // its link does not name a file that could be replaced.
        if (under_proc(at)) {
            struct stat info {};
            if (::stat(path.c_str(), &info) != 0) return refused(std::strerror(errno));
            if (S_ISDIR(info.st_mode)) return refused("a folder has that name");
            return {FileTarget::Kind::special, path, {}};
        }
        struct stat link {};
        if (::lstat(at.c_str(), &link) != 0) {
            if (errno == ENOENT) {
                // A new file, if its folder exists.
                const SplitPath split = split_path(at);
                struct stat folder {};
                if (!split.folder.empty() && ::stat(split.folder.c_str(), &folder) != 0)
                    return refused(std::strerror(errno));
                if (split.name.empty()) return refused("no file name");
                return {FileTarget::Kind::file, at, {}};
            }
            return refused(std::strerror(errno));
        }
        if (!S_ISLNK(link.st_mode)) return of_kind(link.st_mode, at);
        std::vector<char> buffer(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(at.c_str(), buffer.data(), buffer.size());
        if (n < 0) return refused(std::strerror(errno));
        if (static_cast<std::size_t>(n) >= buffer.size()) return refused(std::strerror(ENAMETOOLONG));
        const std::string target(buffer.data(), static_cast<std::size_t>(n));
        at = !target.empty() && target.front() == '/' ? target : split_path(at).folder + target;
    }
    return refused(std::strerror(ELOOP));
}

std::string check_writable(const FileTarget& target) {
    switch (target.kind) {
        case FileTarget::Kind::refused:
            return target.reason;
        case FileTarget::Kind::special:
            return ::access(target.path.c_str(), W_OK) == 0 ? std::string() : std::strerror(errno);
        case FileTarget::Kind::file: {
            // The file's own name must fit the file system, as must its temporary file's.
            const SplitPath split = split_path(target.path);
            const std::string folder = split.folder.empty() ? "." : split.folder;
            const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
            if (name_max > 0 && split.name.size() > static_cast<std::size_t>(name_max))
                return std::strerror(ENAMETOOLONG);
            std::string temporary;
            const int fd = create_temporary_for(target.path, temporary);
            if (fd < 0) return std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return {};
        }
    }
    return {};
}

int create_temporary_for(const std::string& path, std::string& temporary) {
    const SplitPath at = split_path(path);
    remove_stale_temporaries(at);
    const std::string stem = at.folder + temporary_prefix(at.name) + std::to_string(::getpid()) + ".";
    // Six characters not taken yet: tried from a mix of the clock, the
    // thread and the place of this call's frame. O_EXCL creates the file
    // only when the name is free, with the permissions an ordinary new file
    // gets (0666 less the umask, applied by the system).
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t mix = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        (static_cast<std::uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id())) << 1) ^
                        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&mix));
    for (int attempt = 0; attempt < 1000; ++attempt) {
        mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;  // Knuth's MMIX step
        std::string name = stem;
        for (int k = 0; k < 6; ++k) name += letters[(mix >> (16 + 7 * k)) % (sizeof letters - 1)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporary = std::move(name);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

namespace {

// The descriptor of this process that `path` names (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1.
int own_descriptor(const std::string& path) {
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string p = prefix;
        if (path.size() <= p.size() || path.compare(0, p.size(), p) != 0 || path.size() - p.size() > 9) continue;
        int fd = 0;
        for (std::size_t i = p.size(); i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9') return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

}  // namespace

int open_special(const std::string& path) {
    // An open file of this process is written through its own descriptor,
    // at its own offset: a report to /dev/stdout redirected to a file goes
    // between the lines already written, and later lines do not overwrite it.
    const int own = own_descriptor(path);
    if (own >= 0) return ::fcntl(own, F_DUPFD_CLOEXEC, 0);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::string open_special_failure(int error_number) {
    return error_number == ENXIO ? "no process reads from it" : std::strerror(error_number);
}

bool write_all(int fd, std::string_view text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string path_in(const std::string& folder, const std::string& name) {
    if (name.empty() || name.front() == '/' || folder.empty() || folder == ".") return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace vlefit
