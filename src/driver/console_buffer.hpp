// The console transcript written straight to a file descriptor, keeping the
// system's reason when a write fails (a full disk, a closed stdout), so that
// a lost transcript can be reported with its cause.
#pragma once

#include <array>
#include <streambuf>
#include <string>

namespace vlefit {

class ConsoleBuffer : public std::streambuf {
public:
    // Writes to `fd` (not closed here). On a terminal every line is passed on
    // as it ends; otherwise in blocks.
    explicit ConsoleBuffer(int fd);
    ~ConsoleBuffer() override;
    ConsoleBuffer(const ConsoleBuffer&) = delete;
    ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

    // errno of the first failed write, 0 while none failed. After a failure
    // further output is dropped.
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool drain();

    int fd_;
    bool line_buffered_;
    int error_ = 0;
    std::array<char, 4096> buffer_{};
};

// Why `console` failed: the system's reason when its buffer is a
// ConsoleBuffer that saw one, otherwise a general wording.
std::string console_failure_reason(const std::ostream& console);

}  // namespace vlefit
