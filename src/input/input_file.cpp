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

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::size_t input_size_limit(InputKind kind) {
    switch (kind) {
        case InputKind::fit_file:
        case InputKind::parameter_record: return 4 * mebibyte;
        case InputKind::states_file:
        case InputKind::results_document:
        case InputKind::data_table: return 16 * mebibyte;
    }
    return 4 * mebibyte;
}

const char* input_kind_name(InputKind kind) {
    switch (kind) {
        case InputKind::fit_file: return "a fit file";
        case InputKind::data_table: return "a data table";
        case InputKind::parameter_record: return "a parameter record";
        case InputKind::states_file: return "a states file";
        case InputKind::results_document: return "a results document";
    }
    return "an input file";
}

InputText read_input_file(const std::string& path, InputKind kind, NamedBy named_by, const std::atomic<int>* stop) {
    const std::size_t limit = input_size_limit(kind);
    // What the path is, before it is opened: a device named in a file is not
    // even opened (opening one can have effects of its own).
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return failure(InputText::Status::cannot_open, std::string("cannot open the file: ") + std::strerror(errno));
    const auto refused = [&](mode_t mode) -> InputText {
        if (S_ISDIR(mode))
            return failure(InputText::Status::not_regular,
                           std::string("is a folder, not ") + input_kind_name(kind));
        return failure(InputText::Status::not_regular,
                       std::string("is ") + file_type(mode) + ", not a regular file: " + input_kind_name(kind) +
                           " named in another file must be a regular file");
    };
    if (S_ISDIR(info.st_mode) || (named_by == NamedBy::file && !S_ISREG(info.st_mode))) return refused(info.st_mode);
    // Without waiting for a FIFO's writer: the wait is in the reads below.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return failure(InputText::Status::cannot_open, std::string("cannot open the file: ") + std::strerror(errno));
    // The file opened is the one looked at (it may have been replaced since).
    if (::fstat(fd.get(), &info) != 0)
        return failure(InputText::Status::cannot_read, std::string("cannot read the file: ") + std::strerror(errno));
    if (S_ISDIR(info.st_mode) || (named_by == NamedBy::file && !S_ISREG(info.st_mode))) return refused(info.st_mode);
    const bool regular = S_ISREG(info.st_mode);
    if (regular && static_cast<unsigned long long>(info.st_size) > limit)
        return failure(InputText::Status::too_large, "is " + std::to_string(info.st_size) + " bytes, over " +
                                                          limit_text(kind));
    InputText result;
    std::string& text = result.text;
    if (regular) text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        if (!regular) {
            if (stop != nullptr && stop->load() != 0)
                return failure(InputText::Status::stopped, "the read was stopped before the end of the file");
            pollfd ready{fd.get(), POLLIN, 0};
            const int n = ::poll(&ready, 1, stop != nullptr ? poll_interval_ms : -1);
            if (n < 0 && errno != EINTR)
                return failure(InputText::Status::cannot_read, std::string("cannot read the file: ") + std::strerror(errno));
            if (n <= 0) continue;
        }
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0)
            return failure(InputText::Status::cannot_read, std::string("cannot read the file: ") + std::strerror(errno));
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > limit)
            return failure(InputText::Status::too_large,
                           regular ? "grew while it was read, over " + limit_text(kind) : "is longer than " + limit_text(kind));
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return result;
}

}  // namespace vlefit
