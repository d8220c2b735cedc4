#include "driver/console_buffer.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

namespace vlefit {

ConsoleBuffer::ConsoleBuffer(int fd) : fd_(fd), line_buffered_(::isatty(fd) == 1) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

ConsoleBuffer::~ConsoleBuffer() { drain(); }

bool ConsoleBuffer::drain() {
    const char* data = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (error_ != 0) return false;
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error_ = errno;
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    if (line_buffered_ && traits_type::to_char_type(c) == '\n' && !drain())
        return traits_type::eof();
    return c;
}

std::streamsize ConsoleBuffer::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        if (pptr() == epptr() && !drain()) return done;
        const std::streamsize room = epptr() - pptr();
        const std::streamsize chunk = n - done < room ? n - done : room;
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(chunk));
        pbump(static_cast<int>(chunk));
        done += chunk;
    }
    if (line_buffered_ && std::memchr(s, '\n', static_cast<std::size_t>(n)) != nullptr && !drain())
        return 0;
    return done;
}

int ConsoleBuffer::sync() { return drain() ? 0 : -1; }

std::string console_failure_reason(const std::ostream& console) {
    if (const auto* buffer = dynamic_cast<const ConsoleBuffer*>(console.rdbuf());
        buffer != nullptr && buffer->error() != 0)
        return std::strerror(buffer->error());
    return "the output stream failed";
}

}  // namespace vlefit
