// A stream buffer that accepts and drops everything, so that the formatting
// code still runs while nothing is kept.
#pragma once

#include <streambuf>

namespace vlefit_fuzz {

struct DiscardBuffer : std::streambuf {
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace vlefit_fuzz
