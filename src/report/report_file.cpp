#include "report/report_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vlefit {

ReportFile::ReportFile(std::string path) : target_(find_file_target(path)) {
    switch (target_.kind) {
        case FileTarget::Kind::refused:
            reason_ = target_.reason;
            return;
        case FileTarget::Kind::special:
            reason_ = check_writable(target_);
            return;
        case FileTarget::Kind::file:
            fd_ = create_temporary_for(target_.path, temporary_);
            if (fd_ < 0) fail(errno);
            return;
    }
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

bool ReportFile::complete() {
    if (failed()) return false;
    if (target_.kind == FileTarget::Kind::special || completed_) return completed_ = true;
    if (fd_ < 0) return false;
    if (!write_all(fd_, text_)) {
        fail(errno);
        return false;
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
    return completed_ = true;
}

bool ReportFile::replace() {
    if (failed() || !completed_) return false;
    if (target_.kind == FileTarget::Kind::special) {
        const int fd = open_special(target_.path);
        if (fd < 0) {
            reason_ = open_special_failure(errno);
            return false;
        }
        const bool written = write_all(fd, text_);
        const int error = errno;
        if (::close(fd) != 0 && written) {
            fail(errno);
            return false;
        }
        if (!written) fail(error);
        return written;
    }
    if (temporary_.empty()) return false;
    if (std::rename(temporary_.c_str(), target_.path.c_str()) != 0) {
        fail(errno);
        return false;
    }
    temporary_.clear();
    return true;
}

}  // namespace vlefit
