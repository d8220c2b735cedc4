#include "input/input_file.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vlefit {

namespace {

constexpr std::size_t mebibyte = 1024 * 1024;
constexpr int poll_interval_ms = 100;  // how soon a stop is seen while a read waits

// "a FIFO", "a character device", ...: what a file that is not regular is.
const char* file_type(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string limit_text(InputKind kind) {
    const std::size_t limit = input_size_limit(kind);
    return "the limit of " + std::to_string(limit) + " bytes (" + std::to_string(limit / mebibyte) + " MiB) for " +
           input_kind_name(kind);
}

InputText failure(InputText::Status status, std::string reason) {
    InputText result;
    result.status = status;
    result.reason = std::move(reason);
    return result;
}

}  // namespace

std::size_t input_size_limit(InputKind kind) {
    switch (kind) {
        case InputKind::fit_file:
        case InputKind::parameter_record: return 4 * mebibyte;
        case InputKind::deck:
        case InputKind::states_file:
        case InputKind::results_document:
        case InputKind::data_table: return 16 * mebibyte;
        case InputKind::thermoml: return 64 * mebibyte;
    }
    return 4 * mebibyte;
}

const char* input_kind_name(InputKind kind) {
    switch (kind) {
        case InputKind::deck: return "a deck";
        case InputKind::fit_file: return "a fit file";
        case InputKind::data_table: return "a data table";
        case InputKind::parameter_record: return "a parameter record";
        case InputKind::states_file: return "a states file";
        case InputKind::results_document: return "a results document";
        case InputKind::thermoml: return "a ThermoML file";
    }
    return "an input file";
}

InputSource::InputSource(const std::string& path, InputKind kind, NamedBy named_by) : kind_(kind) {
    // What the path is, before it is opened: a device named in a file is not
    // even opened (opening one can have effects of its own).
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        fail(InputText::Status::cannot_open, std::string("cannot open the file: ") + std::strerror(error), error);
        return;
    }
    const auto refused = [&](mode_t mode) {
        if (S_ISDIR(mode))
            fail(InputText::Status::not_regular, std::string("is a folder, not ") + input_kind_name(kind), EISDIR);
        else
            fail(InputText::Status::not_regular, std::string("is ") + file_type(mode) + ", not a regular file: " +
                                                     input_kind_name(kind) +
                                                     " named in another file must be a regular file");
    };
    if (S_ISDIR(info.st_mode) || (named_by == NamedBy::file && !S_ISREG(info.st_mode))) {
        refused(info.st_mode);
        return;
    }
    // Without waiting for a FIFO's writer: the wait is in the reads.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        const int error = errno;
        fail(InputText::Status::cannot_open, std::string("cannot open the file: ") + std::strerror(error), error);
        return;
    }
    // The file opened is the one looked at (it may have been replaced since).
    if (::fstat(fd_, &info) != 0) {
        const int error = errno;
        fail(InputText::Status::cannot_read, std::string("cannot read the file: ") + std::strerror(error), error);
        return;
    }
    if (S_ISDIR(info.st_mode) || (named_by == NamedBy::file && !S_ISREG(info.st_mode))) {
        refused(info.st_mode);
        return;
    }
    regular_ = S_ISREG(info.st_mode);
    if (regular_) size_ = static_cast<std::size_t>(info.st_size);
    if (regular_ && static_cast<unsigned long long>(info.st_size) > input_size_limit(kind))
        fail(InputText::Status::too_large,
             "is " + std::to_string(info.st_size) + " bytes, over " + limit_text(kind), EFBIG);
}

InputSource::~InputSource() {
    if (fd_ >= 0) ::close(fd_);
}

void InputSource::fail(InputText::Status status, std::string reason, int error) {
    status_ = status;
    reason_ = std::move(reason);
    error_ = error;
}

std::size_t InputSource::read(char* buffer, std::size_t size, const std::atomic<int>* stop) {
    if (failed() || size == 0) return 0;
    const std::size_t limit = input_size_limit(kind_);
    for (;;) {
        if (!regular_) {
            if (stop != nullptr && stop->load() != 0) {
                fail(InputText::Status::stopped, "the read was stopped before the end of the file");
                return 0;
            }
            pollfd ready{fd_, POLLIN, 0};
            const int n = ::poll(&ready, 1, stop != nullptr ? poll_interval_ms : -1);
            if (n < 0 && errno != EINTR) {
                const int error = errno;
                fail(InputText::Status::cannot_read, std::string("cannot read the file: ") + std::strerror(error), error);
                return 0;
            }
            if (n <= 0) continue;
        }
        // One byte past the limit tells a file at the limit from a longer one.
        const std::size_t room = limit + 1 - read_;
        const ssize_t n = ::read(fd_, buffer, size < room ? size : room);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0) {
            const int error = errno;
            fail(InputText::Status::cannot_read, std::string("cannot read the file: ") + std::strerror(error), error);
            return 0;
        }
        read_ += static_cast<std::size_t>(n);
        if (read_ > limit) {
            fail(InputText::Status::too_large,
                 regular_ ? "grew while it was read, over " + limit_text(kind_) : "is longer than " + limit_text(kind_),
                 EFBIG);
            return 0;
        }
        return static_cast<std::size_t>(n);
    }
}

InputText read_input_file(const std::string& path, InputKind kind, NamedBy named_by, const std::atomic<int>* stop) {
    InputSource source(path, kind, named_by);
    InputText result;
    std::string& text = result.text;
    if (source.regular()) text.reserve(source.file_size());
    char buffer[65536];
    while (const std::size_t n = source.read(buffer, sizeof buffer, stop)) text.append(buffer, n);
    if (source.failed()) return failure(source.status(), source.reason());
    return result;
}

}  // namespace vlefit
