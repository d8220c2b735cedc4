#include "driver/report_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace vlefit {

namespace {

std::string temporary_name_for(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".XXXXXX";
}

// The process's umask. The system reports it in /proc/self/status; setting
// it to read it (and setting it back) is the fallback, and not safe while
// other threads create files (a batch writes reports from many threads).
mode_t current_umask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// mkstemp creates its file private (0600); a report gets the permissions an
// ordinary new file gets, 0666 less the umask.
mode_t report_mode() { return static_cast<mode_t>(0666 & ~current_umask()); }

}  // namespace

ReportFile::ReportFile(std::string path) : path_(std::move(path)) {
    std::string name = temporary_name_for(path_);
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    fd_ = ::mkstemp(buffer.data());
    if (fd_ < 0) {
        fail(errno);
        return;
    }
    temporary_.assign(buffer.data());
    if (::fchmod(fd_, report_mode()) != 0) fail(errno);
}

ReportFile::~ReportFile() { discard(); }

void ReportFile::fail(int error_number) {
    reason_ = std::strerror(error_number);
    discard();
}

void ReportFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool ReportFile::commit() {
    if (failed() || fd_ < 0) return false;
    const char* data = text_.data();
    std::size_t left = text_.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail(errno);
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd_) != 0) {
        fail(errno);
        return false;
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        fail(errno);
        return false;
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        fail(errno);
        return false;
    }
    temporary_.clear();
    return true;
}

}  // namespace vlefit
